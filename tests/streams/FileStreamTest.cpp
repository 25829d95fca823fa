/*
 * Runs a file stream and a memory stream through the same kinds of calls. A read returns the
 * number of bytes delivered, a seek returns the new absolute position, and refused operations
 * throw. The file cases read a temporary file or fail to open one, while the memory case fills its
 * own stream.
 */
#include "base/Exception.h"
#include "streams/TFileStream.h"
#include "streams/TMemoryStream.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

TEST(FileStream, ReadsSeeksAndReportsSize) {
    const testsupport::TTempFile file("0123456789");
    {
        TFileStream stream(file.Path());
        EXPECT_EQ(stream.Size(), 10);
        char buffer[16] = {};
        EXPECT_EQ(stream.Read(buffer, 4), 4);
        EXPECT_EQ(std::string(buffer, 4), "0123");
        EXPECT_EQ(stream.Position(), 4);
        EXPECT_EQ(stream.Seek(-2, TSeekOrigin::End), 8);
        EXPECT_EQ(stream.Read(buffer, 16), 2);
        EXPECT_EQ(stream.Read(buffer, 16), 0);
        // The reads stopped at 10, so stepping back 3 lands on 7.
        EXPECT_EQ(stream.Seek(-3, TSeekOrigin::Current), 7);
        EXPECT_THROW(stream.Write("x", 1), Exception);
    }
}

TEST(FileStream, OpenFailureNamesTheFullPathAndTheReason) {
    // The name below is relative, so the full path in the message depends on this directory.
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
    // Overwrites "bc" and passes the old end by one byte, so the size goes from 3 to 4.
    EXPECT_EQ(stream.Write("XYZ", 3), 3);
    EXPECT_EQ(stream.Text(), "aXYZ");
    stream.SetPosition(2);
    char buffer[8];
    EXPECT_EQ(stream.Read(buffer, 8), 2);
    EXPECT_EQ(std::string(buffer, 2), "YZ");
    EXPECT_EQ(stream.Size(), 4);
    EXPECT_THROW(stream.Seek(-1, TSeekOrigin::Beginning), Exception);
}
