// The frames and local repeats in which a running mapping program keeps its
// variables: QuorOffsetContext (the main program's frame and the globals
// frame), QuorTargetOffsetContext (procedure and function frames, which
// create a missing child on first use), QuorIndexedCollection (a local
// repeat) and QuorTargetIndexedCollection (one that creates its items).
#pragma once

#include "mapper/values/quor_referent.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mapper::runtime {

using mapper::values::MonikerEnum;
using mapper::values::QuorCollection;
using mapper::values::QuorContext;
using mapper::values::QuorMoniker;
using mapper::values::QuorReferent;
using mapper::values::QuorReferentPtr;
using mapper::values::QuorValueObject;

// A named array of child positions. A negative moniker index addresses a
// global through the globals link: index -(i + 1) is global i.
class QuorOffsetContext : public QuorContext {
public:
    QuorOffsetContext(std::string name, int32_t slotCount);
    ~QuorOffsetContext() override;
    QuorOffsetContext(const QuorOffsetContext&) = delete;
    QuorOffsetContext& operator=(const QuorOffsetContext&) = delete;

    std::string getName() const override { return name_; }
    bool isNull() const override { return false; }
    bool isEmpty() const override { return false; }
    QuorReferentPtr getReferent(const QuorMoniker& moniker) override;
    QuorValueObject getValue(const QuorMoniker& moniker) override;
    void setReferent(const QuorMoniker& moniker, QuorReferentPtr referent) override;
    bool optionalFieldExists(const QuorMoniker& moniker) override;
    std::u16string getEncodedValue() override;
    std::unique_ptr<MonikerEnum> getMonikers() override;
    bool isNull(const QuorMoniker& moniker) override;
    bool isEmpty(const QuorMoniker& moniker) override;

    virtual QuorReferentPtr getReferent(int32_t position);
    virtual void setReferent(int32_t position, QuorReferentPtr referent);
    virtual int32_t getChildCount() const { return int32_t(slots_.size()); }
    void setGlobalsLink(QuorOffsetContext* globals, bool owns);
    QuorOffsetContext* getGlobalsLink() const { return globals_; }

    // When `referent` is a child this frame owns, the frame gives up owning
    // it and returns true: a function's result that is one of its frame's
    // own cells then outlives the frame.
    bool releaseOwned(QuorReferent* referent);

protected:
    std::string name_;
    std::vector<QuorReferentPtr> slots_;
    QuorOffsetContext* globals_ = nullptr;
    bool ownsGlobals_ = false;
};

// A procedure or function frame: reading a missing child creates it, by the
// moniker's type code (1 a value, 2 or 4 a sub-context, 3 a local repeat).
class QuorTargetOffsetContext : public QuorOffsetContext {
public:
    using QuorOffsetContext::getReferent;
    using QuorOffsetContext::QuorOffsetContext;
    QuorReferentPtr getReferent(const QuorMoniker& moniker) override;
};

// A local repeat: items 0 to count - 1.
class QuorIndexedCollection : public QuorCollection {
public:
    explicit QuorIndexedCollection(std::string name);
    ~QuorIndexedCollection() override;
    QuorIndexedCollection(const QuorIndexedCollection&) = delete;
    QuorIndexedCollection& operator=(const QuorIndexedCollection&) = delete;

    std::string getName() const override { return name_; }
    bool isNull() const override { return false; }
    bool isEmpty() const override { return false; }
    int32_t getCount() override { return count_; }
    QuorReferentPtr itemAt(int32_t index, int32_t itemType) override;
    QuorReferentPtr getReferent(int32_t index) override;
    QuorValueObject getValue(int32_t index) override;
    void setReferent(int32_t index, QuorReferentPtr referent) override;
    bool isNull(int32_t index) override;
    bool isEmpty(int32_t index) override;
    std::u16string getEncodedValue() override;
    // The slots held, at least the count (starts at 5).
    int32_t getCapacity() const { return int32_t(slots_.size()); }

protected:
    std::string name_;
    int32_t count_ = 0;
    std::vector<QuorReferentPtr> slots_;
};

// A local repeat whose itemAt creates a missing item (and so appends at the
// count): 1 a value, 2 or 4 a sub-context, 3 a nested repeat.
class QuorTargetIndexedCollection : public QuorIndexedCollection {
public:
    using QuorIndexedCollection::QuorIndexedCollection;
    QuorReferentPtr itemAt(int32_t index, int32_t itemType) override;
};

} // namespace mapper::runtime
