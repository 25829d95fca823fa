// The locator program: one window over the database file beside the executable.

#include "RunApplication.h"
#include "TZelkMainForm.h"
#include "database/DatabasePath.h"

int main(int argc, char** argv) {
    return RunApplication(argc, argv, [] { return std::make_unique<TZelkMainForm>(DefaultDatabasePath()); });
}
