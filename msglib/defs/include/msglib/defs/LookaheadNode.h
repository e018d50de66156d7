// The nodes and edges of the lookahead automata of a message: which item
// positions may follow which, with the labels the parser compares with segment
// names.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace msglib {

class MessageItemDefn;
class SegmentDefn;

struct LookaheadNode;

// An edge of an automaton. Large messages have millions of them, so the
// label is kept as a pointer and a length into text that lives as long as the
// definition.
struct LookaheadEntry {
    // The name the edge leads to, compared with segment names by the parser.
    const char* labelText = "";
    int32_t labelLength = 0;
    // Lookahead: the repeat limit (kUnboundedCount for none). Sequence
    // automaton: the number of lookahead steps the edge spans.
    int32_t count = 0;
    LookaheadNode* target = nullptr;

    std::string_view Label() const { return std::string_view(labelText, size_t(labelLength)); }
    void SetLabel(std::string_view text) {
        labelText = text.data();
        labelLength = int32_t(text.size());
    }
};

struct LookaheadNode {
    int32_t index = 0;
    std::vector<int32_t> itemPath;
    // Null for the start and the end node.
    const MessageItemDefn* item = nullptr;
    std::vector<LookaheadEntry> edges;
};

// The nodes of one automaton; node 0 is the start.
using LookaheadAutomaton = std::vector<std::unique_ptr<LookaheadNode>>;

// What a parse standing on a lookahead node expects next, worked out from
// the automata alone: the edges out of the node by label (equal labels in the
// order found, each target once), the segment definitions they name, and the
// definitions the sequence automaton reaches from the node, nearest first.
struct LookaheadExpectation {
    struct Edge {
        std::string_view label;
        const LookaheadNode* target;
    };
    std::vector<Edge> edges;
    std::vector<const SegmentDefn*> definitions;
    std::vector<const SegmentDefn*> reachable;
};

inline constexpr int32_t kUnboundedCount = 2147483647;

} // namespace msglib
