// A composite field of a message instance: a field made of components, the
// fields of a composite definition, separated by the composite's component
// separator. Components are built on first access, so an absent component
// costs nothing and an all-absent composite is empty. A simple component
// read from text waits as kept text until something asks for its element.
#pragma once

#include "msglib/defs/FieldDefn.h"
#include "msglib/fields/FieldPlaceElement.h"
#include "msglib/fields/KeptFields.h"
#include "msglib/instances/InternalElement.h"

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace msglib {

class CompositeDefn;
class MessageDefn;
class SegmentFieldInstancesControl;

namespace fields {
struct KeptTextPlan;
}

class CompositeImpl : public FieldPlaceElement {
public:
    // `outerKind` is the separator kind that separates the composite from its
    // siblings. A variable-typed field passes the composite its selector
    // chose as `chosen`; a composite reference uses its own.
    CompositeImpl(const MessageDefn* messageDefn, const FieldDefn* definition,
                  SeparatorList* separators, int32_t outerKind, InternalElement* parent,
                  int32_t index, const CompositeDefn* chosen = nullptr);
    ~CompositeImpl() override;
    CompositeImpl(const CompositeImpl&) = delete;
    CompositeImpl& operator=(const CompositeImpl&) = delete;

    // ---- element interface
    MessageElement* AppendElement(const char*) override;
    void RemoveAllElements() override;
    void RemoveElementAt(int32_t) override;
    MessageElement* GetElementByPath(const char* path) override;
    // The component, built on first access; an index outside the components
    // answers the composite itself.
    MessageElement* GetElementAt(int32_t index) override;
    int32_t GetElementCount() override;
    MessageElement* Clone() override;
    void SetEmpty() override;
    bool IsEmpty() override;
    void SetNull() override;
    bool IsNull() override;
    int32_t GetNodeType() override { return v3Composite; }
    const char16_t* SetEncodedValue(const char16_t* text) override;
    std::u16string GetEncodedValue() override;
    void SetBinaryValue(const void* data, int32_t byteLength) override;
    void SetValue(const char16_t* text) override;
    std::u16string GetValue() override;
    const void* GetBinaryValue(int32_t* byteLength) override;
    ElementCollection GetElementCollection(const char* selection) override;
    MessageElement* GetParent() override { return parent_; }
    ElementMetaData* GetMetaData() override;
    bool GetUserData(const char16_t* key, std::u16string& out) override;

    // ---- library operations
    bool HasItem(int32_t index) override;
    bool IsRepeatingItem(int32_t index) override;
    void WriteField(bool trimmable, SeparatorList* writer) override;
    bool ParseFrom(ParserStream* in, ParseErrorMap* errors) override;
    int32_t GetElementKind() override { return kCompositeElement; }
    InternalElement* CloneWithParent(InternalElement* newParent) override;
    void ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) override;
    void BuildPath(std::string& path) override;
    void DropCachedPaths() override;
    void BuildNumericalPath(std::string& path) override;
    void SetMessageDefn(const MessageDefn* message) override;
    void RefreshVariableFields(int32_t fieldIndex, int32_t firstOccurrence, int32_t count) override;
    InternalElement* GetOrCreateItem(int32_t index) override {
        return ToInternal(GetElementAt(index));
    }
    void RemoveParseErrors(ParseErrorMap* errors) override;
    int32_t GetMetaType() override { return 1; }

    // ---- shared with the fields and containers
    const CompositeDefn* GetCompositeDefn() const { return compositeDefn_; }
    int32_t ComponentSeparatorKind() const { return componentKind_; }
    // Component i when present, else null: a component read but not yet
    // made into an element is made now; an absent one builds nothing.
    InternalElement* PresentComponent(int32_t index) const;
    // True when component i has an element or kept text; makes nothing.
    bool HasComponent(int32_t index) const;
    // The required flag of component i, present or not.
    bool IsComponentRequired(int32_t index);
    // The element class a component definition is built as (0 simple,
    // 1 composite, 2 custom, 3 array); for a variable-typed component the
    // resolved copy of its type description comes back in `resolved`.
    int32_t ClassifyComponent(int32_t index, std::unique_ptr<VariableFieldDefn>* resolved);

    // ---- a composite field its segment keeps as text
    // True when a composite field of `field`'s definition, read now under
    // `list`, may wait as text in its segment: no type to select, every
    // component a simple field that may be kept, or a variable-typed one or
    // a selector that the text leaves out (KeptAbsentOnly).
    static bool CanKeepAsText(const FieldDefn& field, const SeparatorList* list);
    // True for a component a kept composite may hold only absent: a
    // variable-typed simple field or a selector.
    static bool KeptAbsentOnly(const FieldDefn& component);
    // Reads `token` as the composite at `place` would and keeps what its
    // components keep as field `place.index` of `count` in `into`. False,
    // keeping nothing, when the read makes a component's element, gives a
    // finding or leaves the composite null or empty: the segment then makes
    // the element and reads the token into it.
    // With `bytes`, where `token` lies in the narrow input `into` points
    // into (KeptFields::UseInput): a composite whose components are exactly
    // the pieces of those bytes between single component separator bytes
    // is kept as the place of its bytes there instead of packed.
    struct TokenBytes {
        const char* from;
        const char* to;
        // From the start of the input `into` points into.
        size_t offset;
    };
    static bool KeepAsText(const KeptFieldPlace& place, const std::u16string& token,
                           KeptFields& into, size_t count, size_t room,
                           const TokenBytes* bytes = nullptr);
    // KeepAsText for a token read as `bytes` of the narrow input, for the
    // common composite whose components are exactly the pieces of its bytes
    // between single component separator bytes, each read as it stands:
    // kept as the place of its bytes without a widened text. False, keeping
    // nothing, wherever that is not so; KeepAsText then reads the token.
    static bool KeepBytesAsText(const KeptFieldPlace& place, const TokenBytes& bytes,
                                KeptFields& into, size_t count, size_t room);
    // The composite at `place` holding what kept composite `place.index`
    // of `holder` holds, as its read left it.
    static std::unique_ptr<CompositeImpl> FromKeptText(const KeptFieldPlace& place,
                                                       const KeptFields& holder);
    // Runs `use` on a short-lived composite, on the stack, that stands in
    // for kept composite `place.index` of `holder`: writing and checking
    // without keeping it.
    template <class Use>
    static auto WithKeptStandIn(const KeptFieldPlace& place, const KeptFields& holder, Use&& use) {
        CompositeImpl standIn(place.messageDefn, place.field, place.separators, place.separatorKind,
                              place.parent, place.index);
        standIn.kept_.UnpackComponents(holder, place.index, standIn.components_.size());
        return use(standIn);
    }
    // For a kept composite that sits directly in its segment, kept as
    // field `place.index` of `holder`; `settings` are the field settings
    // of the segment's item, or null. True when reading one of its
    // components rewrites the component's value, as KeptFields::
    // RewritesOnRead answers for each component of the composite
    // FromKeptText makes; answered from the kept text alone.
    static bool KeptTextRewrites(const KeptFieldPlace& place, const KeptFields& holder,
                                 const SegmentFieldInstancesControl* settings);
    // True when checking the composite FromKeptText makes at `place` would
    // change it: a check measures every component, making the absent ones,
    // and a count component presented keeps its count as its value, to be
    // written from then on. The kept text cannot hold that, so such a
    // composite is made before it is checked. Answered from the kept text
    // alone.
    static bool KeptCheckFillsComponents(const KeptFieldPlace& place, const KeptFields& holder,
                                         const SegmentFieldInstancesControl* settings);
    // What writing a kept composite from its text came to.
    enum class KeptTextWrite {
        kWritten,
        // Reading a component rewrites its value (KeptTextRewrites answers
        // true): the composite needs its element first. Nothing written.
        kRewrites,
        // Only the composite can tell what to write: a writer taking
        // separators from the data, an empty or Null composite, an absent
        // component written with its default or count, a component
        // FieldImpl::WriteKept leaves to its element. Nothing written.
        kByElement,
    };
    // Writes such a composite straight from its kept text, as WriteField
    // writes the composite FromKeptText makes. Its components are looked at
    // once: whether one rewrites its value, and each one's required mark,
    // count and formatter at its place.
    static KeptTextWrite WriteKeptText(const KeptFieldPlace& place, const KeptFields& holder,
                                       const SegmentFieldInstancesControl* settings, bool trimmable,
                                       SeparatorList* writer);
    // WriteKeptText's decisions without the write: kWritten with `plan`
    // filled for WritePlannedKeptText, or what keeps it from writing.
    static KeptTextWrite PlanKeptText(const KeptFieldPlace& place, const KeptFields& holder,
                                      const SegmentFieldInstancesControl* settings, bool trimmable,
                                      const SeparatorList* writer, fields::KeptTextPlan& plan);
    // Writes the composite PlanKeptText planned.
    static void WritePlannedKeptText(const KeptFieldPlace& place, const fields::KeptTextPlan& plan,
                                     bool trimmable, SeparatorList* writer);
    // For such a composite: true when checking the composite FromKeptText
    // makes (ValidateInto) would find nothing, worked out from its kept
    // components without making an element; the list is then left as that
    // check leaves it. False, having found nothing yet, where the element
    // must check it: a component that rewrites its value when read, one
    // whose own check may find something, a Null component, an absent
    // required one, a composite written only by its element, a length
    // measured by its components or out of bounds, a syntax rule broken.
    static bool CheckKeptTextFindsNothing(const KeptFieldPlace& place, const KeptFields& holder,
                                          const SegmentFieldInstancesControl* settings,
                                          SeparatorList* separators);

private:
    static InternalElement* ToInternal(MessageElement* e);
    // A component of the class given, not stored anywhere.
    std::unique_ptr<InternalElement> CreateComponent(int32_t index, int32_t elementClass,
                                                     const VariableFieldDefn* resolved);
    // Builds, stores and registers component i.
    InternalElement* BuildComponent(int32_t index);
    void DropComponent(int32_t index);
    // A temporary element for an absent component (written or validated in
    // its place).
    std::unique_ptr<InternalElement> TemporaryComponent(int32_t index);
    void EnterComponentLevel(SeparatorList* list) const;
    bool ComponentKindActive(const SeparatorList* list) const;
    // Reads a component built by the type-specific factory; true when it
    // consumed its token.
    void ReadSpecialComponent(ParserStream* in, ParseErrorMap* errors, int32_t index, bool flat);
    std::u16string ReadRawBinary(ParserStream* in, int32_t index);
    bool LiftCustomSeparators(int32_t index, int32_t elementClass);
    void CopyComponentsTo(CompositeImpl& clone) const;
    // ---- components kept as read text (see KeptFields)
    KeptFieldPlace KeptPlace(int32_t index) const;
    InternalElement* MakeKeptComponent(int32_t index);
    // The length of `component` written alone in its place, as its encoded
    // value gives it. `inPlace` is this field's separators resolved to its
    // place, made on first use and shared by the simple components: writing
    // a value into a resolved list only adds to its output.
    size_t EncodedLengthInPlace(InternalElement& component, std::optional<SeparatorList>& inPlace);
    void MakeAllKeptComponents();
    // Makes the element of a kept component whose reading rewrites its
    // value, before it is written or checked.
    void MakeRewritingKeptComponent(int32_t index);
    // False for an absent or empty component; makes nothing.
    bool ComponentFilled(int32_t index) const;
    bool ComponentNull(int32_t index) const;
    bool IsMessageTypeField(std::u16string& value);

    std::vector<std::unique_ptr<InternalElement>> components_;
    KeptFields kept_;
    const CompositeDefn* compositeDefn_;
    int32_t outerKind_;
    int32_t componentKind_;
    std::unique_ptr<ElementMetaData> metaData_;
    CachedStep pathStep_;
};

} // namespace msglib
