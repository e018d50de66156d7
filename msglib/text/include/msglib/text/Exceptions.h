// The message library's error types. Loading and navigation report failures
// by throwing one of these; every call that leaves the library catches them.
#pragma once

#include <exception>
#include <string>

namespace msglib {

// A definition file that cannot be opened or read; carries one narrow text.
class InvalidFile : public std::exception {
public:
    explicit InvalidFile(std::string text) : text_(std::move(text)) {}
    const std::string& Text() const noexcept { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// An index, kind, name or path out of range.
class BadParameter : public std::exception {
public:
    const char* what() const noexcept override { return "BadParameter"; }
};

// An operation that the object at hand does not support.
class IllegalOperation : public std::exception {
public:
    const char* what() const noexcept override { return "IllegalOperation"; }
};

// A parse that met messages nested deeper than it follows. It ends the whole
// parse, as running out of memory does: neither is an answer about whether a
// candidate message fits the text.
class ParseTooDeep : public std::exception {
public:
    const char* what() const noexcept override { return "ParseTooDeep"; }
};

} // namespace msglib
