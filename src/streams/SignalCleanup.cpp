/*
 * Keeps a fixed table of paths that a signal handler deletes before the process ends. A
 * TRemoveOnSignal object claims a slot for its lifetime; the first one installs the handlers and
 * the last one restores the previous ones. The handler shares only the slots with normal code and
 * reads them through their atomic State, while the mutex covers installing and restoring.
 */
#include "SignalCleanup.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
// An update holds its download folder, the database being written and the state being written.
constexpr int SlotCount = 8;

// Taking reserves a slot while its path is being copied: other objects pass over it and the
// handler ignores it.
enum : int { Free = 0, Taking = 1, HoldsFile = 2, HoldsFolder = 3 };

struct TSlot {
    char Path[PATH_MAX + 1];
    std::atomic<int> State{Free};
};
TSlot Slots[SlotCount];

std::mutex InstallMutex; // guards Registered and Previous; never taken by the handler
int Registered = 0;
struct sigaction Previous[std::size(EndingSignals)];

// Removes every entry of a folder, then the folder; only async-signal-safe calls.
void RemoveFolder(const char* path) {
    // O_NOFOLLOW makes the open fail if the path has become a symbolic link, so the contents of
    // the link's target are left alone.
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder >= 0) {
        alignas(8) static char entries[4096];
        for (;;) {
            const long got = ::syscall(SYS_getdents64, folder, entries, sizeof entries);
            if (got <= 0)
                break;
            // The records vary in length, so each one's d_reclen leads to the next. unlinkat with
            // flags 0 removes no subfolder; if there is one, the final rmdir fails and the folder
            // stays.
            for (long at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0)
                    ::unlinkat(folder, name, 0);
            }
        }
        ::close(folder);
    }
    ::rmdir(path);
}

// The signal is blocked while its handler runs, so the raised one stays pending until the handler
// returns and then ends the process by the default action.
extern "C" void RemoveAndEnd(int signal) {
    for (TSlot& slot : Slots) {
        const int state = slot.State.load();
        if (state == HoldsFile)
            ::unlink(slot.Path);
        else if (state == HoldsFolder)
            RemoveFolder(slot.Path);
    }
    // End as the signal would have ended the process, so the parent sees why.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void Install() {
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int signal : EndingSignals)
        sigaddset(&action.sa_mask, signal); // one handler at a time
    // The old action is read before anything is changed, both to skip ignored signals and to give
    // Restore something to put back.
    for (size_t i = 0; i < std::size(EndingSignals); ++i) {
        ::sigaction(EndingSignals[i], nullptr, &Previous[i]);
        if (Previous[i].sa_handler != SIG_IGN)
            ::sigaction(EndingSignals[i], &action, nullptr);
    }
}

void Restore() {
    for (size_t i = 0; i < std::size(EndingSignals); ++i)
        ::sigaction(EndingSignals[i], &Previous[i], nullptr);
}

} // namespace

TRemoveOnSignal::TRemoveOnSignal(const std::string& path, TKind kind) {
    if (path.size() > PATH_MAX)
        return;
    for (int i = 0; i < SlotCount; ++i) {
        int expected = Free;
        // The exchange succeeds for one thread only, so two objects cannot claim the same slot.
        if (!Slots[i].State.compare_exchange_strong(expected, Taking))
            continue;
        std::memcpy(Slots[i].Path, path.c_str(), path.size() + 1);
        // Published after the path is complete, so the handler never acts on a half-copied one.
        Slots[i].State.store(kind == TKind::File ? HoldsFile : HoldsFolder);
        FSlot = i;
        break;
    }
    // With all slots taken the object stays inert: it is not counted in Registered, and the
    // destructor returns early to match.
    if (FSlot < 0)
        return;
    const std::lock_guard lock(InstallMutex);
    if (Registered++ == 0)
        Install();
}

TRemoveOnSignal::~TRemoveOnSignal() {
    if (FSlot < 0)
        return;
    // The slot is freed before the handlers are restored, so a signal from here on leaves the path
    // alone.
    Slots[FSlot].State.store(Free);
    const std::lock_guard lock(InstallMutex);
    if (--Registered == 0)
        Restore();
}
