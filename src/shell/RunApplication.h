#pragma once
// The program entry: sets the application title "Ornavo", creates the main window through the factory
// and runs the event loop until the main window is closed. An exception during the window's creation
// is shown in a message box with its text and printed on stderr; the program then ends with 1 without
// entering the event loop.

#include <functional>
#include <memory>

class TUtilMainForm;

using TMainFormFactory = std::function<std::unique_ptr<TUtilMainForm>()>;

int RunApplication(int& argc, char** argv, const TMainFormFactory& createMainForm);

// The same steps with an application object that already exists (the title is set by the caller):
// creates the window, shows it and runs the event loop; 1 after a failed creation.
int RunMainForm(const TMainFormFactory& createMainForm);
