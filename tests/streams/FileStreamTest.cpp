#include "streams/Exception.h"
#include "streams/TFileStream.h"
#include "streams/TMemoryStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {
std::string TempFile(const std::string& contents) {
    char name[] = "/tmp/ornavo-fs-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    std::ofstream(name, std::ios::binary) << contents;
    return name;
}
} // namespace

TEST(FileStream, ReadsSeeksAndReportsSize) {
    const std::string path = TempFile("0123456789");
    {
        TFileStream stream(path);
        EXPECT_EQ(stream.Size(), 10);
        char buffer[16] = {};
        EXPECT_EQ(stream.Read(buffer, 4), 4);
        EXPECT_EQ(std::string(buffer, 4), "0123");
        EXPECT_EQ(stream.Position(), 4);
        EXPECT_EQ(stream.Seek(-2, TSeekOrigin::End), 8);
        EXPECT_EQ(stream.Read(buffer, 16), 2);
        EXPECT_EQ(stream.Read(buffer, 16), 0);
        EXPECT_EQ(stream.Seek(-3, TSeekOrigin::Current), 7);
        EXPECT_THROW(stream.Write("x", 1), Exception);
    }
    std::remove(path.c_str());
}

TEST(FileStream, OpenFailureNamesTheFullPathAndTheReason) {
    chdir("/tmp");
    try {
        TFileStream stream("no-such-ornavo-file.ip4");
        FAIL() << "opened a missing file";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file \"/tmp/no-such-ornavo-file.ip4\". No such file or directory");
    }
}

TEST(MemoryStream, WritesGrowAndReadsStopAtTheEnd) {
    TMemoryStream stream;
    EXPECT_EQ(stream.Write("abc", 3), 3);
    EXPECT_EQ(stream.Seek(1, TSeekOrigin::Beginning), 1);
    EXPECT_EQ(stream.Write("XYZ", 3), 3);
    EXPECT_EQ(stream.Text(), "aXYZ");
    stream.SetPosition(2);
    char buffer[8];
    EXPECT_EQ(stream.Read(buffer, 8), 2);
    EXPECT_EQ(std::string(buffer, 2), "YZ");
    EXPECT_EQ(stream.Size(), 4);
    EXPECT_THROW(stream.Seek(-1, TSeekOrigin::Beginning), Exception);
}
