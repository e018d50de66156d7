/*
 * Holds the helpers that structure elements share: a sized text block, encoding or validating one
 * element alone, and counting by path. Encoding and validating work on a local copy of the
 * element's separator list, so the shared list keeps its state. Counting either asks the element
 * itself or passes the rest of the path down to its occurrences through CountByPath.
 */
#include "TreeSupport.h"

#include "msglib/instances/ElementPath.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"
#include "msglib/text/ParseArena.h"

#include <cstring>
#include <stdexcept>

namespace msglib::tree {

void KeptText::Assign(std::string_view text) {
    // The limit leaves room for the length word, so the block's full size also fits 32 bits; "abc"
    // takes 4 + 3 = 7 bytes.
    if (text.size() > UINT32_MAX - sizeof(uint32_t)) throw std::length_error("text too long");
    auto* block = static_cast<uint32_t*>(ParseArena::AllocateSized(sizeof(uint32_t) + text.size()));
    *block = uint32_t(text.size());
    if (!text.empty()) std::memcpy(block + 1, text.data(), text.size());
    // The old block goes only after the copy, so `text` may view it, and a failed allocation
    // leaves the kept text intact. An empty text still gets a block, which tells it from nothing
    // kept.
    Reset();
    block_ = block;
}

void KeptText::Reset() noexcept {
    if (!block_) return;
    ParseArena::FreeSized(block_, sizeof(uint32_t) + *block_);
    block_ = nullptr;
}

std::u16string EncodeAlone(InternalElement& element, const MessageSetDefn* set) {
    SeparatorList* list = element.GetSeparatorList();
    if (!list) return u"";
    // A private copy: the message's own list and output stay as they are.
    SeparatorList copy(*list);
    copy.Reset(true, true);
    element.ResolveSeparatorsUpTo(&copy, set, nullptr, -1);
    // Drops whatever output or pending separators resolving left in the copy, so the result holds
    // only what WriteStructure produces.
    copy.Output().clear();
    copy.ClearPendingSeparators();
    element.WriteStructure(&copy);
    return copy.Output();
}

void ValidateAlone(InternalElement& element, std::list<ValidationError>& errors) {
    SeparatorList* list = element.GetSeparatorList();
    if (!list) {
        element.ValidateInto(errors, nullptr);
        return;
    }
    SeparatorList copy(*list);
    copy.LoadSeparatorsFor(true, &element);
    element.ValidateInto(errors, &copy);
}

int32_t CountOwn(InternalElement& element, int32_t countKind) {
    switch (countKind) {
    case kCountElement:
        return element.GetElementCount();
    case kCountSegments:
        return element.GetSegmentCount();
    case kCountGroups:
        return element.GetGroupCount();
    case kCountMessages:
        return element.GetMessageCount();
    default:
        throw BadParameter();
    }
}

int32_t CountOccurrences(InternalElement& element, const char* pathText, int32_t countKind) {
    const std::string_view text = pathText ? pathText : "";
    if (text.empty()) return CountOwn(element, countKind);
    auto occurrence = [&](int32_t i) {
        return static_cast<InternalElement*>(element.GetElementAt(i));
    };
    // Occurrences answering 2, 0 and 1 give 3; none give 0. An exception from one occurrence ends
    // the whole count.
    auto sumOver = [&](const std::string& rest) {
        int32_t sum = 0;
        const int32_t count = element.GetElementCount();
        for (int32_t i = 0; i < count; ++i)
            sum += occurrence(i)->CountByPath(rest.c_str(), countKind);
        return sum;
    };
    if (text[0] != '[') return sumOver(std::string(text));
    const path::OccurrenceSelection chosen = path::ParseOccurrenceSelection(text);
    if (chosen.all)
        return chosen.rest.empty() ? CountOwn(element, countKind) : sumOver(chosen.rest);
    // Indexes start at 0: with three occurrences, 2 is the last accepted and 3 throws.
    if (chosen.index < 0 || chosen.index >= element.GetElementCount()) throw BadParameter();
    return occurrence(chosen.index)->CountByPath(chosen.rest.c_str(), countKind);
}

void AddFinding(std::list<ValidationError>& errors, std::string path, int32_t number) {
    errors.emplace_back(std::move(path), ValidationErrorText(number), number, -1, "");
}

void AddCountFinding(std::list<ValidationError>& errors, std::string path, int32_t number,
                     int32_t first, int32_t second) {
    errors.emplace_back(std::move(path), FormatCounts(number, first, second), number, -1, "");
}

// Counts UTF-16 units, so a surrogate pair is two; null gives 0.
size_t TextLength(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

} // namespace msglib::tree
