/*
 * Pins the default database path to the directory of the running executable.
 */
#include "format/DatabasePath.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

TEST(DatabasePath, DatabaseDefaultsToCountryIp4BesideTheExecutable) {
    char self[4096];
    // readlink writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    const std::string executable(self, static_cast<size_t>(length));
    EXPECT_EQ(DefaultDatabasePath(), executable.substr(0, executable.rfind('/')) + "/country.ip4");
}
