// The definition of one field of a segment or composite: its limits, kind and
// data type, default value and picture, validation table and user data, with
// the decisions the loader makes about "#" defaults and "@" pictures.
#pragma once

#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/FieldTypes.h"
#include "msglib/defs/UpdateFieldDefn.h"
#include "msglib/text/CharString.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace msglib {

class InputStream;
class MessageSetDefn;
class CompositeDefn;
class CustomDefn;
class ArrayDefn;
class ValidationTableDefn;
class MVMessageElement;
class MVField;

using UserDataMap = std::map<int32_t, WCharString>;
// Overrides of composite fields waiting for the composites of the set to be
// known, in insertion order per field.
using PendingUpdates = std::multimap<const FieldDefn*, std::unique_ptr<UpdateFieldDefn>>;

// Definition facts reported as element metadata.
struct ElementMetaData {
    int32_t metaType = 0; // 0 field, 1 composite, 2 segment, 3 group, 4 message, 5 message set
    std::string name;
    int32_t childCount = 0;
    int32_t minLength = 0;
    int32_t maxLength = 0;
    int32_t minRepeat = 1;
    int32_t maxRepeat = 1;
    bool required = false;
    bool hidden = false;
    bool choiceGroup = false;
    int32_t dataType = -1;
    // The definition's view in the browser (not owned); null while the
    // definition has no browser.
    MVMessageElement* view = nullptr;
};

class FieldDefn {
public:
    enum Kind : int32_t { kSimple = 0, kComposite = 1 };
    // Bits of Flags().
    static constexpr uint32_t kTypedInstance = 0x01;
    // A selector as the views show it: set by the first instance of the
    // segment or composite (FieldListDefn::ShowTypeSelectors).
    static constexpr uint32_t kTypeSelector = 0x02;
    // Set when the definitions load (FieldListDefn::NoteTypeSelectors): a
    // variable field whose selector comes after it, and a field that selects
    // another's type. The reading and writing of instances go by these.
    static constexpr uint32_t kSelectorAfter = 0x04;
    static constexpr uint32_t kItemEquation = 0x08;
    static constexpr uint32_t kSelectsType = 0x10;

    FieldDefn();
    virtual ~FieldDefn();
    FieldDefn(const FieldDefn&) = delete;
    FieldDefn& operator=(const FieldDefn&) = delete;

    // Reads a field record and makes the load-time decisions. A composite
    // field's override records go to `pending`.
    void Load(MessageSetDefn* ownerSet, InputStream& in, int32_t version, PendingUpdates& pending);
    // Applies and discards the updates registered for this field.
    void ApplyPendingUpdates(PendingUpdates& pending, int32_t fieldIndex);

    // The data type reported to clients.
    int32_t GetMetaDataType() const;
    const ElementMetaData& GetMetaData() const;
    // The field's plain view, given by its segment's or composite's view.
    void SetView(MVField* view) { view_ = view; }
    MVField* View() const { return view_; }

    const CharString& Name() const { return name_; }
    int32_t MinLength() const { return minLength_; }
    int32_t MaxLength() const { return maxLength_; }
    int32_t MinRepeats() const { return minRepeats_; }
    int32_t MaxRepeats() const { return maxRepeats_; }
    int32_t GetKind() const { return kind_; }
    bool IsComposite() const { return kind_ == kComposite; }
    int32_t DataType() const { return dataType_; }
    int32_t Alignment() const { return alignment_; }
    int32_t CompositeId() const { return compositeId_; }
    // Null until the message set links it.
    const CompositeDefn* Composite() const { return composite_; }
    void SetComposite(const CompositeDefn* composite) { composite_ = composite; }
    const CustomDefn* CustomType() const { return customType_; }
    const ArrayDefn* ArrayType() const { return arrayType_; }
    const VariableFieldDefn* Variable() const { return variable_.get(); }
    MessageSetDefn* OwnerSet() const { return ownerSet_; }
    bool OverridesEnabled() const { return overridesEnabled_; }
    const CompositeFieldInstancesControl* SubFieldOverrides() const {
        return subFieldOverrides_.get();
    }
    bool IsRequired() const { return required_; }
    void SetRequired(bool required) { required_ = required; }
    const ValidationTableDefn* ValidationTable() const { return validationTable_; }
    const WCharString& Picture() const { return picture_; }
    const WCharString& DefaultValue() const { return defaultValue_; }
    const Formatter* GetFormatter() const { return formatter_.get(); }
    uint32_t Flags() const { return flags_.load(std::memory_order_relaxed); }
    void SetFlagBits(uint32_t bits) const { flags_.fetch_or(bits, std::memory_order_relaxed); }
    const UserDataMap& UserData() const { return userData_; }
    bool IsHidden() const { return hidden_; }
    int32_t CountKind() const { return countKind_; }
    const CharString& LengthFieldPath() const { return lengthFieldPath_; }
    // Whether a composite field's components can all be kept as text, as
    // the reading of its instances works out from the definitions alone:
    // 0 while not yet worked out, 1 no, 2 yes. Worked out on first use and
    // kept here; threads that race to keep it keep the same answer.
    uint8_t KeptAsTextAnswer() const { return keptAsText_.load(std::memory_order_relaxed); }
    void KeepKeptAsTextAnswer(uint8_t answer) const {
        keptAsText_.store(answer, std::memory_order_relaxed);
    }

private:
    friend class UpdateCompositeFieldInstances;
    void ReadOverrideBlock(InputStream& in, int32_t version, UpdateCompositeFieldInstances& update);
    void ApplyDefaultAndPicture(int32_t version);

    CharString name_;
    int32_t minLength_ = 0;
    int32_t maxLength_ = 0;
    int32_t minRepeats_ = 0;
    int32_t maxRepeats_ = 0;
    int32_t kind_ = 0;
    int32_t dataType_ = 0;
    int32_t alignment_ = 0;
    const CompositeDefn* composite_ = nullptr;
    const CustomDefn* customType_ = nullptr;
    const ArrayDefn* arrayType_ = nullptr;
    std::unique_ptr<VariableFieldDefn> variable_;
    int32_t compositeId_ = 0;
    MessageSetDefn* ownerSet_ = nullptr;
    bool overridesEnabled_ = true;
    std::unique_ptr<CompositeFieldInstancesControl> subFieldOverrides_;
    bool required_ = false;
    const ValidationTableDefn* validationTable_ = nullptr;
    WCharString picture_;
    WCharString defaultValue_;
    std::unique_ptr<Formatter> formatter_;
    // Instances mark a selector for the views while other threads may read
    // the flags.
    mutable std::atomic<uint32_t> flags_{0};
    mutable std::atomic<uint8_t> keptAsText_{0};
    UserDataMap userData_;
    bool hidden_ = false;
    int32_t countKind_ = 0;
    CharString lengthFieldPath_;
    mutable std::unique_ptr<ElementMetaData> metaData_;
    MVField* view_ = nullptr;
};

} // namespace msglib
