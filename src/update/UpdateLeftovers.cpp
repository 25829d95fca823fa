/*
 * Clears away what killed updates left beside a database, choosing entries by name first and by
 * type and owner after that. RemoveUpdateLeftovers walks the folder, LeftoverKind sorts each name
 * into a kind, and an entry that fails a check is skipped without an error. Database files need
 * further proof, since a build may still be writing them: their lock must be free and their first
 * bytes must fit. Download folders and state files get no such test, so the caller must hold the
 * update lock.
 */
#include "UpdateLeftovers.h"

#include "streams/ReplacementFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The six characters that mkstemp and mkdtemp put in place of XXXXXX.
bool IsTemporarySuffix(std::string_view text) {
    if (text.size() != 6)
        return false;
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

bool IsDigits(std::string_view text) {
    // Ten digits hold the largest 32-bit process number, 2147483647; a longer run of digits is not
    // taken for one.
    if (text.empty() || text.size() > 10)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

struct TFolderCloser {
    void operator()(DIR* folder) const { ::closedir(folder); }
};

// A database file being written is locked by its writer until it is renamed or removed: taking the
// lock shows that no one writes it any more. The file must also look like one of ours.
bool IsAbandonedDatabaseFile(int folder, const char* name) {
    // O_NOFOLLOW refuses a link, and O_NONBLOCK keeps the open from waiting on a FIFO that bears
    // the name.
    const int handle = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return false;
    bool abandoned = false;
    struct stat status {};
    // These checks use the open descriptor, so they judge the very file that gets locked. The lock
    // is tried last and without waiting: a writer that holds it makes the file count as in use.
    if (::fstat(handle, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
        ::flock(handle, LOCK_EX | LOCK_NB) == 0) {
        char head[2] = {};
        const ssize_t got = ::pread(handle, head, sizeof head, 0);
        // An empty file counts because a writer may have been killed before its first byte; a
        // single byte does not.
        abandoned = got == 0 || (got == 2 && head[0] == 'I' && head[1] == 'P');
    }
    ::close(handle); // the lock goes with it; the name is removed at once after
    return abandoned;
}

} // namespace

TLeftoverKind LeftoverKind(const std::string& name, const std::string& base, size_t maxName) {
    const std::string hidden = "." + base;
    // The 8 is the length of ".update-". A state file's name begins the same way, but its rest,
    // such as "state.123", holds a dot and fails the suffix test.
    if (name.starts_with(hidden + ".update-") && IsTemporarySuffix(std::string_view(name).substr(hidden.size() + 8)))
        return TLeftoverKind::DownloadFolder;
    const std::string state = "." + base + ".update-state."; // ReplaceFile's ".NAME.PID"
    if (name.starts_with(state) && IsDigits(std::string_view(name).substr(state.size())))
        return TLeftoverKind::StateFile;
    const std::string written = TemporaryName(base, maxName); // ".NAME.XXXXXX", NAME shortened to fit
    // Only the part before the last six characters is compared, as those differ from one temporary
    // name to the next.
    if (name.size() == written.size() && name.starts_with(written.substr(0, written.size() - 6)) &&
        IsTemporarySuffix(std::string_view(name).substr(written.size() - 6)))
        return TLeftoverKind::DatabaseFile;
    return TLeftoverKind::None;
}

TLeftovers RemoveUpdateLeftovers(const std::string& database) {
    const size_t slash = database.rfind('/');
    const std::string folderPath = slash == std::string::npos ? "." : database.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? database : database.substr(slash + 1);
    // -1 when the limit is unknown or the call fails; 255 then stands in below.
    const long maxName = ::pathconf(folderPath.c_str(), _PC_NAME_MAX);
    TLeftovers removed;
    const std::unique_ptr<DIR, TFolderCloser> folder(::opendir(folderPath.c_str()));
    if (!folder)
        return removed;
    // The descriptor belongs to the open folder and is closed with it, so it must not be closed
    // here.
    const int handle = ::dirfd(folder.get());
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string name = entry->d_name;
        const TLeftoverKind kind = LeftoverKind(name, base, maxName > 0 ? static_cast<size_t>(maxName) : 255);
        if (kind == TLeftoverKind::None)
            continue;
        struct stat status {};
        if (::fstatat(handle, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_uid != user)
            continue;
        if (kind == TLeftoverKind::DownloadFolder) {
            if (!S_ISDIR(status.st_mode))
                continue;
            // remove_all removes links inside without following them.
            const std::filesystem::path path = std::filesystem::path(folderPath) / name;
            std::error_code error;
            // Sizes have to be read before the removal. Only regular files directly in the folder
            // are added, not those in subfolders.
            for (const auto& file : std::filesystem::directory_iterator(path, error))
                if (file.is_regular_file(error) && !file.is_symlink(error))
                    removed.Bytes += file.file_size(error);
            // On failure remove_all returns the largest value of its type, which is above 0 too,
            // hence the second test.
            if (std::filesystem::remove_all(path, error) > 0 && !error)
                ++removed.Entries;
            continue;
        }
        if (!S_ISREG(status.st_mode))
            continue;
        if (kind == TLeftoverKind::DatabaseFile && !IsAbandonedDatabaseFile(handle, name.c_str()))
            continue;
        if (::unlinkat(handle, name.c_str(), 0) == 0) {
            ++removed.Entries;
            removed.Bytes += static_cast<uint64_t>(status.st_size);
        }
    }
    return removed;
}
