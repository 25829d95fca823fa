#pragma once
// The files the updater writes: the downloads, in a temporary folder beside the database that is
// removed with everything in it however the run ends, and the state file, replaced in one rename.

#include "streams/SignalCleanup.h"
#include "SourceFetch.h"

#include <memory>
#include <string>

// A folder ".NAME.update-XXXXXX" beside the file target, removed with its contents on destruction and
// when SIGINT, SIGTERM or SIGHUP ends the process.
class TTemporaryFolder {
public:
    explicit TTemporaryFolder(const std::string& target);
    ~TTemporaryFolder();
    TTemporaryFolder(const TTemporaryFolder&) = delete;
    TTemporaryFolder& operator=(const TTemporaryFolder&) = delete;

    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
    std::unique_ptr<TRemoveOnSignal> FSignal;
};

// A new file open for writing; the sink of a download. Closed on destruction.
class TNewFile : public TByteSink {
public:
    explicit TNewFile(const std::string& path);
    ~TNewFile() override;
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    void Write(const char* data, size_t count) override;
    // Flushes to the disk and closes; raises Exception naming the file when that fails.
    void Close();
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
    int FHandle = -1;
};

// Writes content under the temporary name ".NAME.PID" beside path, then renames it over path; the
// temporary file is removed when that fails or a signal ends the process.
void ReplaceFile(const std::string& path, std::string_view content);

// "folder/.name" for "folder/name": the hidden sibling names of the temporary files.
std::string HiddenSibling(const std::string& target);
