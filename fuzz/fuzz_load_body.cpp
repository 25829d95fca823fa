// One body, stored plain, zlib- and bzip2-compressed behind the same valid header: the three files must
// load to the same outcome, blocks or failure message alike, and each outcome must be a documented one.
// So must the bzip2 body written as two streams back to back, split where the input says. The same
// payloads damaged (one bit flipped, cut short, followed by a byte) never load other blocks: a flip
// either leaves the decoded body as it was or makes the file not valid, and a cut payload or one with
// a byte after it is not valid. A plain binary body's blocks, looked up straight from its records, give
// the answers of the blocks loaded. A body that ends with an integrity section is held to the section's
// rules instead, and one whose section matches never loads with a byte changed. The first input byte
// chooses the tag, the rest is the body.

#include "LoadCheck.h"
#include "ReferenceIntegrity.h"

#include <functional>
#include <string>

namespace {

const std::string NotValid = "The file <path> is not valid or unknown IPv4 database file";

void CheckDamaged(const TLoadOutcome& plain, const TLoadOutcome& damaged, bool mayLoad, const char* what) {
    if (!damaged.Failure) {
        FUZZ_CHECK(mayLoad, "%s loaded: %s", what, Describe(damaged).c_str());
        FUZZ_CHECK(SameOutcome(plain, damaged), "plain body: %s; %s: %s", Describe(plain).c_str(), what,
                   Describe(damaged).c_str());
        return;
    }
    FUZZ_CHECK(*damaged.Failure == NotValid || SameOutcome(plain, damaged), "plain body: %s; %s: %s",
               Describe(plain).c_str(), what, Describe(damaged).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string tag = data[0] & 1 ? "IPBB" : "IPDB";
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string date = "20030301";
    const std::string zlibHeader = tag + "1010" + date, bzip2Header = tag + "1020" + date;

    // A body that ends with an integrity section: its digests cover the header, whose method byte
    // differs between the three files, so at most one of them matches. Each must keep the section's
    // rules, and the one that matches must never load with a byte changed.
    if (ReferenceIntegrity(tag + "1000" + date + body).Present) {
        const size_t seed = std::hash<std::string>()(body);
        for (const std::string& file : {tag + "1000" + date + body, zlibHeader + ZLibCompress(body),
                                        bzip2Header + BZ2Compress(body)}) {
            LoadAndCheck(file);
            CheckChangedBytes(file, seed, 3);
        }
        return 0;
    }

    const TLoadOutcome plain = LoadAndCheck(tag + "1000" + date + body);
    if (tag == "IPBB")
        CheckRecordLookups(tag + "1000" + date + body);
    const std::string zlibPayload = ZLibCompress(body), bzip2Payload = BZ2Compress(body);
    const TLoadOutcome zlib = LoadAndCheck(zlibHeader + zlibPayload);
    const TLoadOutcome bzip2 = LoadAndCheck(bzip2Header + bzip2Payload);
    FUZZ_CHECK(SameOutcome(plain, zlib), "plain body: %s; zlib body: %s", Describe(plain).c_str(),
               Describe(zlib).c_str());
    FUZZ_CHECK(SameOutcome(plain, bzip2), "plain body: %s; bzip2 body: %s", Describe(plain).c_str(),
               Describe(bzip2).c_str());

    // Where to split, flip and cut: taken from the body itself, so the corpus layout stays as it is.
    const size_t choice = std::hash<std::string>()(body) ^ data[0];
    const size_t split = choice % (body.size() + 1);
    const TLoadOutcome streams =
        LoadAndCheck(bzip2Header + BZ2Compress(body.substr(0, split)) + BZ2Compress(body.substr(split)));
    FUZZ_CHECK(SameOutcome(plain, streams), "plain body: %s; bzip2 body in two streams split at %zu: %s",
               Describe(plain).c_str(), split, Describe(streams).c_str());

    const bool useZlib = choice & 1;
    const std::string& header = useZlib ? zlibHeader : bzip2Header;
    std::string flipped = useZlib ? zlibPayload : bzip2Payload;
    const size_t bit = (choice >> 1) % (flipped.size() * 8);
    flipped[bit / 8] ^= static_cast<char>(1 << (bit % 8));
    CheckDamaged(plain, LoadAndCheck(header + flipped), true,
                 useZlib ? "zlib payload, one bit flipped" : "bzip2 payload, one bit flipped");

    const std::string& whole = useZlib ? zlibPayload : bzip2Payload;
    const size_t cut = (choice >> 20) % whole.size();
    const TLoadOutcome shortened = LoadAndCheck(header + whole.substr(0, cut));
    FUZZ_CHECK(shortened.Failure && *shortened.Failure == NotValid, "payload cut at %zu of %zu: %s", cut,
               whole.size(), Describe(shortened).c_str());
    const TLoadOutcome followed = LoadAndCheck(header + whole + static_cast<char>(choice >> 8));
    FUZZ_CHECK(followed.Failure && *followed.Failure == NotValid, "payload followed by a byte: %s",
               Describe(followed).c_str());
    return 0;
}
