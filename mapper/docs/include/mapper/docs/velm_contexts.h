// The message input of a mapping as the mapping program reads it: thin
// adapters over the message library's element tree, made on demand by the
// parent's getReferent and handed out in owning handles. The element found
// for a step (its node type and definition facts), never the step's type
// code, decides the adapter: a field value (VelmRefValue), a structure
// (VelmOffsetContext), a repeat, array or message set (VelmIndexedCollection),
// an array field's one pseudo-child "children" (VelmArrayContext) or the one
// message of a non-repeating message set (VelmMsgSetChild). No adapter owns
// its element; the message tree outlives them all. The input is read-only:
// the source side never writes into the message.
#pragma once

#include "mapper/values/quor_referent.h"

#include <cstdint>
#include <memory>
#include <string>

namespace msglib {
class MessageElement;
}

namespace mapper::docs {

// One structure of the message (a message, group, segment, composite).
class VelmOffsetContext : public mapper::values::QuorContext {
public:
    using QuorMoniker = mapper::values::QuorMoniker;
    using QuorReferentPtr = mapper::values::QuorReferentPtr;
    using QuorValueObject = mapper::values::QuorValueObject;

    explicit VelmOffsetContext(msglib::MessageElement* element) : element_(element) {}
    ~VelmOffsetContext() override;
    VelmOffsetContext(const VelmOffsetContext&) = delete;
    VelmOffsetContext& operator=(const VelmOffsetContext&) = delete;

    std::string getName() const override;
    bool isNull() const override;
    bool isEmpty() const override;
    using QuorContext::isEmpty;
    using QuorContext::isNull;
    // The child the step's path names. QuorException 2503 for a path the
    // element does not know; 2508 to 2511 for an empty or null composite,
    // repeat or message set (Warning when the child is optional).
    QuorReferentPtr getReferent(const QuorMoniker& moniker) override;
    QuorValueObject getValue(const QuorMoniker& moniker) override;
    void setReferent(const QuorMoniker& moniker, QuorReferentPtr referent) override; // 2504
    bool optionalFieldExists(const QuorMoniker& moniker) override;                   // 2518
    std::u16string getEncodedValue() override;
    std::unique_ptr<mapper::values::MonikerEnum> getMonikers() override;
    bool isNull(const QuorMoniker& moniker) override;  // 2503
    bool isEmpty(const QuorMoniker& moniker) override; // 2503
    // The child at a flat position: 2505 for a bad position, 2514 to 2517 as
    // the by-name form.
    virtual QuorReferentPtr getReferent(int32_t position);
    virtual void setReferent(int32_t position, QuorReferentPtr referent); // 2506
    virtual int32_t getChildCount();

    msglib::MessageElement* getElement() const { return element_; }

    // The names of the element's children, counted when getMonikers was
    // called; 2519 past the end.
    class ContextMonikerEnum : public mapper::values::MonikerEnum {
    public:
        explicit ContextMonikerEnum(msglib::MessageElement* element);
        bool hasMoreElements() override { return next_ < limit_; }
        QuorMoniker nextElement() override;

    private:
        msglib::MessageElement* element_;
        int32_t limit_ = 0;
        int32_t next_ = 0;
    };

protected:
    msglib::MessageElement* element_;
};

// The message of a message set that does not repeat (or, while the set holds
// none, the set itself): reached only by the message's exact name, so that
// a program reads set, message name, then the message's children.
class VelmMsgSetChild : public VelmOffsetContext {
public:
    using VelmOffsetContext::getReferent;
    using VelmOffsetContext::VelmOffsetContext;
    QuorReferentPtr getReferent(const QuorMoniker& moniker) override; // 2550
    bool optionalFieldExists(const QuorMoniker& moniker) override;
    QuorReferentPtr getReferent(int32_t position) override; // 2551
};

// The occurrences of a repeat, the items of an array field or the messages
// of a message set, by index from 0.
class VelmIndexedCollection : public mapper::values::QuorCollection {
public:
    using QuorReferentPtr = mapper::values::QuorReferentPtr;
    using QuorValueObject = mapper::values::QuorValueObject;

    explicit VelmIndexedCollection(msglib::MessageElement* element) : element_(element) {}
    ~VelmIndexedCollection() override;
    VelmIndexedCollection(const VelmIndexedCollection&) = delete;
    VelmIndexedCollection& operator=(const VelmIndexedCollection&) = delete;

    std::string getName() const override;
    bool isNull() const override;
    bool isEmpty() const override;
    using QuorCollection::isEmpty;
    using QuorCollection::isNull;
    int32_t getCount() override;
    QuorReferentPtr itemAt(int32_t index, int32_t itemType) override;
    // 2500 below 0, 2501 at or past the count.
    QuorReferentPtr getReferent(int32_t index) override;
    QuorValueObject getValue(int32_t index) override;
    void setReferent(int32_t index, QuorReferentPtr referent) override; // 2502
    bool isNull(int32_t index) override;
    bool isEmpty(int32_t index) override;
    std::u16string getEncodedValue() override;

    msglib::MessageElement* getElement() const { return element_; }

protected:
    msglib::MessageElement* element_;
};

// An array field that does not repeat: its one pseudo-child "children" (any
// letter case) is the collection of its items.
class VelmArrayContext : public mapper::values::QuorContext {
public:
    using QuorMoniker = mapper::values::QuorMoniker;
    using QuorReferentPtr = mapper::values::QuorReferentPtr;
    using QuorValueObject = mapper::values::QuorValueObject;

    explicit VelmArrayContext(msglib::MessageElement* element) : element_(element) {}
    ~VelmArrayContext() override;
    VelmArrayContext(const VelmArrayContext&) = delete;
    VelmArrayContext& operator=(const VelmArrayContext&) = delete;

    std::string getName() const override;
    bool isNull() const override;
    bool isEmpty() const override;
    using QuorContext::isEmpty;
    using QuorContext::isNull;
    QuorReferentPtr getReferent(const QuorMoniker& moniker) override; // 2557
    QuorValueObject getValue(const QuorMoniker& moniker) override;
    void setReferent(const QuorMoniker& moniker, QuorReferentPtr referent) override; // 2558
    bool optionalFieldExists(const QuorMoniker& moniker) override;                   // 2559
    std::u16string getEncodedValue() override;
    // "children", then 2560.
    std::unique_ptr<mapper::values::MonikerEnum> getMonikers() override;
    bool isNull(const QuorMoniker&) override { return false; }
    bool isEmpty(const QuorMoniker&) override { return false; }

    msglib::MessageElement* getElement() const { return element_; }

protected:
    // Whether the step names the pseudo-child.
    static bool namesChildren(const QuorMoniker& moniker);

    msglib::MessageElement* element_;
};

// A field's value, read from the field when the handle is made. On the input
// side the setters change the held value only. On the output side a value
// that was assigned (any setter, or the held value taken for writing in
// place) is written into the field when the handle dies; one only read
// leaves the field as it stood.
class VelmRefValue : public mapper::values::QuorRefValue {
public:
    // `writesBack` is true for the output side.
    VelmRefValue(msglib::MessageElement* element, bool writesBack);
    // Writes an assigned value back. A failure of that write is recorded in
    // the errors of the run in progress (or reported as a diagnostic outside
    // a run), never thrown out of the destructor.
    ~VelmRefValue() override;
    VelmRefValue(const VelmRefValue&) = delete;
    VelmRefValue& operator=(const VelmRefValue&) = delete;

    std::string getName() const override;
    void setValue(const mapper::values::QuorValueObject& value) override;
    void setBinary(const mapper::values::QuorBinary& value) override;
    void setDouble(double value) override;
    void setInt(int32_t value) override;
    void setBool(bool value) override;
    void setString(const std::u16string& value) override;
    // The field's own text, not the held value.
    std::u16string getEncodedValue() override;
    mapper::values::QuorValueObject* getValuePtr() override;

    msglib::MessageElement* getElement() const { return element_; }
    bool isAssigned() const { return assigned_; }

    // Writes the held value into the field: null and empty as such, an int
    // as decimal text, a double as "%f" without trailing zeros, a string as
    // it is, a boolean as "1" or "0", binary as its bytes.
    void writeBack();

private:
    msglib::MessageElement* element_;
    bool writesBack_;
    bool assigned_ = false;
};

} // namespace mapper::docs
