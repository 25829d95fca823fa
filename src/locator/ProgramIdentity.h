#pragma once

// Tells the desktop which program this is: the window icon (of every window, the error report
// included) from the icon compiled into the program, and the desktop entry that launches it, by which
// Wayland compositors and task bars find the entry's name and icon.
void SetProgramIdentity();
