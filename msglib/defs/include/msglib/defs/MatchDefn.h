// One match entry: a field path and the value, compiled as a pattern, that the
// field must hold for a segment or message to be recognised.
#pragma once

#include "msglib/defs/FieldTypes.h"
#include "msglib/text/CharString.h"

#include <cstdint>
#include <memory>

namespace msglib {

class InputStream;

class MatchDefn {
public:
    MatchDefn();
    virtual ~MatchDefn();
    MatchDefn(const MatchDefn&) = delete;
    MatchDefn& operator=(const MatchDefn&) = delete;

    // Path (points become "/") and value; nothing before version 512. The
    // value is compiled when both are non-empty.
    void Load(InputStream& in, int32_t version);

    const CharString& Path() const { return path_; }
    const WCharString& Value() const { return value_; }
    const StringValidator* Validator() const { return validator_.get(); }

private:
    CharString path_;
    WCharString value_;
    std::unique_ptr<StringValidator> validator_;
};

} // namespace msglib
