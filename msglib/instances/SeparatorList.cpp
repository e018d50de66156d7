/*
 * Keeps the separators in force while a message is read or written: one slot per kind, with its
 * value, escape text and set mark. Values come from the set's definitions, an enclosing list, or
 * the message's own header fields, and Reset puts the list in its starting state. For reading,
 * slots and open levels are turned into token tries, rebuilt on the next read after a change is
 * marked. For writing, separators wait in a pending list until a value follows, so that trailing
 * ones can be dropped. The same slots drive escaping, unescaping and the check for separators that
 * a value may not hold. Code that changes a slot's set mark must also bring the unresolved flag up
 * to date.
 */
#include "msglib/instances/SeparatorList.h"

#include "msglib/defs/SeparatorTrieNode.h"
#include "msglib/instances/InternalElement.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/ValidationError.h"

#include "platform/text/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <utility>

namespace msglib {

namespace {

constexpr int32_t kRootCapacity = 8;
// Field positions beyond this are not written into values: no header places
// a separator that far in, and padding to it would only exhaust memory.
constexpr int32_t kMaxSeparatorPosition = 65535;

// Queries that return a reference need a string that outlives the call, so one shared empty string
// stands for "no text".
const std::u16string& EmptyText() {
    static const std::u16string empty;
    return empty;
}

// A line break, as the stream is asked about it.
const std::u16string& CrLf() {
    static const std::u16string crlf = u"\r\n";
    return crlf;
}

// A slot without a definition gives 0, so every test of a single flag fails for it without a
// separate null check.
int32_t FlagsOf(const SeparatorImpl& slot) {
    return slot.definition ? slot.definition->Flags() : 0;
}

std::u16string_view DefaultOf(const SeparatorImpl& slot) {
    return slot.definition ? slot.definition->Value().View() : std::u16string_view();
}

std::string_view PathOf(const SeparatorImpl& slot) {
    return slot.definition ? slot.definition->FieldPath().View() : std::string_view();
}

// True when `path` is the field path or ends with a slash and the field path,
// ignoring case.
bool PathMatches(const SeparatorImpl& slot, const std::string& path) {
    return slot.definition && MatchesPathTail(slot.definition->FieldPath(), path);
}

std::unique_ptr<SeparatorTrieNode> NewRoot() {
    auto root = std::make_unique<SeparatorTrieNode>(u'\0', 0);
    root->GrowChildren(kRootCapacity);
    return root;
}

// Marks the line-feed node of the CR LF sequence, which the reader checks.
void MarkCrlfNode(SeparatorTrieNode& root) {
    SeparatorTrieNode* cr = root.FindChild(u'\r');
    SeparatorTrieNode* lf = cr ? cr->FindChild(u'\n') : nullptr;
    if (lf) lf->marker = true;
}

} // namespace

// ---- construction and reset -----------------------------------------------------------

SeparatorList::SeparatorList(const SeparatorSetDefinition* set, bool fixedWidth,
                             SeparatorList* enclosing)
    : set_(set ? *set : SeparatorSetDefinition()), trimSegments_(set_.trimSegments),
      fixedWidth_(fixedWidth), enclosing_(enclosing), mainTrie_(NewRoot()), escapeTrie_(NewRoot()) {
    // Only the definitions are filled in here; values, escape texts and set marks are worked out
    // by Reset. The saved slots get the definitions too, so RestoreSlots called before anything
    // was saved does not strip them from the list.
    for (int32_t k = 0; k < kSeparatorKindCount; ++k) {
        slots_.Edit(size_t(k)).definition = set_.separators[size_t(k)];
        savedSlots_[size_t(k)].definition = slots_[size_t(k)].definition;
    }
    if (set_.separatorOption) structureTrie_ = NewRoot();
    pending_.reserve(32);
}

// Copies the slots and the open levels, but not the work in progress: the tries start as empty
// roots, and written text, pending separators, saved levels and remembered pattern answers stay
// with the other list.
SeparatorList::SeparatorList(const SeparatorList& other)
    : set_(other.set_), unresolved_(other.unresolved_), trimSegments_(other.trimSegments_),
      explicitOnly_(other.explicitOnly_), fixedWidth_(other.fixedWidth_),
      enclosing_(other.enclosing_), slots_(other.slots_), savedSlots_(other.savedSlots_),
      currentLevel_(other.currentLevel_), levels_(other.levels_),
      segmentSeparatorTexts_(other.segmentSeparatorTexts_),
      levelFixedWidth_(other.levelFixedWidth_), mainTrie_(NewRoot()), escapeTrie_(NewRoot()) {
    currentFieldRequired = other.currentFieldRequired;
    crlfReplacementIndex_ = other.crlfReplacementIndex_;
    if (other.structureTrie_) structureTrie_ = NewRoot();
    // The new main trie reads at the same level as the copied list's.
    mainTrie_->priority = other.mainTrie_->priority;
    pending_.reserve(32);
}

SeparatorList::~SeparatorList() = default;

// The old root takes its limit with it. A caller that must keep the limit has to save the priority
// first and put it back, as RebuildTokenTrie does.
void SeparatorList::NewMainTrie() {
    mainTrie_ = NewRoot();
}

void SeparatorList::NewStructureTrie() {
    structureTrie_ = NewRoot();
}

// The root's priority serves as the limit for the whole trie. Changing it can change which entries
// are active, so the cached first characters are marked stale along with it.
void SeparatorList::RaiseMainLimit(int32_t by) {
    mainTrie_->priority += by;
    mainTrie_->firstCharactersStale = true;
}

// With reloadValues false the slots keep what earlier data gave them, and only levels, tries and
// output start over. With it true, an enclosing list's slots take precedence over this list's own
// definitions.
void SeparatorList::Reset(bool explicitOnly, bool reloadValues) {
    if (reloadValues) {
        for (int32_t k = 0; k < kSeparatorKindCount; ++k) {
            SeparatorImpl& slot = slots_.Edit(size_t(k));
            // Read before the slot is overwritten below, so the fixed-value test goes by this
            // list's own definition and not by the one copied from the enclosing list.
            const int32_t flags = FlagsOf(slot);
            if (enclosing_) {
                slot = enclosing_->slots_[size_t(k)];
                if (!slot.isSet) {
                    if ((flags & SeparatorDefn::kFixedValue) && slot.usesDefault) {
                        slot.isSet = true;
                        slot.value = DefaultOf(slot);
                    } else if (slot.value.empty()) {
                        slot.value = DefaultOf(slot);
                    }
                    if (slot.definition)
                        slot.escapeText = ExpandValue(slot.definition->Replacement());
                }
            } else {
                if (flags & SeparatorDefn::kFixedValue) {
                    slot.isSet = true;
                    if (slot.usesDefault) slot.value = DefaultOf(slot);
                } else {
                    slot.isSet = false;
                    // A value left from earlier reading stays as the fallback, although the slot
                    // no longer counts as set; the default fills in only where there is no value
                    // at all.
                    if (slot.value.empty()) slot.value = DefaultOf(slot);
                }
                slot.escapeText = slot.definition ? ExpandValue(slot.definition->Replacement())
                                                  : std::u16string();
            }
        }
    }

    // Holds the lowest kind whose value equals the CR LF slot's, or -1. If both the segment slot
    // and the CR LF slot hold "\r\n", the index is v3SepSegment, and a line break in the input is
    // then judged as that kind's separator.
    crlfReplacementIndex_ = -1;
    const SeparatorImpl& crlf = slots_[v3SepCrlf];
    if ((crlf.isSet || !explicitOnly_) && !crlf.value.empty()) {
        for (int32_t k = 0; k < v3SepCrlf; ++k) {
            if (slots_[size_t(k)].value == crlf.value) {
                crlfReplacementIndex_ = k;
                break;
            }
        }
    }

    // A fresh main trie on every reset: its limit is the depth of the open
    // levels, so a list reset any number of times reads the same way, and
    // texts silenced by left levels do not come back.
    NewMainTrie();
    levels_.clear();
    // Message, group and segment are open from the start. Each raises the limit by one, so three
    // levels add 3 to it, in step with the three entries given to the fixed-width stack below.
    for (int32_t kind : {int32_t(v3SepMessage), int32_t(v3SepGroup), int32_t(v3SepSegment)}) {
        levels_.push_back(kind);
        RaiseMainLimit(1);
    }
    currentLevel_ = v3SepSegment;
    segmentSeparatorTexts_.clear();
    levelFixedWidth_.assign(3, uint8_t(fixedWidth_));

    explicitOnly_ = explicitOnly;
    currentFieldRequired = true;
    valueJustWritten_ = false;
    // Cuts off only what this list wrote. Text before outputStart_ was handed in through
    // BeginOutputAfter and belongs to the caller.
    output_.resize(outputStart_);

    MarkTriesChanged();
    if (set_.separatorOption) NewStructureTrie();
    UpdateUnresolvedFlag();
}

// ---- queries -----------------------------------------------------------------------------

const std::u16string& SeparatorList::OtherSeparatorSlot(int32_t kind) const {
    // A kind outside the table yields the empty text, so callers may pass any number without
    // checking it first.
    if (kind == v3SepNone || kind < 0 || kind >= kSeparatorKindCount) return EmptyText();
    // Segments with separators of their own can nest, so these texts form a stack, and the
    // innermost open segment's text is the last one.
    if (kind == kSegmentOwnSeparator)
        return segmentSeparatorTexts_.empty() ? EmptyText() : segmentSeparatorTexts_.back();
    return slots_[size_t(kind)].value;
}

// True while some slot that is defined and may carry a value is still unset. Several methods
// return at once when the flag is false, so a stale false would leave slots without their
// defaults.
void SeparatorList::UpdateUnresolvedFlag() {
    unresolved_ = std::any_of(slots_.begin(), slots_.end(), [](const SeparatorImpl& s) {
        return !s.isSet && s.definition && !(s.definition->Flags() & SeparatorDefn::kNoValue);
    });
}

// ---- levels --------------------------------------------------------------------------------

void SeparatorList::PushLevel(int32_t kind, bool fixedWidth, std::u16string_view segmentSeparator) {
    // The kind, the fixed-width mark and the trie limit move together here and in PopLevel, and so
    // does the text stack for a segment's own separator. The text goes on first, so that it is in
    // place when the level's text is looked up below.
    if (kind == kSegmentOwnSeparator) segmentSeparatorTexts_.emplace_back(segmentSeparator);
    const bool outerFixed = LevelFixedWidth();
    levels_.push_back(kind);
    currentLevel_ = kind;
    // Fixed width is inherited: a level opened inside a fixed-width one is fixed too, whatever the
    // caller passes. The outer state is therefore read before the push.
    levelFixedWidth_.push_back(uint8_t(fixedWidth || outerFixed));
    RaiseMainLimit(1);
    if (kind != v3SepNone && IsSeparatorDefined(kind)) {
        const std::u16string& text = GetSeparatorSlot(kind);
        // An entry that is already in the trie, perhaps silenced by an earlier PopLevel, is made
        // active again; a new sequence is added only when there is none to change.
        if (!text.empty() && !mainTrie_->SetSeparatorEnd(text, 0))
            mainTrie_->AddSequence(text, SeparatorTrieNode::kSeparatorEnd, 0);
    }
}

// Undoes PushLevel and returns the level that is current afterwards. The closed level's text stays
// in the trie, marked as silenced, so the trie need not be rebuilt for each field. With no level
// open nothing changes.
int32_t SeparatorList::PopLevel() {
    if (levels_.empty()) return currentLevel_;
    const int32_t kind = currentLevel_;
    // A slot's text is looked at where it stands; a segment's own separator
    // is taken off its stack and kept here while it is silenced.
    std::u16string own;
    std::u16string_view text;
    bool defined = false;
    if (kind == kSegmentOwnSeparator) {
        if (!segmentSeparatorTexts_.empty()) {
            own = std::move(segmentSeparatorTexts_.back());
            segmentSeparatorTexts_.pop_back();
        }
        text = own;
        defined = true;
    } else if (kind >= 0 && kind < kSeparatorKindCount) {
        text = slots_[size_t(kind)].value;
        defined = IsSeparatorDefined(kind);
    }
    RaiseMainLimit(-1);
    if (kind != v3SepNone && !text.empty() && defined &&
        !mainTrie_->SetSeparatorEnd(text, kSilenced))
        mainTrie_->AddSequence(text, SeparatorTrieNode::kSeparatorEnd, kSilenced);
    if (!levelFixedWidth_.empty()) levelFixedWidth_.pop_back();
    levels_.pop_back();
    currentLevel_ = levels_.empty() ? v3SepNone : levels_.back();
    return currentLevel_;
}

// Tells whether the input stands at the separator of a level outside the current one, which means
// the current level has ended early. With message, group, segment and field open, the segment's,
// the group's and the message's texts are tried in that order, but not the field's.
bool SeparatorList::IsAtLevelSeparator(ParserStream& in) const {
    if (levels_.size() < 2) return false;
    const auto enclosingEnd = levels_.end() - 1;
    // Where the next character is in hand, a separator that does not begin
    // with it is not there, whatever follows, and the stream is not asked
    // (this is asked after every field read).
    std::optional<char16_t> next;
    // With nothing remaining in a narrow stream, next stays unset, and the shortcuts below are
    // passed over in favour of asking the stream itself.
    if (NarrowParserStream* narrow = in.AsNarrow()) {
        if (narrow->Remaining() > 0) next = NarrowParserStream::Widen(*narrow->GetCurrent());
    } else {
        next = in.NextInHand();
    }
    // A CR LF that doubles as another kind's separator settles the answer here: true if that kind
    // is open outside the current level, false if it is not. The other texts are not tried after
    // that.
    if (crlfReplacementIndex_ >= 0 && (!next || *next == u'\r') && in.LookingAt(CrLf()))
        return std::find(levels_.begin(), enclosingEnd, crlfReplacementIndex_) != enclosingEnd;
    // Mostly no separator at all begins with the character in hand.
    if (next && !slots_.ValueLeads().test(*next & 0xFF) &&
        std::none_of(segmentSeparatorTexts_.begin(), segmentSeparatorTexts_.end(),
                     [&](const std::u16string& text) { return !text.empty() && text[0] == *next; }))
        return false;
    const auto at = [&](const std::u16string& text) {
        if (text.empty() || (next && text[0] != *next)) return false;
        return in.LookingAt(text);
    };
    // The own separators of enclosing segments stand below the current one.
    size_t ownSeparator = segmentSeparatorTexts_.size();
    // When the current level is itself a segment with its own separator, its text is on top and
    // must be skipped. With texts A and B and B's segment current, the count starts at 1, so the
    // next such level further out is compared with A. Each own-separator level passed uses up one
    // text and keeps the two stacks aligned.
    if (currentLevel_ == kSegmentOwnSeparator && ownSeparator > 0) --ownSeparator;
    for (auto it = enclosingEnd; it != levels_.begin();) {
        const int32_t kind = *--it;
        if (kind == kSegmentOwnSeparator) {
            if (ownSeparator == 0) continue;
            if (at(segmentSeparatorTexts_[--ownSeparator])) return true;
            continue;
        }
        if (kind == v3SepNone || !IsSeparatorDefined(kind)) continue;
        if (at(slots_[size_t(kind)].value)) return true;
    }
    return false;
}

// There is room for one saved stack only; a second save before the restore replaces the first.
void SeparatorList::SaveLevels() {
    savedLevels_ = levels_;
}

void SeparatorList::RestoreLevels() {
    // Levels entered and left since are in the tries already as they were
    // left; only a stack that differs (levels removed) needs them rebuilt.
    if (levels_ == savedLevels_) return;
    levels_ = savedLevels_;
    MarkTriesChanged();
}

// Takes out the marked kinds wherever they stand in the stack. The depth numbers of the levels
// above them shift, so the tries have to be rebuilt: with the group removed from message, group
// and segment, the segment's entry is numbered 2 instead of 3.
void SeparatorList::RemoveLevels(const bool kinds[kSeparatorKindCount]) {
    const size_t removed = std::erase_if(
        levels_, [&](int32_t k) { return k >= 0 && k < kSeparatorKindCount && kinds[k]; });
    if (removed > 0) MarkTriesChanged();
}

// ---- reading ---------------------------------------------------------------------------------

void SeparatorList::RebuildTokenTrie() {
    // Both tries are rebuilt from the values in force, the main one at the
    // same limit: a separator whose value the data replaced (a header
    // carrying its own delimiters) must stop ending tokens under its old
    // text.
    const int32_t limit = mainTrie_->priority;
    NewMainTrie();
    mainTrie_->priority = limit;
    // Counts every open level, including those skipped below, so an entry's number is its depth in
    // the stack and can be set against the limit.
    int32_t number = 0;
    for (int32_t kind : levels_) {
        ++number;
        if (kind == v3SepNone || kind == kSegmentOwnSeparator) continue;
        if (kind < 0 || kind >= kSeparatorKindCount) continue;
        const SeparatorImpl& slot = slots_[size_t(kind)];
        if (IsSeparatorDefined(kind) && !slot.value.empty())
            mainTrie_->AddSequence(slot.value, SeparatorTrieNode::kSeparatorEnd, number);
    }

    // Escape sequences stand inside values at every level. In the main trie
    // they are always active: entered at the limit of the moment, a rebuild
    // made inside a field would leave them inactive once the reader is back
    // at segment level, and an escaped terminator would end the segment.
    auto addEscapes = [this](SeparatorTrieNode& root, int32_t limit) {
        for (int32_t k = 0; k < kSeparatorKindCount; ++k) {
            const SeparatorImpl& slot = slots_[size_t(k)];
            // Only slots marked as set contribute escapes. The slot's value goes in with the
            // sequence as the text that the escape stands for.
            if (!slot.isSet || slot.escapeText.empty()) continue;
            root.AddSequence(slot.escapeText, SeparatorTrieNode::kEscapeEnd, limit,
                             std::u16string_view(slot.value));
            if (k == v3SepCrlf) MarkCrlfNode(root);
        }
    };

    if (structureTrie_) {
        NewStructureTrie();
        for (int32_t k : {0, 1, 5, 6, 7, 8, 9, 18, 19}) {
            const SeparatorImpl& slot = slots_[size_t(k)];
            if (slot.isSet && !slot.value.empty())
                structureTrie_->AddSequence(slot.value, SeparatorTrieNode::kSeparatorEnd, 0);
        }
        addEscapes(*structureTrie_, structureTrie_->priority);
        // Raised only after the entries are in: the escapes above were entered at the priority the
        // root had before, and raising it first would enter them at the new one.
        structureTrie_->priority = 200;
        structureTrie_->firstCharactersStale = true;
    }
    addEscapes(*mainTrie_, 0);
    triesChanged_ = false;
}

// Slot and level changes only mark the tries, so the rebuild happens here, once, however many
// changes came before. A request for the structure trie falls back to the main one when the set
// does not use a structure trie.
void SeparatorList::ReadToken(ParserStream& in, std::u16string& out, int32_t maxLength,
                              int32_t flags, bool useStructureTrie) {
    if (triesChanged_) RebuildTokenTrie();
    SeparatorTrieNode* root =
        useStructureTrie && structureTrie_ ? structureTrie_.get() : mainTrie_.get();
    in.ReadToken(root, out, maxLength, flags);
}

std::optional<std::string_view> SeparatorList::ReadTokenBytes(NarrowParserStream& in,
                                                              std::u16string& out,
                                                              int32_t maxLength, int32_t flags,
                                                              bool useStructureTrie) {
    if (triesChanged_) RebuildTokenTrie();
    SeparatorTrieNode* root =
        useStructureTrie && structureTrie_ ? structureTrie_.get() : mainTrie_.get();
    return in.ReadTokenBytes(root, out, maxLength, flags);
}

// If a narrow stream already stands at a separator, there is nothing left over, and out keeps
// whatever the caller had in it.
void SeparatorList::ReadLeftover(ParserStream& in, std::u16string& out) {
    if (triesChanged_) RebuildTokenTrie();
    if (NarrowParserStream* narrow = in.AsNarrow();
        narrow && narrow->SeparatorStandsFirst(mainTrie_.get()))
        return;
    in.ReadToken(mainTrie_.get(), out, 0, 0);
}

// A shortcut for the common one-character separator. False means that nothing was settled here and
// the caller has to go the ordinary way, as it must for longer texts and where CR LF stands in for
// the current level's separator.
bool SeparatorList::TakeFieldSeparator(NarrowParserStream& in, const std::u16string& text) {
    if (text.size() != 1 || (crlfReplacementIndex_ >= 0 && crlfReplacementIndex_ == currentLevel_))
        return false;
    if (triesChanged_) RebuildTokenTrie();
    return in.TakeSeparatorFirst(mainTrie_.get(), text[0]);
}

// ---- separators carried by the data ---------------------------------------------------

void SeparatorList::DefaultSlot(SeparatorImpl& slot) {
    // The escape text is expanded before the slot takes its new value and mark. Marking the tries
    // and updating the unresolved flag is left to the caller, who may default several slots in a
    // row.
    slot.escapeText =
        slot.definition ? ExpandValue(slot.definition->Replacement()) : std::u16string();
    slot.value = DefaultOf(slot);
    slot.isSet = true;
}

// Replacement texts are written in terms of default separators and so depend on the values of
// other slots. If the escape character's default is "\" and the message uses "!", a replacement
// "\F\" has to become "!F!", which is why all slots are expanded again and not just one.
void SeparatorList::RefreshEscapeTexts() {
    for (SeparatorImpl& slot : slots_.EditAll())
        if (slot.definition) slot.escapeText = ExpandValue(slot.definition->Replacement());
}

// Gives unset separators defined by this field their value from its text, and returns the text
// with missing separators filled in. Take a one-character default at position 2: from "^*!&" the
// slot gets "!". From "^" it gets its default, and the returned text is padded to three characters
// with that default at the end.
std::u16string SeparatorList::TakeSeparatorsFromField(const std::string& path,
                                                      const std::u16string& value) {
    int32_t taken = 0;
    for (SeparatorImpl& slot : slots_.EditAll()) {
        // A slot that is already set keeps its value; the field's text decides only for those
        // still open.
        if (slot.isSet || !PathMatches(slot, path)) continue;
        const std::u16string_view def = DefaultOf(slot);
        const int32_t position = slot.definition->Position();
        // The default also tells how many characters to take from the text. If the text ends
        // sooner, substr gives the shorter rest.
        if (!def.empty() && position >= 0 && size_t(position) < value.size())
            slot.value = value.substr(size_t(position), def.size());
        else if (slot.value.empty() || def.empty())
            slot.value = def;
        slot.isSet = true;
        ++taken;
    }

    std::u16string result = value;
    if (taken == 0) return result;

    // Done after the whole first pass, since one replacement may refer to several separators that
    // this same field has just supplied.
    for (SeparatorImpl& slot : slots_.EditAll())
        if (slot.definition && !slot.definition->Replacement().Empty())
            slot.escapeText = ExpandValue(slot.definition->Replacement());
    // Gaps before a separator's position are filled with the filler's first character, or with a
    // null character when there is no filler value.
    const std::u16string& filler = slots_[v3SepFiller].value;
    const char16_t pad = filler.empty() ? u'\0' : filler[0];
    for (SeparatorImpl& slot : slots_.EditAll()) {
        if (!PathMatches(slot, path)) continue;
        const std::u16string_view def = DefaultOf(slot);
        const int32_t position = slot.definition->Position();
        // Compared with the field's original text, not with the result, which may have grown in an
        // earlier turn of this loop. Otherwise padding added for one separator could pass for a
        // value that the field had supplied for another.
        if (!def.empty() && position >= 0 && size_t(position) < value.size()) continue;
        if (position >= 0 && position <= kMaxSeparatorPosition) {
            const size_t end = size_t(position) + def.size();
            if (result.size() < end) result.resize(end, pad);
            result.replace(size_t(position), def.size(), def);
        }
        slot.value = def;
    }
    MarkTriesChanged();
    UpdateUnresolvedFlag();
    return result;
}

// Finds the separators that stand directly at a segment's edge, where the slot's path is the
// segment name itself and not a field within it. Positive positions belong to the start and
// negative ones to the end; position 0 belongs to neither.
std::vector<int32_t> SeparatorList::SegmentPositionKinds(const CharString& segmentName,
                                                         bool trailing) const {
    std::vector<int32_t> kinds;
    for (int32_t k = 0; k < kSeparatorKindCount; ++k) {
        const SeparatorImpl& slot = slots_[size_t(k)];
        if (!slot.definition || PathOf(slot) != segmentName.View()) continue;
        const int32_t position = slot.definition->Position();
        if (trailing ? position < 0 : position > 0) kinds.push_back(k);
    }
    // Leading: 1, 2, 3 ...; trailing: -1, -2, -3 ...; equal positions keep
    // kind order.
    std::stable_sort(kinds.begin(), kinds.end(), [this](int32_t a, int32_t b) {
        const int32_t pa = slots_[size_t(a)].definition->Position();
        const int32_t pb = slots_[size_t(b)].definition->Position();
        return pa < 0 ? pa > pb : pa < pb;
    });
    return kinds;
}

void SeparatorList::ReadSegmentSeparators(const CharString& segmentName, ParserStream& in,
                                          bool trailing) {
    bool anySet = false;
    for (int32_t k : SegmentPositionKinds(segmentName, trailing)) {
        if (in.AtEnd()) break;
        SeparatorImpl& slot = slots_.Edit(size_t(k));
        // Read even when the slot is already set: the characters stand in the data either way, and
        // leaving them would shift everything that follows. The length comes from the default
        // text, not from the value in force.
        std::u16string read = in.Read(uint32_t(DefaultOf(slot).size()));
        if (slot.isSet) continue;
        RefreshEscapeTexts();
        slot.isSet = true;
        slot.value = std::move(read);
        MarkTriesChanged();
        anySet = true;
    }
    if (anySet) UpdateUnresolvedFlag();
}

void SeparatorList::ReadLeadingSeparators(const CharString& segmentName, ParserStream& in) {
    ReadSegmentSeparators(segmentName, in, false);
}

void SeparatorList::ReadTrailingSeparators(const CharString& segmentName, ParserStream& in) {
    ReadSegmentSeparators(segmentName, in, true);
}

// Ends the search for separators in the data: whatever is still open takes its default. Clearing
// explicitOnly_ happens in either case, and from then on an unset slot with a value is used as
// well.
void SeparatorList::DefaultUnresolvedSeparators() {
    if (unresolved_) {
        for (SeparatorImpl& slot : slots_.EditAll())
            if (!slot.isSet && slot.definition && !(FlagsOf(slot) & SeparatorDefn::kNoValue))
                DefaultSlot(slot);
        MarkTriesChanged();
        unresolved_ = false;
    }
    explicitOnly_ = false;
}

// The path is matched as a prefix, so a segment's name covers the separators defined in the fields
// below it.
void SeparatorList::DefaultSeparatorsOfField(const CharString& path) {
    if (!unresolved_) return;
    for (SeparatorImpl& slot : slots_.EditAll()) {
        if (slot.isSet || !slot.definition || !PathOf(slot).starts_with(path.View())) continue;
        DefaultSlot(slot);
        MarkTriesChanged();
    }
    UpdateUnresolvedFlag();
}

// Puts the slots in the state that holds just before the named segment. Values taken from the text
// count only if their header item comes earlier in the list; those from this segment on are left
// unset. The slots as they were are saved, and RestoreSlots brings them back.
void SeparatorList::DefaultSeparatorsBeforeSegment(const std::vector<std::string>& headerItems,
                                                   const std::string& segmentName) {
    savedSlots_ = slots_.All();
    for (SeparatorImpl& slot : slots_.EditAll())
        if (FlagsOf(slot) & SeparatorDefn::kValueFromText) slot.isSet = false;
    for (const std::string& item : headerItems) {
        if (item == segmentName) break;
        for (int32_t k = 0; k < kSeparatorKindCount; ++k) {
            SeparatorImpl& slot = slots_.Edit(size_t(k));
            if (!slot.definition || !PathOf(slot).starts_with(item)) continue;
            // Brings back the saved value together with its set mark, which the loop above
            // cleared. Only a slot that was unset before this call needs the default.
            slot = savedSlots_[size_t(k)];
            if (!slot.isSet) {
                DefaultSlot(slot);
                MarkTriesChanged();
            }
        }
    }
    UpdateUnresolvedFlag();
}

void SeparatorList::RestoreSlots() {
    // The saved copy is left in place, so restoring twice gives the same slots until the next
    // save.
    slots_.EditAll() = savedSlots_;
    MarkTriesChanged();
    // The flag follows every change of the slots' set marks.
    UpdateUnresolvedFlag();
}

// Marks as set the separators defined in the first fieldCount fields of the segment, without
// touching their values. Used this way, a field that has been passed counts as having had its say,
// and its separators no longer hold the list unresolved.
void SeparatorList::MarkChildFieldSeparatorsSet(const std::string& segmentName,
                                                const std::vector<std::string>& fieldNames,
                                                int32_t fieldCount) {
    if (!unresolved_) return;
    // A negative count is treated as 0, and one larger than the list is cut to its size, so the
    // loop below stays within the names.
    const size_t count = std::min(fieldNames.size(), size_t(std::max(fieldCount, 0)));
    for (SeparatorImpl& slot : slots_.EditAll()) {
        const std::string_view path = PathOf(slot);
        if (slot.isSet || path.size() <= segmentName.size() || !path.starts_with(segmentName))
            continue;
        // Skips the segment name and the one character that joins it to the field name. With a
        // three-character segment name the rest begins at index 4, and a path of exactly four
        // characters leaves it empty.
        const std::string_view rest = path.substr(std::min(path.size(), segmentName.size() + 1));
        for (size_t i = 0; i < count; ++i) {
            if (rest.starts_with(fieldNames[i])) {
                slot.isSet = true;
                break;
            }
        }
    }
    UpdateUnresolvedFlag();
}

// Sets the marks only; each slot keeps the value it has, and paths are matched by prefix.
void SeparatorList::MarkSeparatorsOfItemSet(std::string_view itemName) {
    if (!unresolved_) return;
    for (SeparatorImpl& slot : slots_.EditAll())
        if (!slot.isSet && slot.definition && PathOf(slot).starts_with(itemName)) slot.isSet = true;
    UpdateUnresolvedFlag();
}

namespace {

// The child of `ancestor` on the way up from `element`, or null when
// `ancestor` is not above it.
InternalElement* ChildOnPath(InternalElement* ancestor, InternalElement* element) {
    for (InternalElement* e = element; e; e = e->GetInternalParent())
        if (e->GetInternalParent() == ancestor) return e;
    return nullptr;
}

// True when `field` comes after `element` in document order (or is it).
bool AtOrAfter(InternalElement* field, InternalElement* element) {
    if (field == element) return true;
    // Climbs from the element to the nearest ancestor that also holds the field, then compares the
    // two branches by index. If the field is under child 0 and the element under child 2, 0 > 2 is
    // false, so the field comes first.
    for (InternalElement* ancestor = element->GetInternalParent(); ancestor;
         ancestor = ancestor->GetInternalParent()) {
        InternalElement* fieldSide = ChildOnPath(ancestor, field);
        if (!fieldSide) continue;
        if (fieldSide == ancestor) return false;
        InternalElement* elementSide = ChildOnPath(ancestor, element);
        const int32_t kind = ancestor->GetElementKind();
        // Indexes are compared only under parents of these kinds; under any other the field is
        // reported as not coming after the element.
        if (kind != 5 && kind != 2 && kind != 3 && kind != 1) return false;
        if (!elementSide) return false;
        if (elementSide == fieldSide) return true; // field lies inside the element
        return fieldSide->GetElementIndex() > elementSide->GetElementIndex();
    }
    return false;
}

} // namespace

// Rebuilds the separators that apply at one element of an existing message tree: a full reset
// first, then the values that the message carries in fields before that element. Without an
// element, or without an ancestor of kind 5, the result of the reset stands.
void SeparatorList::LoadSeparatorsFor(bool explicitOnly, InternalElement* element) {
    Reset(explicitOnly, true);
    if (!element) return;
    InternalElement* message = element->GetInternalParent();
    while (message && message->GetElementKind() != 5)
        message = message->GetInternalParent();
    if (!message) return;
    try {
        // Each defining field once, in kind order; a failure ends the walk,
        // and the separators after it keep the values the reset gave them.
        std::vector<std::string> seen;
        for (const SeparatorImpl& slot : slots_) {
            if (!(FlagsOf(slot) & SeparatorDefn::kValueFromText)) continue;
            std::string path(PathOf(slot));
            // Several separators can share one field, and TakeSeparatorsFromField serves all of
            // them in one call, so each path is looked up once.
            if (std::find(seen.begin(), seen.end(), path) != seen.end()) continue;
            seen.push_back(path);
            auto* field = dynamic_cast<InternalElement*>(message->GetElementByPath(path.c_str()));
            // A field at or after the element would not have been read yet at that point, so its
            // text must not influence the separators there.
            if (!field || AtOrAfter(field, element)) continue;
            TakeSeparatorsFromField(path, field->GetValue());
        }
    } catch (const std::bad_alloc&) {
        // Lack of memory is passed on, unlike other failures, because it says nothing about
        // whether the path names an element.
        throw;
    } catch (...) {
        // A path that names no element ends the walk; later separators keep
        // the values the reset gave them.
    }
}

// ---- writer ------------------------------------------------------------------------------

int32_t SeparatorList::Priority(int32_t kind) {
    // The lower the number, the further out the level. WriteSeparator drops pending separators
    // with a higher number than the new one, so the order here decides what counts as trailing.
    // Repeats rank between the first and second field levels, and kinds not listed rank as
    // innermost.
    switch (kind) {
    case v3SepMessage:
    case v3SepCrlf:
        return 0;
    case v3SepGroup:
        return 1;
    case v3SepSegment:
        return 2;
    case v3SepField1:
        return 3;
    case v3SepRepeat:
        return 4;
    case v3SepField2:
        return 5;
    case v3SepField3:
        return 6;
    case v3SepField4:
        return 7;
    case v3SepField5:
        return 8;
    default:
        return 99;
    }
}

// pendingTop_ mirrors the kind of the last entry and is -1 when there is none; each change of the
// list has to keep the two in step.
void SeparatorList::PushPending(int32_t kind, const std::u16string& text) {
    pending_.emplace_back(kind, text);
    pendingTop_ = kind;
}

// Puts a separator in the pending list, where it waits for the next value. If two field separators
// are pending after "A" and a segment separator arrives, its rank 2 is below their 3, so both are
// dropped when segments are trimmed and only the segment separator remains. Without trimming,
// first-level field separators are kept before it.
void SeparatorList::WriteSeparator(int32_t mask, int32_t kind) {
    if (kind == kCurrentLevel) kind = currentLevel_;
    if (kind == v3SepNone || kind < 0 || kind >= kSeparatorKindCount) return;
    const SeparatorImpl& slot = slots_[size_t(kind)];
    // Looked at where it is held, and copied only when it goes pending.
    const std::u16string* held = &slot.value;
    int32_t flags = FlagsOf(slot);
    if (kind == kSegmentOwnSeparator) {
        // The segment's own text decides whether anything is due; slot 17's
        // value, when the set gives one, is what is written.
        if (segmentSeparatorTexts_.empty() || segmentSeparatorTexts_.back().empty()) return;
        if (slot.value.empty()) held = &segmentSeparatorTexts_.back();
        if (!slot.definition) flags = SeparatorDefn::kBetweenElements;
    } else {
        // An unset slot may still be written from its fallback value, but not while only
        // explicitly set separators count.
        if (!slot.isSet && (explicitOnly_ || slot.value.empty())) return;
    }
    // The mask names the moment at which the caller stands, and the separator is due only if its
    // definition allows that moment.
    if (!(flags & mask)) return;
    const std::u16string& text = *held;

    if (!text.empty()) {
        const int32_t priority = Priority(kind);
        while (!pending_.empty()) {
            const int32_t top = pending_.back().first;
            const bool keptFieldBeforeSegment =
                top == v3SepField1 && kind == v3SepSegment && !trimSegments_;
            // A separator that also follows the last element is not a trailing one to be trimmed,
            // so it ends the dropping and protects the entries below it.
            const bool neverDropped =
                FlagsOf(slots_[size_t(top)]) & SeparatorDefn::kAfterLastElement;
            if (keptFieldBeforeSegment || neverDropped || !(priority < Priority(top))) break;
            pending_.pop_back();
            pendingTop_ = pending_.empty() ? -1 : pending_.back().first;
        }
        // Levels ranked 0 to 2 do not pile up: a segment separator arriving on top of a pending
        // one is ignored, so empty segments leave a single terminator. From rank 3 on each one
        // counts, because two field separators in a row mean an empty field.
        if (pending_.empty() || priority > Priority(v3SepSegment) ||
            Priority(pending_.back().first) != priority) {
            // A field that defines separators may end with the very text due next. It is then not
            // added a second time. The size test keeps the comparison within this list's own
            // output, without reaching into text handed in before outputStart_.
            const bool alreadyWritten =
                valueJustWritten_ && output_.size() - outputStart_ >= text.size() &&
                output_.compare(output_.size() - text.size(), text.size(), text) == 0;
            if (!alreadyWritten) PushPending(kind, text);
        }
    }
    // After the last element there may be no further value to push the pending separators out, so
    // they are written at once.
    if ((mask & SeparatorDefn::kAfterLastElement) && (flags & SeparatorDefn::kAfterLastElement) &&
        !pending_.empty())
        ReserveAndFlushPending();
    valueJustWritten_ = false;
}

// An empty value writes nothing and leaves the pending separators waiting, which is what lets the
// separators of trailing empty fields be dropped later.
void SeparatorList::AppendValue(const std::u16string& text, const std::string& path) {
    if (text.empty()) return;
    ReserveAndFlushPending();
    output_ += text;
    // Text without a path is treated like that of a defining field, so a separator it already ends
    // with is not repeated.
    bool defining = path.empty();
    for (int32_t k = 0; k < 20 && !defining; ++k) {
        const SeparatorImpl& slot = slots_[size_t(k)];
        defining = (FlagsOf(slot) & SeparatorDefn::kValueFromText) && PathMatches(slot, path);
    }
    valueJustWritten_ = defining;
}

void SeparatorList::FlushPendingNow() {
    for (const auto& [kind, text] : pending_)
        output_ += text;
    pending_.clear();
    pendingTop_ = -1;
}

// Writes the pending separators but leaves them in the list, so a later flush writes them again
// unless they are cleared first.
void SeparatorList::WritePendingKept() {
    for (const auto& [kind, text] : pending_)
        output_ += text;
}

// Lets the list append straight to a caller's buffer, by swapping it in instead of copying. The
// drain is set aside so that the caller's text is not handed away. EndOutputAfter must follow
// before another call: the set-aside drain has one place, and a second call would overwrite it
// with null.
void SeparatorList::BeginOutputAfter(std::u16string& buffer) {
    suspendedDrain_ = std::exchange(drain_, nullptr);
    output_.clear();
    output_.swap(buffer);
    outputStart_ = output_.size();
    ClearPendingSeparators();
}

void SeparatorList::EndOutputAfter(std::u16string& buffer) {
    output_.swap(buffer);
    output_.clear();
    outputStart_ = 0;
    drain_ = std::exchange(suspendedDrain_, nullptr);
}

// Hands finished text to the drain and keeps a tail for later comparisons. It needs a drain to be
// set, since drain_ is used without a check once there is enough text.
void SeparatorList::DrainNow() {
    if (output_.size() <= outputStart_) return;
    // A separator written next is compared with the text before it only
    // as far as its own length: the longest one in force here or in an
    // enclosing list stays.
    size_t keep = kDrainKeep;
    for (const SeparatorList* list = this; list; list = list->enclosing_) {
        for (const SeparatorImpl& slot : list->slots_)
            keep = std::max(keep, slot.value.size());
        for (const std::u16string& text : list->segmentSeparatorTexts_)
            keep = std::max(keep, text.size());
    }
    if (output_.size() <= keep) return;
    size_t cut = output_.size() - keep;
    // A surrogate pair must not be split between two pieces. With 100 characters and 16 to keep,
    // the cut is at 84; if character 83 is a high surrogate, the cut moves to 83 and the pair
    // stays together in the tail.
    if (output_[cut - 1] >= 0xD800 && output_[cut - 1] <= 0xDBFF) --cut;
    if (cut == 0) return;
    drain_->Take(std::u16string_view(output_.data(), cut));
    drain_->taken += cut;
    output_.erase(0, cut);
    // The mark moves down with the text that was erased. If the cut went past it, all that remains
    // is this list's own output and the mark becomes 0.
    outputStart_ = outputStart_ > cut ? outputStart_ - cut : 0;
}

// Appends bytes as text, or passes them to the drain unconverted where it accepts that. Pending
// separators are not flushed here; a caller who has some must do it first, or they would land
// behind the bytes.
void SeparatorList::AppendBytes(std::string_view bytes, bool ascii) {
    if (bytes.empty()) return;
    // The text before the bytes goes first, whole: this list's text is
    // never taken back once it writes its own. A high surrogate at its end
    // stays with the text that follows it.
    if (drain_ && drain_->takesBytes &&
        (output_.empty() || output_.back() < 0xD800 || output_.back() > 0xDBFF)) {
        if (!output_.empty()) {
            drain_->Take(output_);
            drain_->taken += output_.size();
            output_.clear();
        }
        outputStart_ = 0;
        drain_->TakeBytes(bytes);
        drain_->taken += bytes.size();
        return;
    }
    // The output grows once to its final length and is then filled in place, one character per
    // byte.
    const size_t at = output_.size();
    output_.resize(at + bytes.size());
    char16_t* to = output_.data() + at;
    if (ascii) {
        for (size_t k = 0; k < bytes.size(); ++k)
            to[k] = char16_t(static_cast<unsigned char>(bytes[k]));
    } else {
        for (size_t k = 0; k < bytes.size(); ++k)
            to[k] = NarrowParserStream::Widen(bytes[k]);
    }
}

void SeparatorList::ClearPendingSeparators() {
    pending_.clear();
    pendingTop_ = -1;
}

void SeparatorList::ReserveAndFlushPending() {
    const size_t needed = output_.size() + 4 * pending_.size();
    // At least doubles the capacity when it has to grow. Reserving just what is needed each time
    // could cause a new allocation and a copy for every value.
    if (output_.capacity() < needed) output_.reserve(std::max(needed, output_.capacity() * 2));
    FlushPendingSeparators();
}

// ---- pattern checks ---------------------------------------------------------------------------

// A table of sets of two places: each (pattern, text) may stand in either
// place of its set, and a new answer replaces the one of the set asked
// least lately. Two answers whose keys share a set stay together, so that
// checks that take turns (one pattern for two fields of every segment) are
// answered from the table whatever addresses their patterns lie at.
struct SeparatorList::PatternMemo {
    static constexpr size_t kSets = 64;
    // Longer texts are checked every time rather than kept.
    static constexpr size_t kLongestKept = 64;
    struct Entry {
        // A null pattern marks a place that holds no valid answer.
        const void* pattern = nullptr;
        PatternMatch match = nullptr;
        bool matches = false;
        std::u16string text;
    };
    struct Set {
        std::array<Entry, 2> ways;
        // The place asked least lately, which a new answer takes.
        uint8_t older = 0;
    };
    std::array<Set, kSets> sets;
};

// Stands here, where PatternMemo is a complete type, because deleting through an incomplete one
// would not run its destructor properly.
void SeparatorList::PatternMemoDeleter::operator()(PatternMemo* memo) const {
    delete memo;
}

// Answers are kept by the pattern's address, the check function and the text. A pattern must
// therefore stay unchanged at its address while the list lives, and the check must depend on
// nothing but its two arguments.
bool SeparatorList::PatternMatches(const void* pattern, std::u16string_view text,
                                   PatternMatch match) {
    if (text.size() > PatternMemo::kLongestKept) return match(pattern, text);
    if (!patternMemo_) patternMemo_.reset(new PatternMemo);
    size_t hash = std::hash<std::u16string_view>()(text);
    hash ^= size_t(reinterpret_cast<uintptr_t>(pattern)) * size_t(0x9E3779B97F4A7C15ull);
    hash ^= size_t(reinterpret_cast<uintptr_t>(match)) * size_t(0xC2B2AE3D27D4EB4Full);
    // Folds higher bits down, since the set is chosen by the remainder of 64, which looks at the
    // lowest six bits only, and these vary little between aligned addresses.
    hash ^= hash >> 29;
    PatternMemo::Set& set = patternMemo_->sets[hash % PatternMemo::kSets];
    for (uint8_t way = 0; way < 2; ++way) {
        const PatternMemo::Entry& kept = set.ways[way];
        if (kept.pattern == pattern && kept.match == match && kept.text == text) {
            // This place has just been used, so the other one becomes the next to be replaced: a
            // hit in place 0 sets older to 1.
            set.older = uint8_t(1 - way);
            return kept.matches;
        }
    }
    // Run before the table is touched, so a check that throws leaves the kept answers as they
    // were.
    const bool matches = match(pattern, text);
    const uint8_t way = set.older;
    PatternMemo::Entry& entry = set.ways[way];
    // Emptied first: a copy that fails leaves no answer under the wrong text.
    entry.pattern = nullptr;
    entry.text.assign(text);
    entry.pattern = pattern;
    entry.match = match;
    entry.matches = matches;
    set.older = uint8_t(1 - way);
    return matches;
}

// ---- escaping ------------------------------------------------------------------------------

bool SeparatorList::Escapable(const SeparatorImpl& slot) const {
    // Both texts are needed: without an escape text a separator cannot be masked, and it falls
    // under the check for invalid characters instead.
    return !slot.value.empty() && !slot.escapeText.empty() && Counts(slot);
}

// Compares the escapable values, in kind order, with those the trie was built from. If the trie
// holds "|" and "^" and only "|" is left, the count ends at 1 against 2 and the trie is out of
// date.
bool SeparatorList::EscapeTrieCurrent() const {
    size_t n = 0;
    for (const SeparatorImpl& slot : slots_) {
        if (!Escapable(slot)) continue;
        if (n == escapeTrieValues_.size() || escapeTrieValues_[n] != slot.value) return false;
        ++n;
    }
    return n == escapeTrieValues_.size();
}

void SeparatorList::RebuildEscapeTrie() {
    // Built afresh from the values in force, so a value that changed since
    // is no longer taken for a separator.
    escapeTrie_ = NewRoot();
    escapeTrieValues_.clear();
    for (const SeparatorImpl& slot : slots_)
        if (Escapable(slot)) {
            escapeTrie_->AddSequence(slot.value, SeparatorTrieNode::kSeparatorEnd,
                                     escapeTrie_->priority);
            escapeTrieValues_.push_back(slot.value);
        }
}

// A quick test that spares most values the copying in EscapeValue. From each character that can
// begin a separator it walks down the trie and stops at the first complete one. With "\r\n" as a
// separator, "\rA" gets as far as the first node and then fails.
bool SeparatorList::ContainsSeparator(const std::u16string& value) {
    if (value.empty()) return false;
    if (escapeTrieChanged_) {
        escapeTrieChanged_ = false;
        // Writing a segment saves and restores the slots, which marks the
        // tries changed; the values are then mostly the ones the trie holds.
        if (!EscapeTrieCurrent()) RebuildEscapeTrie();
    }
    SeparatorTrieNode& root = *escapeTrie_;
    if (root.firstCharactersStale) {
        root.firstCharacters.clear();
        for (int32_t i = 0; i < root.childCount; ++i)
            root.firstCharacters.push_back(root.children[i]->character);
        root.firstCharactersStale = false;
    }
    for (size_t i = 0; i < value.size(); ++i) {
        if (root.firstCharacters.find(value[i]) == std::u16string::npos) continue;
        const SeparatorTrieNode* node = &root;
        for (size_t j = i; j < value.size(); ++j) {
            const SeparatorTrieNode* child = node->FindChild(value[j]);
            if (!child) break;
            node = child;
            if (node->tokenKind == SeparatorTrieNode::kSeparatorEnd) return true;
        }
    }
    return false;
}

// Replaces separators by their escape texts in one pass over the value, so inserted text is not
// looked at again. With "|" escaped as "\F\", "a|b" becomes "a\F\b", and the backslashes just
// added are not escaped in turn. Where two values match at the same place, the lower kind wins.
void SeparatorList::EscapeValue(std::u16string& value) {
    if (!ContainsSeparator(value)) return;
    std::u16string result;
    result.reserve(value.size() + 8);
    size_t i = 0;
    while (i < value.size()) {
        bool replaced = false;
        for (int32_t k = 0; k < v3SepCrlf; ++k) {
            const SeparatorImpl& slot = slots_[size_t(k)];
            if (slot.value.empty() || slot.escapeText.empty() || !Counts(slot)) continue;
            if (value.compare(i, slot.value.size(), slot.value) != 0) continue;
            result += slot.escapeText;
            i += slot.value.size();
            replaced = true;
            break;
        }
        if (!replaced) result += value[i++];
    }
    value = std::move(result);
}

// The reverse of EscapeValue: "a\F\b" becomes "a|b" again. Here all kinds take part, and a
// separator that comes out of an escape is plain text, not scanned again. A value that holds no
// escape text is returned as it is.
std::u16string SeparatorList::UnescapeValue(const std::u16string& value) const {
    auto usable = [this](const SeparatorImpl& s) {
        return !s.value.empty() && !s.escapeText.empty() && Counts(s);
    };
    const bool any = std::any_of(slots_.begin(), slots_.end(), [&](const SeparatorImpl& s) {
        return usable(s) && value.find(s.escapeText) != std::u16string::npos;
    });
    if (!any) return value;
    std::u16string result;
    result.reserve(value.size());
    size_t i = 0;
    while (i < value.size()) {
        bool replaced = false;
        for (const SeparatorImpl& slot : slots_) {
            if (!usable(slot) || value.compare(i, slot.escapeText.size(), slot.escapeText) != 0)
                continue;
            result += slot.value;
            i += slot.escapeText.size();
            replaced = true;
            break;
        }
        if (!replaced) result += value[i++];
    }
    return result;
}

// The set of bytes that can begin a separator or an escape text, kept until the slots change. A
// byte outside it needs no closer look.
const std::bitset<256>& SeparatorList::Slots::LeadBytes() const {
    if (!leadBytesStale_) return leadBytes_;
    std::bitset<256>& bytes = leadBytes_;
    bytes.reset();
    const auto mark = [&bytes](char16_t c) {
        // Characters in these ranges have the same number as their byte. For the bytes from 0x80
        // to 0x9F the character is found by widening each one, and a character that no byte yields
        // marks nothing.
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            bytes.set(c);
            return;
        }
        for (int b = 0x80; b < 0xA0; ++b)
            if (NarrowParserStream::Widen(char(b)) == c) bytes.set(size_t(b));
    };
    for (int32_t k = 0; k < kSeparatorKindCount; ++k) {
        const SeparatorImpl& slot = slots_[size_t(k)];
        if (!slot.escapeText.empty()) mark(slot.escapeText[0]);
        if (slot.value.empty()) continue;
        // Filler and decimal characters occur inside ordinary values, so without an escape text
        // they do not make a byte worth stopping at.
        if ((k == v3SepFiller || k == v3SepDecimal) && slot.escapeText.empty()) continue;
        mark(slot.value[0]);
    }
    leadBytesStale_ = false;
    return bytes;
}

// Works on the low byte only, so it can say yes wrongly but not no wrongly: U+017C and "|" share
// 0x7C. Whoever gets a yes has to compare the full text.
const std::bitset<256>& SeparatorList::Slots::ValueLeads() const {
    if (!valueLeadsStale_) return valueLeads_;
    valueLeads_.reset();
    for (const SeparatorImpl& slot : slots_)
        if (!slot.value.empty()) valueLeads_.set(slot.value[0] & 0xFF);
    valueLeadsStale_ = false;
    return valueLeads_;
}

// Remembers just the last question and its answer, which pays off when the same kind and character
// are asked about repeatedly.
bool SeparatorList::Slots::OtherKindBeginsWith(int32_t kind, char16_t c) const {
    if (!beginsStale_ && beginsKind_ == kind && beginsCharacter_ == c) return beginsAnswer_;
    bool begins = false;
    for (int32_t k = 0; k < kSeparatorKindCount && !begins; ++k) {
        const std::u16string& value = slots_[size_t(k)].value;
        begins = k != kind && !value.empty() && value[0] == c;
    }
    beginsKind_ = kind;
    beginsCharacter_ = c;
    beginsAnswer_ = begins;
    beginsStale_ = false;
    return begins;
}

// Lists the kinds in use that have a value but no escape text, which a value therefore cannot
// carry. The summary depends on explicitOnly as well as on the slots, so a different setting
// rebuilds it.
const SeparatorList::UnescapableSummary& SeparatorList::Slots::Summary(bool explicitOnly) const {
    if (!summaryStale_ && summary_.explicitOnly == explicitOnly) return summary_;
    summary_ = UnescapableSummary();
    summary_.explicitOnly = explicitOnly;
    for (int32_t k = 0; k < kSeparatorKindCount; ++k) {
        if (k == v3SepNull || k == v3SepDecimal || k == v3SepFiller) continue;
        const SeparatorImpl& slot = slots_[size_t(k)];
        if (!(slot.isSet || !explicitOnly) || slot.value.empty() || !slot.escapeText.empty())
            continue;
        summary_.kinds[size_t(summary_.count++)] = int8_t(k);
        summary_.firstCharacters.set(slot.value[0] & 0xFF);
    }
    summaryStale_ = false;
    return summary_;
}

// A cheap first test: low bytes first, then a real search. It disregards the exemption for the
// field that defines a separator, so a true result only means that CheckInvalidCharacters has to
// decide.
bool SeparatorList::MayHoldInvalidCharacters(const std::u16string& value) const {
    const UnescapableSummary& summary = slots_.Summary(explicitOnly_);
    if (summary.count == 0) return false;
    if (std::none_of(value.begin(), value.end(),
                     [&](char16_t c) { return summary.firstCharacters.test(c & 0xFF); }))
        return false;
    for (int32_t i = 0; i < summary.count; ++i)
        if (value.find(slots_[size_t(summary.kinds[size_t(i)])].value) != std::u16string::npos)
            return true;
    return false;
}

// Reports at most one error for a value, for the first offending kind that the field is not
// entitled to hold.
void SeparatorList::CheckInvalidCharacters(const FieldLocation& field, const std::u16string& value,
                                           std::list<ValidationError>& errors) const {
    const UnescapableSummary& summary = slots_.Summary(explicitOnly_);
    for (int32_t i = 0; i < summary.count; ++i) {
        const SeparatorImpl& slot = slots_[size_t(summary.kinds[size_t(i)])];
        if (value.find(slot.value) == std::u16string::npos) continue;
        if (slot.definition && !slot.definition->FieldPath().Empty()) {
            const CharString& defPath = slot.definition->FieldPath();
            const CharString own(field.pathInSegment);
            // The match is tried in both directions, because either path may be the longer one
            // that carries leading parts the other lacks.
            if (MatchesPathTail(defPath, field.pathInSegment) ||
                MatchesPathTail(own, std::string(defPath.View())))
                continue; // the field that defines the separator may hold it
        }
        errors.emplace_back(field.path, ValidationErrorText(kInvalidCharacters), kInvalidCharacters,
                            field.segmentNumber, field.numericalPath);
        return;
    }
}

// Turns text written with default separators into the ones in force. With a default of "|" and a
// value of "#", "a|b" becomes "a#b". Slots without a default or a value are passed over: an empty
// default would match everywhere without moving forward.
std::u16string SeparatorList::ExpandText(const char16_t* text, int32_t length) const {
    std::u16string result;
    if (!text || length <= 0) return result;
    const std::u16string_view in(text, size_t(length));
    size_t i = 0;
    while (i < in.size()) {
        bool replaced = false;
        for (const SeparatorImpl& slot : slots_) {
            const std::u16string_view id = DefaultOf(slot);
            if (!Counts(slot) || slot.value.empty() || id.empty()) continue;
            if (in.compare(i, id.size(), id) != 0) continue;
            result += slot.value;
            i += id.size();
            replaced = true;
            break;
        }
        if (!replaced) result += in[i++];
    }
    return result;
}

std::u16string SeparatorList::ExpandValue(const WCharString& text) const {
    return ExpandText(text.Text(), text.Length());
}

// The reverse of ExpandText: separators in force are turned back into their defaults, so "a#b"
// becomes "a|b" in the same setting. A separator without a default is dropped from the text.
std::u16string SeparatorList::CollapseText(const char16_t* text, int32_t length) const {
    std::u16string result;
    if (!text || length <= 0) return result;
    const std::u16string_view in(text, size_t(length));
    size_t i = 0;
    while (i < in.size()) {
        bool replaced = false;
        for (const SeparatorImpl& slot : slots_) {
            if (!Counts(slot) || slot.value.empty()) continue;
            if (in.compare(i, slot.value.size(), slot.value) != 0) continue;
            std::u16string_view id = DefaultOf(slot);
            // The default is used only up to its first null character. When there is none, find
            // returns npos and min keeps the full length.
            id = id.substr(0, std::min(id.size(), id.find(u'\0')));
            result += id;
            i += slot.value.size();
            replaced = true;
            break;
        }
        if (!replaced) result += in[i++];
    }
    return result;
}

// The writing counterpart of ReadSegmentSeparators: joins the separators at a segment's edge in
// the order in which they would be read. Open slots are settled on the way, keeping a value they
// already have and taking the default otherwise, so that later text uses the same separators as
// the ones written here.
std::u16string SeparatorList::ComposeSegmentSeparators(const CharString& segmentName,
                                                       bool trailing) {
    std::u16string result;
    bool anySet = false;
    for (int32_t k : SegmentPositionKinds(segmentName, trailing)) {
        SeparatorImpl& slot = slots_.Edit(size_t(k));
        if (!slot.isSet) {
            RefreshEscapeTexts();
            slot.isSet = true;
            if (slot.value.empty()) slot.value = DefaultOf(slot);
            MarkTriesChanged();
            anySet = true;
        }
        result += slot.value;
    }
    if (anySet) UpdateUnresolvedFlag();
    return result;
}

std::u16string SeparatorList::ComposeLeadingSeparators(const CharString& segmentName) {
    return ComposeSegmentSeparators(segmentName, false);
}

std::u16string SeparatorList::ComposeTrailingSeparators(const CharString& segmentName) {
    return ComposeSegmentSeparators(segmentName, true);
}

} // namespace msglib
