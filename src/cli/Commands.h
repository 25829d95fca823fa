#pragma once
// The commands of ornavo-cli. Each takes the arguments after its own name and the streams to write to,
// and gives the process exit status: 0 success, 1 a lookup that found nothing (an address in no
// segment, an input that is no address, an unknown country), 2 wrong usage, a database that cannot be
// loaded or another error (see each command's --help).

#include <iosfwd>
#include <string>
#include <vector>

using TArguments = std::vector<std::string>;

int RunInfo(const TArguments& args, std::istream& in, std::ostream& out, std::ostream& err);
int RunLocate(const TArguments& args, std::istream& in, std::ostream& out, std::ostream& err);
int RunList(const TArguments& args, std::istream& in, std::ostream& out, std::ostream& err);
int RunBuild(const TArguments& args, std::istream& in, std::ostream& out, std::ostream& err);
int RunUpdate(const TArguments& args, std::istream& in, std::ostream& out, std::ostream& err);
// Dispatches on the first argument; main() only forwards argv and the standard streams.
int RunCli(const TArguments& args, std::istream& in, std::ostream& out, std::ostream& err);
