// The message output of a mapping as the mapping program builds it: the
// writable twins of the input adapters. They address children the same way
// but never report a child as missing, append repeat occurrences and the
// messages of a message set on demand, and take flat message text for whole
// structures (the set-encoded statement). Field values are the input side's
// VelmRefValue in its writing form: an assigned value reaches its field when
// its handle dies, so the output is complete once every handle is released.
#pragma once

#include "mapper/docs/velm_contexts.h"
#include "mapper/runtime/quor_seams.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mapper::docs {

// One structure of the output message; the root is made over the new
// message.
class VelmTargetOffsetContext : public VelmOffsetContext {
public:
    using VelmOffsetContext::VelmOffsetContext;
    // The child the step's path names; 2507 for a path the element does not
    // know.
    QuorReferentPtr getReferent(const QuorMoniker& moniker) override;
    QuorReferentPtr getReferent(int32_t position) override; // 2507
    // Parses flat message text into the element (what is left unread is
    // dropped).
    void setEncodedValue(const std::u16string& text);
};

// The occurrences of an output repeat, array or message set: an index past
// the end appends occurrences up to it (a message set: exactly one new
// message at a time, chosen when the program names it).
class VelmTargetIndexedCollection : public VelmIndexedCollection {
public:
    using VelmIndexedCollection::VelmIndexedCollection;
    // 2552 for a message set index past the next free one.
    QuorReferentPtr getReferent(int32_t index) override;
    void setEncodedValue(const std::u16string& text);
};

class VelmTargetArrayContext : public VelmArrayContext {
public:
    using VelmArrayContext::VelmArrayContext;
    QuorReferentPtr getReferent(const QuorMoniker& moniker) override; // 2557
};

// One message position of an output message set: without a message until
// the program names one (which appends a message of that type), then that
// message for good.
class VelmTargetMsgSetChild : public mapper::values::QuorContext {
public:
    using QuorMoniker = mapper::values::QuorMoniker;
    using QuorReferentPtr = mapper::values::QuorReferentPtr;
    using QuorValueObject = mapper::values::QuorValueObject;

    VelmTargetMsgSetChild(msglib::MessageElement* set, msglib::MessageElement* message)
        : set_(set), message_(message) {}
    ~VelmTargetMsgSetChild() override;
    VelmTargetMsgSetChild(const VelmTargetMsgSetChild&) = delete;
    VelmTargetMsgSetChild& operator=(const VelmTargetMsgSetChild&) = delete;

    std::string getName() const override;
    bool isNull() const override { return false; }
    bool isEmpty() const override;
    using QuorContext::isEmpty;
    using QuorContext::isNull;
    // The message of the step's exact name: appended when none is chosen
    // (2555 when the set defines no such message); 2554 when another one is.
    QuorReferentPtr getReferent(const QuorMoniker& moniker) override;
    QuorValueObject getValue(const QuorMoniker& moniker) override;
    void setReferent(const QuorMoniker& moniker, QuorReferentPtr referent) override; // 2556
    bool optionalFieldExists(const QuorMoniker& moniker) override;
    std::u16string getEncodedValue() override;
    std::unique_ptr<mapper::values::MonikerEnum> getMonikers() override;
    bool isNull(const QuorMoniker&) override { return false; }
    bool isEmpty(const QuorMoniker& moniker) override;
    QuorReferentPtr getReferent(int32_t position);                // 2553
    void setReferent(int32_t position, QuorReferentPtr referent); // 2556
    int32_t getChildCount();

    msglib::MessageElement* getSet() const { return set_; }
    msglib::MessageElement* getMessage() const { return message_; }

private:
    msglib::MessageElement* set_;
    msglib::MessageElement* message_;
};

// The message side of the set-encoded statement: a field value takes the
// text as its string value, an output structure or collection parses it.
class VelmMessageTargets : public mapper::runtime::MessageTargetSeam {
public:
    bool SetEncoded(mapper::values::QuorReferent& target, const std::u16string& text) override;
};

// The process's message-side targets, bound to the runtime's seam; whoever
// runs mapping programs over messages binds it once.
void BindMessageTargets();

} // namespace mapper::docs
