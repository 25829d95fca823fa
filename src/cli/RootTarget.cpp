/*
 * Decides whether a process with effective user id 0 may write a given path, and which file that
 * path finally means. CheckRootTarget follows the links one at a time and gathers facts about each
 * path and its folder. JudgeRootTarget turns those facts into a verdict without touching the file
 * system. Any verdict but Safe becomes an ERootTarget, whose message is put together from
 * FolderWriters and VerdictText.
 */
#include "RootTarget.h"

#include <cerrno>
#include <climits>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

bool OwnerWrites(const TFolderFacts& folder) { return folder.Owner != 0 && (folder.Mode & S_IWUSR) != 0; }
bool GroupWrites(const TFolderFacts& folder) { return folder.Group != 0 && (folder.Mode & S_IWGRP) != 0; }
bool OthersWrite(const TFolderFacts& folder) { return (folder.Mode & S_IWOTH) != 0; }

std::string UserName(uid_t user) {
    std::vector<char> buffer(16384);
    passwd entry{}, *found = nullptr;
    // A user without an entry is reported as success with found left null, so both have to be
    // tested. The name points into buffer and is copied before that goes away. A failed lookup
    // falls back to the bare number.
    if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return "user " + std::string(found->pw_name) + " (uid " + std::to_string(user) + ")";
    return "uid " + std::to_string(user);
}

std::string GroupName(gid_t group) {
    std::vector<char> buffer(16384);
    // The word struct is needed, as the parameter named group hides the type of that name.
    struct group entry {}, *found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return "group " + std::string(found->gr_name) + " (gid " + std::to_string(group) + ")";
    return "gid " + std::to_string(group);
}

// Purely textual: "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".", the current folder.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

const char* VerdictText(TRootVerdict verdict, const TEntryFacts& entry) {
    switch (verdict) {
    case TRootVerdict::Link:
        return "it is a symbolic link";
    case TRootVerdict::Absent:
        return "it does not exist yet";
    case TRootVerdict::OtherOwner:
        return entry.Owner == 0 ? "it belongs to root" : "it belongs to another user";
    case TRootVerdict::SharedFolder:
        return "any of them could swap it for a link";
    case TRootVerdict::Safe:
        break;
    }
    return "";
}

} // namespace

// The order of the tests matters. Links and missing files are refused before the sticky bit is
// considered, so in a root-owned folder of mode 1777 a missing target is Absent, while an existing
// plain file there gives Safe.
TRootVerdict JudgeRootTarget(const TFolderFacts& folder, const TEntryFacts& entry) {
    const bool owner = OwnerWrites(folder), group = GroupWrites(folder), others = OthersWrite(folder);
    if (!owner && !group && !others)
        return TRootVerdict::Safe;
    if (entry.Link)
        return TRootVerdict::Link;
    if (!entry.Exists)
        return TRootVerdict::Absent;
    // Here the folder's owner is the one user who can change it, so the file must be that user's
    // own. A file of root in a folder of uid 105 gives OtherOwner.
    if (!group && !others)
        return entry.Owner == folder.Owner ? TRootVerdict::Safe : TRootVerdict::OtherOwner;
    // Several users may write the folder. Only in a sticky folder can the file be kept from them: then
    // its owner and the folder's owner alone may swap it, which must come down to one user or root.
    if ((folder.Mode & S_ISVTX) == 0)
        return TRootVerdict::SharedFolder;
    if (entry.Owner == 0 || folder.Owner == 0 || entry.Owner == folder.Owner)
        return TRootVerdict::Safe;
    return TRootVerdict::OtherOwner;
}

// Meant for a folder that somebody other than root can write; the last line names the owner
// without checking for that.
std::string FolderWriters(const TFolderFacts& folder) {
    if (OthersWrite(folder))
        return "every user";
    if (GroupWrites(folder))
        return GroupName(folder.Group) + (OwnerWrites(folder) ? " and " + UserName(folder.Owner) : "");
    return UserName(folder.Owner);
}

TRootTarget CheckRootTarget(const std::string& path) { return CheckRootTarget(path, ::geteuid()); }

TRootTarget CheckRootTarget(const std::string& path, uid_t user) {
    if (user != 0)
        return {path, false};
    std::string current = path;
    bool guarded = false;
    // The limit ends a chain of links that runs in a circle.
    for (int hops = 0; hops < 40; ++hops) {
        const std::string folderPath = FolderOf(current);
        struct stat folderStatus {};
        if (::stat(folderPath.c_str(), &folderStatus) != 0)
            return {current, guarded}; // the writer names the missing folder
        // The mask keeps the permission bits and the sticky bit, which JudgeRootTarget needs, and
        // drops the file type.
        const TFolderFacts folder{folderStatus.st_uid, folderStatus.st_gid, folderStatus.st_mode & 07777};
        struct stat status {};
        TEntryFacts entry;
        // lstat describes the link itself, where stat would describe what it points to. If it
        // fails, entry keeps its defaults and counts as absent.
        if (::lstat(current.c_str(), &status) == 0)
            entry = {true, S_ISLNK(status.st_mode), status.st_uid};
        const TRootVerdict verdict = JudgeRootTarget(folder, entry);
        if (verdict != TRootVerdict::Safe)
            throw ERootTarget(current + ": not written as root: its folder is writable by " + FolderWriters(folder) +
                              ", and " + VerdictText(verdict, entry) + "; run ornavo-cli as " +
                              (OthersWrite(folder) || GroupWrites(folder) ? "the file's owner" : "that user"));
        // Set anew on every hop, so the result describes the folder of the path returned, not of
        // the links before it.
        guarded = OwnerWrites(folder) || GroupWrites(folder) || OthersWrite(folder);
        if (!entry.Link)
            return {current, guarded};
        // readlink adds no terminator and reports the length, to which the string is then cut. A
        // link /srv/db/current to v2/a leads on to /srv/db/v2/a.
        std::string target(PATH_MAX + 1, '\0');
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0)
            return {current, guarded};
        target.resize(static_cast<size_t>(length));
        // A relative link is relative to the folder that holds it.
        current = !target.empty() && target.front() == '/' ? target : folderPath + "/" + target;
    }
    return {current, guarded}; // a loop: the writer says so
}
