#pragma once
// The error types shared by the whole program: every failure is an exception carrying its message text.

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

// A list was indexed or sized outside its bounds.
class EListError : public Exception {
public:
    using Exception::Exception;
};

// A file could not be opened: "Cannot open file "%s". %s".
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};
