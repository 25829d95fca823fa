#pragma once
// The new contents of a file, written beside it under a temporary name and put in its place by one
// rename once complete, so that a reader sees the old file or the new one, never a part.
//
// The path may name a symbolic link: the file it leads to is replaced (created when the link dangles),
// and the link stays. A path naming anything but a regular file (a device, FIFO, directory or socket)
// is refused. The new file takes the replaced file's permissions, and its owner and group where the
// process may set them; a new file gets those of a newly created file. The temporary file is removed
// on every failure and when SIGINT, SIGTERM or SIGHUP ends the process while it exists.

#include <cstdint>
#include <memory>
#include <string>

class TRemoveOnSignal;

class TReplacementFile {
public:
    // Raises Exception "Cannot create file "PATH". REASON" (or "lock", "replace") naming target.
    // Without followLinks the target itself is replaced, and a target that is a link is refused: for
    // a folder where another user could plant one.
    explicit TReplacementFile(const std::string& target, bool followLinks = true);
    ~TReplacementFile(); // removes the temporary file unless committed
    TReplacementFile(const TReplacementFile&) = delete;
    TReplacementFile& operator=(const TReplacementFile&) = delete;

    // The temporary file, to read it back before Commit.
    const std::string& Path() const { return FPath; }
    // The file that Commit replaces: the target, or the file its symbolic links lead to.
    const std::string& Destination() const { return FDestination; }

    void Write(const char* data, size_t count);
    uint64_t Size() const { return FSize; }

    // Makes the data durable, gives it its permissions and owner and lets readers in.
    void Seal();
    // Puts the file in the place of the destination.
    void Commit();

private:
    void Discard();

    std::string FTarget;      // as given, for messages
    std::string FDestination; // the target with its symbolic links followed
    std::string FPath;
    int FHandle = -1;
    std::unique_ptr<TRemoveOnSignal> FSignal;
    uint64_t FSize = 0;
    bool FCommitted = false;
    bool FReplaces = false; // an existing file is replaced: keep its mode and owner
    unsigned FMode = 0;
    unsigned FOwner = 0;
    unsigned FGroup = 0;
};

// The path that a chain of symbolic links starting at path leads to, whether that last path exists
// or not; path itself when it is no link. Raises Exception for a loop or a link that cannot be read.
std::string FollowLinks(const std::string& path);
// The temporary name ".NAME.XXXXXX" for a file NAME in a folder whose names hold at most maxName
// bytes: NAME is shortened to fit.
std::string TemporaryName(const std::string& name, size_t maxName);
