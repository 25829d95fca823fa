// The read-ahead view hands out the same bytes, at the same positions, as the stream under it, for
// every mix of small and large reads and seeks, and leaves a write refused.

#include "base/Exception.h"
#include "streams/TMemoryStream.h"
#include "streams/TReadAheadStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bytes that differ at every position within a read-ahead piece and across pieces.
std::string ReadAheadBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return bytes;
}

// One step: a read of Count bytes, or with Seek a move to Offset from Origin.
struct TReadAheadStep {
    bool Seek = false;
    int64_t Offset = 0;
    TSeekOrigin Origin = TSeekOrigin::Beginning;
    int32_t Count = 0;
};

TReadAheadStep ReadOf(int32_t count) { return {false, 0, TSeekOrigin::Beginning, count}; }
TReadAheadStep SeekTo(int64_t offset, TSeekOrigin origin) { return {true, offset, origin, 0}; }

} // namespace

TEST(ReadAheadStream, GivesWhatTheStreamUnderItGivesForEveryMixOfReadsAndSeeks) {
    constexpr int32_t Piece = TReadAheadStream::BufferSize;
    const std::string bytes = ReadAheadBytes(3 * Piece + 77);
    const std::vector<std::vector<TReadAheadStep>> scripts = {
        {ReadOf(1), ReadOf(2), ReadOf(7), ReadOf(Piece), ReadOf(3), ReadOf(4 * Piece)},
        {ReadOf(Piece - 1), ReadOf(2), ReadOf(Piece), ReadOf(Piece + 5), ReadOf(100)},
        {ReadOf(4), SeekTo(0, TSeekOrigin::Current), ReadOf(8), SeekTo(-10, TSeekOrigin::Current), ReadOf(20)},
        {ReadOf(10), SeekTo(5, TSeekOrigin::Current), ReadOf(1), SeekTo(2 * Piece, TSeekOrigin::Beginning), ReadOf(9)},
        {SeekTo(-30, TSeekOrigin::End), ReadOf(16), ReadOf(16), ReadOf(16), SeekTo(0, TSeekOrigin::Current)},
        {ReadOf(3 * Piece + 77), ReadOf(1), SeekTo(16, TSeekOrigin::Beginning), ReadOf(0), ReadOf(5)},
    };
    for (size_t s = 0; s < scripts.size(); ++s) {
        TMemoryStream direct(bytes), inner(bytes);
        TReadAheadStream view(inner);
        for (size_t i = 0; i < scripts[s].size(); ++i) {
            const TReadAheadStep& step = scripts[s][i];
            if (step.Seek) {
                EXPECT_EQ(view.Seek(step.Offset, step.Origin), direct.Seek(step.Offset, step.Origin)) << s << ' ' << i;
                continue;
            }
            std::string expected(static_cast<size_t>(step.Count), '\0'), got(static_cast<size_t>(step.Count), '\0');
            const int32_t expectedCount = direct.Read(expected.data(), step.Count);
            EXPECT_EQ(view.Read(got.data(), step.Count), expectedCount) << s << ' ' << i;
            EXPECT_EQ(got, expected) << s << ' ' << i;
            EXPECT_EQ(view.Position(), direct.Position()) << s << ' ' << i;
        }
    }
}

TEST(ReadAheadStream, ReadsTheStreamUnderItInPiecesAndRefusesWrites) {
    const std::string bytes = ReadAheadBytes(1000);
    TMemoryStream inner(bytes);
    TReadAheadStream view(inner);
    char byte = 0;
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(view.Read(&byte, 1), 1);
    // Ten one-byte reads took one piece (here the whole stream) from the stream under the view.
    EXPECT_EQ(inner.Position(), 1000);
    EXPECT_EQ(view.Position(), 10);
    EXPECT_THROW(view.Write(&byte, 1), Exception);
}
