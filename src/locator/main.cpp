// The locator program: one window over the database file beside the executable.

#include "ProgramIdentity.h"
#include "RunApplication.h"
#include "TZelkMainForm.h"
#include "format/DatabasePath.h"

int main(int argc, char** argv) {
    return RunApplication(argc, argv, [] {
        SetProgramIdentity();
        return std::make_unique<TZelkMainForm>(DefaultDatabasePath());
    });
}
