// Builds the two automata of a message from its items: `lookahead` says which
// position may directly follow which, `sequenceLookahead` links every position
// to every later one with the number of lookahead steps between them.
#include "LoadBudget.h"
#include "LoadSupport.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SegmentGroupDefn.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

namespace msglib {

namespace {
constexpr const char* kUnorderedMessageSet = "Invalid message item type in unordered group";

std::string_view CutAtColon(std::string_view text) {
    return text.substr(0, text.find(':'));
}

bool IsPosition(const MessageItemDefn& item) {
    return item.GetKind() == MessageItemDefn::kSegment ||
           item.GetKind() == MessageItemDefn::kMessageSet;
}
} // namespace

class LookaheadBuilder {
public:
    LookaheadBuilder(MessageDefn& message, LoadBudget* budget)
        : message_(message), budget_(budget) {}

    // The counting pass alone: charges the budget and fails where Build
    // would, building nothing.
    void Count() {
        counting_ = true;
        Walk();
    }

    void Build() {
        message_.lookahead_.clear();
        message_.sequenceLookahead_.clear();
        // The walks run twice. The first only counts the nodes and the edges
        // of each node, against the load's budget: automata grow with the
        // square of the items, and a message that cannot have them fails
        // before anything of them is allocated. The second builds them, each
        // edge list at its final size.
        counting_ = true;
        Walk();
        counting_ = false;
        Walk();
        CountSequenceSteps();
    }

private:
    using NodeSet = std::set<int32_t>;
    using Path = std::vector<int32_t>;

    // What the budget counts for an edge: the edge itself and its share of
    // the arrays the step counting keeps while it runs.
    static constexpr uint64_t kEdgeCost = sizeof(LookaheadEntry) + 2 * sizeof(int32_t);

    void Walk() {
        automaton_ = 0;
        nodes_ = &message_.lookahead_;
        NodeSet frontier{Create({}, nullptr)};
        NodeSet first;
        WalkLookahead(message_.items_, {}, frontier, first, false, 0);
        int32_t end = Create({}, nullptr);
        for (int32_t n : frontier)
            AddEdge(n, end, "$", 0);
        message_.lookaheadNodeCount_ = int32_t(message_.lookahead_.size());

        automaton_ = 1;
        nodes_ = &message_.sequenceLookahead_;
        NodeSet seen{Create({}, nullptr)};
        WalkSequence(message_.items_, {}, seen, false, 0);
        end = Create({}, nullptr);
        for (int32_t n : seen)
            AddEdge(n, end, "$", 0);
    }

    int32_t Create(Path path, const MessageItemDefn* item) {
        if (counting_) {
            if (budget_)
                budget_->Charge(1, load::HeapCost<LookaheadNode>() + sizeof(void*) +
                                       path.size() * sizeof(int32_t));
            items_[automaton_].push_back(item);
            edgeCounts_[automaton_].push_back(0);
            return int32_t(items_[automaton_].size()) - 1;
        }
        auto node = std::make_unique<LookaheadNode>();
        node->index = int32_t(nodes_->size());
        node->itemPath = std::move(path);
        node->item = item;
        node->edges.reserve(edgeCounts_[automaton_][size_t(node->index)]);
        nodes_->push_back(std::move(node));
        return int32_t(nodes_->size()) - 1;
    }

    const MessageItemDefn& ItemOf(int32_t node) const {
        return counting_ ? *items_[automaton_][size_t(node)] : *(*nodes_)[size_t(node)]->item;
    }

    void AddEdge(int32_t from, int32_t to, std::string_view label, int32_t count) {
        if (counting_) {
            if (budget_) budget_->Charge(1, kEdgeCost);
            ++edgeCounts_[automaton_][size_t(from)];
            return;
        }
        LookaheadEntry e;
        e.SetLabel(label);
        e.count = count;
        e.target = (*nodes_)[size_t(to)].get();
        (*nodes_)[size_t(from)]->edges.push_back(e);
    }

    // The label of an edge into an embedded message set: the name of the first
    // item of the set's first message.
    static std::string_view SetLabel(const MessageItemDefn& item) {
        const MessageSetDefn* set = item.EmbeddedSet();
        if (!set || set->MessageCount() == 0 || set->Message(0).ItemCount() == 0) return {};
        return CutAtColon(set->Message(0).Item(0).Name().View());
    }

    // An edge added by an item rule: to a segment it is labelled with the
    // segment's name, or with the item's name inside ordered groups.
    void ItemEdge(int32_t from, int32_t to, bool byItemName) {
        const MessageItemDefn& item = ItemOf(to);
        std::string_view label;
        if (item.GetKind() == MessageItemDefn::kMessageSet)
            label = SetLabel(item);
        else if (byItemName)
            label = CutAtColon(item.Name().View());
        else
            label = CutAtColon(item.Segment()->Name().View());
        AddEdge(from, to, label, kUnboundedCount);
    }

    // The edges a group loop adds, from every node of `from` to every node of
    // `to`: labelled with the item's name; loops lead to no embedded message
    // set. The targets and their labels are worked out once for all the
    // sources, and the counting pass counts each source's edges in one go.
    void Loops(const NodeSet& from, const NodeSet& to) {
        loopTargets_.clear();
        for (int32_t y : to) {
            const MessageItemDefn& item = ItemOf(y);
            if (item.GetKind() == MessageItemDefn::kMessageSet) continue;
            loopTargets_.emplace_back(y, CutAtColon(item.Name().View()));
        }
        if (loopTargets_.empty()) return;
        const size_t count = loopTargets_.size();
        if (counting_) {
            for (int32_t x : from) {
                if (budget_) budget_->Charge(count, kEdgeCost);
                edgeCounts_[automaton_][size_t(x)] += uint32_t(count);
            }
            return;
        }
        for (int32_t x : from) {
            std::vector<LookaheadEntry>& edges = (*nodes_)[size_t(x)]->edges;
            for (const auto& [y, label] : loopTargets_) {
                LookaheadEntry& e = edges.emplace_back();
                e.SetLabel(label);
                e.count = kUnboundedCount;
                e.target = (*nodes_)[size_t(y)].get();
            }
        }
    }

    static Path Extend(const Path& path, int32_t i) {
        Path p = path;
        p.push_back(i);
        return p;
    }

    static const SegmentGroupDefn& GroupOf(const MessageItemDefn& item) {
        if (!item.Group()) load::Fail();
        return *item.Group();
    }

    static bool Repeats(const MessageItemDefn& item) { return item.MaxRepeats() != 1; }

    void WalkLookahead(const std::vector<MessageItemDefn>& items, const Path& path,
                       NodeSet& frontier, NodeSet& first, bool byItemName, int depth) {
        bool seenRequired = false;
        for (size_t i = 0; i < items.size(); ++i) {
            const MessageItemDefn& item = items[i];
            if (IsPosition(item)) {
                int32_t n = Create(Extend(path, int32_t(i)), &item);
                for (int32_t f : frontier)
                    ItemEdge(f, n, byItemName);
                if (Repeats(item)) ItemEdge(n, n, byItemName);
                if (!seenRequired) first.insert(n);
                if (item.IsRequired()) {
                    frontier.clear();
                    seenRequired = true;
                }
                frontier.insert(n);
            } else {
                const SegmentGroupDefn& group = GroupOf(item);
                NodeSet groupFirst;
                NodeSet exits = AddToLookahead(group, frontier, groupFirst,
                                               Extend(path, int32_t(i)), depth + 1);
                if (Repeats(item) && !group.IsUnordered()) Loops(exits, groupFirst);
                if (!seenRequired) first.insert(groupFirst.begin(), groupFirst.end());
                if (item.IsRequired()) {
                    frontier.clear();
                    seenRequired = true;
                }
                frontier.insert(exits.begin(), exits.end());
            }
        }
    }

    NodeSet AddToLookahead(const SegmentGroupDefn& group, NodeSet entry, NodeSet& first,
                           const Path& path, int depth) {
        if (depth > kMaxRecordNesting) load::Fail();
        if (!group.IsChoice() && !group.IsUnordered()) {
            WalkLookahead(ItemsOf(group), path, entry, first, true, depth);
            return entry;
        }
        NodeSet exits;
        for (int32_t i = 0; i < group.ItemCount(); ++i) {
            const MessageItemDefn& item = group.Item(i);
            if (group.IsUnordered() && item.GetKind() == MessageItemDefn::kMessageSet)
                throw InvalidFile(kUnorderedMessageSet);
            if (IsPosition(item)) {
                int32_t n = Create(Extend(path, i), &item);
                for (int32_t f : entry)
                    ItemEdge(f, n, false);
                if (Repeats(item)) ItemEdge(n, n, false);
                first.insert(n);
                exits.insert(n);
            } else {
                const SegmentGroupDefn& nested = GroupOf(item);
                NodeSet nestedFirst;
                NodeSet nestedExits =
                    AddToLookahead(nested, entry, nestedFirst, Extend(path, i), depth + 1);
                if (Repeats(item) && !nested.IsUnordered()) Loops(nestedExits, nestedFirst);
                first.insert(nestedFirst.begin(), nestedFirst.end());
                exits.insert(nestedExits.begin(), nestedExits.end());
            }
        }
        if (group.IsUnordered()) Loops(exits, first);
        return exits;
    }

    void WalkSequence(const std::vector<MessageItemDefn>& items, const Path& path, NodeSet& seen,
                      bool byItemName, int depth) {
        for (size_t i = 0; i < items.size(); ++i) {
            const MessageItemDefn& item = items[i];
            if (IsPosition(item)) {
                int32_t n = Create(Extend(path, int32_t(i)), &item);
                for (int32_t p : seen)
                    ItemEdge(p, n, byItemName);
                seen.insert(n);
            } else {
                const SegmentGroupDefn& group = GroupOf(item);
                NodeSet inside;
                AddToSequenceLookahead(group, inside, Extend(path, int32_t(i)), depth + 1);
                Loops(seen, inside);
                if (Repeats(item) && !group.IsUnordered()) Loops(inside, inside);
                seen.insert(inside.begin(), inside.end());
            }
        }
    }

    void AddToSequenceLookahead(const SegmentGroupDefn& group, NodeSet& inside, const Path& path,
                                int depth) {
        if (depth > kMaxRecordNesting) load::Fail();
        if (!group.IsChoice() && !group.IsUnordered()) {
            WalkSequence(ItemsOf(group), path, inside, true, depth);
            return;
        }
        for (int32_t i = 0; i < group.ItemCount(); ++i) {
            const MessageItemDefn& item = group.Item(i);
            if (group.IsUnordered() && item.GetKind() == MessageItemDefn::kMessageSet)
                throw InvalidFile(kUnorderedMessageSet);
            if (IsPosition(item)) {
                inside.insert(Create(Extend(path, i), &item));
            } else {
                const SegmentGroupDefn& nested = GroupOf(item);
                NodeSet nestedInside;
                AddToSequenceLookahead(nested, nestedInside, Extend(path, i), depth + 1);
                if (Repeats(item) && !nested.IsUnordered()) Loops(nestedInside, nestedInside);
                inside.insert(nestedInside.begin(), nestedInside.end());
            }
        }
    }

    static const std::vector<MessageItemDefn>& ItemsOf(const SegmentGroupDefn& group) {
        return group.items_;
    }

    // Replaces the count of every sequence edge t -> u by the number of steps
    // of the lookahead walk from t towards u.
    void CountSequenceSteps() {
        const LookaheadAutomaton& la = message_.lookahead_;
        const int32_t n = int32_t(la.size());
        // Sorted distinct targets of each lookahead node.
        std::vector<std::vector<int32_t>> targets(static_cast<size_t>(n));
        for (int32_t c = 0; c < n; ++c) {
            auto& t = targets[size_t(c)];
            for (const auto& e : la[size_t(c)]->edges)
                t.push_back(e.target->index);
            std::sort(t.begin(), t.end());
            t.erase(std::unique(t.begin(), t.end()), t.end());
        }
        // The largest target of c not above `limit`, or -1.
        auto largestUpTo = [&](int32_t c, int32_t limit) {
            const auto& t = targets[size_t(c)];
            auto it = std::upper_bound(t.begin(), t.end(), limit);
            return it == t.begin() ? -1 : *(it - 1);
        };

        // Forward edges (t < u): the walk from any c towards u only depends on
        // c, so the counts towards one u are computed once for all c, from u
        // downwards. Each node keeps its forward edges ordered by target with a
        // cursor into them; the counts go to a compact array per node first and
        // into the edges at the end, which keeps the writes close together in
        // memory for automata of millions of edges.
        auto& seq = message_.sequenceLookahead_;
        struct Forward {
            std::vector<int32_t> target;   // by increasing target
            std::vector<int32_t> position; // the edge's index in the node's list
            std::vector<int32_t> count;
            size_t cursor = 0;
        };
        std::vector<Forward> forward(static_cast<size_t>(n));
        std::vector<int32_t> lowest(static_cast<size_t>(n), n);
        // The steps of the backward edges of one node by target: nested
        // repeating groups give a node several edges to the same target,
        // whose walk is taken once.
        std::vector<int32_t> backward(static_cast<size_t>(n), -1);
        std::vector<int32_t> backwardTargets;
        // Where each target's forward edges go in the node's ordered list
        // (a counting sort, which keeps the edges to one target in order).
        std::vector<int32_t> slot(static_cast<size_t>(n), 0);
        for (auto& node : seq) {
            const int32_t t = node->index;
            int32_t low = n;
            int32_t high = -1;
            size_t forwardCount = 0;
            for (LookaheadEntry& e : node->edges) {
                const int32_t u = e.target->index;
                if (t < u) {
                    ++slot[size_t(u)];
                    ++forwardCount;
                    low = std::min(low, u);
                    high = std::max(high, u);
                    lowest[size_t(u)] = std::min(lowest[size_t(u)], t);
                } else {
                    int32_t& known = backward[size_t(u)];
                    if (known < 0) {
                        known = BackwardSteps(t, u, n, targets, largestUpTo);
                        backwardTargets.push_back(u);
                    }
                    e.count = known;
                }
            }
            for (int32_t u : backwardTargets)
                backward[size_t(u)] = -1;
            backwardTargets.clear();
            Forward& f = forward[size_t(t)];
            f.target.resize(forwardCount);
            f.position.resize(forwardCount);
            f.count.assign(forwardCount, 0);
            if (forwardCount == 0) continue;
            int32_t offset = 0;
            for (int32_t u = low; u <= high; ++u)
                offset += std::exchange(slot[size_t(u)], offset);
            for (size_t k = 0; k < node->edges.size(); ++k) {
                const int32_t u = node->edges[k].target->index;
                if (t >= u) continue;
                const size_t at = size_t(slot[size_t(u)]++);
                f.target[at] = u;
                f.position[at] = int32_t(k);
            }
            std::fill(slot.begin() + low, slot.begin() + high + 1, 0);
        }
        // best[c]: the largest target of lookahead node c not above u, kept up
        // to date as u grows through the nodes that lead into u.
        std::vector<std::vector<int32_t>> into(static_cast<size_t>(n));
        for (int32_t c = 0; c < n; ++c)
            for (int32_t t : targets[size_t(c)])
                into[size_t(t)].push_back(c);
        std::vector<int32_t> best(static_cast<size_t>(n), -1);
        std::vector<int32_t> steps(static_cast<size_t>(n), 0);
        // The target of each node's next forward edge still to be counted;
        // the quadratic loop below touches only these three small arrays.
        std::vector<int32_t> next(static_cast<size_t>(n), n);
        for (int32_t c = 0; c < n; ++c)
            if (!forward[size_t(c)].target.empty()) next[size_t(c)] = forward[size_t(c)].target[0];
        for (int32_t u = 0; u < n; ++u) {
            for (int32_t c : into[size_t(u)])
                best[size_t(c)] = u;
            for (int32_t c = u - 1; c >= lowest[size_t(u)]; --c) {
                int32_t a = best[size_t(c)] > c ? best[size_t(c)] : c;
                steps[size_t(c)] = (a == c || a == u) ? 1 : 1 + steps[size_t(a)];
                if (next[size_t(c)] != u) continue;
                Forward& f = forward[size_t(c)];
                while (f.cursor < f.target.size() && f.target[f.cursor] == u)
                    f.count[f.cursor++] = steps[size_t(c)];
                next[size_t(c)] = f.cursor < f.target.size() ? f.target[f.cursor] : n;
            }
        }
        for (int32_t t = 0; t < n; ++t) {
            const Forward& f = forward[size_t(t)];
            for (size_t k = 0; k < f.position.size(); ++k)
                seq[size_t(t)]->edges[size_t(f.position[k])].count = f.count[k];
        }
    }

    // Backward and self edges: the walk may come back to where it was; it is
    // cut after as many steps as there are nodes.
    template <typename LargestUpTo>
    static int32_t BackwardSteps(int32_t t, int32_t u, int32_t n,
                                 const std::vector<std::vector<int32_t>>& targets,
                                 LargestUpTo& largestUpTo) {
        int32_t c = t;
        int32_t steps = 0;
        while (steps < n) {
            int32_t a = largestUpTo(c, u);
            if (a < 0) {
                const auto& t2 = targets[size_t(c)];
                a = t2.empty() ? c : std::max(t2.back(), c);
            }
            ++steps;
            if (a == c || a == u) break;
            c = a;
        }
        return steps;
    }

    MessageDefn& message_;
    LoadBudget* budget_;
    bool counting_ = false;
    // Which automaton the walk builds: 0 lookahead, 1 sequence.
    int automaton_ = 0;
    LookaheadAutomaton* nodes_ = nullptr;
    // Counting pass: the item of each node and the edges leaving it.
    std::vector<const MessageItemDefn*> items_[2];
    std::vector<uint32_t> edgeCounts_[2];
    // Loops' scratch: each target that takes a loop edge, with its label.
    std::vector<std::pair<int32_t, std::string_view>> loopTargets_;
};

void MessageDefn::BuildMatchLists(LoadBudget* budget) {
    std::lock_guard<std::mutex> hold(automataLock_);
    automataPending_.store(false, std::memory_order_release);
    LookaheadBuilder(*this, budget).Build();
}

void MessageDefn::CountMatchLists(LoadBudget* budget) {
    LookaheadBuilder(*this, budget).Count();
    automataPending_.store(true, std::memory_order_release);
}

void MessageDefn::BuildPending() const {
    std::lock_guard<std::mutex> hold(automataLock_);
    if (!automataPending_.load(std::memory_order_relaxed)) return;
    // The definition is not const, only this view of it: the automata are
    // part of what it is, made late.
    LookaheadBuilder(const_cast<MessageDefn&>(*this), nullptr).Build();
    automataPending_.store(false, std::memory_order_release);
}

} // namespace msglib
