#include "support/TempFiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

namespace {

std::runtime_error SystemError(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

} // namespace

void WriteFile(const std::string& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!file.flush())
        throw std::runtime_error("cannot write " + path);
}

TTempFile::TTempFile(const std::string& contents) {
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

} // namespace testsupport
