#pragma once
// Tests that read the shared real-world inputs (the registries' 2014 files, the country and IANA tables)
// skip with the reason when those are absent, and fail instead where the run requires them
// (ORNAVO_REQUIRE_DATA=1, as the CI run sets), so that a missing input never passes unnoticed there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace testsupport {

inline bool SharedDataRequired() {
    const char* value = std::getenv("ORNAVO_REQUIRE_DATA");
    return value != nullptr && std::strcmp(value, "1") == 0;
}

} // namespace testsupport

// Ends the test: skipped with MESSAGE (a stream expression), or failed with it when the data is required.
#define ORNAVO_SKIP_WITHOUT_SHARED_DATA(message)                                                           \
    do {                                                                                                   \
        if (::testsupport::SharedDataRequired())                                                           \
            GTEST_FAIL() << "ORNAVO_REQUIRE_DATA=1: " << message;                                          \
        GTEST_SKIP() << message;                                                                           \
    } while (false)
