// One body, stored plain, zlib- and bzip2-compressed behind the same valid header: the three files must
// load to the same outcome, blocks or failure message alike, and each outcome must be a documented one.
// The first input byte chooses the tag, the rest is the body.

#include "LoadCheck.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string tag = data[0] & 1 ? "IPBB" : "IPDB";
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string date = "20030301";

    const TLoadOutcome plain = LoadAndCheck(tag + "1000" + date + body);
    const TLoadOutcome zlib = LoadAndCheck(tag + "1010" + date + ZLibCompress(body));
    const TLoadOutcome bzip2 = LoadAndCheck(tag + "1020" + date + BZ2Compress(body));
    FUZZ_CHECK(SameOutcome(plain, zlib), "plain body: %s; zlib body: %s", Describe(plain).c_str(),
               Describe(zlib).c_str());
    FUZZ_CHECK(SameOutcome(plain, bzip2), "plain body: %s; bzip2 body: %s", Describe(plain).c_str(),
               Describe(bzip2).c_str());
    return 0;
}
