// A named list of allowed values of a message set; fields refer to a table by
// name and their instances check values against it.
#pragma once

#include "msglib/text/CharString.h"

#include <cstdint>
#include <string>
#include <vector>

namespace msglib {

class InputStream;

class ValidationEntryDefn {
public:
    virtual ~ValidationEntryDefn();
    // One allowed value: wide text from version 832 on, else narrow text
    // widened.
    void Load(InputStream& in, int32_t version);
    const WCharString& Value() const { return value_; }

private:
    WCharString value_;
};

class ValidationTableDefn {
public:
    virtual ~ValidationTableDefn();
    // Reads the name, the entry count and the entries; a negative count is
    // InvalidFile.
    void Load(InputStream& in, int32_t version);

    const std::string& Name() const { return name_; }
    int32_t EntryCount() const { return int32_t(entries_.size()); }
    const ValidationEntryDefn& Entry(int32_t index) const { return entries_.at(size_t(index)); }
    const std::vector<ValidationEntryDefn>& Entries() const { return entries_; }

private:
    std::string name_;
    std::vector<ValidationEntryDefn> entries_;
};

} // namespace msglib
