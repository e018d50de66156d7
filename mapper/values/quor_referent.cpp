/*
 * Holds referents through a pointer with a movable ownership flag, and supplies the stock value
 * referent. Copying or assigning a QuorReferentPtr hands the duty to delete to the target, while
 * the source still points at the same object. QuorRefValue wraps a QuorValueObject and forwards to
 * it. EncodeReferent turns a referent into text by asking for its type code and casting to the
 * matching interface.
 */
#include "mapper/values/quor_referent.h"

namespace mapper::values {

// ---- QuorReferentPtr -----------------------------------------------------------

QuorReferentPtr::QuorReferentPtr() = default;

// A null referent is never marked as owned.
QuorReferentPtr::QuorReferentPtr(QuorReferent* referent, bool owns)
    : owns_(referent != nullptr && owns), referent_(referent) {}

// The source is const yet gives up its ownership. It can still reach the referent, but only as
// long as the new owner keeps it alive.
QuorReferentPtr::QuorReferentPtr(const QuorReferentPtr& other)
    : owns_(other.owns_), referent_(other.referent_) {
    other.owns_ = false;
}

QuorReferentPtr::QuorReferentPtr(QuorReferentPtr&& other) noexcept
    : owns_(other.owns_), referent_(other.referent_) {
    other.owns_ = false;
}

void QuorReferentPtr::take(const QuorReferentPtr& other) noexcept {
    if (this == &other) return;
    if (other.referent_ != referent_) {
        if (owns_) delete referent_;
        referent_ = other.referent_;
        owns_ = other.owns_;
    } else {
        // Both point at the same object, so nothing is deleted, and this pointer owns it if either
        // did. An owner assigned from a plain observer therefore stays the owner.
        owns_ = owns_ || other.owns_;
    }
    other.owns_ = false;
}

QuorReferentPtr& QuorReferentPtr::operator=(const QuorReferentPtr& other) {
    take(other);
    return *this;
}

QuorReferentPtr& QuorReferentPtr::operator=(QuorReferentPtr&& other) noexcept {
    take(other);
    return *this;
}

QuorReferentPtr::~QuorReferentPtr() {
    if (owns_) delete referent_;
}

void QuorReferentPtr::reset(QuorReferent* referent, bool owns) {
    // Resetting to the pointer already held changes only the ownership flag and must not delete
    // the object.
    if (referent != referent_ && owns_) delete referent_;
    referent_ = referent;
    owns_ = referent != nullptr && owns;
}

// The pointer stays set after the call; only the duty to delete passes to the caller, if this
// object had it.
QuorReferent* QuorReferentPtr::release() {
    owns_ = false;
    return referent_;
}

// ---- interfaces ----------------------------------------------------------------

QuorReferentVisitor::~QuorReferentVisitor() = default;

QuorReferent::~QuorReferent() = default;
void QuorReferent::accept(QuorReferentVisitor*) {}

QuorRef::~QuorRef() = default;
// EncodeReferent casts by this code without a further check, so a class reporting QR_VALUE has to
// derive from QuorRef. The same holds for the context and collection codes.
int32_t QuorRef::getReferentType() const {
    return QR_VALUE;
}

MonikerEnum::~MonikerEnum() = default;

QuorContext::~QuorContext() = default;
int32_t QuorContext::getReferentType() const {
    return QR_CONTEXT;
}

QuorCollection::~QuorCollection() = default;
int32_t QuorCollection::getReferentType() const {
    return QR_COLLECTION;
}

// ---- QuorRefValue --------------------------------------------------------------

QuorRefValue::QuorRefValue() = default;
QuorRefValue::QuorRefValue(int32_t value) : value_(value) {}
QuorRefValue::QuorRefValue(const QuorValueObject& value) : value_(value) {}
QuorRefValue::QuorRefValue(bool value) : value_(value) {}
QuorRefValue::QuorRefValue(double value) : value_(value) {}
QuorRefValue::QuorRefValue(const std::u16string& value) : value_(value) {}
// A null pointer becomes an empty string in the QuorValueObject constructor.
QuorRefValue::QuorRefValue(const char16_t* value) : value_(value) {}
QuorRefValue::QuorRefValue(const QuorBinary& value) : value_(value) {}
QuorRefValue::~QuorRefValue() = default;

std::string QuorRefValue::getName() const {
    return "RefValue()";
}
bool QuorRefValue::isNull() const {
    return value_.isNull();
}
bool QuorRefValue::isEmpty() const {
    return value_.isEmpty();
}
QuorValueObject QuorRefValue::getValue() {
    return value_;
}
void QuorRefValue::setValue(const QuorValueObject& value) {
    value_ = value;
}
void QuorRefValue::setBinary(const QuorBinary& value) {
    value_.setBinary(value);
}
void QuorRefValue::setDouble(double value) {
    value_.setDouble(value);
}
void QuorRefValue::setInt(int32_t value) {
    value_.setInt(value);
}
void QuorRefValue::setBool(bool value) {
    value_.setBool(value);
}
void QuorRefValue::setString(const std::u16string& value) {
    value_.setString(value);
}
std::u16string QuorRefValue::getEncodedValue() {
    return value_.getEncodedValue();
}
QuorValueObject QuorRefValue::getValueCopy() {
    return value_;
}
QuorValueObject* QuorRefValue::getValuePtr() {
    // Gives access to the stored value itself, unlike getValue, which returns a copy. The pointer
    // is good only while this object lives.
    return &value_;
}

std::u16string EncodeReferent(const QuorReferentPtr& referent) {
    QuorReferent* r = referent.get();
    // An empty pointer and an unknown type code both give an empty text.
    if (!r) return std::u16string();
    switch (r->getReferentType()) {
    case QR_VALUE:
        return static_cast<QuorRef*>(r)->getEncodedValue();
    case QR_CONTEXT:
        return static_cast<QuorContext*>(r)->getEncodedValue();
    case QR_COLLECTION:
        return static_cast<QuorCollection*>(r)->getEncodedValue();
    default:
        return std::u16string();
    }
}

} // namespace mapper::values
