/*
 * Turns the state of an update into tab-separated lines and back, and carries that text to and
 * from disk. FormatUpdateState and ParseUpdateState mirror each other, so a change to the fields
 * of one needs the same change in the other. Trouble while reading yields an empty result, which
 * costs the caller only a full fetch, whereas writing goes through ReplaceFile and raises its
 * exceptions.
 */
#include "UpdateState.h"

#include "UpdateFiles.h"

#include "streams/TFileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view Heading = "# ornavo-cli update: the sources of the database beside this file, as they were fetched.\n";

// Keeps empty fields, so that positions hold: "a", two tabs and "b" give three fields. Even an
// empty line gives one field, which lets the parser look at fields[0] unasked. The views point
// into line's text and last only as long as it does.
std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return fields;
        line.remove_prefix(tab + 1);
    }
}

bool HasControl(std::string_view value) {
    for (const char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// A validator is kept only when it fits in a field and in a request header: a server could send
// anything, and a state file could have been edited.
std::string FieldText(std::string_view value) { return HasControl(value) ? std::string() : std::string(value); }

const char* KindText(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

} // namespace

// The pointer leads into Sources and is void once that vector changes or its state is gone.
const TSourceState* TUpdateState::Find(const std::string& address) const {
    for (const TSourceState& source : Sources)
        if (source.Address == address)
            return &source;
    return nullptr;
}

std::string UpdateStatePath(const std::string& database) { return database + ".update-state"; }

std::string FormatUpdateState(const TUpdateState& state) {
    std::string text(Heading);
    // A tab or line break inside a value would shift the fields or start a new line; FieldText
    // turns such a value into an empty field. The digests are written as they are.
    text += "database\t" + FieldText(state.Settings) + '\t' + state.DatabaseMd5 + '\n';
    for (const TSourceState& source : state.Sources)
        text += "source\t" + FieldText(source.Address) + '\t' + source.Md5 + '\t' +
                FieldText(source.Validators.ETag) + '\t' + FieldText(source.Validators.LastModified) + '\n';
    return text;
}

std::optional<TUpdateState> ParseUpdateState(std::string_view text) {
    TUpdateState state;
    bool database = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        // The writer ends each line with a line break, so a last line without one means that the
        // tail is missing.
        if (end == std::string_view::npos)
            return std::nullopt; // cut short
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line.starts_with('#'))
            continue;
        const std::vector<std::string_view> fields = SplitTabs(line);
        // A second "database" line fails the last condition, matches no other branch and rejects
        // the whole text, as does an unknown kind of line or a wrong number of fields.
        if (fields[0] == "database" && fields.size() == 3 && !database) {
            state.Settings = fields[1];
            state.DatabaseMd5 = fields[2];
            database = true;
        } else if (fields[0] == "source" && fields.size() == 5 && !fields[1].empty()) {
            state.Sources.push_back(
                {std::string(fields[1]), std::string(fields[2]), {FieldText(fields[3]), FieldText(fields[4])}});
        } else {
            return std::nullopt;
        }
    }
    if (!database)
        return std::nullopt;
    return state;
}

std::optional<TUpdateState> ReadUpdateState(const std::string& path, std::string* warning) {
    // Builds the one warning line and the empty result together, so that each failure below can
    // return it directly.
    const auto ignore = [&](const std::string& why) -> std::optional<TUpdateState> {
        if (warning)
            *warning = path + ": ignored: " + why + "; every source is fetched in full";
        return std::nullopt;
    };
    const auto wrongKind = [&](const struct stat& status) {
        // The text of the inner Format lives until the outer call is done, which keeps its c_str()
        // valid.
        return ignore(Format("%s, not a regular file of at most %zu bytes",
                             S_ISREG(status.st_mode) ? Format("%lld bytes", static_cast<long long>(status.st_size)).c_str()
                                                     : KindText(status.st_mode),
                             MaxUpdateStateBytes));
    };
    // Looked at before opening: opening a device can do things of its own.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return errno == ENOENT ? std::nullopt : ignore(std::strerror(errno));
    if (!S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_size) > MaxUpdateStateBytes)
        return wrongKind(status);
    const int handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        return ignore(std::strerror(errno));
    // The name may have been swapped since: the file opened is what counts.
    std::string text;
    bool regular = ::fstat(handle, &status) == 0 && S_ISREG(status.st_mode);
    if (regular) {
        char buffer[4096];
        ssize_t got = 0;
        // The limit is tested again on each pass because the file may have grown since stat. With
        // 65536 bytes allowed, at most 65536 + 4096 = 69632 are held before the loop stops, and
        // the size test below then refuses them.
        while (text.size() <= MaxUpdateStateBytes && (got = ::read(handle, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(got));
        if (got < 0) {
            // Saved before close, which may overwrite it.
            const int error = errno;
            ::close(handle);
            return ignore(std::strerror(error));
        }
    }
    ::close(handle);
    if (!regular || text.size() > MaxUpdateStateBytes)
        return wrongKind(status);
    // Text that does not parse comes back empty with warning left untouched.
    return ParseUpdateState(text);
}

void WriteUpdateState(const std::string& path, const TUpdateState& state) { ReplaceFile(path, FormatUpdateState(state)); }
