// Reading helpers shared by the definition loaders of this folder.
#pragma once

#include "DefinitionFormat.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/InputStream.h"
#include "msglib/defs/MatchDefn.h"
#include "msglib/text/CharString.h"
#include "msglib/text/Exceptions.h"

#include <cstdint>
#include <map>
#include <utility>

namespace msglib::load {

[[noreturn]] inline void Fail() {
    throw InvalidFile(loadtext::kUnexpectedError);
}

// An int32 record count: negative is a damaged file, and a count the rest of
// the input cannot hold (at `bytesEach` bytes at least per record) ends the
// load before anything is allocated for it.
inline int32_t ReadRecordCount(InputStream& in, uint64_t bytesEach) {
    int32_t count = in.ReadInt32Value();
    if (count < 0) Fail();
    in.RequireItems(uint64_t(count), bytesEach);
    return count;
}

// A record count as ReadRecordCount reads it, with the records counted against
// the load's memory budget as an array of `Record` before the caller
// allocates them.
template <typename Record> int32_t ReadRecordsOf(InputStream& in, uint64_t bytesEach) {
    int32_t count = ReadRecordCount(in, bytesEach);
    in.Charge(uint64_t(count), sizeof(Record));
    return count;
}

// What a record allocated on its own is counted as.
template <typename Record> constexpr uint64_t HeapCost() {
    return sizeof(Record) + kAllocationOverhead;
}

// What an entry of an ordered map or set is counted as: the value, the node's
// links and the allocation.
template <typename Value> constexpr uint64_t NodeCost() {
    return sizeof(Value) + 32 + kAllocationOverhead;
}

// What a compiled pattern or number picture is counted as: a compiled regular
// expression takes about 1.7 KB however short its pattern.
inline constexpr uint64_t kCompiledPatternCost = 2048;

// Counts the formatter an "@" picture will build.
inline void ChargePicture(InputStream& in, const WCharString& picture) {
    if (!picture.Empty() && picture.Text()[0] == u'@') in.Charge(1, kCompiledPatternCost);
}

// What one override record can add to override tables: the override, the
// nested table below it when the field is a composite field, and the table's
// entry for it.
constexpr uint64_t OverrideCost() {
    return HeapCost<FieldOverride>() + HeapCost<CompositeFieldInstancesControl>() +
           NodeCost<std::pair<const int32_t, std::unique_ptr<FieldOverride>>>();
}

// A compact count of records of at least `bytesEach` bytes.
inline uint32_t ReadCompactCount(InputStream& in, uint64_t bytesEach) {
    uint32_t count = 0;
    in.ReadCount(count);
    in.RequireItems(count, bytesEach);
    return count;
}

// A text in the form the version stores: wide from `wideFrom` on, else
// narrow and widened.
inline void ReadTextByVersion(InputStream& in, bool wide, WCharString& out) {
    if (wide)
        in.ReadWideString(out);
    else
        in.ReadTextInto(out);
}

// User data: a compact count of (key index, wide value) pairs; the first value
// of a key index is kept.
inline void ReadUserData(InputStream& in, std::map<int32_t, WCharString>& out) {
    uint32_t count = ReadCompactCount(in, 3);
    in.Charge(count, NodeCost<std::pair<const int32_t, WCharString>>());
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t key = 0;
        in.ReadCount(key);
        WCharString value;
        in.ReadWideString(value);
        out.try_emplace(int32_t(key), std::move(value));
    }
}

} // namespace msglib::load

namespace msglib::load {
// Match entries of files before version 512 store nothing, so their count
// cannot be checked against the input; such files never hold many.
inline int32_t ReadMatchCount(InputStream& in, int32_t version) {
    if (gate::HasMatchPathAndValue(version)) return ReadRecordsOf<MatchDefn>(in, 4);
    int32_t count = in.ReadInt32Value();
    if (count < 0 || count > 65535) Fail();
    in.Charge(uint64_t(count), sizeof(MatchDefn));
    return count;
}
} // namespace msglib::load
