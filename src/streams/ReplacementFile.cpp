/*
 * Writes a file's new contents to a temporary file in the destination's folder and renames it over
 * the destination. The calls belong in the order constructor, Write as often as needed, Seal,
 * Commit. The constructor settles the destination, notes the mode and owner of a file already
 * there, and creates, registers and locks the temporary file. Discard is the shared way out:
 * Commit, the destructor and a failed lock all end in it.
 */
#include "ReplacementFile.h"

#include "SignalCleanup.h"

#include "base/Exception.h"
#include "TFileStream.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
[[noreturn]] void RaiseWriteError(const char* what, const std::string& path, const char* reason) {
    throw Exception(Format("Cannot %s file \"%s\". %s", what, FullPath(path).c_str(), reason));
}
[[noreturn]] void RaiseWriteError(const char* what, const std::string& path, int error) {
    RaiseWriteError(what, path, std::strerror(error));
}

// Keeps the slash so that a name can be appended directly: "/a/b" gives "/a/", and "b" gives "",
// the current folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
} // namespace

// Follows one link per round until lstat fails or finds something else, so a dangling link yields
// the missing path it names. If "/d/x" links to "y", the result is "/d/y". After 40 links the
// chain is taken for a loop.
std::string FollowLinks(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status {};
        if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return current;
        // Some file systems report size 0 for a link, hence the fallback to PATH_MAX. readlink
        // adds no NUL; the returned length sets the final size.
        std::string target(static_cast<size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0)
            RaiseWriteError("create", path, errno);
        target.resize(static_cast<size_t>(length));
        // A relative link is relative to the folder that holds it.
        current = !target.empty() && target.front() == '/' ? target : FolderOf(current) + target;
    }
    RaiseWriteError("create", path, ELOOP);
}

// With maxName 255, a name of 250 bytes is cut to 247, and 247 + 8 is 255 again. A limit of 8 or
// less still keeps one byte.
std::string TemporaryName(const std::string& name, size_t maxName) {
    constexpr size_t Added = 8; // "." before, ".XXXXXX" after
    const size_t kept = maxName > Added ? std::min(name.size(), maxName - Added) : 1;
    return "." + name.substr(0, kept) + ".XXXXXX";
}

TReplacementFile::TReplacementFile(const std::string& target, bool followLinks)
    : FTarget(target), FDestination(followLinks ? FollowLinks(target) : target) {
    struct stat status {};
    // lstat rather than stat, so that a link at the destination is seen as a link and refused.
    if (::lstat(FDestination.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode))
            RaiseWriteError("replace", target, "Is a symbolic link");
        if (S_ISDIR(status.st_mode))
            RaiseWriteError("replace", target, EISDIR);
        if (!S_ISREG(status.st_mode))
            RaiseWriteError("replace", target, "Not a regular file");
        FReplaces = true;
        FMode = status.st_mode & 07777;
        FOwner = status.st_uid;
        FGroup = status.st_gid;
    }
    const std::string folder = FolderOf(FDestination);
    const long maxName = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    // The temporary file shares the destination's folder because rename cannot cross file systems.
    // 255 stands in when pathconf gives no limit.
    FPath = folder + TemporaryName(FDestination.substr(folder.size()), maxName > 0 ? static_cast<size_t>(maxName) : 255);
    // mkostemp replaces the X's inside FPath, so the path is final only after this call and is
    // registered for removal after it.
    FHandle = ::mkostemp(FPath.data(), O_CLOEXEC);
    if (FHandle < 0)
        RaiseWriteError("create", target, errno);
    FSignal = std::make_unique<TRemoveOnSignal>(FPath, TRemoveOnSignal::TKind::File);
    if (::flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        // The destructor does not run when a constructor throws, so the cleanup is called by hand.
        // errno is saved first because close and unlink may change it.
        Discard();
        RaiseWriteError("lock", FPath, error);
    }
}

TReplacementFile::~TReplacementFile() { Discard(); }

// write may take only part of the data or be interrupted by a signal; the loop goes on with what
// is left.
void TReplacementFile::Write(const char* data, size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(FHandle, data, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            RaiseWriteError("write", FTarget, errno);
        }
        data += written;
        count -= static_cast<size_t>(written);
        FSize += static_cast<uint64_t>(written);
    }
}

void TReplacementFile::Seal() {
    if (FReplaces) {
        // Owner and group first: changing them may clear the set-id bits that the mode then restores.
        // Only a privileged process may give the file away; others keep what they may (the group, if
        // they belong to it, else nothing).
        if (::fchown(FHandle, FOwner, FGroup) != 0 && ::fchown(FHandle, static_cast<uid_t>(-1), FGroup) != 0) {
            // the new file stays the process's own
        }
    }
    mode_t mode = static_cast<mode_t>(FMode);
    if (!FReplaces) {
        // The umask can be read only by setting it, so a second call puts it back. A mask of 022
        // gives mode 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    // The data is synced before Commit renames the file, so that a crash does not leave the
    // destination's name on contents that never reached the disk.
    if (::fchmod(FHandle, mode) != 0 || ::fsync(FHandle) != 0)
        RaiseWriteError("write", FTarget, errno);
    ::flock(FHandle, LOCK_SH); // turn the exclusive lock into a shared one: the loader may read now
}

void TReplacementFile::Commit() {
    if (::rename(FPath.c_str(), FDestination.c_str()) != 0)
        RaiseWriteError("replace", FTarget, errno);
    // Set before Discard, which then only closes the handle and drops the registration instead of
    // unlinking. If the rename fails, the flag stays false and the destructor removes the
    // temporary file.
    FCommitted = true;
    Discard();
}

// May run repeatedly: afterwards FHandle is -1 and FCommitted is true, which here means that
// nothing is left to unlink. The signal registration goes last, so it covers the file until it is
// gone.
void TReplacementFile::Discard() {
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
    if (!FCommitted)
        ::unlink(FPath.c_str());
    FCommitted = true;
    FSignal.reset();
}
