// The integrity section that the writer appends to a binary body: a file that has one never loads with
// one byte changed, whatever the byte and however the loader reads it; a file without one, and a reader
// of three sections, see what they saw before.

#include "builder/BuilderFixture.h"
#include "support/LoadOutcome.h"
#include "support/TempFiles.h"

#include "format/DatabaseWriter.h"
#include "address/AddressText.h"
#include "model/IPv4Database.h"
#include "lookup/IPv4Lookup.h"
#include "format/IntegritySection.h"
#include "base/Exception.h"
#include "streams/TBZ2Stream.h"
#include "streams/TMemoryStream.h"
#include "streams/TZLibStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace builder_fixture;
using testsupport::NotValid;
using testsupport::ReadFile;
using testsupport::TMemoryFile;
using testsupport::TTempFolder;

namespace {

// 1.0.0.0/24 AU, the segment whose code a flipped bit once turned into AW, beside one of each kind.
TDatabaseImage SmallImage(bool ipv6) {
    TDatabaseImage image;
    image.Date = 20140630;
    image.Blocks.push_back({StrToIPv4("1.0.0.0"), 256, 20110811, Code("AU"), NicApnic, false});
    image.Blocks.push_back({StrToIPv4("1.0.16.0"), 4096, 20110412, Code("JP"), NicApnic, false});
    if (ipv6)
        image.IPv6.push_back({*StrToIPv6("2001:200::"), 35, 19990813, Code("JP"), NicApnic, true});
    return image;
}

std::string Written(const TDatabaseImage& image, TBodyMethod method) {
    TTempFolder folder;
    WriteDatabase(folder.Path("country.ip4"), image, TDatabaseTag::Binary, method);
    return ReadFile(folder.Path("country.ip4"));
}

// How a load of path ends: "1.0.0.1 CC" and the first IPv6 prefix's code, or the failure's message.
std::string LoadedAnswer(const std::string& path) {
    TIPv4Database database;
    try {
        database.LoadFromFile(path);
    } catch (const Exception& e) {
        return e.Message();
    }
    const int at = database.FindBlock(StrToIPv4("1.0.0.1"));
    return "1.0.0.1 " + (at < 0 ? std::string("none") : CodeText(database.GetBlock(at))) + ", " +
           std::to_string(database.IPv6().SegmentCount()) + " IPv6";
}

// The same, read as locate reads it: both families deferred, the IPv4 segments from their records,
// then the IPv6 section.
std::string LazyAnswer(const std::string& path) {
    TIPv4Database database;
    try {
        database.LoadFromFile(path, TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
        TIPv4Lookup lookup(database);
        const TIPv4Block* block = lookup.Find(StrToIPv4("1.0.0.1"));
        database.LoadDeferredIPv6();
        return "1.0.0.1 " + (block ? CodeText(*block) : std::string("none")) + ", " +
               std::to_string(database.IPv6().SegmentCount()) + " IPv6";
    } catch (const Exception& e) {
        return e.Message();
    }
}

// The body of a compressed file as its decoder gives it, or "damaged".
std::string Decompressed(const std::string& contents, TBodyMethod method) {
    TMemoryStream stored(std::string_view(contents).substr(16));
    try {
        std::unique_ptr<TStream> decoder;
        if (method == TBodyMethod::ZLib)
            decoder = std::make_unique<TZLibStream>(stored);
        else
            decoder = std::make_unique<TBZ2Stream>(stored, false, true);
        std::string body;
        char piece[4096];
        for (int32_t got; (got = decoder->Read(piece, sizeof piece)) > 0;)
            body.append(piece, static_cast<size_t>(got));
        if (auto* zlib = dynamic_cast<TZLibStream*>(decoder.get()))
            zlib->Finish();
        if (auto* bzip2 = dynamic_cast<TBZ2Stream*>(decoder.get()))
            bzip2->Finish();
        return body;
    } catch (const Exception&) {
        return "damaged";
    }
}

} // namespace

TEST(IntegritySection, WrittenFilesLoadInEveryMethod) {
    for (const TBodyMethod method : {TBodyMethod::Plain, TBodyMethod::ZLib, TBodyMethod::BZip2}) {
        TMemoryFile file;
        const std::string& path = file.Hold(Written(SmallImage(true), method));
        EXPECT_EQ(LoadedAnswer(path), "1.0.0.1 AU, 1 IPv6") << MethodText(method);
        EXPECT_EQ(LazyAnswer(path), "1.0.0.1 AU, 1 IPv6") << MethodText(method);
    }
}

TEST(IntegritySection, OneFlippedBitInTheCountryCodeIsNotValid) {
    // 'U' (0x55) to 'W' (0x57) in the stored code of 1.0.0.0/24: this file once answered AW Aruba.
    std::string contents = Written(SmallImage(false), TBodyMethod::Plain);
    const size_t code = contents.find("UA");
    ASSERT_NE(code, std::string::npos);
    contents[code] ^= 0x02;
    TMemoryFile file;
    const std::string& path = file.Hold(contents);
    EXPECT_EQ(LoadedAnswer(path), NotValid(path));
    EXPECT_EQ(LazyAnswer(path), NotValid(path));
    // Without the section the same change is read as another country: the check is what refuses it.
    const auto section = TIntegritySection::Find(contents, static_cast<int64_t>(contents.size()));
    ASSERT_TRUE(section);
    EXPECT_EQ(LoadedAnswer(file.Hold(contents.substr(0, static_cast<size_t>(section->Start())))),
              "1.0.0.1 AW, 0 IPv6");
}

TEST(IntegritySection, NoByteChangesWithoutTheFileBeingRefused) {
    for (const bool ipv6 : {false, true})
        for (const TBodyMethod method : {TBodyMethod::Plain, TBodyMethod::ZLib, TBodyMethod::BZip2}) {
            const std::string contents = Written(SmallImage(ipv6), method);
            TMemoryFile file;
            for (size_t at = 0; at < contents.size(); ++at)
                for (const unsigned char mask : {0x01, 0x80, 0xFF}) {
                    std::string changed = contents;
                    changed[at] = static_cast<char>(changed[at] ^ mask);
                    const std::string& path = file.Hold(changed);
                    const std::string loaded = LoadedAnswer(path);
                    // A compressed file may change where its stored bytes carry no data (padding bits,
                    // bzip2's block size digit): the bytes read are then those written, and load.
                    if (method != TBodyMethod::Plain && at >= 16 &&
                        Decompressed(changed, method) == Decompressed(contents, method))
                        continue;
                    EXPECT_EQ(loaded.rfind("1.0.0.1 ", 0), std::string::npos)
                        << MethodText(method) << (ipv6 ? " with IPv6" : "") << ", byte " << at << " ^ "
                        << int{mask} << ": " << loaded;
                    // A plain file read lazily is checked part by part, and every part gets read here.
                    if (method == TBodyMethod::Plain) {
                        const std::string lazy = LazyAnswer(path);
                        EXPECT_EQ(lazy.rfind("1.0.0.1 ", 0), std::string::npos)
                            << "lazily, byte " << at << " ^ " << int{mask} << ": " << lazy;
                    }
                }
        }
}

TEST(IntegritySection, AFileWithoutTheSectionLoadsAsBefore) {
    // The same bytes less the section: the file an older writer made.
    const std::string contents = Written(SmallImage(true), TBodyMethod::Plain);
    const auto section = TIntegritySection::Find(contents, static_cast<int64_t>(contents.size()));
    ASSERT_TRUE(section);
    EXPECT_EQ(section->Parts().size(), 3u);
    TMemoryFile file;
    const std::string& path = file.Hold(contents.substr(0, static_cast<size_t>(section->Start())));
    EXPECT_EQ(LoadedAnswer(path), "1.0.0.1 AU, 1 IPv6");
    EXPECT_EQ(LazyAnswer(path), "1.0.0.1 AU, 1 IPv6");
    // Other bytes after the sections are still not read.
    EXPECT_EQ(LoadedAnswer(file.Hold(contents.substr(0, static_cast<size_t>(section->Start())) + "trailing")),
              "1.0.0.1 AU, 1 IPv6");
}

TEST(IntegritySection, AReaderOfThreeSectionsGetsTheSameIPv4Data) {
    const std::string contents = Written(SmallImage(true), TBodyMethod::Plain);
    TIPv4Database full;
    full.LoadFromFile(TMemoryFile().Hold(contents));
    // LoadBinary reads the three sections and stops.
    TMemoryStream stream(std::string_view(contents).substr(16));
    TIPv4Database three;
    three.LoadBinary(stream);
    three.SortAndLink();
    ASSERT_EQ(three.BlockCount(), full.BlockCount());
    for (int i = 0; i < full.BlockCount(); ++i)
        EXPECT_EQ(CompareBlocks(three.GetBlock(i), full.GetBlock(i)), 0) << i;
    EXPECT_EQ(three.CountryCount(), full.CountryCount());
    EXPECT_EQ(three.CenterCount(), full.CenterCount());
    EXPECT_EQ(three.IPv6().SegmentCount(), 0);
}

TEST(IntegritySection, ALazyReadChecksWhatItReadsAndNothingElse) {
    const std::string contents = Written(SmallImage(true), TBodyMethod::Plain);
    const auto section = TIntegritySection::Find(contents, static_cast<int64_t>(contents.size()));
    ASSERT_TRUE(section);
    const auto first = static_cast<size_t>(section->Parts()[0].Length);
    const auto records = static_cast<size_t>(section->Parts()[1].Length);
    TMemoryFile file;

    // A damaged IPv6 prefix: the IPv4 answers still come, the IPv6 section is refused when read.
    std::string damaged6 = contents;
    damaged6[first + records + 20] ^= 0x01;
    const std::string& path6 = file.Hold(damaged6);
    TIPv4Database database;
    database.LoadFromFile(path6, TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
    TIPv4Lookup lookup(database);
    const TIPv4Block* block = lookup.Find(StrToIPv4("1.0.0.1"));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(CodeText(*block), "AU");
    try {
        database.LoadDeferredIPv6();
        ADD_FAILURE() << "the damaged IPv6 section loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), NotValid(path6));
    }

    // A damaged segment record: the open succeeds (it reads the first part alone), the records fail.
    std::string damaged4 = contents;
    damaged4[first + 3] ^= 0x01;
    const std::string& path4 = file.Hold(damaged4);
    TIPv4Database lazy;
    lazy.LoadFromFile(path4, TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
    try {
        TIPv4Lookup records(lazy);
        ADD_FAILURE() << "the damaged records were searched";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), NotValid(path4));
    }

    // A damaged IPv6 marker hides no section: the part is there, and it is checked.
    std::string marker = contents;
    marker[first + records] ^= 0x01;
    EXPECT_EQ(LoadedAnswer(file.Hold(marker)), NotValid(file.Hold(marker)));
}

TEST(IntegritySection, TheSectionIsWrittenAsDocumented) {
    const std::string contents = Written(SmallImage(true), TBodyMethod::Plain);
    const size_t size = static_cast<size_t>(IntegritySectionSize(3));
    ASSERT_GT(contents.size(), size);
    const std::string section = contents.substr(contents.size() - size);
    EXPECT_EQ(section.substr(0, 8), std::string("\x89Sums\r\n\x1a", 8));
    EXPECT_EQ(section.substr(size - 8), std::string("\x89" "EndS\r\n\x1a", 8));
    EXPECT_EQ(section.substr(8, 4), std::string("\x03\0\0\0", 4));
    // The parts: the header and tables with the segments' count, two records of 16 bytes, and the IPv6
    // section of one prefix; they end at the marker.
    const auto found = TIntegritySection::Find(contents, static_cast<int64_t>(contents.size()));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Parts()[1].Length, 32u);
    EXPECT_EQ(found->Parts()[2].Length, 8u + 4u + 25u);
    EXPECT_EQ(found->Parts()[0].Length + 32u + 37u, contents.size() - size);
}
