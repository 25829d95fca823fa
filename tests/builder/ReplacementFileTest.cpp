// The temporary file of a replacement goes away when a signal ends the process.

#include "BuilderFixture.h"

#include "streams/ReplacementFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace builder_fixture;

// Each signal gets a new folder and a child process, because the signal has to end a process for
// real while the test lives on to look at the folder.
TEST(ReplacementFile, ASignalThatEndsTheProcessRemovesTheTemporaryFile) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        TTempFolder folder;
        const std::string target = folder.Write("country.ip4", "old");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The replacement is created only in the child, so no destructor in the parent can remove
        // the temporary file and hide a failure.
        if (child == 0) {
            TReplacementFile file(target);
            file.Write("new", 3);
            ::kill(::getpid(), signal);
            ::_exit(0); // not reached: the signal ends the process
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must be seen to die of the signal itself; an ordinary exit after cleaning up
        // would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal;
        EXPECT_EQ(folder.Names(), std::vector<std::string>{"country.ip4"}) << "signal " << signal;
    }
}

// The dot and ".XXXXXX" take 8 characters and "country.ip4" has 11, so 19 is the smallest limit
// that keeps the name whole. A limit of 10 leaves 2, "co".
TEST(ReplacementFile, TheTemporaryNameFitsTheFolder) {
    const std::pair<size_t, std::string> cases[] = {
        {255, ".country.ip4.XXXXXX"},
        {19, ".country.ip4.XXXXXX"},
        {18, ".country.ip.XXXXXX"},
        {10, ".co.XXXXXX"},
    };
    for (const auto& [limit, name] : cases)
        EXPECT_EQ(TemporaryName("country.ip4", limit), name) << limit;
    EXPECT_EQ(TemporaryName(std::string(255, 'n'), 255).size(), 255u);
}
