// QuorTree, the base of every node of a loaded mapping program, and what the
// nodes share while they are read from a mapping file and shown as text.
#pragma once

#include "mapper/runtime/quor_node_arena.h"
#include "mapper/values/quor_file.h"
#include "mapper/values/quor_moniker.h"
#include "mapper/values/quor_value_object.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace mapper::runtime {

using mapper::values::QuorInputFile;
using mapper::values::QuorMoniker;
using mapper::values::QuorOutputFile;
using mapper::values::QuorValueObject;

// The visitor hook of the program tree; nothing visits it at present.
class QuorVisitor {
public:
    virtual ~QuorVisitor();
};

class QuorPrinter;

class QuorTree {
public:
    virtual ~QuorTree();
    virtual void accept(QuorVisitor* visitor);
    // Writes the node in the text form of the mapping-file assembler.
    virtual void print(QuorPrinter& out) const = 0;

    // A node comes from the node arena of the program being loaded on this
    // thread (see QuorNodeArena), otherwise from the heap; delete gives it
    // back to where it came from. Owning a node is the same either way.
    static void* operator new(size_t size) { return QuorNodeAllocate(size); }
    static void operator delete(void* node, size_t size);
};

// The members a node class with a file form overrides: its body read from
// and written to the mapping file, its tag, and its assembler text. Node
// classes declare them with this one line.
#define QUOR_FILE_FORM_MEMBERS                                                                     \
    bool read(QuorInputFile& in) override;                                                         \
    bool write(QuorOutputFile& out) const override;                                                \
    bool writeTypeTag(QuorOutputFile& out) const override;                                         \
    void print(QuorPrinter& out) const override

// How deeply expressions, paths and statements may nest inside one another in
// a mapping file. Reading, linking, evaluating and deleting a program all
// recurse along its nesting, so a hostile file must not be able to make it
// deep enough to exhaust the stack.
inline constexpr int kQuorMaxNesting = 256;

// Counts one level of nesting while a node is read; false (the read fails)
// beyond kQuorMaxNesting.
class QuorNestingGuard {
public:
    // Inline: every node read passes through one.
    QuorNestingGuard() : ok_(++depth_ <= kQuorMaxNesting) {}
    ~QuorNestingGuard() { --depth_; }
    QuorNestingGuard(const QuorNestingGuard&) = delete;
    QuorNestingGuard& operator=(const QuorNestingGuard&) = delete;
    explicit operator bool() const { return ok_; }

private:
    // The depth of the reads in progress on this thread.
    static inline thread_local constinit int depth_ = 0;
    bool ok_;
};

// Reads a 32-bit count that must not be negative.
bool ReadCount(QuorInputFile& in, int32_t& count);
// Reads a count and that many monikers.
bool ReadMonikers(QuorInputFile& in, std::vector<QuorMoniker>& out);
bool WriteMonikers(QuorOutputFile& out, const std::vector<QuorMoniker>& monikers);

// Builds the text form: s-expressions, one statement or declaration a line.
class QuorPrinter {
public:
    // "(name"; the matching close() writes ")".
    void open(const char* name);
    void close();
    // Starts a new line at the current depth, for the items of a block.
    void newline();
    void atom(const std::string& text);
    void integer(int64_t value);
    // A narrow text: bytes, with \xHH for anything but printable ASCII.
    void narrow(const std::string& text);
    // A wide text: printable ASCII as it is, \uHHHH for every other unit.
    void wide(const std::u16string& text);
    void moniker(const QuorMoniker& moniker);
    void value(const QuorValueObject& value);
    const std::string& text() const { return text_; }

private:
    void space();
    std::string text_;
    int depth_ = 0;
};

} // namespace mapper::runtime
