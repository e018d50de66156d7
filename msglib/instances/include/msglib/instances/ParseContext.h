// The reading state of one parse and the map of what it found, by element.
#pragma once

#include "msglib/instances/ValidationError.h"

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

namespace msglib {

class InternalElement;
class SeparatorList;

// The diagnostics of a parse, each keyed by the element it concerns (null for
// the message as a whole). Entries come back in the order they were added,
// so findings are listed the same way on every run.
class ParseErrorMap {
public:
    struct Entry {
        InternalElement* element;
        ValidationError error;
    };
    using const_iterator = std::list<Entry>::const_iterator;

    ParseErrorMap() = default;
    ParseErrorMap(const ParseErrorMap& other);
    ParseErrorMap& operator=(const ParseErrorMap& other);
    ParseErrorMap(ParseErrorMap&&) noexcept = default;
    ParseErrorMap& operator=(ParseErrorMap&&) noexcept = default;

    void Insert(InternalElement* element, ValidationError error);
    // Erases every entry keyed by the element; returns how many went.
    size_t Erase(InternalElement* element);
    // Keeps the first `count` entries and erases the ones added after them.
    void KeepFirst(size_t count);
    size_t Count(InternalElement* element) const;
    // The findings of one element, in the order they were added.
    std::vector<const ValidationError*> Find(InternalElement* element) const;
    // Moves every entry of `other` to the end of this map.
    void Splice(ParseErrorMap& other);
    void Clear() {
        entries_.clear();
        byElement_.clear();
    }
    bool Empty() const { return entries_.empty(); }
    size_t Size() const { return entries_.size(); }
    const_iterator begin() const { return entries_.begin(); }
    const_iterator end() const { return entries_.end(); }

private:
    std::list<Entry> entries_;
    // Where each element's entries stand, so erasing one element's entries
    // does not walk the whole map.
    std::unordered_map<InternalElement*, std::vector<std::list<Entry>::iterator>> byElement_;
};

// How many messages a parse follows one inside another. The loader refuses
// definitions whose embedded sets nest deeper, so only a definition built
// some other way meets the limit; it keeps the parse's recursion off the end
// of the stack all the same.
inline constexpr int32_t kMaxParseNesting = 64;

// Created by value, one per parse. Separator lists the parse creates belong
// to the context and go with it; the lists it only points at (a message's
// own, the caller's) stay their owners'.
class ParseContext {
public:
    ParseContext();
    ParseContext(ParseContext&&) noexcept;
    ParseContext& operator=(ParseContext&&) noexcept;
    ParseContext(const ParseContext&) = delete;
    ParseContext& operator=(const ParseContext&) = delete;
    ~ParseContext();

    // Index of the current message set in the warehouse; -1 before the first
    // segment is recognised.
    int32_t setIndex = -1;
    // The last header item of the current set seen.
    int32_t headerPosition = 0;
    SeparatorList* currentList = nullptr;
    // A message's own separators when text is parsed into that message.
    SeparatorList* baseList = nullptr;
    std::vector<SeparatorList*> enclosingLists;
    std::vector<int32_t> enclosingSets;
    int32_t segmentCounter = 0;
    std::set<int32_t> triedSets;
    // Messages being parsed, each inside the one before (embedded sets).
    int32_t messageDepth = 0;
    // Set by readers of one message after another: unknown text after the
    // last segment of the outermost message is not that message's, and is
    // left unread for the caller to report.
    bool leavesUnknownTextAfterMessage = false;

    ParseErrorMap* parseErrors() const { return parseErrors_; }
    bool ownsParseErrors() const { return ownsParseErrors_; }
    // Puts another map in place (an embedded set is parsed into a fresh one)
    // and returns the previous map and flag, which the caller puts back.
    std::pair<ParseErrorMap*, bool> SwapParseErrors(ParseErrorMap* map, bool owns);

    // Keeps a list the parse created until the context ends; returns it.
    SeparatorList* AdoptList(std::unique_ptr<SeparatorList> list);
    // Hands a list the context holds to a longer-lived owner (a message that
    // keeps its separators); null when the context does not hold it.
    std::unique_ptr<SeparatorList> ReleaseList(SeparatorList* list);
    size_t OwnedListCount() const { return ownedLists_.size(); }
    bool HoldsList(const SeparatorList* list) const;
    // Hands every list the context holds to the caller (the element that
    // keeps the parsed tree, whose segments may still use them).
    std::vector<std::unique_ptr<SeparatorList>> ReleaseAllLists();

private:
    void FreeParseErrors();

    ParseErrorMap* parseErrors_;
    bool ownsParseErrors_ = true;
    std::vector<std::unique_ptr<SeparatorList>> ownedLists_;
};

// A context for a new parse: `baseList` is the list of the message the text
// goes into, or null.
ParseContext MakeParseContext(SeparatorList* baseList);
// A context for text parsed into an element: the lists of the messages that
// enclose it, outermost first, so the nearest one is on top.
ParseContext MakeParseContextFor(InternalElement* element);

} // namespace msglib
