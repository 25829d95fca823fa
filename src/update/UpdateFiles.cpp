/*
 * Puts files on disk so that a final name holds either its old content or the whole new one.
 * Downloads land in a private folder beside the target, while a replacement is written under a
 * hidden name, flushed, closed and only then renamed over the path. Destructors and signal
 * registrations share the clean-up, and failed calls surface as an Exception built from errno.
 */
#include "UpdateFiles.h"

#include "streams/TFileStream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void RaiseFileError(const char* what, const std::string& path, int error) {
    throw Exception(Format("Cannot %s file \"%s\". %s", what, FullPath(path).c_str(), std::strerror(error)));
}

} // namespace

// Staying in the target's own folder keeps a later rename within one filesystem, which rename
// requires.
std::string HiddenSibling(const std::string& target) {
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos)
        return "." + target;
    return target.substr(0, slash + 1) + "." + target.substr(slash + 1);
}

TTemporaryFolder::TTemporaryFolder(const std::string& target) : FPath(HiddenSibling(target) + ".update-XXXXXX") {
    if (::mkdtemp(FPath.data()) == nullptr)
        RaiseFileError("create the download folder for", target, errno);
    // mkdtemp has by now written the six chosen characters into FPath, so the registration gets
    // the real name. FSignal also outlives the destructor's body, which keeps the folder
    // registered while it is being removed.
    FSignal = std::make_unique<TRemoveOnSignal>(FPath, TRemoveOnSignal::TKind::Folder);
}

TTemporaryFolder::~TTemporaryFolder() {
    std::error_code ignored; // nothing sensible is left to do when the clean-up itself fails
    std::filesystem::remove_all(FPath, ignored);
}

TNewFile::TNewFile(const std::string& path) : FPath(path) {
    FHandle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (FHandle < 0)
        RaiseFileError("create", path, errno);
}

TNewFile::~TNewFile() {
    if (FHandle >= 0)
        ::close(FHandle);
}

void TNewFile::Write(const char* data, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(FHandle, data, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            RaiseFileError("write", FPath, errno);
        }
        // write may take fewer bytes than asked: if 4 of 10 are taken, the next pass offers the
        // remaining 6.
        data += written;
        count -= static_cast<size_t>(written);
    }
}

void TNewFile::Close() {
    const int handle = FHandle;
    // Given up first, so that the destructor cannot close the same descriptor again when a branch
    // below throws.
    FHandle = -1;
    if (::fsync(handle) != 0) {
        // Saved because close may change errno.
        const int error = errno;
        ::close(handle);
        RaiseFileError("write", FPath, error);
    }
    if (::close(handle) != 0)
        RaiseFileError("write", FPath, errno);
}

void ReplaceFile(const std::string& path, std::string_view content) {
    // A name of this process's own, created exclusively with the permissions of any new file.
    TNewFile file(HiddenSibling(path) + Format(".%d", static_cast<int>(::getpid())));
    const TRemoveOnSignal signal(file.Path(), TRemoveOnSignal::TKind::File);
    // Declared last and so destroyed first: on a failure the name is unlinked while the signal
    // registration still covers it.
    struct TRemoveUnlessRenamed {
        const std::string& Path;
        bool Renamed = false;
        ~TRemoveUnlessRenamed() {
            if (!Renamed)
                ::unlink(Path.c_str());
        }
    } guard{file.Path()};
    file.Write(content.data(), content.size());
    // The flush comes before the rename; otherwise a crash could leave path naming a file whose
    // bytes never reached the disk.
    file.Close();
    if (::rename(file.Path().c_str(), path.c_str()) != 0)
        RaiseFileError("replace", path, errno);
    guard.Renamed = true;
}
