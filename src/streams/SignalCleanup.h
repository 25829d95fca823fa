#pragma once
// Files and folders that must not outlive the process when SIGINT, SIGTERM or SIGHUP ends it: the
// temporary file of a database being written, the download folder of an update. While at least one
// is registered, a handler removes every registered one and then ends the process as the signal would
// have. A signal that the caller ignores (nohup) stays ignored, and the handlers that were there come
// back once the last one is released.
//
// A handler may only call async-signal-safe functions, so the paths live in static storage and a
// folder is emptied with the raw directory calls; a download folder holds plain files only.

#include <string>

class TRemoveOnSignal {
public:
    enum class TKind { File, Folder };

    TRemoveOnSignal(const std::string& path, TKind kind);
    ~TRemoveOnSignal();
    TRemoveOnSignal(const TRemoveOnSignal&) = delete;
    TRemoveOnSignal& operator=(const TRemoveOnSignal&) = delete;

private:
    int FSlot = -1; // -1: no room or a path too long; the file is then only removed by later runs
};
