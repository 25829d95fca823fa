/*
 * Keeps the state of an update as tab-separated text: a comment line, one database line and a line
 * for each source. FormatUpdateState and ParseUpdateState must agree on the order and number of
 * fields. Reading is all or nothing: a line that does not fit makes the whole state absent, just
 * as a file that cannot be opened does.
 */
#include "UpdateState.h"

#include "UpdateFiles.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace {

constexpr std::string_view Heading = "# ornavo-cli update: the sources of the database beside this file, as they were fetched.\n";

// The fields are views into the line and live no longer than its text. Even an empty line gives
// one empty field, so the caller may read fields[0] unchecked.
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

// A validator is kept only when it fits in a field: a server could send anything.
std::string FieldText(const std::string& value) {
    // A tab or newline inside a value would shift the fields when read back. The cast matters
    // where char is signed: bytes from 0x80 up would count as negative and be taken for control
    // characters.
    for (const char c : value)
        if (static_cast<unsigned char>(c) < 0x20)
            return {};
    return value;
}

} // namespace

const TSourceState* TUpdateState::Find(const std::string& address) const {
    for (const TSourceState& source : Sources)
        if (source.Address == address)
            return &source;
    return nullptr;
}

std::string UpdateStatePath(const std::string& database) { return database + ".update-state"; }

std::string FormatUpdateState(const TUpdateState& state) {
    std::string text(Heading);
    text += "database\t" + FieldText(state.Settings) + '\t' + state.DatabaseMd5 + '\n';
    // The tabs are written even around empty validators, so a source line still splits into five
    // fields.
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
        // FormatUpdateState ends its lines with a newline, so a last line without one is refused
        // even if its fields look complete.
        if (end == std::string_view::npos)
            return std::nullopt; // cut short
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line.starts_with('#'))
            continue;
        const std::vector<std::string_view> fields = SplitTabs(line);
        // A second database line fails this test and ends in the refusal below, as do blank lines
        // and unknown words.
        if (fields[0] == "database" && fields.size() == 3 && !database) {
            state.Settings = fields[1];
            state.DatabaseMd5 = fields[2];
            database = true;
        } else if (fields[0] == "source" && fields.size() == 5 && !fields[1].empty()) {
            state.Sources.push_back(
                {std::string(fields[1]), std::string(fields[2]), {std::string(fields[3]), std::string(fields[4])}});
        } else {
            return std::nullopt;
        }
    }
    if (!database)
        return std::nullopt;
    return state;
}

std::optional<TUpdateState> ReadUpdateState(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    if (file.bad())
        return std::nullopt;
    return ParseUpdateState(text.str());
}

void WriteUpdateState(const std::string& path, const TUpdateState& state) { ReplaceFile(path, FormatUpdateState(state)); }
