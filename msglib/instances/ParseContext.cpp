/*
 * Records parse errors by element and carries the state of a parse, including the separator lists
 * it owns. Errors sit in one list in the order they were added, and an index maps each element to
 * iterators into that list; every change must keep the two in step. A ParseContext refers to its
 * error map by raw pointer with an ownership flag, so moving or swapping must pass both on
 * together. Other list pointers in the context are plain references, and only lists adopted into
 * it are freed with it.
 */
#include "msglib/instances/ParseContext.h"

#include "msglib/instances/InternalElement.h"
#include "msglib/instances/SeparatorList.h"

#include <algorithm>
#include <iterator>

namespace msglib {

// ---- ParseErrorMap ------------------------------------------------------------------------

ParseErrorMap::ParseErrorMap(const ParseErrorMap& other) {
    // Entries are inserted anew because the index of the other map holds iterators into its own
    // list.
    for (const Entry& e : other.entries_)
        Insert(e.element, e.error);
}

ParseErrorMap& ParseErrorMap::operator=(const ParseErrorMap& other) {
    if (this != &other) {
        // The copy is finished before this map is touched, so an exception while copying leaves
        // the old errors in place.
        ParseErrorMap copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void ParseErrorMap::Insert(InternalElement* element, ValidationError error) {
    entries_.push_back(Entry{element, std::move(error)});
    // Appending on both sides keeps each element's iterators in the order of the list, which
    // KeepFirst depends on.
    byElement_[element].push_back(std::prev(entries_.end()));
}

// Returns how many errors were removed, 0 for an unknown element. The index entry goes last
// because the loop still reads its iterators.
size_t ParseErrorMap::Erase(InternalElement* element) {
    auto found = byElement_.find(element);
    if (found == byElement_.end()) return 0;
    const size_t count = found->second.size();
    for (auto entry : found->second)
        entries_.erase(entry);
    byElement_.erase(found);
    return count;
}

// Rolls back to an earlier size: with five entries and a count of 3, the fifth and then the fourth
// are removed. A count at or above the size changes nothing.
void ParseErrorMap::KeepFirst(size_t count) {
    while (entries_.size() > count) {
        const auto last = std::prev(entries_.end());
        // Entries are added at the end, so the last one is also the last of
        // its element's.
        auto found = byElement_.find(last->element);
        found->second.pop_back();
        if (found->second.empty()) byElement_.erase(found);
        entries_.erase(last);
    }
}

size_t ParseErrorMap::Count(InternalElement* element) const {
    auto found = byElement_.find(element);
    return found == byElement_.end() ? 0 : found->second.size();
}

// The pointers lead into the list's own nodes and stay good until the entry is erased. An element
// without errors gives an empty vector.
std::vector<const ValidationError*> ParseErrorMap::Find(InternalElement* element) const {
    std::vector<const ValidationError*> errors;
    auto found = byElement_.find(element);
    if (found == byElement_.end()) return errors;
    for (auto entry : found->second)
        errors.push_back(&entry->error);
    return errors;
}

void ParseErrorMap::Splice(ParseErrorMap& other) {
    // Splicing a map into itself would index its entries twice and then clear the whole index.
    if (&other == this) return;
    // The index is extended first, while the other list still holds the entries to walk.
    for (auto it = other.entries_.begin(); it != other.entries_.end(); ++it)
        byElement_[it->element].push_back(it);
    // List iterators stay valid across a splice.
    entries_.splice(entries_.end(), other.entries_);
    other.byElement_.clear();
}

// ---- ParseContext ----------------------------------------------------------------------------

ParseContext::ParseContext() : parseErrors_(new ParseErrorMap()) {}

// Lists change owner without changing address, so currentList and baseList stay right in the new
// context. The source gives up its error map and is left with none, unlike a newly made context.
ParseContext::ParseContext(ParseContext&& other) noexcept
    : setIndex(other.setIndex), headerPosition(other.headerPosition),
      currentList(other.currentList), baseList(other.baseList),
      enclosingLists(std::move(other.enclosingLists)),
      enclosingSets(std::move(other.enclosingSets)), segmentCounter(other.segmentCounter),
      triedSets(std::move(other.triedSets)),
      leavesUnknownTextAfterMessage(other.leavesUnknownTextAfterMessage),
      parseErrors_(other.parseErrors_), ownsParseErrors_(other.ownsParseErrors_),
      ownedLists_(std::move(other.ownedLists_)) {
    other.parseErrors_ = nullptr;
    other.ownsParseErrors_ = false;
    other.currentList = nullptr;
    other.baseList = nullptr;
}

ParseContext& ParseContext::operator=(ParseContext&& other) noexcept {
    // Without this test, self-assignment would delete the map that is about to be taken over.
    if (this == &other) return *this;
    FreeParseErrors();
    setIndex = other.setIndex;
    headerPosition = other.headerPosition;
    currentList = other.currentList;
    baseList = other.baseList;
    enclosingLists = std::move(other.enclosingLists);
    enclosingSets = std::move(other.enclosingSets);
    segmentCounter = other.segmentCounter;
    triedSets = std::move(other.triedSets);
    leavesUnknownTextAfterMessage = other.leavesUnknownTextAfterMessage;
    parseErrors_ = other.parseErrors_;
    ownsParseErrors_ = other.ownsParseErrors_;
    ownedLists_ = std::move(other.ownedLists_);
    other.parseErrors_ = nullptr;
    other.ownsParseErrors_ = false;
    other.currentList = nullptr;
    other.baseList = nullptr;
    return *this;
}

ParseContext::~ParseContext() {
    FreeParseErrors();
}

// A map that is not owned is only forgotten, since deleting it is left to its owner.
void ParseContext::FreeParseErrors() {
    if (ownsParseErrors_) delete parseErrors_;
    parseErrors_ = nullptr;
    ownsParseErrors_ = false;
}

// Frees nothing: the caller receives the earlier map with its ownership flag and becomes
// responsible for it, usually by swapping it back later.
std::pair<ParseErrorMap*, bool> ParseContext::SwapParseErrors(ParseErrorMap* map, bool owns) {
    std::pair<ParseErrorMap*, bool> previous{parseErrors_, ownsParseErrors_};
    parseErrors_ = map;
    ownsParseErrors_ = owns;
    return previous;
}

// The returned pointer stays valid as more lists are adopted, until the list is released or the
// context ends.
SeparatorList* ParseContext::AdoptList(std::unique_ptr<SeparatorList> list) {
    if (!list) return nullptr;
    ownedLists_.push_back(std::move(list));
    return ownedLists_.back().get();
}

// Gives null for a list not held here. currentList and baseList are not adjusted, even if they
// name the released list.
std::unique_ptr<SeparatorList> ParseContext::ReleaseList(SeparatorList* list) {
    auto it =
        std::find_if(ownedLists_.begin(), ownedLists_.end(),
                     [list](const std::unique_ptr<SeparatorList>& p) { return p.get() == list; });
    if (it == ownedLists_.end()) return nullptr;
    std::unique_ptr<SeparatorList> released = std::move(*it);
    ownedLists_.erase(it);
    return released;
}

bool ParseContext::HoldsList(const SeparatorList* list) const {
    return std::any_of(ownedLists_.begin(), ownedLists_.end(),
                       [list](const std::unique_ptr<SeparatorList>& p) { return p.get() == list; });
}

std::vector<std::unique_ptr<SeparatorList>> ParseContext::ReleaseAllLists() {
    std::vector<std::unique_ptr<SeparatorList>> lists = std::move(ownedLists_);
    // A moved-from vector is only promised to be valid, so it is emptied explicitly.
    ownedLists_.clear();
    return lists;
}

ParseContext MakeParseContext(SeparatorList* baseList) {
    ParseContext context;
    context.baseList = baseList;
    return context;
}

// Gathers the separator lists of the messages above the element; the element itself is not
// counted, even if it is a message.
ParseContext MakeParseContextFor(InternalElement* element) {
    ParseContext context;
    if (!element) return context;
    std::vector<SeparatorList*> lists;
    for (InternalElement* e = element->GetInternalParent(); e; e = e->GetInternalParent())
        if (e->GetElementKind() == kMessageElement) lists.push_back(e->GetSeparatorList());
    // The walk went from the inside out, so it is reversed: for a field in message B within
    // message A, the list of A comes first and that of B second.
    context.enclosingLists.assign(lists.rbegin(), lists.rend());
    return context;
}

} // namespace msglib
