#pragma once
// Writes a database file: the 16-byte header ("IPDB" or "IPBB", version "1" "0", the method, a fourth
// byte, eight date digits) and the body, text or binary, stored plain, zlib- or bzip2-compressed.
//
// The file is written under a temporary name in the target's folder while holding an exclusive lock,
// read back with the program's own loader, and only then renamed over the target. A reader that has the
// old file open keeps reading the old file; a failed build leaves the old file untouched.

#include "DatabaseImage.h"

#include <string>

// Gives the size of the file written, and in md5, when given, the MD5 digest of the very file that was
// renamed into place (read back before the rename, so no later writer can change what it says).
// Raises Exception when the file cannot be written, or when the loader does not read back exactly the
// image's blocks. Without followLinks, path itself is replaced and a link there is refused.
uint64_t WriteDatabase(const std::string& path, const TDatabaseImage& image, TDatabaseTag tag, TBodyMethod method,
                       std::string* md5 = nullptr, bool followLinks = true);

// The 16 bytes of a file's header.
std::string DatabaseHeader(uint32_t date, TDatabaseTag tag, TBodyMethod method);
// The body alone, uncompressed, as the writer produces it (for size estimates and tests). A binary
// body ends with its integrity section, whose digests cover the header too: that of the image's date,
// the tag and method.
std::string DatabaseBody(const TDatabaseImage& image, TDatabaseTag tag, TBodyMethod method = TBodyMethod::Plain);
