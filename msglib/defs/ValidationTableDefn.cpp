/*
 * Loads a named validation table as a counted list of text values, where the format version
 * decides which string encoding the entries use.
 */
#include "msglib/defs/ValidationTableDefn.h"

#include "DefinitionFormat.h"
#include "msglib/defs/InputStream.h"
#include "msglib/text/Exceptions.h"

namespace msglib {

ValidationEntryDefn::~ValidationEntryDefn() = default;

void ValidationEntryDefn::Load(InputStream& in, int32_t version) {
    if (gate::HasWideValidationEntries(version))
        in.ReadWideString(value_);
    else
        in.ReadTextInto(value_);
}

ValidationTableDefn::~ValidationTableDefn() = default;

void ValidationTableDefn::Load(InputStream& in, int32_t version) {
    in.ReadString(name_);
    int32_t count = in.ReadInt32Value();
    // Must precede the casts below: a count of -1 would turn into the largest uint64_t value
    // instead of being rejected here as an invalid file.
    if (count < 0) throw InvalidFile(loadtext::kUnexpectedError);
    in.RequireItems(uint64_t(count), 2); // each entry has at least its length
    in.Charge(uint64_t(count), sizeof(ValidationEntryDefn));
    entries_.clear();
    entries_.resize(size_t(count));
    for (auto& entry : entries_)
        entry.Load(in, version);
}

} // namespace msglib
