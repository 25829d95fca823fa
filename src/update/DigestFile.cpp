/*
 * Splits the text of a digest file into lines, reduces each to a digest and an optional name, and
 * picks the one for the wanted file. The choice waits until the lines are collected, because a
 * lone digest is accepted whatever name stands beside it, while several are told apart by name.
 * One unreadable line fails the whole text.
 */
#include "DigestFile.h"

#include <vector>

namespace {

struct TDigestLine {
    std::string Digest;
    std::string_view Name; // empty for a digest alone
};

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// 32 hexadecimal digits in either case, given back in lower case; empty when text is no digest.
std::string DigestText(std::string_view text) {
    if (text.size() != 32)
        return {};
    std::string digest(text);
    for (char& c : digest) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return {};
    }
    return digest;
}

// One line in any of the three layouts; an empty digest when the line is none of them.
TDigestLine ParseLine(std::string_view line) {
    if (line.starts_with("MD5 (") || line.starts_with("MD5(")) {
        const size_t equals = line.rfind('=');
        const size_t open = line.find('(');
        // Without a '=' this takes the whole line; the test below rejects it before equals + 1
        // could wrap round to 0.
        const std::string_view left = Trim(line.substr(0, equals));
        if (equals == std::string_view::npos || !left.ends_with(')'))
            return {};
        // The name lies between the brackets: for "MD5 (abc)" open is 4 and the size 9, so its
        // length is 9 - 4 - 2 = 3.
        return {DigestText(Trim(line.substr(equals + 1))), left.substr(open + 1, left.size() - open - 2)};
    }
    const size_t blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos)
        return {DigestText(line), {}};
    std::string_view name = Trim(line.substr(blank));
    if (name.starts_with('*'))
        name.remove_prefix(1);
    return {DigestText(line.substr(0, blank)), name};
}

} // namespace

std::string ParseDigestFile(std::string_view text, std::string_view fileName) {
    std::vector<TDigestLine> digests;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // The last line may lack a line end; the whole rest then goes, which ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty())
            continue;
        TDigestLine parsed = ParseLine(line);
        if (parsed.Digest.empty())
            throw EDigestFileError("no MD5 digest in it");
        digests.push_back(std::move(parsed));
    }
    if (digests.empty())
        throw EDigestFileError("no MD5 digest in it");
    if (digests.size() == 1)
        return digests.front().Digest;
    // Names are compared exactly, case included, and the first match wins when a name is listed
    // twice.
    for (const TDigestLine& line : digests)
        if (line.Name == fileName)
            return line.Digest;
    throw EDigestFileError(Format("it lists no digest for %.*s", static_cast<int>(fileName.size()), fileName.data()));
}
