// LoadText over any body, served by a stream that honours the read contract while cutting its copies
// into pieces the input chooses, against the reference splitter and line parser. The blocks, and the
// failure on an unknown registry or on records that do not match the count the first line states, must
// be the same; every read asks for 1 to 16384 bytes.

#include "FuzzSupport.h"
#include "ReferenceText.h"

#include "base/Exception.h"

#include <cstring>
#include <optional>

namespace {

bool SameBlock(const TIPv4Block& a, const TIPv4Block& b) {
    return a.StartIP == b.StartIP && a.Count == b.Count && a.Date == b.Date && a.Code == b.Code && a.NIC == b.NIC;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes choose the source's piece sizes; the rest is the body.
    std::vector<uint32_t> pieces;
    size_t used = 0;
    if (size > 0) {
        const size_t count = data[0] % 4;
        used = 1;
        for (size_t i = 0; i < count && used + 2 <= size; ++i, used += 2)
            pieces.push_back(static_cast<uint32_t>(data[used] | (data[used + 1] << 8)) + 1u);
    }
    const std::string_view body(reinterpret_cast<const char*>(data) + used, size - used);

    const TReferenceBody reference = ReferenceTextBody(body);
    const std::vector<TIPv4Block>& expected = reference.Blocks;
    const unsigned long long stated = reference.Stated.value_or(0);
    std::optional<std::string> expectedFailure;
    switch (reference.Outcome) {
    case TReferenceBody::Loaded: break;
    case TReferenceBody::UnknownNic: expectedFailure = "WARNING: Unknown NIC name"; break;
    case TReferenceBody::MoreThanStated:
        expectedFailure = "The body holds more than the " + std::to_string(stated) + " records it states";
        break;
    case TReferenceBody::FewerThanStated:
        expectedFailure = "The body states " + std::to_string(stated) + " records and holds " +
                          std::to_string(expected.size());
        break;
    case TReferenceBody::TooLarge: expectedFailure = "The body holds more than 16777216 segments"; break;
    case TReferenceBody::StatedTooLarge:
        expectedFailure =
            "The body states " + reference.StatedText + " records on its first line, more than the 16777216 one body may hold";
        break;
    }

    TIPv4Database database;
    TPieceStream stream(body, pieces, false);
    std::optional<std::string> failure;
    try {
        database.LoadText(stream);
    } catch (const Exception& e) {
        failure = e.Message();
    }
    FUZZ_CHECK(failure == expectedFailure, "expected %s, got %s",
               expectedFailure ? ("\"" + *expectedFailure + "\"").c_str() : "success",
               failure ? ("\"" + *failure + "\"").c_str() : "success");

    FUZZ_CHECK(database.BlockCount() == static_cast<int>(expected.size()), "%d blocks, the reference has %zu",
               database.BlockCount(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const TIPv4Block& got = database.GetBlock(static_cast<int>(i));
        FUZZ_CHECK(SameBlock(got, expected[i]),
                   "block %zu: %08X+%u %u %04X/%u, the reference has %08X+%u %u %04X/%u", i, got.StartIP, got.Count,
                   got.Date, got.Code, got.NIC, expected[i].StartIP, expected[i].Count, expected[i].Date,
                   expected[i].Code, expected[i].NIC);
    }
    for (int32_t request : stream.Requests())
        FUZZ_CHECK(request >= 1 && request <= 16384, "LoadText asked for %d bytes", request);
    return 0;
}
