/*
 * Gives tests files and folders, on disk or in memory, that last as long as the object owning
 * them. Constructors create the resource and throw on failure; destructors release it. Contents
 * bound for disk go through WriteFile, while the memory file is rewritten through its own
 * descriptor.
 */
#include "support/TempFiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace testsupport {

namespace {

std::runtime_error SystemError(const std::string& what) {
    // Reads errno, so it must run before another library call can change it.
    return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Small writes may still sit in the stream's buffer; flushing here turns a late disk error
    // into an exception, which the stream's destructor would swallow.
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TTempFile::TTempFile(const std::string& contents) {
    // mkstemp fills in the X's in place, so this must be a writable array.
    char name[] = "/tmp/ornavo-test-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
        throw SystemError("mkstemp");
    ::close(fd);
    FPath = name;
    WriteFile(FPath, contents);
}

TTempFile::~TTempFile() { ::unlink(FPath.c_str()); }

TTempFolder::TTempFolder() {
    char name[] = "/tmp/ornavo-test-XXXXXX";
    if (::mkdtemp(name) == nullptr)
        throw SystemError("mkdtemp");
    FPath = name;
}

TTempFolder::~TTempFolder() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would terminate the program.
    std::filesystem::remove_all(FPath, ignored);
}

std::string TTempFolder::Write(const std::string& name, const std::string& contents) const {
    const std::string path = Path(name);
    WriteFile(path, contents);
    return path;
}

std::vector<std::string> TTempFolder::Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FPath))
        names.push_back(entry.path().filename().string());
    return names;
}

// FHandle is declared before FPath and so is set first: descriptor 5 gives /proc/self/fd/5.
TMemoryFile::TMemoryFile()
    : FHandle(::memfd_create("country.ip4", MFD_CLOEXEC)), FPath("/proc/self/fd/" + std::to_string(FHandle)) {
    if (FHandle < 0)
        throw SystemError("memfd_create");
}

TMemoryFile::~TMemoryFile() { ::close(FHandle); }

const std::string& TMemoryFile::Hold(const std::string& contents) {
    // Without truncation, holding "xy" after "abcd" would leave "xycd".
    if (::ftruncate(FHandle, 0) != 0 ||
        ::pwrite(FHandle, contents.data(), contents.size(), 0) != static_cast<ssize_t>(contents.size()))
        throw SystemError("writing the memory file");
    return FPath;
}

} // namespace testsupport
