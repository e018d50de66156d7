// One segment of a message instance: the instance of a segment definition,
// placed in a message, group or repeated item, or standing alone while the
// segment reader has read it but not yet placed it. It holds one element per
// field of its definition, built on demand, reads its text from a parser
// stream, writes it back through a separator list and checks it against its
// definition. For variable-typed fields it keeps the type each element was
// built for and rebuilds the element when its selector's value changes.
#pragma once

#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/MessageItemDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/KeptFields.h"
#include "msglib/instances/InternalElement.h"
#include "msglib/text/ParseArena.h"

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace msglib {

class MessageDefn;
class MessageSetDefn;
class TrialReadMemo;

class SegmentImpl : public InternalElement {
public:
    // A parse makes segments in numbers: they come from its arena.
    MSGLIB_PARSE_ARENA_ALLOCATED
    // A segment that fills a message or group item; messages, groups and
    // repeated items pass segment number -1 and placed true.
    SegmentImpl(const MessageDefn* messageDefn, const MessageItemDefn* item,
                SeparatorList* separators, InternalElement* parent, int32_t index,
                int32_t segmentNumber, bool placed);
    // A segment the segment reader builds before it knows the message: no
    // item, no parent.
    SegmentImpl(const MessageDefn* messageDefn, const SegmentDefn* definition,
                SeparatorList* separators, int32_t segmentNumber, bool placed);
    ~SegmentImpl() override;
    SegmentImpl(const SegmentImpl&) = delete;
    SegmentImpl& operator=(const SegmentImpl&) = delete;

    // The segment definition's message set, else the item's.
    const MessageSetDefn* GetMessageSetDefn() const;

    // ---- element interface
    MessageElement* AppendElement(const char*) override;
    void RemoveAllElements() override;
    void RemoveElementAt(int32_t) override;
    MessageElement* GetElementByPath(const char* path) override;
    // The field's element, built on demand (BadParameter outside the fields).
    MessageElement* GetElementAt(int32_t index) override;
    int32_t GetElementCount() override;
    void Validate(std::list<ValidationError>& errors) override;
    MessageElement* Clone() override;
    void SetEmpty() override;
    bool IsEmpty() override;
    void SetNull() override {}
    bool IsNull() override { return false; }
    int32_t GetNodeType() override { return v3Composite; }
    const char* GetName() override;
    const char16_t* SetEncodedValue(const char16_t* text) override;
    std::u16string GetEncodedValue() override;
    void SetBinaryValue(const void*, int32_t) override;
    void SetValue(const char16_t* text) override;
    std::u16string GetValue() override { return GetEncodedValue(); }
    const void* GetBinaryValue(int32_t*) override;
    ElementCollection GetElementCollection(const char* selection) override;
    MessageElement* GetParent() override { return parent_; }
    ElementMetaData* GetMetaData() override;
    int32_t GetSegmentNumber() override { return segmentNumber_; }
    int32_t GetSegmentNumberInMessage() override;
    bool GetUserData(const char16_t* key, std::u16string& out) override;

    // ---- library operations
    bool HasItem(int32_t index) override;
    bool AttachItem(InternalElement*, int32_t) override { return false; }
    bool IsRequired() override { return false; }
    bool IsRequiredItemMissing(const int32_t*, const int32_t*) override { return false; }
    bool IsRepeatingItem(int32_t index) override;
    void WriteField(bool, SeparatorList*) override {}
    void WriteStructure(SeparatorList* writer) override;
    bool ParseFrom(ParserStream* in, ParseErrorMap* errors) override;
    int32_t CountByPath(const char* path, int32_t countKind) override;
    int32_t GetSegmentCount() override;
    int32_t GetGroupCount() override;
    int32_t GetMessageCount() override;
    int32_t GetElementKind() override { return kSegmentElement; }
    InternalElement* CloneWithParent(InternalElement* newParent) override;
    void ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) override;
    void BuildPath(std::string& path) override;
    void BuildNumericalPath(std::string&) override {}
    const char16_t* ParseText(const char16_t* text, ParseErrorMap* errors) override;
    void SetMessageDefn(const MessageDefn* message) override;
    void RefreshVariableFields(int32_t selectorIndex, int32_t firstOccurrence,
                               int32_t allOccurrences) override;
    bool HasFieldEquation(int32_t fieldIndex) override;
    long double EvaluateFieldEquation(int32_t fieldIndex) override;
    void GetFieldEquationText(std::u16string& out, int32_t fieldIndex) override;
    InternalElement* GetOrCreateItem(int32_t index) override;
    void RemoveParseErrors(ParseErrorMap* errors) override;
    int32_t GetMetaType() override { return 2; }

    // ---- what the fields ask of their segment
    FieldSegmentFacts* GetSegmentFacts() override { return this; }
    const SegmentDefn* GetFieldSegmentDefn() override { return Definition(); }
    const SegmentFieldInstancesControl* GetFieldInstances() override;
    bool BelongsToItem() override { return ItemDefinition() != nullptr; }
    const VariableFieldDefn* GetVariableType(InternalElement* element) override;
    void SetVariableType(InternalElement* element,
                         std::unique_ptr<VariableFieldDefn> copy) override;
    void RemoveVariableType(InternalElement* element) override;
    const SyntaxRuleSet* GetItemSyntaxRules() override;

    // ---- segment operations
    // The required test of a field: its element's, else the item's
    // per-instance override, else the definition's flag.
    bool IsFieldRequired(int32_t index);
    // The element class a field is built as: 0 simple, 1 composite, 2
    // custom, 3 array. For a variable-typed field the copy resolved for its
    // selector's current value comes back in `resolved`.
    int32_t ResolveFieldKind(const FieldDefn* field,
                             std::unique_ptr<VariableFieldDefn>* resolved = nullptr);
    // A new element of the field's class, not stored.
    std::unique_ptr<InternalElement>
    CreateFieldElement(int32_t index, std::unique_ptr<VariableFieldDefn>* resolved = nullptr);
    // Takes the separators a custom-typed value may hold off the levels (the
    // caller restores them); true when it did.
    bool ExcludeCustomSeparators(const FieldDefn* field);
    void ParseVariableField(ParserStream* in, ParseErrorMap* errors, int32_t index,
                            bool structureTrie);

    const SegmentDefn* Definition() const {
        return refIsItem_ ? ref_.item->Segment() : ref_.definition;
    }
    const MessageItemDefn* ItemDefinition() const {
        if (refIsItem_) return ref_.item;
        return side_ ? side_->otherItem : nullptr;
    }
    const MessageDefn* MessageDefinition() const { return messageDefn_; }
    bool IsPlaced() const { return placed_; }
    void SetPlaced(bool placed) { placed_ = placed; }
    // The field's element when it has one: a field read but not yet made
    // into an element is made now; a field never read builds nothing.
    InternalElement* PresentField(int32_t index) const;
    // True when the field has an element or a read value waiting to become
    // one; makes nothing.
    bool HasField(int32_t index) const;
    // True when the field was read and is kept as text, its element not yet
    // made.
    bool IsKept(int32_t index) const { return IsPending(index); }
    // Runs `visit` on each field GetElementCollection("*") selects, in field
    // order, keeping nothing it makes: a kept field is visited through a
    // short-lived element that holds its state and goes when the visit
    // returns. A walk of a large tree so holds no more than the tree.
    void VisitPresentFields(const std::function<void(MessageElement&)>& visit);
    // The same walk, but a kept simple field whose text gives the value its
    // element would (see ValueByPath) is handed to `keptValue` with its
    // index and that value, and no element is made for it; the value is
    // valid until the call returns. A walk that prints so makes elements only
    // for composites and fields whose value only an element can tell.
    void VisitPresentFields(
        const std::function<void(MessageElement&)>& visit,
        const std::function<void(int32_t index, const std::u16string& value)>& keptValue);
    // Forgets the cached path (the segment was detached or moved).
    void DropCachedPath() {
        if (side_) side_->cachedPath.reset();
    }
    void DropCachedPaths() override;
    // Forgets what a walk over the fields left behind: the cached path, the
    // variable-type table when it holds no type, and then the side part when
    // it holds nothing. A walk over a large tree so keeps nothing per segment.
    void DropWalkState();
    // ---- for tests
    bool HasSidePartForTesting() const { return side_ != nullptr; }
    // The item this segment fills, set when a container takes in a segment
    // the reader built.
    void SetItemDefinition(const MessageItemDefn* item);
    int32_t FieldSeparatorKind() const { return fieldKind_; }
    // A trial read, which the segment reader undoes when it fails: a match
    // entry that does not hold ends the read as soon as the fields it names
    // are read, instead of after the whole segment.
    void SetTrialRead(bool trial) { trialRead_ = trial; }
    // What GetElementByPath(path)->GetValue() gives, read from a kept
    // field's text when the path names one by itself, so that asking makes
    // no element; BadParameter as GetElementByPath throws it.
    std::u16string ValueByPath(const char* path);
    // True when a trial read of `defn` at the stream's position is sure to
    // fail on its match entries: its tag is not there, or the fields its
    // entries name, read as bare tokens, fail them. Builds no element; false
    // whenever only a full read can tell. The stream is left where it was
    // and the levels of `list` as they were. What the text gave is kept in
    // `memo`, which answers for the next definition that reads alike at the
    // same position with the same list.
    static bool TrialReadRuledOut(const SegmentDefn& defn, SeparatorList* list, ParserStream& in,
                                  TrialReadMemo& memo);

private:
    void Init();
    // The required test the writer and validator use: the element's or
    // override's for fields that allow overrides, else the definition's.
    bool RequiredForWriting(int32_t index);
    void DropField(int32_t index);
    InternalElement* BuildField(int32_t index);
    std::unique_ptr<InternalElement> TemporaryField(int32_t index);
    // The selector's value without building the selector.
    std::u16string SelectorValue(int32_t selector) const;
    std::u16string ReadLengthTaken(ParserStream* in, int32_t index);
    bool IsDelimited(const SeparatorList* list) const;
    void OpenLevel(SeparatorList* list) const;
    void CopyFieldsTo(SegmentImpl& clone) const;
    std::vector<InternalElement*> FieldPointers() const;
    void RecordExtraData(ParseErrorMap* errors, const std::string& path, std::u16string head,
                         const std::u16string& text, int32_t number);
    // Shared by the writer and validator: true when the segment is absent
    // and nothing more is to be done.
    bool OpenForOutput(SeparatorList* list);
    void CloseForOutput(SeparatorList* list);
    // True when every match entry holds for the fields read so far.
    bool MatchesHold();
    // The field after whose reading a trial read can tell whether the match
    // entries hold: the last one they name, when each names one plain field
    // of the segment by itself; else -1 (the entries are checked at the end).
    static int32_t MatchDecisionField(const SegmentDefn& defn);
    // False when a match entry's plain field is read and its value fails the
    // entry; true otherwise (a field not read leaves the answer to the end).
    bool MatchesHoldSoFar();

    // Fields read but not yet made into elements (see KeptFields): the
    // element is made the first time something asks for it; writing,
    // validation and emptiness tests work from the kept state through a
    // short-lived element instead.
    bool IsPending(int32_t index) const { return pending_.Holds(index); }
    // Room for a segment's usual values, made when the first is kept.
    static constexpr size_t kPendingRoom = 32;
    // True when a simple field read now may wait for its element: a
    // selector too, while the fields it drives have no element.
    bool CanKeepPending(const FieldDefn& field, const SeparatorList* list, int32_t index) const;
    void KeepPending(int32_t index, ParsedFieldText parsed);

    // A variable-typed simple field whose selector comes before it and is
    // kept waits as text too: its type is resolved from the kept selector's
    // value whenever its text is read, written, checked or made into an
    // element. Making the selector's element makes the fields it drives
    // first, so a kept variable field always has its selector kept and its
    // type is the one it was read as.
    struct KeptVariableType {
        int32_t elementClass = 0;
        int32_t baseType = 4;
        // The custom type a custom element checks and escapes by, else null.
        const CustomDefn* custom = nullptr;
    };
    // True when the variable field read now at `index` may wait as text.
    bool CanKeepVariable(const FieldDefn& field, const SeparatorList* list, int32_t index) const;
    // The type the variable field's element would take now; false when it
    // is not one a kept field reads as (a simple or custom element of a
    // text or number type).
    bool ResolveKeptType(const FieldDefn& field, KeptVariableType& out) const;
    bool IsKeptVariable(int32_t index) const {
        return IsPending(index) && Definition()->Field(index).DataType() == 11;
    }
    // The element of a variable field holding `parsed`, not stored; its
    // resolved type comes back in `resolved`.
    std::unique_ptr<InternalElement>
    NewVariableElement(int32_t index, ParsedFieldText parsed,
                       std::unique_ptr<VariableFieldDefn>& resolved);
    // Makes the elements of the kept fields whose type `selector` selects.
    void MakeDrivenPendingFields(int32_t selector);
    // The base type a kept field's text reads as.
    int32_t PendingBaseType(int32_t index) const;
    bool PendingEmpty(int32_t index) const { return pending_.Empty(index); }
    KeptFieldPlace PendingPlace(int32_t index) const;
    // Makes the element of a pending field and stores it.
    InternalElement* MakePendingField(int32_t index);
    void MakeAllPendingFields();
    void ForgetPending(int32_t index) {
        readLength_ = 0;
        pending_.Forget(index);
    }
    const FieldDefn* FieldDefnAt(int32_t index) const;
    // Runs `use` on a short-lived element that holds a pending field's state
    // (KeptFields::WithStandIn, CompositeImpl::WithKeptStandIn).
    template <class Use> auto WithStandIn(int32_t index, bool withText, Use&& use);
    // The required flag and count kind a kept field's element would have,
    // looked up on the item's field settings without making one.
    bool PendingRequiredForWriting(int32_t index);
    // The text GetValue gives for a kept field, without making its element;
    // false when the field is not kept or only its element can tell (a
    // value it rewrites, an empty required field's default).
    bool KeptValue(int32_t index, std::u16string& out);
    int32_t PendingCountKind(int32_t index);
    // The formatter a kept field's element would write with (for a field
    // that is not a number, which no formatter shapes, its definition's).
    const Formatter* PendingFormatter(int32_t index, int32_t baseType);
    // True when reading the field's value rewrites what its element holds:
    // a number awaiting normalising, a count, an equation's target. Such a
    // field gets its element before it is written or checked, so that it
    // keeps what the reading left.
    bool PendingRewritesOnRead(int32_t index);
    // Writes a kept field from its kept text, or through a stand-in where
    // only an element can tell what to write; false, having written
    // nothing, when the field is not kept or reading it rewrites its value
    // (its element, made now, is to be written).
    bool WritePendingField(int32_t index, bool trimmable, SeparatorList* writer);
    // Checks a kept field from its kept text where its element's check
    // would find nothing; false, having found nothing yet, where a stand-in
    // must check it.
    bool PendingCheckFindsNothing(int32_t index, SeparatorList* separators);

    // The field's element, or null; makes nothing.
    InternalElement* FieldElement(int32_t index) const {
        return side_ && side_->fields ? side_->fields[size_t(index)].get() : nullptr;
    }
    // The field's element slot; the slots are made when the first is asked
    // for, one per field of the definition.
    std::unique_ptr<InternalElement>& FieldSlot(int32_t index);

    // The number of field slots: the definition's field count, fixed once
    // the definitions are loaded.
    int32_t SlotCount() const { return Definition()->GetFieldCount(); }

    // Writes the segment as the bytes it was read from, where nothing has
    // changed it since and the writer would write just those bytes; false,
    // having written nothing, otherwise.
    bool WriteAsRead(SeparatorList* writer);

    // First, so that it takes the room the base class leaves after its own
    // members.
    int32_t segmentNumber_;
    // Kept fields; read from held narrow text, the table points into it
    // from where the segment's bytes begin.
    KeptFields pending_;
    // The item the segment fills, whose segment definition is the
    // segment's; or, before a container takes the segment in, the
    // definition alone. An item whose segment definition is another one
    // leaves the definition here and goes to the side part.
    union Reference {
        const MessageItemDefn* item;
        const SegmentDefn* definition;
    } ref_;
    const MessageDefn* messageDefn_;
    // What only segments with variable-typed fields need: the type each
    // variable-typed element was built for. Which selector drives which
    // field is the definition's (FieldListDefn::TypeSelections).
    struct VariableFields {
        std::map<InternalElement*, std::unique_ptr<VariableFieldDefn>> types;
        // A variable field is being rebuilt for its selector's new value.
        bool refreshing = false;
    };
    // What few segments need, made on first use: the cached path, the
    // variable fields and the meta data of a segment that stands alone.
    struct SidePart {
        MSGLIB_PARSE_ARENA_ALLOCATED
        std::optional<std::string> cachedPath;
        std::unique_ptr<VariableFields> variable;
        std::unique_ptr<ElementMetaData> ownMetaData;
        // The item the segment fills when its segment definition is not the
        // segment's (see ref_).
        const MessageItemDefn* otherItem = nullptr;
        // Field elements, made on demand, one slot per field. Most segments
        // that are read and written never make one, so the slots wait here
        // for the first.
        std::unique_ptr<std::unique_ptr<InternalElement>[]> fields;
        int32_t fieldCount = 0;
    };
    std::unique_ptr<SidePart> side_;
    // The segment's tag and fields as read from a narrow text, where they
    // are what the writer writes for them under the separators of the read
    // (every field read is kept, its text its token, no separator,
    // release character, padding or trailing empty field): readLength_
    // bytes from pending_.Input(), in text that the parse's arena keeps
    // alive. Zero length when there is none, when the segment is longer
    // than kMaxReadLength bytes, or when something changed the segment.
    uint16_t readLength_ = 0;
    static constexpr size_t kMaxReadLength = UINT16_MAX;
    int8_t fieldKind_ = 0;
    bool placed_ : 1;
    bool trialRead_ : 1 = false;
    // Which member of ref_ is set.
    bool refIsItem_ : 1 = false;
    SidePart& Side();
    VariableFields& Variable();
    // The variable fields when the segment has them, else null.
    VariableFields* VariableIfAny() const { return side_ ? side_->variable.get() : nullptr; }
};

} // namespace msglib
