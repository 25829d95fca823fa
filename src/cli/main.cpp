// ornavo-cli: forwards its arguments and the standard streams to the commands.

#include "Commands.h"

#include <iostream>

int main(int argc, char* argv[]) {
    std::ios::sync_with_stdio(false);
    const TArguments args(argv + 1, argv + argc);
    const int status = RunCli(args, std::cin, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
