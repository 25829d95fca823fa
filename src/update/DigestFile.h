#pragma once
// Reads the MD5 digest that a registry publishes beside a file, as ADDRESS.md5. The registries write
// it in three layouts, all accepted:
//   MD5 (delegated-ripencc-extended-latest) = 0f1e...   (BSD md5)
//   0f1e...  delegated-apnic-extended-latest            (md5sum; "*name" for binary mode)
//   0f1e...                                             (the digest alone)
// Blank lines, a CR before a line end and blanks around the fields are ignored.

#include "base/Exception.h"

#include <string>
#include <string_view>

// A digest file that holds no usable digest.
class EDigestFileError : public Exception {
public:
    using Exception::Exception;
};

// Gives the digest as 32 lower-case hexadecimal digits. A file that lists several files must name
// fileName (the last part of the source's address) on one of its lines. Raises EDigestFileError
// "no MD5 digest in it" or "it lists no digest for NAME".
std::string ParseDigestFile(std::string_view text, std::string_view fileName);
