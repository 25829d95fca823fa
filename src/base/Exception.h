#pragma once
// The error types shared by the whole program: every failure is an exception carrying its message text.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

// printf-style formatting into a std::string; every message template is formatted through it.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : FMessage(std::move(message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }

private:
    std::string FMessage;
};

// Gives a compression library's result code of 0 or more back unchanged; a negative code raises TError
// with its text from messages, a table that starts at the code first and runs down from there. A code
// below the table gets the empty text rather than a read past it.
template <typename TError, std::size_t N>
int32_t CheckLibraryCode(int32_t code, const char* const (&messages)[N], int32_t first) {
    if (code >= 0)
        return code;
    const int64_t index = int64_t{first} - code;
    throw TError(index < static_cast<int64_t>(N) ? messages[index] : "");
}

// A list was indexed or sized outside its bounds.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// A file could not be opened: "Cannot open file "%s". %s". Error is the system's error number where
// one tells why (ENOENT, EACCES, EISDIR...), else 0.
class EFOpenError : public Exception {
public:
    explicit EFOpenError(std::string message, int error = 0) : Exception(std::move(message)), FError(error) {}
    int Error() const noexcept { return FError; }

private:
    int FError;
};
