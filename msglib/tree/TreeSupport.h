// Steps the structure elements of the tree share: writing or checking one
// element on its own through a private copy of its message's separator
// list, and counts over the occurrences of a repeated item or message set.
#pragma once

#include "msglib/instances/InternalElement.h"
#include "msglib/instances/ValidationError.h"

#include <cstdint>
#include <list>
#include <string>
#include <string_view>

namespace msglib {

class MessageSetDefn;
class SegmentDefn;

namespace tree {

// A text kept with an element of the tree (a cached path): its length and
// bytes in one block from the parse's arena while one is current, else from
// the heap; one pointer while empty or not.
class KeptText {
public:
    KeptText() = default;
    ~KeptText() { Reset(); }
    KeptText(const KeptText&) = delete;
    KeptText& operator=(const KeptText&) = delete;

    explicit operator bool() const { return block_ != nullptr; }
    std::string_view View() const {
        return block_ ? std::string_view(reinterpret_cast<const char*>(block_ + 1), *block_)
                      : std::string_view();
    }
    // Keeps a copy of `text` in place of what was kept.
    void Assign(std::string_view text);
    void Reset() noexcept;

private:
    // The length, then the bytes.
    uint32_t* block_ = nullptr;
};

// The element written on its own: a reset copy of its list, with the
// separators of the message's header items before it marked set.
std::u16string EncodeAlone(InternalElement& element, const MessageSetDefn* set);
// The element's findings, checked with a copy of its list that holds the
// separators the enclosing messages carry.
void ValidateAlone(InternalElement& element, std::list<ValidationError>& errors);
// CountByPath of a repeated item or message set: "" or "[*]" count the
// element itself by kind; "[n]..." asks occurrence n; a path without a
// bracket asks every occurrence.
int32_t CountOccurrences(InternalElement& element, const char* path, int32_t countKind);
// The element's own count of a kind (1 its occurrences, 2 segments, 3
// groups, 4 messages); BadParameter for any other kind.
int32_t CountOwn(InternalElement& element, int32_t countKind);
// A finding of a structure element: no segment number, no numerical path.
void AddFinding(std::list<ValidationError>& errors, std::string path, int32_t number);
void AddCountFinding(std::list<ValidationError>& errors, std::string path, int32_t number,
                     int32_t first, int32_t second);
size_t TextLength(const char16_t* text);

} // namespace tree
} // namespace msglib
