/*
 * Presents the elements of an input message to a mapping program as referents, and holds the value
 * cell that input and output share. A step's moniker becomes an element path, the element found is
 * classed by node type and definition facts, and a new adapter is made around it: a context for a
 * structure, a collection for a repeat, a cell for a value. Input adapters refuse setReferent. A
 * cell reads its element once, when it is built, and an output cell writes an assigned value back
 * when it is destroyed, so the element must outlive the cell.
 */
#include "mapper/docs/velm_contexts.h"

#include "mapper/docs/velm_target_contexts.h"
#include "mapper/runtime/quor_run_state.h"
#include "mapper/values/debug_output.h"
#include "mapper/values/quor_exception.h"
#include "mapper/values/wide_text.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/fields/ArrayFieldImpl.h"
#include "msglib/fields/FieldPlaceElement.h"
#include "msglib/format/NumberText.h"
#include "msglib/instances/MessageElement.h"
#include "msglib/text/Exceptions.h"
#include "platform/text/text.h"
#include "velm_support.h"

namespace mapper::docs {

using mapper::values::ConcatUtf8;
using mapper::values::ES_Error;
using mapper::values::ES_Warning;
using mapper::values::QuorBinary;
using mapper::values::QuorException;
using mapper::values::QuorMoniker;
using mapper::values::QuorRef;
using mapper::values::QuorReferentPtr;
using mapper::values::QuorRefValue;
using mapper::values::QuorValueObject;
using msglib::MessageElement;

// ---- shared helpers ----------------------------------------------------------------

namespace velm {

// A display name "line#3" gives the path "line:3", and "a#b#4" gives "a:b#4".
std::string ElementPath(const QuorMoniker& moniker) {
    std::string path = moniker.getName();
    const size_t hash = path.find('#');
    if (hash != std::string::npos) path[hash] = ':';
    return path;
}

const msglib::ElementMetaData& MetaOf(MessageElement* element) {
    // Static because the function returns a reference: the fallback has to outlive the call.
    static const msglib::ElementMetaData kNone{};
    const msglib::ElementMetaData* m = element ? element->GetMetaData() : nullptr;
    return m ? *m : kNone;
}

std::string NameOf(MessageElement* element) {
    // A null name has to be caught here, since building a std::string from a null pointer is
    // undefined.
    const char* name = element ? element->GetName() : nullptr;
    return name ? std::string(name) : std::string();
}

// Only BadParameter becomes a null result; any other exception from the lookup reaches the caller.
// The element itself must not be null.
MessageElement* FindByPath(MessageElement* element, const std::string& path) {
    try {
        return element->GetElementByPath(path.c_str());
    } catch (const msglib::BadParameter&) {
        return nullptr;
    }
}

MessageElement* FindAt(MessageElement* element, int32_t position) {
    try {
        return element->GetElementAt(position);
    } catch (const msglib::BadParameter&) {
        return nullptr;
    }
}

namespace {

QuorReferentPtr Owned(mapper::values::QuorReferent* referent) {
    return QuorReferentPtr(referent, true);
}

} // namespace

// Sorts by node type first and by definition facts second. A composite that is a field, such as
// one with a custom layout, is still a single value, while a composite that is not a field is a
// structure. Unlike SourceChild, this makes no empty or null test, so an empty item of a repeat
// can be fetched without an error. The item must not be null.
QuorReferentPtr MakeItem(MessageElement* item, bool target) {
    const msglib::ElementMetaData& m = MetaOf(item);
    switch (item->GetNodeType()) {
    case msglib::v3Primitive:
        return Owned(new VelmRefValue(item, target));
    case msglib::v3Composite:
        if (m.metaType == kMetaField) return Owned(new VelmRefValue(item, target));
        return Owned(target ? new VelmTargetOffsetContext(item) : new VelmOffsetContext(item));
    default:
        // The array and variable tests have to come before the fallback, which would wrap either
        // one as a plain collection.
        if (m.metaType == kMetaField && m.dataType == kDataArray)
            return Owned(target ? new VelmTargetArrayContext(item) : new VelmArrayContext(item));
        if (m.metaType == kMetaField && m.dataType == kDataVariable)
            return Owned(new VelmRefValue(item, target));
        return Owned(target ? new VelmTargetIndexedCollection(item)
                            : new VelmIndexedCollection(item));
    }
}

QuorValueObject ValueOfChild(const QuorReferentPtr& child, const std::string& step,
                             const std::string& owner) {
    // The cast is unchecked and rests on the referent type: whatever reports QR_VALUE must be a
    // QuorRef. A null child takes the path to the error below.
    if (child && child->getReferentType() == mapper::values::QR_VALUE)
        return static_cast<QuorRef*>(child.get())->getValue();
    // A structure or a collection has no value of its own: a program that
    // reads one has addressed the wrong step.
    throw QuorException(3999, ES_Error, u"\"%S\" of %S is not a value", step, owner);
}

} // namespace velm

using namespace velm;

namespace {

// The child an input context hands out for an element found by name or
// position. `missing(composite, required)` throws the context's error for an
// empty or null structure.
template <class Missing> QuorReferentPtr SourceChild(MessageElement* child, Missing missing) {
    const msglib::ElementMetaData& m = MetaOf(child);
    const int32_t type = child->GetNodeType();
    // Values leave before the empty and null tests, so an empty or null primitive is handed out as
    // a cell. Only composites and repeating kinds can raise the missing error.
    if (type == msglib::v3Primitive) return Owned(new VelmRefValue(child, false));
    if (type == msglib::v3Composite) {
        // The callback has to throw; if it returned, an adapter for the missing structure would be
        // handed out after all. The test also comes before the field check, so a composite field
        // can be reported missing too.
        if (child->IsEmpty() || child->IsNull()) missing(true, m.required);
        if (m.metaType == kMetaField) return Owned(new VelmRefValue(child, false));
        return Owned(new VelmOffsetContext(child));
    }
    if (child->IsEmpty() || child->IsNull()) missing(false, m.required);
    // A set limited to one message needs no index step, so its first message is wrapped directly.
    // When the set counts no messages the set element itself is wrapped, which avoids asking for
    // item 0 of nothing.
    if (type == msglib::v3MessageSet && m.maxRepeat == 1) {
        MessageElement* message = child->GetElementCount() > 0 ? child->GetElementAt(0) : child;
        return Owned(new VelmMsgSetChild(message));
    }
    // This test comes before the data type tests on purpose: an array field with a maxRepeat of 5
    // is first a collection of repeats, and only one with a maxRepeat of 1 becomes an array
    // context straight away.
    if (m.metaType != kMetaField || m.maxRepeat != 1)
        return Owned(new VelmIndexedCollection(child));
    if (m.dataType == kDataArray) return Owned(new VelmArrayContext(child));
    if (m.dataType == kDataVariable) return Owned(new VelmRefValue(child, false));
    return Owned(new VelmIndexedCollection(child));
}

// The child an input context's step names; 2503 for a path its element
// does not know.
MessageElement* NamedChild(MessageElement* element, const QuorMoniker& moniker) {
    // Tells an unknown path from a child that is known but empty: the first throws 2503 here, the
    // second is returned and left to the caller to judge.
    MessageElement* child = FindByPath(element, ElementPath(moniker));
    if (!child)
        throw QuorException(2503, ES_Error, u"Invalid Index when trying to retrieve %S from %S",
                            moniker.getName(), NameOf(element));
    return child;
}

// The "children" moniker of an array context's enumerator.
class ArrayContextMonikerEnum : public mapper::values::MonikerEnum {
public:
    explicit ArrayContextMonikerEnum(MessageElement* element) : element_(element) {}
    bool hasMoreElements() override { return more_; }
    QuorMoniker nextElement() override {
        if (!more_)
            throw QuorException(
                2560, ConcatUtf8(u"No more elements available from ", NameOf(element_)), ES_Error);
        // The enumerator yields its one moniker a single time; a second call throws 2560.
        more_ = false;
        return QuorMoniker("children", 0);
    }

private:
    MessageElement* element_;
    bool more_ = true;
};

} // namespace

// ---- VelmOffsetContext ---------------------------------------------------------------

VelmOffsetContext::~VelmOffsetContext() = default;

std::string VelmOffsetContext::getName() const {
    return NameOf(element_);
}
bool VelmOffsetContext::isNull() const {
    return element_->IsNull();
}
bool VelmOffsetContext::isEmpty() const {
    return element_->IsEmpty();
}

QuorReferentPtr VelmOffsetContext::getReferent(const QuorMoniker& moniker) {
    const std::string display = moniker.getName();
    MessageElement* child = NamedChild(element_, moniker);
    // The lambda captures locals by reference, which holds because SourceChild calls it before
    // returning. A missing structure gives 2510 when required and 2511 when optional, other
    // missing children 2508 and 2509. The optional cases are raised as warnings, but they still
    // throw, so no child is returned.
    return SourceChild(child, [&](bool composite, bool required) {
        if (required)
            throw QuorException(composite ? 2510 : 2508, ES_Error,
                                u"Required child \"%S\" of %S missing", display, getName());
        throw QuorException(composite ? 2511 : 2509, ES_Warning,
                            u"Optional child \"%S\" of %S missing", display, getName());
    });
}

QuorReferentPtr VelmOffsetContext::getReferent(int32_t position) {
    MessageElement* child = FindAt(element_, position);
    if (!child)
        throw QuorException(2505, ES_Error, u"Invalid Index %i, when trying to retrieve %S",
                            position, getName());
    // By position the structure codes are the lower pair, 2514 and 2515, and the others are 2516
    // and 2517. By name it is the other way round.
    return SourceChild(child, [&](bool composite, bool required) {
        if (required)
            throw QuorException(composite ? 2514 : 2516, ES_Error,
                                u"Required child %i of %S missing", position, getName());
        throw QuorException(composite ? 2515 : 2517, ES_Warning, u"Optional child %i of %S missing",
                            position, getName());
    });
}

QuorValueObject VelmOffsetContext::getValue(const QuorMoniker& moniker) {
    // Going through getReferent keeps its errors: an unknown step gives 2503 and a missing
    // structure 2508 to 2511, while a structure or collection that does exist ends in 3999.
    return ValueOfChild(getReferent(moniker), moniker.getName(), getName());
}

void VelmOffsetContext::setReferent(const QuorMoniker&, QuorReferentPtr) {
    throw QuorException(2504, u"SetReferent Not Allowed", ES_Error);
}

void VelmOffsetContext::setReferent(int32_t, QuorReferentPtr) {
    throw QuorException(2506, u"SetReferent Not Allowed", ES_Error);
}

// A known child that is absent answers false, so a program can test before it reads. Only a path
// the definition does not know throws, with 2518.
bool VelmOffsetContext::optionalFieldExists(const QuorMoniker& moniker) {
    MessageElement* child = FindByPath(element_, ElementPath(moniker));
    if (!child)
        throw QuorException(2518, ES_Error, u"Unknown child when trying to retrieve %S from %S",
                            moniker.getName(), getName());
    return child->IsPresent();
}

std::u16string VelmOffsetContext::getEncodedValue() {
    return element_->GetEncodedValue();
}

std::unique_ptr<mapper::values::MonikerEnum> VelmOffsetContext::getMonikers() {
    return std::make_unique<ContextMonikerEnum>(element_);
}

bool VelmOffsetContext::isNull(const QuorMoniker& moniker) {
    // Asks the element directly instead of going through getReferent, which would throw for an
    // empty or null structure before the question could be answered.
    return NamedChild(element_, moniker)->IsNull();
}

bool VelmOffsetContext::isEmpty(const QuorMoniker& moniker) {
    return NamedChild(element_, moniker)->IsEmpty();
}

int32_t VelmOffsetContext::getChildCount() {
    return element_->GetElementCount();
}

// The count is taken once, so elements appended during the walk are not visited. A null element
// gives a limit of 0: the enumeration is simply empty, and nextElement throws 2519 on its first
// call. VelmTargetMsgSetChild depends on this while it has no message.
VelmOffsetContext::ContextMonikerEnum::ContextMonikerEnum(MessageElement* element)
    : element_(element), limit_(element ? element->GetElementCount() : 0) {}

QuorMoniker VelmOffsetContext::ContextMonikerEnum::nextElement() {
    if (next_ >= limit_)
        throw QuorException(2519, ConcatUtf8(u"No more elements available from ", NameOf(element_)),
                            ES_Error);
    return QuorMoniker(NameOf(element_->GetElementAt(next_++)), 0);
}

// ---- VelmMsgSetChild -----------------------------------------------------------------

QuorReferentPtr VelmMsgSetChild::getReferent(const QuorMoniker& moniker) {
    // Message names compare exactly: the set's message types differ by case
    // in some definitions.
    if (moniker.getStoredName() != getName())
        throw QuorException(2550, ES_Error, u"The message \"%S\" is not available here",
                            moniker.getStoredName());
    // The message-name step moves no deeper: the context wraps the same element, and the step
    // after it addresses the message's children.
    return Owned(new VelmOffsetContext(element_));
}

// Another message name answers false instead of throwing 2550, so a program can find out which
// message arrived before it steps into it.
bool VelmMsgSetChild::optionalFieldExists(const QuorMoniker& moniker) {
    return moniker.getStoredName() == getName();
}

QuorReferentPtr VelmMsgSetChild::getReferent(int32_t) {
    throw QuorException(2551, u"Cannot access message by index", ES_Error);
}

// ---- VelmIndexedCollection -----------------------------------------------------------

VelmIndexedCollection::~VelmIndexedCollection() = default;

std::string VelmIndexedCollection::getName() const {
    return NameOf(element_);
}
bool VelmIndexedCollection::isNull() const {
    return element_->IsNull();
}
bool VelmIndexedCollection::isEmpty() const {
    return element_->IsEmpty();
}
int32_t VelmIndexedCollection::getCount() {
    return element_->GetElementCount();
}

QuorReferentPtr VelmIndexedCollection::itemAt(int32_t index, int32_t) {
    return getReferent(index);
}

namespace {

// The item at `index` of an input collection: 2500 below 0, 2501 at or past
// the count.
MessageElement* SourceItem(MessageElement* element, int32_t index) {
    // Indexes count from 0: with three items, 0 to 2 pass, 3 throws 2501 and -1 throws 2500.
    if (index < 0)
        throw QuorException(2500, ES_Error, u"Invalid Index \"%i\" (too low) on %S", index,
                            NameOf(element));
    if (index >= element->GetElementCount())
        throw QuorException(2501, ES_Error, u"Invalid Index \"%i\" (too high) on %S", index,
                            NameOf(element));
    return element->GetElementAt(index);
}

} // namespace

QuorReferentPtr VelmIndexedCollection::getReferent(int32_t index) {
    MessageElement* item = SourceItem(element_, index);
    // An item of a message set is wrapped so that the next step has to name the message type;
    // items of other repeats go straight to their own adapter.
    if (element_->GetNodeType() == msglib::v3MessageSet) return Owned(new VelmMsgSetChild(item));
    return MakeItem(item, false);
}

QuorValueObject VelmIndexedCollection::getValue(int32_t index) {
    // The index stands in for a step name in the 3999 error, so index 2 appears there as "#2".
    return ValueOfChild(getReferent(index), "#" + std::to_string(index), getName());
}

void VelmIndexedCollection::setReferent(int32_t, QuorReferentPtr) {
    throw QuorException(2502, u"SetReferent Not Allowed", ES_Error);
}

bool VelmIndexedCollection::isNull(int32_t index) {
    // The index is still range-checked, but no adapter is made for the item.
    return SourceItem(element_, index)->IsNull();
}

bool VelmIndexedCollection::isEmpty(int32_t index) {
    return SourceItem(element_, index)->IsEmpty();
}

std::u16string VelmIndexedCollection::getEncodedValue() {
    return element_->GetEncodedValue();
}

// ---- VelmArrayContext ----------------------------------------------------------------

VelmArrayContext::~VelmArrayContext() = default;

std::string VelmArrayContext::getName() const {
    return NameOf(element_);
}
bool VelmArrayContext::isNull() const {
    return element_->IsNull();
}
bool VelmArrayContext::isEmpty() const {
    return element_->IsEmpty();
}

bool VelmArrayContext::namesChildren(const QuorMoniker& moniker) {
    return platform::text::EqualsNoCase(moniker.getName(), "children");
}

QuorReferentPtr VelmArrayContext::getReferent(const QuorMoniker& moniker) {
    if (!namesChildren(moniker))
        throw QuorException(2557, ES_Error, u"Invalid Index when trying to retrieve %S from %S",
                            moniker.getName(), getName());
    // The collection covers the same element as this context. The "children" step only changes how
    // it is addressed, and the index that follows picks the item.
    return Owned(new VelmIndexedCollection(element_));
}

QuorValueObject VelmArrayContext::getValue(const QuorMoniker& moniker) {
    return ValueOfChild(getReferent(moniker), moniker.getName(), getName());
}

void VelmArrayContext::setReferent(const QuorMoniker&, QuorReferentPtr) {
    throw QuorException(2558, u"SetReferent Not Allowed", ES_Error);
}

// For the one valid step the answer is whether the array itself is present, not whether it holds
// items. Any other step throws 2559.
bool VelmArrayContext::optionalFieldExists(const QuorMoniker& moniker) {
    if (!namesChildren(moniker))
        throw QuorException(2559, ES_Error, u"Unknown child when trying to retrieve %S from %S",
                            moniker.getName(), getName());
    return element_->IsPresent();
}

std::u16string VelmArrayContext::getEncodedValue() {
    return element_->GetEncodedValue();
}

std::unique_ptr<mapper::values::MonikerEnum> VelmArrayContext::getMonikers() {
    return std::make_unique<ArrayContextMonikerEnum>(element_);
}

// ---- VelmRefValue --------------------------------------------------------------------

namespace {

// EMetaDataType of a definition's data type code.
int32_t MetaDataTypeOf(int32_t fieldCode) {
    if (fieldCode >= 5 && fieldCode <= 8) return 5;
    if (fieldCode >= 9) return fieldCode - 3;
    return fieldCode;
}

const msglib::FieldDefn* FieldDefnOf(MessageElement* element) {
    // The cast yields null for an element that is not a field, so callers have to test the result.
    auto* field = dynamic_cast<msglib::FieldPlaceElement*>(element);
    return field ? field->Definition() : nullptr;
}

// The array type behind an array field or one of its items; the parent's
// resolved type first, since a variable-typed array chooses its own.
const msglib::ArrayDefn* ArrayTypeOf(MessageElement* element) {
    if (auto* array = dynamic_cast<msglib::ArrayFieldImpl*>(element->GetParent()))
        if (const msglib::ArrayDefn* a = array->GetArrayDefn()) return a;
    if (auto* array = dynamic_cast<msglib::ArrayFieldImpl*>(element))
        if (const msglib::ArrayDefn* a = array->GetArrayDefn()) return a;
    // Reached when neither the parent nor the element has a resolved array type; the field's own
    // definition is then the last source, and the result may be null.
    const msglib::FieldDefn* d = FieldDefnOf(element);
    return d ? d->ArrayType() : nullptr;
}

// The kind of value a field holds: its data type, an array's item type and a
// custom type's base type resolved; -1 when it cannot be told.
int32_t ResolvedDataType(MessageElement* element, int32_t dataType) {
    // An array takes its item type, and an item type that is custom takes its base type. For
    // example, an array data type of 9 maps to 6, and a custom base type of 11 then maps to 8,
    // which the cell reads as a string. The base type is resolved one level deep only.
    if (dataType == 7) {
        const msglib::ArrayDefn* a = ArrayTypeOf(element);
        if (!a) return -1;
        dataType = MetaDataTypeOf(a->DataType());
        if (dataType == 6)
            return a->CustomType() ? MetaDataTypeOf(a->CustomType()->BaseType()) : -1;
        return dataType;
    }
    if (dataType == 6) {
        const msglib::FieldDefn* d = FieldDefnOf(element);
        return d && d->CustomType() ? MetaDataTypeOf(d->CustomType()->BaseType()) : -1;
    }
    return dataType;
}

} // namespace

VelmRefValue::VelmRefValue(MessageElement* element, bool writesBack)
    : element_(element), writesBack_(writesBack) {
    // The held value is set through the plain cell's setters: reading is not
    // an assignment.
    QuorValueObject value;
    // Null is tested before empty, so an element that reports both is held as null. An empty
    // element leaves the value as it was default-constructed.
    if (element->IsNull()) {
        value.setNull();
    } else if (!element->IsEmpty()) {
        const std::u16string text = element->GetValue();
        // A type that resolves to -1, or to a code with no case here, also leaves the default
        // value, even though the element has content.
        switch (ResolvedDataType(element, MetaOf(element).dataType)) {
        case 0:
        case 1: {
            // As the C library reads a long: blanks, a sign, digits as far as
            // they go, the 32-bit range kept instead of wrapping.
            int32_t number = 0;
            msglib::ReadCLong(text, number);
            value.setInt(number);
            break;
        }
        case 2:
        case 3: {
            double number = 0;
            msglib::ReadCDouble(text, number);
            value.setDouble(number);
            break;
        }
        case 4:
        case 8:
            value.setString(text);
            break;
        case 5: {
            int32_t length = 0;
            const void* bytes = element->GetBinaryValue(&length);
            value.setBinary(QuorBinary(static_cast<const uint8_t*>(bytes), length));
            break;
        }
        default:
            break;
        }
    }
    // The qualified call bypasses this class's setValue, which would set assigned_ and make the
    // destructor write back an output element that was merely looked at.
    QuorRefValue::setValue(value);
}

// The write waits until the cell goes away, so only the last of several assignments reaches the
// message, and the element shows its old content until then. Input cells and cells that were never
// assigned return at once.
VelmRefValue::~VelmRefValue() {
    if (!writesBack_ || !assigned_) return;
    // Nothing may leave a destructor: a failed write becomes an error of the
    // run in progress.
    try {
        try {
            writeBack();
        } catch (const QuorException&) {
            // A QuorException keeps its own code and text; anything else is turned into 2520,
            // which names the element. The outer handler therefore has one kind of error to
            // report.
            throw;
        } catch (...) {
            throw QuorException(2520, ES_Error, u"Could not write the value of %S into the message",
                                NameOf(element_));
        }
    } catch (const QuorException& e) {
        // Reporting can fail as well, for instance when building the text runs out of memory. An
        // exception escaping a destructor ends the process, so this failure is swallowed.
        try {
            // Without an active run there is nowhere to record the error, so it goes to the debug
            // output.
            if (mapper::runtime::QuorRunState* state = mapper::runtime::ActiveRunState())
                state->addError(e);
            else
                mapper::values::OutputDebugText("VelmRefValue::~VelmRefValue - " +
                                                platform::text::Utf16ToUtf8(e.getMessage()) +
                                                "\r\n");
        } catch (...) {
        }
    } catch (...) {
    }
}

void VelmRefValue::writeBack() {
    // The base call avoids this class's getValuePtr, which marks the cell as assigned.
    const QuorValueObject* v = QuorRefValue::getValuePtr();
    switch (v->getType()) {
    // Null and empty are kept apart on the way out just as the constructor keeps them apart on the
    // way in.
    case mapper::values::QV_NULL:
        element_->SetNull();
        break;
    case mapper::values::QV_EMPTY:
        element_->SetEmpty();
        break;
    case mapper::values::QV_INT:
        element_->SetValue(msglib::IntText(v->getInt()).c_str());
        break;
    case mapper::values::QV_DOUBLE: {
        // The value is written with six decimals and the trailing zeros are then trimmed: 2.5
        // becomes "2.500000" and ends as "2.5".
        std::u16string text =
            platform::text::Utf8ToUtf16(platform::text::FormatFixed(v->getDouble(), 6));
        mapper::values::TrimTrailingZeros(text, u'.');
        element_->SetValue(text.c_str());
        break;
    }
    case mapper::values::QV_STRING:
        element_->SetValue(v->getString().c_str());
        break;
    case mapper::values::QV_BOOLEAN:
        // As the XML output writes a boolean.
        element_->SetValue(v->getBool() ? u"1" : u"0");
        break;
    case mapper::values::QV_BINARY: {
        // The local keeps the binary object alive while its data pointer is in use by the call
        // below.
        const QuorBinary bytes = v->getBinary();
        element_->SetBinaryValue(bytes.getData(), bytes.getLength());
        break;
    }
    // A value of any other type leaves the element unchanged.
    default:
        break;
    }
}

std::string VelmRefValue::getName() const {
    return NameOf(element_);
}

// This setter and the ones after it store through the base class first and mark the cell
// afterwards, so a store that throws does not cause a write. Assigning the value already held
// still counts as an assignment.
void VelmRefValue::setValue(const QuorValueObject& value) {
    QuorRefValue::setValue(value);
    assigned_ = true;
}
void VelmRefValue::setBinary(const QuorBinary& value) {
    QuorRefValue::setBinary(value);
    assigned_ = true;
}
void VelmRefValue::setDouble(double value) {
    QuorRefValue::setDouble(value);
    assigned_ = true;
}
void VelmRefValue::setInt(int32_t value) {
    QuorRefValue::setInt(value);
    assigned_ = true;
}
void VelmRefValue::setBool(bool value) {
    QuorRefValue::setBool(value);
    assigned_ = true;
}
void VelmRefValue::setString(const std::u16string& value) {
    QuorRefValue::setString(value);
    assigned_ = true;
}

std::u16string VelmRefValue::getEncodedValue() {
    // Taken from the element and not from the held value, so an assignment that has not been
    // written back yet does not show here.
    return element_->GetEncodedValue();
}

QuorValueObject* VelmRefValue::getValuePtr() {
    // A caller that takes the cell may write into it in place (a stored
    // procedure's output parameter): that counts as an assignment.
    assigned_ = true;
    // In an output cell the mark alone triggers the write, even if the caller changes nothing
    // through the pointer; an input cell ignores it.
    return QuorRefValue::getValuePtr();
}

} // namespace mapper::docs
