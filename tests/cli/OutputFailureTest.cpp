// Every command exits 2 with a message when its output cannot be written (a full disk), whatever it
// writes: help, the version, info, build's summary.

#include "builder/BuilderFixture.h"
#include "CliFixture.h"
#include "core/DatabaseFixture.h"

#include "Commands.h"

#include <gtest/gtest.h>

#include <sstream>

using clifixture::TFullDisk;

TEST(OutputFailure, EveryCommandExits2WhenItsOutputCannotBeWritten) {
    fixture::TTempFile database(fixture::File("IPBB", '0', fixture::TBinaryBody().Count(0).Count(0).Count(0).Bytes()));
    builder_fixture::TTempFolder folder;
    const std::string input = folder.Write("in", "arin|US|ipv4|3.0.0.0|256|19880223|assigned\n");
    const TArguments cases[] = {
        {"--help"},
        {"--version"},
        {"info", "--help"},
        {"build", "--help"},
        {"--db", database.Path(), "info"},
        {"build", "-o", folder.Path("out.ip4"), input},
    };
    for (const TArguments& args : cases) {
        TFullDisk disk;
        std::ostream out(&disk);
        std::istringstream in;
        std::ostringstream err;
        EXPECT_EQ(RunCli(args, in, out, err), 2) << args[0] << ' ' << args.back();
        EXPECT_EQ(err.str(), "ornavo-cli: cannot write the output\n") << args[0] << ' ' << args.back();
    }
}
