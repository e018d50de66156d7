/*
 * Shared behaviour of XML-backed contexts, collections and single values. The context and
 * collection bases fetch a child through getReferent, read it as a value, and throw for operations
 * they do not support. XMLRefValue keeps a typed value in its base class, and its typed setters
 * write the same value as text into the DOM, so the two copies have to change together.
 * XMLEmptyValue stands for an element whose mere presence is the value, and it changes the
 * document only in removeIfAbsent.
 */
#include "mapper/docs/xml_target_shared.h"

#include "mapper/values/module_state.h"
#include "mapper/values/quor_exception.h"

#include "platform/text/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace mapper::docs::xmlshared {

using mapper::values::ES_Error;
using mapper::values::QuorException;
using mapper::values::QuorRef;
using platform::xmldom::DomError;
using platform::xmldom::kResultPointer;

std::string NarrowName(const Node& node) {
    return node ? platform::text::Utf16ToUtf8(node.nodeName()) : std::string();
}

std::u16string WideName(const std::string& name) {
    return platform::text::Utf8ToUtf16(name);
}

// ---- XMLInterface -------------------------------------------------------------------

XMLInterface::~XMLInterface() = default;

int32_t XMLInterface::findChildIndex(const std::string& name) const {
    if (!target) return -1;
    int32_t index = -1;
    target->FindChild(name, index);
    return index;
}

void XMLInterface::prepareChildSlots(int32_t n) {
    // Clearing before the resize drops children left from an earlier use; otherwise their slots
    // would keep them. A negative count gives no slots.
    children.clear();
    children.resize(size_t(n < 0 ? 0 : n));
}

namespace {

// The cast gives null for an empty referent too, so a missing child and one that is not a value
// raise the same error. The pointer is borrowed: the caller must keep the referent alive while
// using it.
QuorRef* AsValue(const QuorReferentPtr& referent, const std::string& name) {
    auto* value = dynamic_cast<QuorRef*>(referent.get());
    if (!value) throw QuorException(2777, ES_Error, u"\"%S\" is not a value", name);
    return value;
}

} // namespace

// ---- XMLOffsetImpl ------------------------------------------------------------------

XMLOffsetImpl::XMLOffsetImpl(Node node) : node_(std::move(node)) {}
XMLOffsetImpl::~XMLOffsetImpl() = default;

std::string XMLOffsetImpl::getName() const {
    return NarrowName(node_);
}

QuorValueObject XMLOffsetImpl::getValue(const QuorMoniker& moniker) {
    QuorReferentPtr child = getReferent(moniker);
    return AsValue(child, moniker.getName())->getValue();
}

void XMLOffsetImpl::setReferent(const QuorMoniker&, QuorReferentPtr) {
    throw QuorException(2773, u"SetReferent Not Allowed", ES_Error);
}

std::u16string XMLOffsetImpl::getEncodedValue() {
    return node_ ? node_.xml() : std::u16string();
}

std::unique_ptr<MonikerEnum> XMLOffsetImpl::getMonikers() {
    throw QuorException(2776, u"XMLOffsetContext::getMonikers() - NOT IMPLEMENTED", ES_Error);
}

// Goes through getValue, so a child that is not a value throws 2777 here instead of answering
// false.
bool XMLOffsetImpl::isNull(const QuorMoniker& moniker) {
    return getValue(moniker).getType() == mapper::values::QV_NULL;
}

bool XMLOffsetImpl::isEmpty(const QuorMoniker& moniker) {
    return getValue(moniker).getType() == mapper::values::QV_EMPTY;
}

QuorReferentPtr XMLOffsetImpl::getReferent(int32_t) {
    throw QuorException(2774, u"XMLOffsetContext::getReferent(int offset) - NOT IMPLEMENTED",
                        ES_Error);
}

void XMLOffsetImpl::setReferent(int32_t, QuorReferentPtr) {
    throw QuorException(2775, u"SetReferent Not Allowed", ES_Error);
}

// ---- XMLCollectionImpl --------------------------------------------------------------

XMLCollectionImpl::XMLCollectionImpl(Node node) : node_(std::move(node)) {}
XMLCollectionImpl::~XMLCollectionImpl() = default;

QuorReferentPtr XMLCollectionImpl::itemAt(int32_t index, int32_t) {
    return getReferent(index);
}

// Finds nothing in this base. Unless a derived class supplies items, getValue throws for each
// index, and isNull and isEmpty answer false.
QuorReferentPtr XMLCollectionImpl::getReferent(int32_t) {
    return QuorReferentPtr();
}

QuorValueObject XMLCollectionImpl::getValue(int32_t index) {
    QuorReferentPtr item = getReferent(index);
    return AsValue(item, "#" + std::to_string(index))->getValue();
}

void XMLCollectionImpl::setReferent(int32_t, QuorReferentPtr) {
    throw QuorException(2755, u"SetReferent Not Allowed", ES_Error);
}

bool XMLCollectionImpl::isNull(int32_t index) {
    QuorReferentPtr item = getReferent(index);
    return item && item->isNull();
}

bool XMLCollectionImpl::isEmpty(int32_t index) {
    QuorReferentPtr item = getReferent(index);
    return item && item->isEmpty();
}

// ---- XMLRefValue --------------------------------------------------------------------

namespace {

// The leading decimal integer of the text (blanks first, an optional sign);
// 0 when there is none, clamped to 32 bits.
int32_t LeadingInt(const std::string& text) {
    const char* p = text.c_str();
    char* end = nullptr;
    // strtoll saturates at the 64-bit limits on overflow, so the two range checks also cover
    // longer numbers: "99999999999" gives 2147483647, and "12abc" gives 12.
    const long long v = std::strtoll(p, &end, 10);
    if (end == p) return 0;
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return int32_t(v);
}

// The leading floating-point number, read in the C locale's form.
double LeadingDouble(const std::string& text) {
    // The number's extent is scanned by hand so that strtod sees only plain decimal text; forms it
    // would otherwise accept, such as "inf" or "0x1F", both give 0.0 here.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' ||
                               text[i] == '\n' || text[i] == '\f' || text[i] == '\v'))
        ++i;
    size_t j = i;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    bool digits = false;
    while (j < text.size() && text[j] >= '0' && text[j] <= '9')
        ++j, digits = true;
    if (j < text.size() && text[j] == '.') {
        ++j;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j, digits = true;
    }
    if (!digits) return 0.0;
    if (j < text.size() && (text[j] == 'e' || text[j] == 'E')) {
        // k looks ahead and is taken over only when the exponent has a digit: "2.5e3" reads as
        // 2500, "2.5e+" as 2.5.
        size_t k = j + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < text.size() && text[k] >= '0' && text[k] <= '9') {
            while (k < text.size() && text[k] >= '0' && text[k] <= '9')
                ++k;
            j = k;
        }
    }
    return std::strtod(text.substr(i, j - i).c_str(), nullptr);
}

} // namespace

// Reads the initial value from the attribute, the given text node, or else the element's first
// text child. The setters are called with their QuorRefValue qualification because this class's
// own versions would write the text straight back into the document.
XMLRefValue::XMLRefValue(int32_t valueType, Node valueNode, Node textNode)
    : valueNode_(std::move(valueNode)), textNode_(std::move(textNode)) {
    std::u16string text;
    if (valueNode_ && valueNode_.nodeType() == platform::xmldom::NODE_ATTRIBUTE) {
        isAttribute_ = true;
        text = valueNode_.nodeValue().value_or(u"");
    } else {
        if (!textNode_ && valueNode_) {
            for (Node c = valueNode_.firstChild(); c; c = c.nextSibling()) {
                if (c.nodeType() == platform::xmldom::NODE_TEXT) {
                    textNode_ = c;
                    break;
                }
            }
        }
        if (textNode_) text = textNode_.nodeValue().value_or(u"");
    }
    if (text.empty()) return; // the held value stays empty
    switch (valueType) {
    case mapper::values::QV_BOOLEAN:
        // Any non-empty text other than exactly "0" counts as true.
        QuorRefValue::setBool(text != u"0");
        break;
    case mapper::values::QV_INT:
        QuorRefValue::setInt(LeadingInt(platform::text::Utf16ToUtf8(text)));
        break;
    case mapper::values::QV_DOUBLE:
        QuorRefValue::setDouble(LeadingDouble(platform::text::Utf16ToUtf8(text)));
        break;
    case mapper::values::QV_STRING:
        QuorRefValue::setString(text);
        break;
    case mapper::values::QV_NULL: {
        QuorValueObject null;
        null.setNull();
        QuorRefValue::setValue(null);
        break;
    }
    default:
        break;
    }
}

XMLRefValue::~XMLRefValue() = default;

// The name follows the state: an element without text answers with its own name, and with
// "#PCDATA" once writeText has created a text node.
std::string XMLRefValue::getName() const {
    return textNode_ ? std::string("#PCDATA") : NarrowName(valueNode_);
}

void XMLRefValue::writeText(const std::u16string& text) {
    if (textNode_) {
        textNode_.setText(text);
    } else if (isAttribute_) {
        valueNode_.setText(text);
    } else if (valueNode_) {
        // The new node is remembered so that the next write replaces its text instead of appending
        // a second node. With no node at all, only the held value changes.
        Node created = valueNode_.ownerDocument().createTextNode(text);
        valueNode_.appendChild(created);
        textNode_ = created;
    }
}

void XMLRefValue::setBool(bool value) {
    QuorRefValue::setBool(value);
    writeText(value ? u"1" : u"0");
}

void XMLRefValue::setInt(int32_t value) {
    QuorRefValue::setInt(value);
    writeText(platform::text::Utf8ToUtf16(std::to_string(value)));
}

void XMLRefValue::setDouble(double value) {
    const double t = mapper::values::GetDoubleTolerance();
    // Rounds to the nearest multiple of the tolerance, halves upward: with t = 0.01, 2.346 gives
    // 234.6, then floor(235.1) = 235, then 2.35. The held value is the rounded number as well.
    const double rounded = std::floor(value / t + 0.5) * t;
    QuorRefValue::setDouble(rounded);
    // Enough for %f on the largest double, which has 309 digits before the point.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%f", rounded);
    std::string text = buffer;
    if (text.find('.') != std::string::npos) {
        // Zeros are dropped only when there is a point, so "2.350000" becomes "2.35" while a text
        // without one keeps its digits.
        while (!text.empty() && text.back() == '0')
            text.pop_back();
    }
    writeText(platform::text::Utf8ToUtf16(text));
}

void XMLRefValue::setString(const std::u16string& value) {
    QuorRefValue::setString(value);
    writeText(value);
}

void XMLRefValue::setValue(const QuorValueObject& value) {
    switch (value.getType()) {
    case mapper::values::QV_BOOLEAN:
        return setBool(value.getBool());
    case mapper::values::QV_INT:
        return setInt(value.getInt());
    case mapper::values::QV_DOUBLE:
        return setDouble(value.getDouble());
    case mapper::values::QV_STRING:
        return setString(value.getString());
    case mapper::values::QV_NULL:
    case mapper::values::QV_EMPTY: {
        QuorRefValue::setValue(QuorValueObject());
        // A null or empty value takes the text node out of the element. Forgetting the node makes
        // the next write create a new one instead of changing the detached one.
        if (textNode_ && !isAttribute_) {
            Node parent = textNode_.parentNode();
            if (parent) parent.removeChild(textNode_);
            textNode_ = Node();
        }
        return;
    }
    default:
        QuorRefValue::setValue(value);
        return setString(u"");
    }
}

std::u16string XMLRefValue::getEncodedValue() {
    if (!valueNode_) return QuorRefValue::getEncodedValue();
    if (isAttribute_) return valueNode_.xml();
    if (!textNode_) throw DomError(u"the element has no text node", kResultPointer);
    return textNode_.xml();
}

// ---- XMLEmptyValue ------------------------------------------------------------------

XMLEmptyValue::XMLEmptyValue(Node node) : node_(std::move(node)) {
    // The value is the element's existence: true when a node was given, false for none.
    QuorRefValue::setBool(bool(node_));
}

XMLEmptyValue::~XMLEmptyValue() = default;

std::string XMLEmptyValue::getName() const {
    return "#EmptyExists";
}

void XMLEmptyValue::setValue(const QuorValueObject& value) {
    if (value.getType() != mapper::values::QV_BOOLEAN)
        throw QuorException(2784, u"Invalid type to assign to an Empty field", ES_Error);
    QuorRefValue::setValue(value);
}

void XMLEmptyValue::setDouble(double) {
    throw QuorException(2782, u"Cannot assign a double to an Empty field", ES_Error);
}

void XMLEmptyValue::setInt(int32_t) {
    throw QuorException(2781, u"Cannot assign an integer to an Empty field", ES_Error);
}

void XMLEmptyValue::setString(const std::u16string&) {
    throw QuorException(2783, u"Cannot assign a string to an Empty field", ES_Error);
}

std::u16string XMLEmptyValue::getEncodedValue() {
    return getValue().getBool() ? u"true" : u"false";
}

// Carries a false value into the document; setValue alone leaves the element in place. Calling it
// again changes nothing, since a removed node has no parent.
void XMLEmptyValue::removeIfAbsent() {
    if (getValue().getBool() || !node_) return;
    try {
        Node parent = node_.parentNode();
        if (parent) parent.removeChild(node_);
    } catch (const DomError&) {
        // Already out of the document: nothing to remove.
    }
}

} // namespace mapper::docs::xmlshared
