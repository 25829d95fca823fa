#pragma once
// Root must never write, or give away, a file through a path that another user controls. When that
// user can change the folder that holds the target (or any link on the way to it), they can swap the
// target for a link to any file of the system between two runs, and root would then write that file
// and hand it to the database's owner. Run as root, build and update therefore accept a target in such
// a folder only when it is no link and belongs to the one user who can change the folder; they then
// write that very path, without following a link that may appear there later.
//
// Who can change a folder: its owner when that is not root and may write it; anyone of its group
// (other than group root) when the group may write it; anyone when others may. In a sticky folder
// (/tmp), only a file's owner and the folder's owner may rename or remove the file.

#include "base/Exception.h"

#include <optional>
#include <string>
#include <sys/types.h>

struct TFolderFacts {
    uid_t Owner = 0;
    gid_t Group = 0;
    mode_t Mode = 0; // permission bits, sticky bit included
};

struct TEntryFacts {
    bool Exists = false;
    bool Link = false;
    uid_t Owner = 0;
};

enum class TRootVerdict {
    Safe,       // no other user controls the folder, or the target is that user's own file
    Link,       // a symbolic link in a folder another user controls
    Absent,     // no file yet in a folder another user controls
    OtherOwner, // a file of someone else than the one user who controls the folder
    SharedFolder // a folder that several users control, where anyone of them can swap the target
};

// The decision for one path; the caller gives the facts, so that it can be tried without being root.
TRootVerdict JudgeRootTarget(const TFolderFacts& folder, const TEntryFacts& entry);

// Who can change the folder, for the message: "user _ornavo (uid 105)", "uid 54321" (a user without a
// name), "group staff (gid 50)", "every user".
std::string FolderWriters(const TFolderFacts& folder);

// "PATH: not written as root: its folder is writable by user _ornavo, and it is a symbolic link; run
// ornavo-cli as that user"
class ERootTarget : public Exception {
public:
    using Exception::Exception;
};

// For a process run as root: follows path's links, judging each path on the way in its folder, and
// gives the file to write when every step is safe, with whether its folder is one another user
// controls (the file must then be written without following links). Raises ERootTarget naming the
// path that failed. For other users: path as it is, nothing judged.
struct TRootTarget {
    std::string Path;
    bool Guarded = false; // write Path itself, never through a link
};
TRootTarget CheckRootTarget(const std::string& path);
// The same with the user id given, for tests.
TRootTarget CheckRootTarget(const std::string& path, uid_t user);
