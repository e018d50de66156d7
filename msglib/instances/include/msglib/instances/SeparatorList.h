// The separator state of one message or message-set level: 22 separator
// slots, the stack of nesting levels that says which separator ends the
// element being read, the tries the parser streams use to find the next
// separator, the values carried by the data, and the writer that emits
// separators by position and priority.
#pragma once

#include "msglib/defs/SeparatorDefn.h"
#include "msglib/text/CharString.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace msglib {

class InternalElement;
class NarrowParserStream;
class ParserStream;
class SeparatorTrieNode;
class ValidationError;

class MessageDefn;
class MessageSetDefn;
class SegmentDefn;

// What a separator list needs of its message set's definition: the
// separator definition of each kind (null where the set defines none) and
// the set's two separator flags. A list keeps its own copy; the separator
// definitions it points at belong to the loaded definition.
struct SeparatorSetDefinition {
    // The message set these facts come from, when there is one.
    const MessageSetDefn* messageSet = nullptr;
    std::array<const SeparatorDefn*, kSeparatorKindCount> separators{};
    bool trimSegments = false;
    // The set reads structural separators through a trie of their own.
    bool separatorOption = false;
};

// The state of one separator kind in a list.
class SeparatorImpl {
public:
    SeparatorImpl() = default;
    SeparatorImpl(const SeparatorImpl&) = default;
    SeparatorImpl& operator=(const SeparatorImpl&) = default;
    virtual ~SeparatorImpl() = default;

    // Resolved: fixed by the definition, taken from the data or set explicitly.
    bool isSet = false;
    // Cleared once a client sets the value; while set, a reset reloads a
    // fixed separator from its definition.
    bool usesDefault = true;
    std::u16string value;
    // Stands for the separator inside values.
    std::u16string escapeText;
    const SeparatorDefn* definition = nullptr;
};

// Where a field stands, for the findings about its value.
struct FieldLocation {
    std::string path;
    // The field's path inside its segment; a field may define a separator.
    std::string pathInSegment;
    int32_t segmentNumber = -1;
    std::string numericalPath;
};

// Separator kinds outside the set-wide table.
inline constexpr int32_t kCurrentLevel = -1;
inline constexpr int32_t kSegmentOwnSeparator = 17;

class SeparatorList {
public:
    // Position masks the writers pass.
    static constexpr int32_t kBefore = 0x10;
    static constexpr int32_t kBetween = 0x70;
    static constexpr int32_t kAfter = 0x40;
    static constexpr int32_t kClosing = 0x60;
    // The priority a left level's text gets, so that it no longer ends tokens.
    static constexpr int32_t kSilenced = 999;

    // `set` is copied; null stands for a set that defines no separator.
    SeparatorList(const SeparatorSetDefinition* set, bool fixedWidth, SeparatorList* enclosing);
    // The list of a loaded message set.
    SeparatorList(const MessageSetDefn* set, bool fixedWidth, SeparatorList* enclosing);
    // Copies the separator state and the levels; the output, the pending
    // separators and the tries start empty.
    SeparatorList(const SeparatorList& other);
    SeparatorList& operator=(const SeparatorList&) = delete;
    ~SeparatorList();

    // Returns the list to the start of a message: values reloaded (from the
    // enclosing list or the definitions) when asked, levels message, group
    // and segment, a fresh main trie.
    void Reset(bool explicitOnly, bool reloadValues);

    // ---- queries
    // The text in force for a kind (-1: the current level's kind). Asked
    // for every field read and written: a kind of the set-wide table is
    // answered inline.
    const std::u16string& GetSeparatorSlot(int32_t kind) const {
        if (kind == kCurrentLevel) kind = currentLevel_;
        if (kind >= 0 && kind < kSeparatorKindCount && kind != v3SepNone &&
            kind != kSegmentOwnSeparator)
            return slots_[size_t(kind)].value;
        return OtherSeparatorSlot(kind);
    }
    // Asked for every field read: kept inline.
    bool IsSeparatorDefined(int32_t kind) const {
        if (kind == kCurrentLevel) kind = currentLevel_;
        if (kind == v3SepNone || kind < 0 || kind >= kSeparatorKindCount) return false;
        if (kind == kSegmentOwnSeparator)
            return !segmentSeparatorTexts_.empty() && !segmentSeparatorTexts_.back().empty();
        const SeparatorImpl& slot = slots_[size_t(kind)];
        return slot.isSet || (!explicitOnly_ && !slot.value.empty());
    }
    void UpdateUnresolvedFlag();
    // A slot to change; the list takes it as changed.
    SeparatorImpl& Slot(int32_t kind) { return slots_.Edit(size_t(kind)); }
    const SeparatorImpl& Slot(int32_t kind) const { return slots_[size_t(kind)]; }
    const SeparatorSetDefinition* Definition() const { return &set_; }
    SeparatorList* Enclosing() const { return enclosing_; }
    void SetEnclosing(SeparatorList* enclosing) { enclosing_ = enclosing; }

    bool unresolved() const { return unresolved_; }
    bool explicitOnly() const { return explicitOnly_; }
    void SetExplicitOnly(bool value) { explicitOnly_ = value; }
    bool trimSegments() const { return trimSegments_; }
    bool fixedWidth() const { return fixedWidth_; }
    bool currentFieldRequired = true;
    int32_t crlfReplacementIndex() const { return crlfReplacementIndex_; }

    // ---- levels
    int32_t CurrentLevel() const { return currentLevel_; }
    const std::vector<int32_t>& Levels() const { return levels_; }
    // Enters a structure whose children `kind` separates. For kind 17 the
    // segment's own separator text comes with it.
    void PushLevel(int32_t kind, bool fixedWidth, std::u16string_view segmentSeparator = {});
    // Leaves the current level; returns the new current kind.
    int32_t PopLevel();
    bool LevelFixedWidth() const {
        return levelFixedWidth_.empty() ? fixedWidth_ : levelFixedWidth_.back() != 0;
    }
    void SaveLevels();
    void RestoreLevels();
    // Removes every level whose kind is flagged (22 entries, by kind).
    void RemoveLevels(const bool kinds[kSeparatorKindCount]);
    // True when the input continues with the separator of a level that
    // encloses the current one. A carriage return and line feed counts when
    // the kind it stands for is one of those levels.
    bool IsAtLevelSeparator(ParserStream& in) const;

    // ---- reading
    void RebuildTokenTrie();
    void ReadToken(ParserStream& in, std::u16string& out, int32_t maxLength, int32_t flags,
                   bool useStructureTrie);
    // ReadToken over narrow input, giving the token as its bytes where it is
    // those (see NarrowParserStream::ReadTokenBytes).
    std::optional<std::string_view> ReadTokenBytes(NarrowParserStream& in, std::u16string& out,
                                                   int32_t maxLength, int32_t flags,
                                                   bool useStructureTrie);
    // What a field left before its separator: a token of the main trie,
    // escapes kept, without a length limit. Mostly the separator stands
    // first, which is told without a token read.
    void ReadLeftover(ParserStream& in, std::u16string& out);
    // After a field whose level's separator is `text`: where that is one
    // character, not one a CR LF stands in for, and it stands first in the
    // narrow input with nothing left over before it, takes it, as
    // ReadLeftover (reading nothing) and consuming the separator would.
    // False, taking nothing, otherwise.
    bool TakeFieldSeparator(NarrowParserStream& in, const std::u16string& text);
    SeparatorTrieNode* MainTrie() const { return mainTrie_.get(); }
    SeparatorTrieNode* StructureTrie() const { return structureTrie_.get(); }
    bool triesChanged() const { return triesChanged_; }
    void MarkTriesChanged() { triesChanged_ = escapeTrieChanged_ = true; }

    // ---- separators carried by the data
    void LoadSeparatorsFor(bool explicitOnly, InternalElement* element);
    // Takes the separators a field's value defines; returns the value to keep
    // (padded and holding the defaults where the value was too short).
    std::u16string TakeSeparatorsFromField(const std::string& path, const std::u16string& value);
    void ReadLeadingSeparators(const CharString& segmentName, ParserStream& in);
    void ReadTrailingSeparators(const CharString& segmentName, ParserStream& in);
    void DefaultUnresolvedSeparators();
    void DefaultSeparatorsOfField(const CharString& path);
    // `headerItems` are the names of the message's header items in order.
    void DefaultSeparatorsBeforeSegment(const std::vector<std::string>& headerItems,
                                        const std::string& segmentName);
    // The same over the message's definition: its header items up to the
    // segment's.
    void DefaultSeparatorsBeforeSegment(const MessageSetDefn* set, const MessageDefn* message,
                                        const std::string& segmentName);
    void RestoreSlots();
    // `fieldNames` are the segment's field names in order.
    void MarkChildFieldSeparatorsSet(const std::string& segmentName,
                                     const std::vector<std::string>& fieldNames,
                                     int32_t fieldCount);
    void MarkChildFieldSeparatorsSet(const SegmentDefn* segment, int32_t fieldCount);
    // Marks as set, without changing their values, the unresolved slots whose
    // field path begins with the item name.
    void MarkSeparatorsOfItemSet(std::string_view itemName);

    // ---- writer
    void WriteSeparator(int32_t mask, int32_t kind);
    void AppendValue(const std::u16string& text, const std::string& path);
    // Asked before every value written or checked, nearly always with
    // nothing pending: that is answered inline.
    void FlushPendingSeparators() {
        if (!pending_.empty()) FlushPendingNow();
    }
    // Drops the pending separators without writing them.
    void ClearPendingSeparators();
    void ReserveAndFlushPending();
    // Writes the pending separators and keeps them pending.
    void WritePendingKept();
    // Writing after text the caller holds: `buffer` becomes the output, its
    // text taken as written before this list's own (a reset keeps it, and it
    // is never taken for a separator just written), and the pending
    // separators are dropped; EndOutputAfter gives the buffer back with the
    // list's text appended and leaves the output empty.
    void BeginOutputAfter(std::u16string& buffer);
    void EndOutputAfter(std::u16string& buffer);
    // Takes the text of a write as it is handed on, and counts it.
    class OutputDrain {
    public:
        virtual void Take(std::u16string_view text) = 0;
        // Takes text given as bytes, one Windows-1252 character each;
        // called only when takesBytes is set.
        virtual void TakeBytes(std::string_view bytes) { (void)bytes; }
        // Characters handed on so far.
        size_t taken = 0;
        // The drain takes bytes: text that the writer holds as bytes is
        // handed on as they are, not widened first.
        bool takesBytes = false;

    protected:
        ~OutputDrain() = default;
    };
    // With a drain set (after BeginOutputAfter, until EndOutputAfter),
    // DrainOutput hands it the text of the output once there is enough of
    // it and some of it is this list's own (the caller's text before it may
    // be taken back while this list has written nothing): all but a tail
    // that a separator written next may still be compared with, never
    // between the two halves of a surrogate pair. Writers call it between
    // items, where no text written is taken back; the rest stays in the
    // output for EndOutputAfter. The list of a message written into this
    // output shares the drain; a write nested on this same list
    // (BeginOutputAfter again) drains nothing.
    void SetOutputDrain(OutputDrain* drain) { drain_ = drain; }
    OutputDrain* Drain() const { return drain_; }
    void DrainOutput() {
        if (drain_ && output_.size() >= kDrainAt) DrainNow();
    }
    // Appends `bytes`, one Windows-1252 character each, to the output as
    // own text. A drain that takes bytes is handed the output so far and
    // then the bytes themselves, which are never widened; without one they
    // are widened into the output. `ascii`: no byte is above 0x7F.
    void AppendBytes(std::string_view bytes, bool ascii);
    int32_t PendingTop() const { return pendingTop_; }
    size_t PendingCount() const { return pending_.size(); }
    bool valueJustWritten() const { return valueJustWritten_; }
    std::u16string& Output() { return output_; }
    // The buffer a field's text is escaped and shaped in before it is
    // appended to the output; kept, so that values are written without
    // allocating. Its contents belong to the write of one value.
    std::u16string& ValueScratch() { return valueScratch_; }
    // A second such string, for a value's text widened from one byte per
    // character while the value scratch is being shaped.
    std::u16string& WideningScratch() { return wideningScratch_; }
    // Whether `text` matches `pattern` (a validator of the loaded
    // definition), as `match` answers. A short text checked against the
    // same pattern before, through this list, answers from what that
    // check found: fields of one kind repeat their values from segment to
    // segment, and an expression match is costly. A list is used by one
    // thread at a time, and a definition outlives its messages' lists.
    using PatternMatch = bool (*)(const void* pattern, std::u16string_view text);
    bool PatternMatches(const void* pattern, std::u16string_view text, PatternMatch match);

    void EscapeValue(std::u16string& value);
    bool ContainsSeparator(const std::u16string& value);
    // True when the value of a kind other than `kind` begins with `c`. Asked
    // for every segment written as its bytes, so the last answer is kept
    // until a slot changes.
    bool OtherKindBeginsWith(int32_t kind, char16_t c) const {
        return slots_.OtherKindBeginsWith(kind, c);
    }
    std::u16string UnescapeValue(const std::u16string& value) const;
    // False when CheckInvalidCharacters finds nothing in `value` wherever
    // the field is: no separator without escape text occurs in it. Asked of
    // every text field validated, so it reads a summary of those separators
    // kept with the slots rather than the slots themselves.
    bool MayHoldInvalidCharacters(const std::u16string& value) const;
    // The bytes of a narrow text (one Windows-1252 character each) that
    // stand for the first character of a separator in force, or of the text
    // that escapes one: a value holding none of them is written as it is,
    // and its token ends only at a separator. The filler and decimal mark
    // count only where they are escaped. Asked for every segment read or
    // written as its bytes, so it is kept with the slots.
    const std::bitset<256>& LeadBytes() const { return slots_.LeadBytes(); }
    // Appends at most one "Invalid characters in field" finding.
    void CheckInvalidCharacters(const FieldLocation& field, const std::u16string& value,
                                std::list<ValidationError>& errors) const;
    std::u16string ExpandText(const char16_t* text, int32_t length) const;
    std::u16string ExpandValue(const WCharString& text) const;
    std::u16string CollapseText(const char16_t* text, int32_t length) const;
    std::u16string ComposeLeadingSeparators(const CharString& segmentName);
    std::u16string ComposeTrailingSeparators(const CharString& segmentName);

    // The writer's priority of a kind; lower is a higher level.
    static int32_t Priority(int32_t kind);

private:
    // The separators a value must not hold, for lists whose explicit-only
    // setting is `explicitOnly`: the slots that count, have a value and no
    // escape text (the null, decimal and filler kinds aside).
    struct UnescapableSummary {
        // Their kinds, in kind order.
        std::array<int8_t, kSeparatorKindCount> kinds{};
        int32_t count = 0;
        // Bit (c & 0xFF) is set for the first character c of each of their
        // values: a value holding none of those holds none of them.
        std::bitset<256> firstCharacters;
        bool explicitOnly = false;
    };

    // The slots of a list. They are read freely, but changed only through
    // Edit and EditAll, which mark the summary stale; it is rebuilt when it
    // is next asked for, so that no change of a slot can leave it behind.
    class Slots {
    public:
        using Array = std::array<SeparatorImpl, kSeparatorKindCount>;

        const SeparatorImpl& operator[](size_t kind) const { return slots_[kind]; }
        Array::const_iterator begin() const { return slots_.begin(); }
        Array::const_iterator end() const { return slots_.end(); }
        const Array& All() const { return slots_; }
        SeparatorImpl& Edit(size_t kind) {
            summaryStale_ = leadBytesStale_ = beginsStale_ = valueLeadsStale_ = true;
            return slots_[kind];
        }
        Array& EditAll() {
            summaryStale_ = leadBytesStale_ = beginsStale_ = valueLeadsStale_ = true;
            return slots_;
        }
        // The low byte of the first character of every slot's value: a
        // character whose low byte is not among them begins no value.
        const std::bitset<256>& ValueLeads() const;
        // What SeparatorList::OtherKindBeginsWith gives, the last answer kept.
        bool OtherKindBeginsWith(int32_t kind, char16_t c) const;
        const UnescapableSummary& Summary(bool explicitOnly) const;
        // What SeparatorList::LeadBytes gives, kept until a slot changes.
        const std::bitset<256>& LeadBytes() const;

    private:
        Array slots_;
        mutable UnescapableSummary summary_;
        mutable bool summaryStale_ = true;
        mutable std::bitset<256> leadBytes_;
        mutable bool leadBytesStale_ = true;
        // The last question OtherKindBeginsWith answered, and its answer.
        mutable int32_t beginsKind_ = -1;
        mutable char16_t beginsCharacter_ = 0;
        mutable bool beginsAnswer_ = false;
        mutable bool beginsStale_ = true;
        mutable std::bitset<256> valueLeads_;
        mutable bool valueLeadsStale_ = true;
    };

    // GetSeparatorSlot of the segment's own kind, and of a kind without text.
    const std::u16string& OtherSeparatorSlot(int32_t kind) const;
    bool Counts(const SeparatorImpl& slot) const { return slot.isSet || !explicitOnly_; }
    void RaiseMainLimit(int32_t by);
    void NewMainTrie();
    void NewStructureTrie();
    void RebuildEscapeTrie();
    // A slot whose value is escaped in values written.
    bool Escapable(const SeparatorImpl& slot) const;
    // True when the escape trie holds the values of the escapable slots.
    bool EscapeTrieCurrent() const;
    void DefaultSlot(SeparatorImpl& slot);
    void RefreshEscapeTexts();
    // The slots defined by a segment path, in the order of their positions
    // (increasing positive, or -1, -2 ... when `trailing`).
    std::vector<int32_t> SegmentPositionKinds(const CharString& segmentName, bool trailing) const;
    void ReadSegmentSeparators(const CharString& segmentName, ParserStream& in, bool trailing);
    std::u16string ComposeSegmentSeparators(const CharString& segmentName, bool trailing);
    void PushPending(int32_t kind, const std::u16string& text);
    // Writes the pending separators and drops them.
    void FlushPendingNow();
    void DrainNow();

    // How much text DrainOutput waits for, and the least it keeps.
    static constexpr size_t kDrainAt = size_t(1) << 16;
    static constexpr size_t kDrainKeep = 256;

    SeparatorSetDefinition set_;
    bool unresolved_ = false;
    bool trimSegments_ = false;
    bool explicitOnly_ = false;
    bool fixedWidth_;
    bool valueJustWritten_ = false;
    SeparatorList* enclosing_;
    Slots slots_;
    Slots::Array savedSlots_;
    int32_t currentLevel_ = 0;
    std::vector<int32_t> levels_;
    std::vector<std::u16string> segmentSeparatorTexts_;
    // One byte a level (not a packed vector<bool>): asked for every field
    // read or written, and pushed and popped with every segment.
    std::vector<uint8_t> levelFixedWidth_;
    std::unique_ptr<SeparatorTrieNode> mainTrie_;
    std::unique_ptr<SeparatorTrieNode> structureTrie_;
    bool triesChanged_ = true;
    std::vector<int32_t> savedLevels_;
    std::u16string output_;
    std::u16string valueScratch_;
    std::u16string wideningScratch_;
    // What PatternMatches found, made at its first use (a copy starts
    // without it).
    struct PatternMemo;
    struct PatternMemoDeleter {
        void operator()(PatternMemo* memo) const;
    };
    std::unique_ptr<PatternMemo, PatternMemoDeleter> patternMemo_;
    // Where this list's own text begins in the output.
    size_t outputStart_ = 0;
    OutputDrain* drain_ = nullptr;
    // The drain of the write that a nested one interrupts.
    OutputDrain* suspendedDrain_ = nullptr;
    std::vector<std::pair<int32_t, std::u16string>> pending_;
    int32_t pendingTop_ = -1;
    int32_t crlfReplacementIndex_ = -1;
    std::unique_ptr<SeparatorTrieNode> escapeTrie_;
    // The values the escape trie was built from, in slot order.
    std::vector<std::u16string> escapeTrieValues_;
    bool escapeTrieChanged_ = true;
};

} // namespace msglib
