// The one lookup engine of every front end: batches answered in input order, each family prepared when
// its first address arrives (and only then), failures there told as a failed deferred load, and the
// engine prepared at once answering the same without changing anything.

#include "DatabaseFixture.h"
#include "address/AddressInput.h"
#include "lookup/LookupEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace fixture;

namespace {

// What a row shows: its address and its segment's first address and code, or why it has none.
std::string EngineRowText(const TLocateRow& row) {
    if (!row.HasAddress)
        return "no address";
    std::string text = row.IsIPv6 ? IPv6ToStr(row.Address6) : IPv4ToStr(row.Address);
    if (row.Block != nullptr)
        text += " in " + IPv4ToStr(row.Block->StartIP) + " " + CodeText(row.Block->Code);
    else if (row.Segment != nullptr)
        text += " in " + IPv6ToStr(row.Segment->First) + " " + CodeText(row.Segment->Code);
    else
        text += " nowhere";
    return text;
}

// The rows of the inputs through the engine's LocateMany: its const one for a const engine.
template <typename TEngine>
std::vector<std::string> LocateTexts(TEngine& engine, const std::vector<std::string>& inputs) {
    std::vector<TInputText> texts;
    for (const std::string& input : inputs)
        texts.push_back(ClassifyInput(input));
    std::vector<TLocateRow> rows(inputs.size());
    engine.LocateMany(texts.data(), rows.data(), rows.size());
    std::vector<std::string> shown;
    for (const TLocateRow& row : rows)
        shown.push_back(EngineRowText(row));
    return shown;
}

const std::vector<std::string> MixedInputs = {"62.0.0.5", "2a00:1000::5", "junk", "3.0.0.255",
                                              "3.0.1.0", "2001:db8::1", "2001:db8::2", "::ffff:41.0.3.255"};
const std::vector<std::string> MixedRows = {
    "62.0.0.5 in 62.0.0.0 GB", "2a00:1000::5 in 2a00:1000:: RS", "no address", "3.0.0.255 in 3.0.0.0 US",
    "3.0.1.0 nowhere",         "2001:db8::1 in 2001:db8::1 US",  "2001:db8::2 nowhere", "41.0.3.255 in 41.0.0.0 RS"};

} // namespace

TEST(LookupEngine, AnswersABatchInInputOrderAcrossBothFamilies) {
    TTempFile file(File("IPBB", '0', ThreeSections() + FourthSection()));
    TIPv4Database database;
    database.LoadFromFile(file.Path(), TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
    TLookupEngine engine(database);
    EXPECT_EQ(LocateTexts(engine, MixedInputs), MixedRows);

    // More inputs than one batch holds, so that batches join in order.
    std::vector<std::string> many, expected;
    for (size_t i = 0; i < 3 * TLookupEngine::BatchSize + 5; ++i) {
        many.push_back(MixedInputs[i % MixedInputs.size()]);
        expected.push_back(MixedRows[i % MixedRows.size()]);
    }
    EXPECT_EQ(LocateTexts(engine, many), expected);
}

TEST(LookupEngine, PreparesEachFamilyOnlyWhenItsFirstAddressArrives) {
    TTempFile file(File("IPBB", '0', ThreeSections() + FourthSection()));
    TIPv4Database database;
    database.LoadFromFile(file.Path(), TLinkScope::Lookup, TIPv6Loading::Deferred);
    TLookupEngine engine(database);
    EXPECT_EQ(LocateTexts(engine, {"62.0.0.5", "no-such.name"}),
              (std::vector<std::string>{"62.0.0.5 in 62.0.0.0 GB", "no address"}));
    EXPECT_EQ(database.IPv6().SegmentCount(), 0) << "no IPv6 address yet: the section stays unread";
    EXPECT_EQ(LocateTexts(engine, {"2001:200::1"}), (std::vector<std::string>{"2001:200::1 in 2001:200:: JP"}));
    EXPECT_EQ(database.IPv6().SegmentCount(), 4);

    // A host name's answer, of either family.
    TLocateRow row4, row6;
    engine.Locate(TIPAddress::FromIPv4(StrToIPv4("41.0.0.9")), row4);
    engine.Locate(TIPAddress::FromIPv6(*StrToIPv6("2c00::1")), row6);
    EXPECT_EQ(EngineRowText(row4), "41.0.0.9 in 41.0.0.0 RS");
    EXPECT_EQ(EngineRowText(row6), "2c00::1 in 2c00:: ZA");
}

TEST(LookupEngine, ADamagedDeferredSectionFailsOnlyWhenItsFamilyIsNeeded) {
    const std::string damaged = TIPv6Section().Marker().Count(2).Record("2001:db8::", 32, 0, "US", 2).Bytes();
    TTempFile file(File("IPBB", '0', ThreeSections() + damaged));
    TIPv4Database database;
    database.LoadFromFile(file.Path(), TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
    TLookupEngine engine(database);
    EXPECT_EQ(LocateTexts(engine, {"3.0.0.1"}), (std::vector<std::string>{"3.0.0.1 in 3.0.0.0 US"}));
    try {
        LocateTexts(engine, {"3.0.0.2", "2001:db8::1"});
        FAIL() << "no exception";
    } catch (const EDeferredLoad& e) {
        EXPECT_EQ(std::string(e.what()), NotValid(file.Path()));
        EXPECT_FALSE(e.OutOfMemory);
    }
}

TEST(LookupEngine, APreparedEngineAnswersTheSameWithoutChangingAnything) {
    TTempFile file(File("IPBB", '0', ThreeSections() + FourthSection()));
    TIPv4Database lazyDatabase, preparedDatabase;
    lazyDatabase.LoadFromFile(file.Path(), TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
    preparedDatabase.LoadFromFile(file.Path(), TLinkScope::Full, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
    TLookupEngine lazy(lazyDatabase);
    const TLookupEngine prepared(preparedDatabase, TEnginePreparation::Now);
    EXPECT_EQ(preparedDatabase.BlockCount(), 3) << "the blocks are loaded at once";
    EXPECT_EQ(preparedDatabase.IPv6().SegmentCount(), 4) << "and the IPv6 section";

    EXPECT_EQ(LocateTexts(prepared, MixedInputs), MixedRows);
    EXPECT_EQ(LocateTexts(lazy, MixedInputs), MixedRows);

    // The const lookups of an engine that prepares when needed would have to change it: refused.
    const TLookupEngine fresh(preparedDatabase);
    EXPECT_THROW(LocateTexts(fresh, MixedInputs), std::logic_error);
}

TEST(LookupEngine, AnswersAFewAddressesFromTheStoredSectionsAndIndexesFromABatchOn) {
    // Sections in ascending order, as files hold them: searchable as stored.
    const std::string ordered = TBinaryBody()
                                    .Count(1)
                                    .Center(6, "AFRINIC")
                                    .Count(0)
                                    .Count(3)
                                    .Block(StrToIPv4("3.0.0.0"), 256, 19880223, "US", 2)
                                    .Block(StrToIPv4("41.0.0.0"), 1024, 20071126, "ZA", 6)
                                    .Block(StrToIPv4("62.0.0.0"), 4096, 19970401, "GB", 3)
                                    .Bytes() +
                                TIPv6Section()
                                    .Marker()
                                    .Count(3)
                                    .Record("2001:200::", 35, 19990813, "JP", 4)
                                    .Record("2a00:1000::", 29, 20070206, "GB", 3)
                                    .Record("2c00::", 12, 20050101, "ZA", 6)
                                    .Bytes();
    TTempFile file(File("IPBB", '0', ordered));
    TIPv4Database database;
    database.LoadFromFile(file.Path(), TLinkScope::Lookup, TIPv6Loading::Deferred, TIPv4Loading::Deferred);
    TLookupEngine engine(database);

    const std::vector<std::string> few = {"62.0.0.5", "2a00:1000::5", "3.0.1.0", "2c00::1"};
    const std::vector<std::string> answers = {"62.0.0.5 in 62.0.0.0 GB", "2a00:1000::5 in 2a00:1000:: GB",
                                              "3.0.1.0 nowhere", "2c00::1 in 2c00:: ZA"};
    EXPECT_EQ(LocateTexts(engine, few), answers);
    TLocateRow row;
    engine.Locate(TIPAddress::FromIPv6(*StrToIPv6("2001:200::9")), row);
    EXPECT_EQ(EngineRowText(row), "2001:200::9 in 2001:200:: JP");
    // (The segments of both families stay as stored either way: their indexes search the records.)
    EXPECT_EQ(database.IPv6().SegmentCount(), 0) << "a few addresses: the IPv6 section stays as stored";

    // A batch's worth of addresses of each family: from then on its index answers, the same.
    std::vector<std::string> many, expected;
    for (size_t i = 0; i < 2 * TLookupEngine::BatchSize; ++i) {
        many.push_back(few[i % few.size()]);
        expected.push_back(answers[i % answers.size()]);
    }
    EXPECT_EQ(LocateTexts(engine, many), expected);
    EXPECT_EQ(database.IPv6().SegmentCount(), 0) << "the index searches the IPv6 records as stored too";
    engine.Locate(TIPAddress::FromIPv4(StrToIPv4("41.0.3.255")), row = {});
    EXPECT_EQ(EngineRowText(row), "41.0.3.255 in 41.0.0.0 ZA");
}
