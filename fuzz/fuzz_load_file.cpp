// LoadFromFile over any file contents: every tag, version and method byte, date and body the input
// makes. A failure must carry one of the documented messages; a success must leave the three lists
// sorted and every block linked to a country and a registry with its codes. A file that ends with an
// integrity section matching its bytes never loads with one byte changed.

#include "LoadCheck.h"

#include <functional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string contents(reinterpret_cast<const char*>(data), size);
    LoadAndCheck(contents);
    CheckChangedBytes(contents, std::hash<std::string>()(contents), 4);
    return 0;
}
