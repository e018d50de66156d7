// Reads one segment of message text: finds the segment definitions that may
// stand at the input position through the tag maps of the warehouse's
// message sets, moves the parse context into the right message set with the
// right separators, and lets a free-standing segment parse itself. A
// candidate with match entries is tried tentatively and abandoned when its
// parse fails; when nothing fits, the text up to the next segment separator
// comes back as an unrecognised segment. The message, message-set and
// top-level parsers place what it reads.
#pragma once

#include "msglib/defs/LookaheadNode.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/tree/SegmentImpl.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace msglib {

class MessageElement;
class MessageSetDefn;
class MessageWarehouseDefn;
class SegmentDefn;
class TrialReadMemo;

// What a client asks to hear of every message parsed inside an embedded
// message set: a function taking the message, or one taking the message and
// the caller's value. A true answer drops the message from its set again.
struct MessageCallback {
    bool (*onMessage)(MessageElement* message) = nullptr;
    bool (*onMessageWithValue)(MessageElement* message, void* value) = nullptr;
    void* value = nullptr;

    bool Empty() const { return !onMessage && !onMessageWithValue; }
    // Calls whichever function is given; false when none is.
    bool Call(MessageElement* message) const;
};

// One segment as the reader delivered it. Move-only: the result owns its
// segment until a tree takes it for good (the segment is attached and marked
// placed) and owns the stream position saved before the segment was read.
// The separator lists belong to the parse context; `ownsList` only records
// that `list` was made for this segment.
class SegmentReadResult {
public:
    SegmentReadResult();
    SegmentReadResult(SegmentReadResult&& other) noexcept;
    SegmentReadResult& operator=(SegmentReadResult&& other) noexcept;
    SegmentReadResult(const SegmentReadResult&) = delete;
    SegmentReadResult& operator=(const SegmentReadResult&) = delete;
    // A segment still attached to a tree stays with the tree (it is marked
    // placed and let go); any other segment is deleted.
    ~SegmentReadResult();

    // Nothing could be read: no segment, no text and no message set.
    bool ReadNothing() const { return !segment && text.empty() && setIndex == -1; }

    // The reader moved into a message set, or started a new header in it,
    // for this segment.
    bool setEntered = false;
    bool ownsList = false;
    // The separators in force for the segment.
    SeparatorList* list = nullptr;
    // The recognised segment; null for an unrecognised one.
    std::unique_ptr<SegmentImpl> segment;
    // The text of an unrecognised segment, tag included.
    std::u16string text;
    int32_t segmentNumber = 0;
    // The message set the segment was read for.
    int32_t setIndex = -1;
    // Where the segment began.
    std::optional<ParserPosition> position;

private:
    void LetGoOfPlacedSegment();

    // Counted among the live results (only while a test counts them).
    bool counted_ = false;
};

// The segments read and not yet placed, in stream order, and a position in
// them (the next segment to place; end when none is pending). A message parse
// lets go of the segments it has passed once nothing can return to them;
// `keepFrom` is the number of the oldest segment that a frame of the parse
// may still go back to (a message-set candidate that another may follow, a
// placing that resumes reading where it began).
class ReadQueue : public std::list<SegmentReadResult> {
public:
    static constexpr int32_t kNothingKept = std::numeric_limits<int32_t>::max();
    int32_t keepFrom = kNothingKept;
};
using QueuePosition = ReadQueue::iterator;

// Keeps the segments from `number` on while it lives.
class QueueHold {
public:
    QueueHold(ReadQueue& queue, int32_t number) : queue_(queue), previous_(queue.keepFrom) {
        queue_.keepFrom = std::min(previous_, number);
    }
    ~QueueHold() { queue_.keepFrom = previous_; }
    QueueHold(const QueueHold&) = delete;
    QueueHold& operator=(const QueueHold&) = delete;

private:
    ReadQueue& queue_;
    int32_t previous_;
};

// The most read results that were alive at once since the last reset (a
// count for tests of how much a parse holds). Results are counted only from
// the first reset on, so that parses outside such tests touch no shared
// counter.
size_t PeakReadResultsForTesting();
void ResetPeakReadResultsForTesting();

// Reads exactly one segment. `expected` are the segment definitions the
// caller's structure expects next, `reachable` those its sequence automaton
// reaches from the current nodes, nearest first (CollectCandidateSets);
// callers other than the message parse pass null for both. A read that
// consumes nothing while input remains takes at least one character as
// unrecognised text, so every loop over reads ends. `memo`, when given, keeps
// what trial reads learn of the definitions from one read to the next.
SegmentReadResult ReadSegment(const MessageWarehouseDefn& warehouse, ParseContext& context,
                              ParserStream& in,
                              const std::vector<const SegmentDefn*>* expected = nullptr,
                              const std::vector<const SegmentDefn*>* reachable = nullptr,
                              TrialReadMemo* memo = nullptr);

// Moves the context to the message set of `result.setIndex` for a segment of
// definition `candidate` (null for an unrecognised one) and returns the list
// now in force. A new list is adopted by the context.
SeparatorList* EnterMessageSet(const MessageWarehouseDefn& warehouse, ParseContext& context,
                               const SegmentDefn* candidate, SegmentReadResult& result);

// The segment definitions the sequence automaton reaches from the given
// nodes, by the number of steps to them (the nearest first); of equal counts
// the first found is kept.
void CollectCandidateSets(const std::vector<int32_t>& itemIndexes,
                          const LookaheadAutomaton& sequenceLookahead,
                          std::vector<const SegmentDefn*>& out);

// The index of a loaded message set in its warehouse, or -1.
int32_t MessageSetIndex(const MessageWarehouseDefn& warehouse, const MessageSetDefn* set);

} // namespace msglib
