// LoadFromFile over any file contents: every tag, version and method byte, date and body the input
// makes. A failure must carry one of the documented messages; a success must leave the three lists
// sorted and every block linked to a country and a registry with its codes.

#include "LoadCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LoadAndCheck(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
