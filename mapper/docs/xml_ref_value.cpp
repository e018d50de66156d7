/*
 * Keeps a typed value and the XML node that carries its text in step. An XMLRefValue reads its
 * node once, in the constructor, and converts the text to the requested type; after that each
 * typed setter changes the held value first and then passes the new text to writeText, which
 * updates the document. An XMLEmptyValue holds just a boolean for whether an element is present:
 * its setters leave the document alone, and removeIfAbsent must be called afterwards to take the
 * element out.
 */
#include "mapper/docs/xml_ref_value.h"

#include "mapper/values/module_state.h"
#include "mapper/values/quor_exception.h"
#include "xml_vocabulary.h"

#include "platform/text/text.h"
#include "platform/xmldom/dom_error.h"

#include <cmath>

namespace mapper::docs {

using mapper::values::ES_Error;
using mapper::values::QuorException;
using mapper::values::QuorRefValue;
using mapper::values::QuorValueObject;

// Takes the padding zeros off a fixed-point text: 2.500000 becomes 2.5. Zeros alone are dropped,
// so the point stays and 3.000000 becomes "3.".
std::u16string XMLDoubleText(double value) {
    std::u16string text = platform::text::Utf8ToUtf16(platform::text::FormatFixed(value, 6));
    if (text.find(u'.') != std::u16string::npos) {
        while (!text.empty() && text.back() == u'0')
            text.pop_back();
    }
    return text;
}

// ---- XMLRefValue -------------------------------------------------------------------

XMLRefValue::XMLRefValue(int32_t valueType, XMLNode valueNode, XMLNode textNode)
    : XMLInterface(nullptr), valueNode_(std::move(valueNode)), textNode_(std::move(textNode)) {
    std::u16string text;
    if (valueNode_.nodeType() == platform::xmldom::NODE_ATTRIBUTE) {
        text = valueNode_.nodeValue().value_or(u"");
        isAttribute_ = true;
    } else {
        if (!textNode_) {
            // The first text child stands for the whole content; later text nodes are not read.
            for (XMLNode c = valueNode_.firstChild(); c; c = c.nextSibling()) {
                if (c.nodeType() == platform::xmldom::NODE_TEXT) {
                    textNode_ = c;
                    break;
                }
            }
        }
        if (!textNode_) return; // no text: the held value stays empty
        text = textNode_.nodeValue().value_or(u"");
    }
    if (text.empty()) return;
    // The held value is set directly, not through this class's setters, which would write the text
    // back to the node and round a double.
    QuorValueObject* held = getValuePtr();
    switch (valueType) {
    case mapper::values::QV_BOOLEAN:
        // Only "0" is false; "false" and every other text read as true.
        held->setBool(text != u"0");
        break;
    case mapper::values::QV_INT:
        held->setInt(platform::text::AtoiPrefix(platform::text::Utf16ToUtf8(text)));
        break;
    case mapper::values::QV_DOUBLE:
        held->setDouble(platform::text::AtofPrefix(platform::text::Utf16ToUtf8(text)));
        break;
    case mapper::values::QV_STRING:
        held->setString(text);
        break;
    case mapper::values::QV_NULL:
        held->setNull();
        break;
    default:
        break;
    }
}

std::string XMLRefValue::getName() const {
    if (textNode_) return kPCDataName;
    return valueNode_ ? XMLNodeName(valueNode_) : std::string();
}

void XMLRefValue::writeText(const std::u16string& text) {
    if (textNode_) {
        textNode_.setText(text);
    } else if (isAttribute_) {
        valueNode_.setText(text);
    } else {
        // The text node goes into the element first, so that text the DOM
        // refuses is reported with the element's path.
        XMLNode created = valueNode_.ownerDocument().createTextNode(u"");
        valueNode_.appendChild(created);
        // Remembered before the text is set, so that a refused text leaves a node which the next
        // write reuses instead of adding a second one.
        textNode_ = created;
        created.setText(text);
    }
}

// Dispatches on the incoming type so that the matching setter updates both the held value and the
// document.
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
    case mapper::values::QV_EMPTY:
        getValuePtr()->setEmpty();
        // With textNode_ reset as well, a later write makes a new text node instead of writing to
        // the detached one.
        if (textNode_) {
            valueNode_.removeChild(textNode_);
            textNode_ = XMLNode();
        }
        return;
    default:
        QuorRefValue::setValue(value);
        setString(u"");
        return;
    }
}

void XMLRefValue::setDouble(double value) {
    const double tolerance = mapper::values::GetDoubleTolerance();
    // Rounds to the nearest multiple of the tolerance, halves going up: with a tolerance of 0.01,
    // 1.237 becomes floor(123.7 + 0.5) * 0.01 = 1.24. The tolerance must not be zero.
    const double rounded = std::floor(value / tolerance + 0.5) * tolerance;
    QuorRefValue::setDouble(rounded);
    writeText(XMLDoubleText(rounded));
}

void XMLRefValue::setInt(int32_t value) {
    QuorRefValue::setInt(value);
    writeText(platform::text::Utf8ToUtf16(platform::text::FormatInt(value)));
}

void XMLRefValue::setBool(bool value) {
    QuorRefValue::setBool(value);
    // Matches the constructor, which reads "0" as false.
    writeText(value ? u"1" : u"0");
}

void XMLRefValue::setString(const std::u16string& value) {
    QuorRefValue::setString(value);
    writeText(value);
}

std::u16string XMLRefValue::getEncodedValue() {
    if (!valueNode_) return QuorRefValue::getEncodedValue();
    if (isAttribute_) return valueNode_.xml();
    // Without a text node this is the DOM's missing-object error.
    return textNode_.xml();
}

// ---- XMLEmptyValue -----------------------------------------------------------------

XMLEmptyValue::XMLEmptyValue(XMLNode node)
    : XMLInterface(nullptr), QuorRefValue(!node.isNull()), node_(std::move(node)) {}

std::string XMLEmptyValue::getName() const {
    return kEmptyExistsName;
}

void XMLEmptyValue::setValue(const QuorValueObject& value) {
    // Null and empty values are refused too, unlike in XMLRefValue::setValue.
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

void XMLEmptyValue::setBool(bool value) {
    QuorRefValue::setBool(value);
}

void XMLEmptyValue::setString(const std::u16string&) {
    throw QuorException(2783, u"Cannot assign a string to an Empty field", ES_Error);
}

// Gives the words true and false, not the 1 and 0 that XMLRefValue writes.
std::u16string XMLEmptyValue::getEncodedValue() {
    return getValuePtr()->getBool() ? u"true" : u"false";
}

void XMLEmptyValue::removeIfAbsent() {
    // True means the element stays in the document.
    if (getValuePtr()->getBool()) return;
    try {
        node_.parentNode().removeChild(node_);
    } catch (const platform::xmldom::DomError&) {
        // Nothing to remove (no node, or it has no parent).
    }
}

} // namespace mapper::docs
