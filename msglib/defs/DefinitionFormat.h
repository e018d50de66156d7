// Facts of the binary definition file shared by every loader: the newest
// version this library reads, the version gates of the records, the texts of
// load failures and the limits that keep a damaged or hostile file from
// exhausting the stack or the memory.
#pragma once

#include <cstdint>

namespace msglib {

class InputStream;

namespace loadtext {
inline constexpr const char* kCouldNotOpen = "Could not open input file";
inline constexpr const char* kNotOpened = "Input file was not opened";
inline constexpr const char* kUnexpectedEnd = "Unexpected end of input file";
inline constexpr const char* kTooNew = "The PCF is newer than this version of Velmira";
// Everything else that is wrong with the content of a file.
inline constexpr const char* kUnexpectedError =
    "Unexpected error occurred while loading parser control file";
} // namespace loadtext

// The newest file version this library reads.
inline constexpr int32_t kNewestDefinitionVersion = 857;

// How deeply records may nest (conditions in conditions, sub-expressions,
// rule sets of composite fields, groups in groups, composites inside
// composites). Real definitions nest a few levels; the limit keeps a damaged
// file from exhausting the stack of every walk over the tree.
inline constexpr int kMaxRecordNesting = 64;

// The memory one load may build (LoadBudget.h), counted over the whole file:
// records as they are allocated, the edges of the lookahead automata of all
// messages (24 bytes each, so about 5.6 million edges within the floor),
// override tables and inherited rule sets. The limit grows with the file,
// since a large file legitimately holds many records, but a few kilobytes
// still get the floor only: automata grow with the square of a message's
// items and inherited rule sets with the product of items and rules.
inline constexpr uint64_t kLoadMemoryFloor = uint64_t(128) << 20;
inline constexpr uint64_t kLoadMemoryPerFileByte = 16;
// What one heap allocation is counted as beyond its object.
inline constexpr uint64_t kAllocationOverhead = 16;

// A definition from a source that cannot tell its size (a pipe) is read into
// memory first, so that its counts can be checked against its length; one
// longer than this is refused with the generic load error.
inline constexpr uint64_t kMaxUnsizedDefinitionBytes = uint64_t(256) << 20;

// Version gates: a field exists in a record only when its gate holds for the
// file's version.
namespace gate {
// File head.
constexpr bool HasTypeTables(int32_t v) {
    return v > 852;
}
constexpr bool HasVariableFieldsFlag(int32_t v) {
    return v > 853;
}
constexpr bool HasDefinitionUserData(int32_t v) {
    return v > 854;
}
// Message set.
constexpr bool HasInitializeSeparatorsFromParent(int32_t v) {
    return v > 513;
}
constexpr bool HasSeparatorOption(int32_t v) {
    return v > 803;
}
constexpr bool HasFlag6(int32_t v) {
    return v > 816;
}
constexpr bool RewritesOldSeparatorFlags(int32_t v) {
    return v < 784;
}
constexpr bool HasHeaderItemCount(int32_t v) {
    return v > 512;
}
constexpr bool HasSetUserData(int32_t v) {
    return v > 854;
}
// Message.
constexpr bool HasTypeValueText(int32_t v) {
    return v > 512;
}
constexpr bool HasItemWidthTableFlag(int32_t v) {
    return v > 849;
}
constexpr bool HasStoredAutomataFlag(int32_t v) {
    return v > 850;
}
constexpr bool HasMessageUserData(int32_t v) {
    return v > 854;
}
// Item.
constexpr bool HasItemId(int32_t v) {
    return v > 850;
}
constexpr bool HasHiddenFlag(int32_t v) {
    return v > 515;
}
constexpr bool HasItemUserData(int32_t v) {
    return v > 854;
}
constexpr bool HasSituationalRule(int32_t v) {
    return v > 855;
}
// Segment item.
constexpr bool HasFieldOverrideBlock(int32_t v) {
    return v > 799;
}
constexpr bool HasOverrideRequiredFlags(int32_t v) {
    return v > 800;
}
constexpr bool HasOverrideHiddenFlag(int32_t v) {
    return v > 802;
}
constexpr bool HasWideOverrideTexts(int32_t v) {
    return v > 831;
}
constexpr bool HasItemMatchEntries(int32_t v) {
    return v > 815;
}
constexpr bool HasItemSyntaxRules(int32_t v) {
    return v > 847;
}
constexpr bool HasItemEquations(int32_t v) {
    return v > 851;
}
// Match entry.
constexpr bool HasMatchPathAndValue(int32_t v) {
    return v > 511;
}
constexpr bool HasWideMatchValue(int32_t v) {
    return v > 831;
}
// Separator and validation-table records.
constexpr bool HasSeparatorPositionCode(int32_t v) {
    return v >= 784;
}
constexpr bool HasWideValidationEntries(int32_t v) {
    return v >= 832;
}
} // namespace gate

// Reads the version that opens every definition file; a version newer than
// this library reads is InvalidFile "The PCF is newer than this version of
// Velmira".
int32_t ReadDefinitionVersion(InputStream& in);

} // namespace msglib
