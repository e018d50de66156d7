// The referents: the abstract interfaces through which a mapping path reaches
// a value (QuorRef), a record-like node (QuorContext) or a repeating node
// (QuorCollection), the ownership handle QuorReferentPtr, and QuorRefValue,
// the plain value cell. The member order and the order of the virtual
// operations are part of the contract with external-function modules.
#pragma once

#include "mapper/values/quor_moniker.h"
#include "mapper/values/quor_value_object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mapper::values {

class QuorReferent;
class QuorBinary;

// Referent type codes.
enum QuorReferentType : int32_t { QR_VALUE = 1, QR_CONTEXT = 2, QR_COLLECTION = 3 };

// An owns flag and a referent pointer. Copying or assigning transfers
// ownership: the target takes pointer and flag, the source keeps the pointer
// but no longer owns it.
class QuorReferentPtr {
public:
    QuorReferentPtr();
    // Owns the referent when it is not null, unless `owns` says otherwise.
    explicit QuorReferentPtr(QuorReferent* referent, bool owns = true);
    QuorReferentPtr(const QuorReferentPtr& other);
    QuorReferentPtr(QuorReferentPtr&& other) noexcept;
    QuorReferentPtr& operator=(const QuorReferentPtr& other);
    QuorReferentPtr& operator=(QuorReferentPtr&& other) noexcept;
    ~QuorReferentPtr();

    QuorReferent* get() const { return referent_; }
    QuorReferent* operator->() const { return referent_; }
    QuorReferent& operator*() const { return *referent_; }
    explicit operator bool() const { return referent_ != nullptr; }
    bool owns() const { return owns_; }

    // Deletes an owned referent and takes the new one.
    void reset(QuorReferent* referent = nullptr, bool owns = true);
    // Gives up ownership without deleting; returns the pointer.
    QuorReferent* release();

private:
    void take(const QuorReferentPtr& other) noexcept;

    mutable bool owns_ = false;
    QuorReferent* referent_ = nullptr;
};

using QuorArgList = std::vector<QuorReferentPtr>;

// The visitor hook of the referents; nothing visits them at present.
class QuorReferentVisitor {
public:
    virtual ~QuorReferentVisitor();
};

class QuorReferent {
public:
    virtual ~QuorReferent();
    virtual void accept(QuorReferentVisitor* visitor);
    virtual std::string getName() const = 0;
    virtual int32_t getReferentType() const = 0;
    virtual bool isNull() const = 0;
    virtual bool isEmpty() const = 0;
};

class QuorRef : public QuorReferent {
public:
    ~QuorRef() override;
    int32_t getReferentType() const override;
    virtual QuorValueObject getValue() = 0;
    virtual void setValue(const QuorValueObject& value) = 0;
    virtual void setBinary(const QuorBinary& value) = 0;
    virtual void setDouble(double value) = 0;
    virtual void setInt(int32_t value) = 0;
    virtual void setBool(bool value) = 0;
    virtual void setString(const std::u16string& value) = 0;
    virtual std::u16string getEncodedValue() = 0;
};

// Enumerates a context's children.
class MonikerEnum {
public:
    virtual ~MonikerEnum();
    virtual bool hasMoreElements() = 0;
    virtual QuorMoniker nextElement() = 0;
};

class QuorContext : public QuorReferent {
public:
    ~QuorContext() override;
    int32_t getReferentType() const override;
    using QuorReferent::isEmpty;
    using QuorReferent::isNull;
    // A handle to the child; non-owning when the child lives in this context.
    virtual QuorReferentPtr getReferent(const QuorMoniker& moniker) = 0;
    virtual QuorValueObject getValue(const QuorMoniker& moniker) = 0;
    // Stores the handle as the child, taking ownership when it owns.
    virtual void setReferent(const QuorMoniker& moniker, QuorReferentPtr referent) = 0;
    virtual bool optionalFieldExists(const QuorMoniker& moniker) = 0;
    virtual std::u16string getEncodedValue() = 0;
    virtual std::unique_ptr<MonikerEnum> getMonikers() = 0;
    virtual bool isNull(const QuorMoniker& moniker) = 0;
    virtual bool isEmpty(const QuorMoniker& moniker) = 0;
};

class QuorCollection : public QuorReferent {
public:
    ~QuorCollection() override;
    int32_t getReferentType() const override;
    using QuorReferent::isEmpty;
    using QuorReferent::isNull;
    virtual int32_t getCount() = 0;
    // Source collections: getReferent(index). Target collections create the
    // item (of the kind `itemType` asks) at or beyond the count.
    virtual QuorReferentPtr itemAt(int32_t index, int32_t itemType) = 0;
    virtual QuorReferentPtr getReferent(int32_t index) = 0;
    virtual QuorValueObject getValue(int32_t index) = 0;
    virtual void setReferent(int32_t index, QuorReferentPtr referent) = 0;
    virtual bool isNull(int32_t index) = 0;
    virtual bool isEmpty(int32_t index) = 0;
    virtual std::u16string getEncodedValue() = 0;
};

// The plain value cell: a variable, an expression's result, an external
// function's result.
class QuorRefValue : public QuorRef {
public:
    QuorRefValue(); // empty
    explicit QuorRefValue(int32_t value);
    explicit QuorRefValue(const QuorValueObject& value);
    // The value QuorValueObject makes of the same argument, so that a
    // boolean, a double or a text is held as one and not turned into an int.
    explicit QuorRefValue(bool value);
    explicit QuorRefValue(double value);
    explicit QuorRefValue(const std::u16string& value);
    explicit QuorRefValue(const char16_t* value);
    explicit QuorRefValue(const QuorBinary& value);
    template <class T> explicit QuorRefValue(const T*) = delete;
    ~QuorRefValue() override;

    std::string getName() const override; // "RefValue()"
    bool isNull() const override;
    bool isEmpty() const override;
    QuorValueObject getValue() override;
    void setValue(const QuorValueObject& value) override;
    void setBinary(const QuorBinary& value) override;
    void setDouble(double value) override;
    void setInt(int32_t value) override;
    void setBool(bool value) override;
    void setString(const std::u16string& value) override;
    std::u16string getEncodedValue() override;
    virtual QuorValueObject getValueCopy();
    // The held value, for callers that read or bind it in place.
    virtual QuorValueObject* getValuePtr();

private:
    QuorValueObject value_;
};

// The text of whatever the handle denotes; "" for no referent or an unknown
// kind.
std::u16string EncodeReferent(const QuorReferentPtr& referent);

} // namespace mapper::values
