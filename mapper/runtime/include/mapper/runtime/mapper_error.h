// The mapper's error list: the entries a mapper object collects while it
// loads, reads, maps and writes, which the COM layer hands to clients.
#pragma once

#include "mapper/values/quor_exception.h"

#include <memory>
#include <string>
#include <vector>

namespace mapper::runtime {

using mapper::values::EErrorSeverity;
using mapper::values::ES_Error;
using mapper::values::ES_Fatal;
using mapper::values::ES_FIRST;
using mapper::values::ES_LAST;
using mapper::values::ES_Warning;

// What an error is about.
enum EErrorType {
    ET_FIRST = 0,
    ET_Definition = 0,
    ET_Pcf = 1,
    ET_Input = 2,
    ET_Map = 3,
    ET_Output = 4,
    ET_LAST = 4,
};

class MapperError {
public:
    // The description's "\r\n\t\b\f" characters each become one space; the
    // source is kept as given.
    MapperError(const std::u16string& description, const std::u16string& source, int type,
                int severity, int errorNumber);
    virtual ~MapperError();

    std::u16string getDescription() const { return description_; }
    std::u16string getSource() const { return source_; }
    int getErrorNumber() const { return errorNumber_; }
    int getType() const { return type_; }
    int getSeverity() const { return severity_; }

    // Appends " " when the description is not empty, then "[ " + tag + " ]".
    void AppendTag(const std::u16string& tag);

private:
    int errorNumber_;
    std::u16string source_;
    std::u16string description_;
    int type_;
    int severity_;
};

class MapperErrorList {
public:
    MapperErrorList();
    MapperErrorList(const MapperErrorList&) = delete;
    MapperErrorList& operator=(const MapperErrorList&) = delete;
    virtual ~MapperErrorList();

    bool Add(const std::u16string& description, const std::u16string& source, int type,
             int severity, int errorNumber);
    void Clear();
    int Count() const;
    // The entry at a 0-based index, or nullptr when out of range.
    MapperError* Item(int index) const;
    // Moves every entry of `other`, in order, to the end of this list, each
    // tagged with `tag` when it is not empty; `other` is left empty.
    void TakeAll(MapperErrorList& other, const std::u16string& tag);

private:
    std::vector<std::unique_ptr<MapperError>> entries_;
};

// The entry a runtime exception becomes: its message, no source, ET_Map, its
// severity and number.
void AddQuorException(MapperErrorList& list, const mapper::values::QuorException& exception);

} // namespace mapper::runtime
