// The message parse: places the segments the reader delivers into one
// message by walking the message's two lookahead automata. `lookahead` says
// which item positions may follow which; `sequenceLookahead` recovers a
// segment that `lookahead` does not accept at the current point but the item
// order places later. Segments that fit nowhere become findings of the
// message and are skipped.
#include "MessageSetImpl.h"
#include "SegmentGroupImpl.h"
#include "TrialReadMemo.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageItemDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SegmentGroupDefn.h"
#include "msglib/fields/FullBuild.h"
#include "msglib/instances/ElementCollection.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"
#include "msglib/tree/MessageImpl.h"

#include "platform/text/text.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace msglib {

namespace {

// An unknown segment's text is quoted whole up to this length, else cut to
// its first kShownPrefix characters and " ...".
constexpr size_t kShownWhole = 84;
constexpr size_t kShownPrefix = 80;

std::u16string Shown(const std::u16string& text) {
    if (text.size() <= kShownWhole) return text;
    return text.substr(0, kShownPrefix) + u" ...";
}

bool IsRepeating(InternalElement* e) {
    return e->GetNodeType() == v3Repeating;
}

bool IsMessageSet(InternalElement* e) {
    return e->GetElementKind() == kMessageSetElement;
}

// Puts the context's map back on every way out of a nested parse.
class ParseErrorsSwap {
public:
    ParseErrorsSwap(ParseContext& context, ParseErrorMap* fresh)
        : context_(context), previous_(context.SwapParseErrors(fresh, false)) {}
    ~ParseErrorsSwap() { context_.SwapParseErrors(previous_.first, previous_.second); }
    ParseErrorsSwap(const ParseErrorsSwap&) = delete;
    ParseErrorsSwap& operator=(const ParseErrorsSwap&) = delete;

private:
    ParseContext& context_;
    std::pair<ParseErrorMap*, bool> previous_;
};

} // namespace

class MessageParser {
public:
    MessageParser(MessageImpl& message, ParseContext& context, ReadQueue& queue,
                  QueuePosition& position, ParserStream& in, const MessageCallback* callback)
        : m_(message), defn_(*message.messageDefn_), la_(defn_.Lookahead()),
          seq_(defn_.SequenceLookahead()), context_(context), queue_(queue), pos_(position),
          in_(in), callback_(callback), warehouse_(*message.setDefn_->Warehouse()),
          ownSet_(MessageSetIndex(warehouse_, message.setDefn_)),
          firstNumber_(position != queue.end() ? position->segmentNumber : context.segmentCounter),
          nextToRelease_(std::max(firstNumber_ + 1, context.segmentCounter)),
          leavesUnknownText_(context.leavesUnknownTextAfterMessage && !message.GetInternalParent()),
          visited_(size_t(defn_.LookaheadNodeCount()), false) {
        for (int32_t s = 0; s < warehouse_.MessageSetCount(); ++s) {
            for (const CharString& field : warehouse_.MessageSet(s).MessageTypeFields()) {
                const std::string_view whole = field.View();
                typeSegments_.push_back(whole.substr(0, whole.find('/')));
            }
        }
    }

    bool Run();

private:
    enum class Outcome { Fail, Skip, End, Retry };
    struct PendingSegment {
        QueuePosition result;
        std::vector<const LookaheadNode*> candidates;
    };

    int32_t NodeCount() const { return int32_t(la_.size()); }
    bool IsLookaheadNode(const LookaheadNode* n) const {
        return n->index >= 0 && n->index < int32_t(la_.size()) && la_[size_t(n->index)].get() == n;
    }
    const LookaheadNode* Twin(const LookaheadNode* n) const {
        if (n->index < 0 || n->index >= int32_t(seq_.size())) return nullptr;
        return seq_[size_t(n->index)].get();
    }

    void Warn(int32_t number, std::u16string text, int32_t segmentNumber) {
        m_.parseErrors_.Insert(nullptr,
                               ValidationError(lastElement_ ? lastElement_->GetPath() : "",
                                               std::move(text), number, segmentNumber, ""));
    }
    void WarnAboutSegment(int32_t number, const SegmentReadResult& r) {
        char head[64];
        std::snprintf(head, sizeof head, "\" [%d]: ", r.segmentNumber);
        std::u16string text = u"Segment \"";
        text += platform::text::Widen(r.segment->Definition()->Name().View());
        text += platform::text::Widen(head);
        text += ValidationErrorText(number);
        Warn(number, std::move(text), r.segmentNumber);
    }

    // What the parse expects at one point (LookaheadExpectation).
    using Expected = LookaheadExpectation::Edge;
    using Expectation = LookaheadExpectation;
    void FillExpectation(Expectation& out, const std::vector<const LookaheadNode*>& from) const;
    // The edges of the current expectation labelled `key`.
    std::pair<const Expected*, const Expected*> ExpectedRange(std::string_view key) const;
    // Makes `key` to `target` the only edge expected.
    void ExpectOnly(std::string_view key, const LookaheadNode* target);
    void CollectExpected();
    void ReadNext();
    bool CollectCandidates(std::string_view key, const SegmentReadResult& r,
                           std::vector<const LookaheadNode*>& out);
    Outcome HandleUnexpectedSegment(std::string_view key, const SegmentReadResult& r);
    bool ResolvePending(const LookaheadNode* following);
    bool PlacePending();
    bool ResolveAndPlace(const LookaheadNode* following);
    InternalElement* PlaceSegment(const std::vector<int32_t>& previousPath,
                                  const LookaheadNode* node);
    bool NeedsNewOccurrence(InternalElement* repeating, const std::vector<int32_t>& path,
                            const std::vector<int32_t>& previous, size_t depth);
    bool ItemPathExists(const std::vector<int32_t>& path);
    InternalElement* PlaceEmbedded(InternalElement* container, const LookaheadNode* node);
    bool EndOfMessage();
    bool MatchEntriesHold();
    void ReleasePassed();
    bool PassedOverOnFailure(const SegmentReadResult& r) const;
    bool NamedByTypeField(const SegmentReadResult& r) const;
    void Cleanup();
    bool InUnorderedGroup(const LookaheadNode* node) const;
    void Place(const LookaheadNode* node, InternalElement* element) {
        lastElement_ = element;
        previousPath_ = node->itemPath;
        current_ = node->index;
    }

    MessageImpl& m_;
    const MessageDefn& defn_;
    const LookaheadAutomaton& la_;
    const LookaheadAutomaton& seq_;
    ParseContext& context_;
    ReadQueue& queue_;
    QueuePosition& pos_;
    ParserStream& in_;
    const MessageCallback* callback_;
    const MessageWarehouseDefn& warehouse_;
    int32_t ownSet_;
    // The number of the first segment this parse may use. Nested parses of
    // embedded sets clean up their own segments, so the parse tells its own
    // by their numbers rather than by a position in the queue.
    int32_t firstNumber_;
    // The first segment the parse has not yet looked at for letting go:
    // those it read itself, after its first. Segments read before the parse
    // began belong to the parses that read them.
    int32_t nextToRelease_;
    // Set once a segment the parse passed could stop the passing over of a
    // failed message: nothing after it goes before the end.
    bool releaseStopped_ = false;
    // The segment names the warehouse's message-type fields name.
    std::vector<std::string_view> typeSegments_;
    // Whether unknown text after the message's last segment stays unread
    // (the outermost message of a reader of one message after another).
    bool leavesUnknownText_;
    // The unknown segments read since the last segment the message took:
    // the first one's number (-1: none) and how many findings the message
    // had before it.
    int32_t unknownFrom_ = -1;
    size_t findingsBeforeUnknown_ = 0;

    int32_t current_ = 0;
    std::vector<int32_t> previousPath_{-1};
    InternalElement* lastElement_ = nullptr;
    std::vector<PendingSegment> pending_;
    // The candidates of the segment being placed, their room kept from one
    // segment to the next (a deferred segment takes it with it).
    PendingSegment placing_;
    // The expectation of one lookahead node is the definition's, worked out
    // once; the one of several pending candidates, or of a recovery, is made
    // afresh in `scratch_`.
    Expectation scratch_;
    const Expectation* expected_ = &scratch_;
    // The last range ExpectedRange found in an expectation of the
    // definition, and the key it was asked for.
    struct KeptRange {
        const Expectation* of = nullptr;
        std::string_view key;
        std::pair<const Expected*, const Expected*> range{};
    };
    mutable KeptRange lastRange_;
    std::vector<bool> visited_;
    std::vector<bool> savedCandidates_;
    // What trial reads learnt of the candidate definitions, for every read.
    TrialReadMemo trialMemo_;
};

namespace {

// How much input is left at a queue position: from the saved position of the
// segment standing there, else from the stream; nothing where neither tells.
std::optional<size_t> RemainingAt(const ReadQueue& queue, QueuePosition at, ParserStream& in) {
    if (at != queue.end()) {
        if (at->position) return at->position->Remaining();
        return std::nullopt;
    }
    if (const std::optional<uint32_t> left = in.KnownRemaining()) return *left;
    return std::nullopt;
}

} // namespace

bool MessageImpl::Parse(ParseContext& context, ReadQueue& queue, QueuePosition& position,
                        ParserStream& in, const MessageCallback* callback) {
    if (!setDefn_ || !setDefn_->Warehouse()) throw IllegalOperation();
    if (context.messageDepth >= kMaxParseNesting) throw ParseTooDeep();
    struct Nesting {
        int32_t& depth;
        explicit Nesting(int32_t& d) : depth(d) { ++depth; }
        ~Nesting() { --depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
    } nesting(context.messageDepth);
    const std::optional<size_t> before = RemainingAt(queue, position, in);
    const bool complete = MessageParser(*this, context, queue, position, in, callback).Run();
    // The length of the text read, for the writer's room; unknown unless both
    // ends are.
    const std::optional<size_t> after = RemainingAt(queue, position, in);
    expectedLength_ = before && after && *before > *after ? *before - *after : 0;
    return complete;
}

// ---- the main loop ---------------------------------------------------------------------------

namespace {

// The expectation of the parse standing on the nodes `from` of `defn`'s
// lookahead automaton.
void FillExpectation(const MessageDefn& defn, LookaheadExpectation& out,
                     const std::vector<const LookaheadNode*>& from) {
    using Expected = LookaheadExpectation::Edge;
    const int32_t nodeCount = int32_t(defn.Lookahead().size());
    out.edges.clear();
    out.definitions.clear();
    out.reachable.clear();
    std::vector<bool> seen(size_t(nodeCount), false);
    for (const LookaheadNode* node : from) {
        for (const LookaheadEntry& edge : node->edges) {
            const int32_t t = edge.target->index;
            if (t < 0 || t >= nodeCount || seen[size_t(t)]) continue;
            seen[size_t(t)] = true;
            out.edges.push_back({edge.Label(), edge.target});
        }
    }
    std::stable_sort(out.edges.begin(), out.edges.end(),
                     [](const Expected& a, const Expected& b) { return a.label < b.label; });
    for (const Expected& e : out.edges) {
        const MessageItemDefn* item = e.target->item;
        // A node of a group item names no segment.
        if (!item) continue;
        if (item->GetKind() == MessageItemDefn::kSegment && item->Segment()) {
            out.definitions.push_back(item->Segment());
        } else if (item->GetKind() == MessageItemDefn::kMessageSet && item->EmbeddedSet()) {
            const MessageSetDefn* set = item->EmbeddedSet();
            if (set->MessageCount() > 0 && set->Message(0).ItemCount() > 0) {
                const MessageItemDefn& first = set->Message(0).Item(0);
                if (first.GetKind() == MessageItemDefn::kSegment && first.Segment())
                    out.definitions.push_back(first.Segment());
            }
        }
    }
    std::vector<int32_t> indexes;
    for (const LookaheadNode* node : from)
        indexes.push_back(node->index);
    CollectCandidateSets(indexes, defn.SequenceLookahead(), out.reachable);
}

void FillNodeExpectation(const MessageDefn& defn, int32_t node, LookaheadExpectation& out) {
    FillExpectation(defn, out, {defn.Lookahead()[size_t(node)].get()});
}

} // namespace

void MessageParser::FillExpectation(Expectation& out,
                                    const std::vector<const LookaheadNode*>& from) const {
    msglib::FillExpectation(defn_, out, from);
}

std::pair<const MessageParser::Expected*, const MessageParser::Expected*>
MessageParser::ExpectedRange(std::string_view key) const {
    // A segment's name is looked up twice under one expectation (is it
    // expected, which candidates): the second time answers from the first.
    // Only an expectation of the definition is remembered, which stays as
    // it is while the parse runs; the scratch one changes in place.
    const bool kept = expected_ != &scratch_;
    if (kept && lastRange_.of == expected_ && lastRange_.key.data() == key.data() &&
        lastRange_.key.size() == key.size())
        return lastRange_.range;
    const std::vector<Expected>& edges = expected_->edges;
    auto range =
        std::equal_range(edges.begin(), edges.end(), Expected{key, nullptr},
                         [](const Expected& a, const Expected& b) { return a.label < b.label; });
    const std::pair<const Expected*, const Expected*> found{
        edges.data() + (range.first - edges.begin()),
        edges.data() + (range.second - edges.begin())};
    if (kept) lastRange_ = {expected_, key, found};
    return found;
}

void MessageParser::ExpectOnly(std::string_view key, const LookaheadNode* target) {
    if (expected_ != &scratch_) {
        scratch_.edges.clear();
        expected_ = &scratch_;
    }
    scratch_.edges.push_back({key, target});
}

void MessageParser::CollectExpected() {
    if (pending_.empty()) {
        const Expectation* known = defn_.ExpectationAt(current_, FillNodeExpectation);
        if (!known) throw std::out_of_range("lookahead node");
        expected_ = known;
    } else {
        FillExpectation(scratch_, pending_.back().candidates);
        expected_ = &scratch_;
    }
}

void MessageParser::ReadNext() {
    queue_.push_back(ReadSegment(warehouse_, context_, in_, &expected_->definitions,
                                 &expected_->reachable, &trialMemo_));
    pos_ = std::prev(queue_.end());
}

bool MessageParser::Run() {
    m_.SetModified(true);
    m_.parseErrors_.Clear();
    for (;;) {
        ReleasePassed();
        if (pos_ == queue_.end() && in_.AtEnd()) return EndOfMessage();
        CollectExpected();
        if (pos_ == queue_.end()) ReadNext();

        SegmentReadResult& r = *pos_;
        if (!r.segment) {
            if (r.ReadNothing()) return false;
            if (leavesUnknownText_ && unknownFrom_ < 0) {
                unknownFrom_ = r.segmentNumber;
                findingsBeforeUnknown_ = m_.parseErrors_.Size();
            }
            char head[32];
            std::snprintf(head, sizeof head, "Segment [%d] ", r.segmentNumber);
            Warn(kUnknownSegment,
                 platform::text::Widen(head) + Shown(r.text) + ValidationErrorText(kUnknownSegment),
                 r.segmentNumber);
            ++pos_;
            continue;
        }

        // A segment the message goes on with takes the unknown text before
        // it into the message; one that ends the message leaves it.
        const int32_t unknownFrom = unknownFrom_;
        unknownFrom_ = -1;
        const std::string_view key = r.segment->Definition()->Name().View();
        bool handled = false;
        const auto keyed = ExpectedRange(key);
        if (keyed.first == keyed.second) {
            switch (HandleUnexpectedSegment(key, r)) {
            case Outcome::Fail:
                return false;
            case Outcome::Skip:
                continue;
            case Outcome::End:
                unknownFrom_ = unknownFrom;
                return EndOfMessage();
            case Outcome::Retry:
                handled = true;
                break;
            }
        }

        PendingSegment& p = placing_;
        p.result = pos_;
        p.candidates.clear();
        std::fill(visited_.begin(), visited_.end(), false);
        bool anyKey = CollectCandidates(key, r, p.candidates);
        if (p.candidates.empty() && !handled) {
            switch (HandleUnexpectedSegment(key, r)) {
            case Outcome::Fail:
                return false;
            case Outcome::Skip:
                continue;
            case Outcome::End:
                unknownFrom_ = unknownFrom;
                return EndOfMessage();
            case Outcome::Retry:
                std::fill(visited_.begin(), visited_.end(), false);
                anyKey = CollectCandidates(key, r, p.candidates) || anyKey;
                break;
            }
        }
        if (p.candidates.empty()) {
            WarnAboutSegment(anyKey ? kMatchListFailed : kUnexpectedSegment, r);
            ++pos_;
            continue;
        }

        const size_t n = p.candidates.size();
        if (n == 1 || (pending_.size() >= 2 && visited_ == savedCandidates_)) {
            if (!pending_.empty()) {
                if (!ResolveAndPlace(p.candidates.front())) return false;
            }
            if (n == 1) {
                const LookaheadNode* node = p.candidates.front();
                InternalElement* element = PlaceSegment(previousPath_, node);
                if (!element) return false;
                Place(node, element);
                continue;
            }
        }
        // Deferred until a later segment narrows the choice.
        if (pending_.empty()) savedCandidates_ = visited_;
        ++pos_;
        pending_.push_back(std::move(p));
    }
}

bool MessageParser::CollectCandidates(std::string_view key, const SegmentReadResult& r,
                                      std::vector<const LookaheadNode*>& out) {
    bool anyKey = false;
    const auto range = ExpectedRange(key);
    for (const Expected* it = range.first; it != range.second; ++it) {
        anyKey = true;
        const LookaheadNode* target = it->target;
        const int32_t t = target->index;
        if (t >= 0 && t < NodeCount() && visited_[size_t(t)]) continue;
        bool accepted = true;
        if (const MessageItemDefn* item = target->item) {
            for (int32_t i = 0; i < item->MatchCount() && accepted; ++i) {
                const MatchDefn& match = item->Match(i);
                if (match.Path().Empty()) continue;
                try {
                    const std::u16string value = r.segment->ValueByPath(match.Path().Text());
                    accepted =
                        match.Validator() ? match.Validator()->Matches(value) : !value.empty();
                } catch (const BadParameter&) {
                    accepted = false;
                }
            }
        }
        if (!accepted) continue;
        out.push_back(target);
        if (t >= 0 && t < NodeCount()) visited_[size_t(t)] = true;
    }
    return anyKey;
}

MessageParser::Outcome MessageParser::HandleUnexpectedSegment(std::string_view key,
                                                              const SegmentReadResult& r) {
    if (r.setEntered || r.segment->GetMessageSetDefn() != m_.setDefn_) return Outcome::End;
    scratch_.edges.clear();
    expected_ = &scratch_;
    if (!pending_.empty()) {
        const LookaheadEntry* best = nullptr;
        const LookaheadNode* from = nullptr;
        const auto& candidates = pending_.back().candidates;
        for (const LookaheadNode* c : candidates) {
            const LookaheadNode* twin = Twin(c);
            if (!twin) continue;
            for (const LookaheadEntry& edge : twin->edges) {
                if (edge.Label() != key) continue;
                if (!best || edge.count < best->count ||
                    (edge.count == best->count && edge.target->index < best->target->index)) {
                    best = &edge;
                    from = c;
                }
            }
        }
        const LookaheadNode* following = from;
        if (best) {
            ExpectOnly(key, best->target);
        } else {
            const LookaheadNode* missing = nullptr;
            const LookaheadNode* smallest = nullptr;
            for (const LookaheadNode* c : candidates) {
                if (!smallest || c->index < smallest->index) smallest = c;
                const auto& path = c->itemPath;
                if (m_.IsRequiredItemMissing(path.data(), path.data() + path.size()) &&
                    (!missing || c->index < missing->index))
                    missing = c;
            }
            following = missing ? missing : smallest;
        }
        if (!ResolveAndPlace(following)) return Outcome::Fail;
    } else {
        const LookaheadNode* twin = seq_[size_t(current_)].get();
        for (const LookaheadEntry& edge : twin->edges)
            if (edge.Label() == key) ExpectOnly(key, edge.target);
    }
    if (!expected_->edges.empty()) return Outcome::Retry;
    WarnAboutSegment(kUnexpectedSegment, r);
    ++pos_;
    return Outcome::Skip;
}

// ---- deferred segments -------------------------------------------------------------------

bool MessageParser::InUnorderedGroup(const LookaheadNode* node) const {
    const MessageItemDefn* item = node ? node->item : nullptr;
    const MessageItemDefn* parent = item ? item->Parent() : nullptr;
    return parent && parent->Group() && parent->Group()->IsUnordered();
}

bool MessageParser::ResolvePending(const LookaheadNode* following) {
    if (pending_.size() == 1) {
        auto& only = pending_.front().candidates;
        for (const LookaheadNode* c : only) {
            if (c != following) continue;
            only.assign(1, following);
            pos_ = pending_.front().result;
            return true;
        }
    }
    const LookaheadNode* currentNode = la_[size_t(current_)].get();
    const bool unordered = InUnorderedGroup(currentNode);
    const MessageItemDefn* unorderedParent = unordered ? currentNode->item->Parent() : nullptr;
    const LookaheadNode* target = following;
    for (size_t k = pending_.size(); k-- > 0;) {
        PendingSegment& p = pending_[k];
        auto hasEdgeTo = [](const LookaheadNode* c, const LookaheadNode* t) {
            for (const LookaheadEntry& edge : c->edges)
                if (edge.target == t) return true;
            return false;
        };
        std::vector<const LookaheadNode*> options;
        const LookaheadNode* laTarget = target->index >= 0 && target->index < NodeCount()
                                            ? la_[size_t(target->index)].get()
                                            : nullptr;
        for (const LookaheadNode* c : p.candidates)
            if (IsLookaheadNode(c) && laTarget && hasEdgeTo(c, laTarget)) options.push_back(c);
        if (options.empty()) {
            const LookaheadNode* seqTarget = Twin(target);
            for (const LookaheadNode* c : p.candidates)
                if (!IsLookaheadNode(c) && seqTarget && hasEdgeTo(c, seqTarget))
                    options.push_back(c);
        }
        if (options.empty()) return false;

        // The first in cyclic index order from the current node, except that
        // inside an unordered group an item of the same group that repeats and
        // is not there yet comes first.
        const LookaheadNode* winner = nullptr;
        bool winnerByGroup = false;
        auto before = [this](const LookaheadNode* a, const LookaheadNode* b) {
            const bool aAhead = a->index >= current_;
            const bool bAhead = b->index >= current_;
            if (aAhead != bAhead) return aAhead;
            return a->index < b->index;
        };
        for (const LookaheadNode* c : options) {
            bool byGroup = false;
            if (unordered && c->item && c->item->Parent() == unorderedParent &&
                c->item->MaxRepeats() != 1 && !ItemPathExists(c->itemPath))
                byGroup = true;
            if (!winner || byGroup || (!winnerByGroup && before(c, winner))) {
                winner = c;
                winnerByGroup = winnerByGroup || byGroup;
            }
        }
        p.candidates.assign(1, winner);
        pos_ = p.result;
        target = winner;
        if (winnerByGroup) break;
    }
    return true;
}

bool MessageParser::PlacePending() {
    for (size_t k = 0; k < pending_.size(); ++k) {
        PendingSegment& p = pending_[k];
        pos_ = p.result;
        const LookaheadNode* node = p.candidates.front();
        // An embedded message would take the later deferred segments with
        // it; only the last deferred segment may open one.
        if (k + 1 < pending_.size() && node->item &&
            node->item->GetKind() == MessageItemDefn::kMessageSet)
            return false;
        InternalElement* element = PlaceSegment(previousPath_, node);
        if (!element) return false;
        Place(node, element);
    }
    pending_.clear();
    return true;
}

bool MessageParser::ResolveAndPlace(const LookaheadNode* following) {
    // Reading resumes where it was when the resolution began.
    const QueuePosition resume = pos_;
    // An embedded message the placing opens must leave that segment and
    // those after it in the queue.
    std::optional<QueueHold> hold;
    if (resume != queue_.end()) hold.emplace(queue_, resume->segmentNumber);
    if (!following || !ResolvePending(following) || !PlacePending()) return false;
    pos_ = resume;
    return true;
}

bool MessageParser::ItemPathExists(const std::vector<int32_t>& path) {
    InternalElement* element = &m_;
    for (int32_t index : path) {
        if (!element->HasItem(index)) return false;
        element = element->GetOrCreateItem(index);
        if (IsRepeating(element)) {
            const int32_t count = element->GetElementCount();
            if (count == 0) return false;
            element = static_cast<InternalElement*>(element->GetElementAt(count - 1));
        }
    }
    return true;
}

// ---- placing ---------------------------------------------------------------------------------

bool MessageParser::NeedsNewOccurrence(InternalElement* repeating, const std::vector<int32_t>& path,
                                       const std::vector<int32_t>& previous, size_t depth) {
    const int32_t count = repeating->GetElementCount();
    if (count == 0) return true;
    InternalElement* current = static_cast<InternalElement*>(repeating->GetElementAt(count - 1));
    size_t i = depth;
    while (i + 1 < path.size() && i + 1 < previous.size()) {
        if (IsRepeating(current) || IsMessageSet(current)) return false;
        ++i;
        const int32_t a = path[i];
        const int32_t b = previous[i];
        if (current->GetElementKind() == kGroupElement) {
            const ElementMetaData* meta = current->GetMetaData();
            // Another alternative of a choice starts a new occurrence; the
            // same alternative again is decided by the element it names.
            if (meta && meta->choiceGroup && a != b) return true;
            // Only a segment group is of the group kind.
            auto* group = static_cast<SegmentGroupImpl*>(current);
            if (group->Group().IsUnordered()) {
                const bool single =
                    a >= 0 && a < group->ItemCount() && group->Item(a).MaxRepeats() == 1;
                return single && current->HasItem(a);
            }
        }
        if (a < b) return true;
        if (a > b) return false;
        current = current->GetOrCreateItem(a);
    }
    return !(IsRepeating(current) || IsMessageSet(current));
}

InternalElement* MessageParser::PlaceSegment(const std::vector<int32_t>& previousPath,
                                             const LookaheadNode* node) {
    const std::vector<int32_t>& path = node->itemPath;
    if (path.empty()) return nullptr;
    InternalElement* element = &m_;
    bool inStep = true;
    for (size_t d = 0; d + 1 < path.size(); ++d) {
        const int32_t index = path[d];
        inStep = inStep && d < previousPath.size() && previousPath[d] == index;
        InternalElement* child = element->GetOrCreateItem(index);
        if (IsRepeating(child)) {
            const int32_t count = child->GetElementCount();
            if (count == 0 || (inStep && NeedsNewOccurrence(child, path, previousPath, d)))
                child = static_cast<InternalElement*>(child->AppendElement(nullptr));
            else
                child = static_cast<InternalElement*>(child->GetElementAt(count - 1));
        }
        element = child;
    }
    SegmentReadResult& r = *pos_;
    const bool embedded = (node->item && node->item->GetKind() == MessageItemDefn::kMessageSet) ||
                          (r.setEntered && r.setIndex != ownSet_);
    if (embedded) return PlaceEmbedded(element, node);
    if (!r.segment || !element->AttachItem(r.segment.get(), path.back())) return nullptr;
    ++pos_;
    return element;
}

InternalElement* MessageParser::PlaceEmbedded(InternalElement* container,
                                              const LookaheadNode* node) {
    InternalElement* child = container->GetOrCreateItem(node->itemPath.back());
    if (!IsMessageSet(child)) return nullptr;
    auto* set = static_cast<MessageSetImpl*>(child);
    MessageImpl* message = nullptr;
    {
        // The embedded segments' findings end in the embedded messages only.
        ParseErrorMap fresh;
        ParseErrorsSwap swap(context_, &fresh);
        message = set->ParseMessages(context_, queue_, pos_, in_, callback_);
    }
    if (message) {
        // The caller's function runs with the arena suspended: what it makes
        // is not tied to the message's storage.
        auto callerDrops = [&] {
            ParseArenaScope suspended{ParseArenaRef()};
            return callback_->Call(message);
        };
        if (callback_ && callerDrops()) {
            // Its segments' findings go with it.
            if (context_.parseErrors()) message->RemoveParseErrors(context_.parseErrors());
            set->RemoveElementAt(message->GetElementIndex());
        }
        return set;
    }

    std::string name;
    int32_t number = -1;
    if (pos_ != queue_.end()) {
        number = pos_->segmentNumber;
        if (pos_->segment && pos_->segment->MessageDefinition())
            name = std::string(pos_->segment->MessageDefinition()->Name().View());
    }
    m_.parseErrors_.Insert(nullptr, ValidationError("", EmbeddedMessageFailedText(name),
                                                    kEmbeddedMessageFailed, number, ""));
    // The embedded set's segments are passed over, the one that opened it
    // first.
    bool first = true;
    for (;;) {
        if (pos_ == queue_.end()) {
            if (in_.AtEnd()) break;
            queue_.push_back(ReadSegment(warehouse_, context_, in_));
            pos_ = std::prev(queue_.end());
        }
        const SegmentReadResult& r = *pos_;
        if (r.ReadNothing()) return nullptr;
        if (!first) {
            if (r.setEntered) break;
            if (r.segment && r.segment->GetMessageSetDefn() != set->SetDefinition()) break;
        }
        first = false;
        ++pos_;
    }
    return set;
}

// ---- the end ---------------------------------------------------------------------------------

bool MessageParser::MatchEntriesHold() {
    for (int32_t i = 0; i < defn_.MatchCount(); ++i) {
        const MatchDefn& match = defn_.Match(i);
        if (match.Path().Empty()) continue;
        try {
            if (match.Validator()) {
                const std::u16string value = m_.GetElementByPath(match.Path().Text())->GetValue();
                if (!match.Validator()->Matches(value)) return false;
            } else if (m_.GetElementCollection(match.Path().Text()).GetElementCount() == 0) {
                return false;
            }
        } catch (const BadParameter&) {
            return false;
        }
    }
    return true;
}

bool MessageParser::EndOfMessage() {
    // A message that used no segment at all is no message: accepting it
    // would let the caller parse the same segment again and again.
    if (pos_ != queue_.end() && pos_->segmentNumber == firstNumber_) return false;
    if (unknownFrom_ >= 0) {
        // Unknown text after the last segment is no part of the message: it
        // stays in the queue, unread, without its findings.
        m_.parseErrors_.KeepFirst(findingsBeforeUnknown_);
        pos_ = queue_.begin();
        while (pos_ != queue_.end() && pos_->segmentNumber < unknownFrom_)
            ++pos_;
    }
    if (!pending_.empty()) {
        if (!ResolveAndPlace(la_.back().get())) return false;
    }
    if (!MatchEntriesHold()) return false;
    Cleanup();
    return true;
}

// A failed message's segments are passed over by the message around it up
// to the first that enters a set or belongs to another set.
bool MessageParser::PassedOverOnFailure(const SegmentReadResult& r) const {
    return !r.setEntered && (!r.segment || r.segment->GetMessageSetDefn() == m_.setDefn_);
}

// A set's message-type values are looked up in the whole queue by segment
// name.
bool MessageParser::NamedByTypeField(const SegmentReadResult& r) const {
    if (!r.segment) return false;
    const std::string_view name = r.segment->Definition()->Name().View();
    for (std::string_view named : typeSegments_)
        if (platform::text::EqualsNoCase(named, name)) return true;
    return false;
}

// Lets go of the segments the parse has passed and nothing can return to:
// those before the first undecided segment and the current one, and before
// the oldest any enclosing frame keeps. A placed segment goes to the tree,
// as at the end of the message; an unplaced one, one whose list the caller
// may still look at and one named by a message-type field stay for the end.
// Whatever happens to the message then, the queue reads as it would have.
void MessageParser::ReleasePassed() {
    // An enclosing frame's hold lies before every segment this parse read.
    // The reference build keeps every segment until the message ends.
    if (releaseStopped_ || queue_.keepFrom <= nextToRelease_ || FullBuildForTesting()) return;
    const QueuePosition end = pending_.empty() ? pos_ : pending_.front().result;
    QueuePosition it = end;
    while (it != queue_.begin() && std::prev(it)->segmentNumber >= nextToRelease_)
        --it;
    while (it != end) {
        SegmentReadResult& r = *it;
        if (r.segmentNumber >= queue_.keepFrom) return;
        // Unknown text that may yet be left unread stays queued.
        if (unknownFrom_ >= 0 && r.segmentNumber >= unknownFrom_) return;
        if (!PassedOverOnFailure(r)) {
            releaseStopped_ = true;
            return;
        }
        nextToRelease_ = r.segmentNumber + 1;
        if (r.ownsList || (r.segment && !r.segment->GetInternalParent()) || NamedByTypeField(r)) {
            ++it;
            continue;
        }
        if (r.segment) {
            r.segment->SetPlaced(true);
            (void)r.segment.release();
        }
        it = queue_.erase(it);
    }
}

void MessageParser::Cleanup() {
    ParseErrorMap* errors = context_.parseErrors();
    for (auto it = queue_.begin(); it != pos_;) {
        if (it->segmentNumber < firstNumber_) {
            ++it;
            continue;
        }
        if (it->segment) {
            if (!it->segment->GetInternalParent()) {
                if (errors) it->segment->RemoveParseErrors(errors);
                it->segment.reset();
            } else {
                it->segment->SetPlaced(true);
                (void)it->segment.release();
            }
        }
        it = queue_.erase(it);
    }
    if (!errors) return;
    // The findings of what this message holds move to it; those of segments
    // read ahead stay for the message that takes them.
    ParseErrorMap kept;
    ParseErrorMap mine;
    for (const ParseErrorMap::Entry& entry : *errors) {
        bool ours = false;
        for (InternalElement* e = entry.element; e; e = e->GetInternalParent())
            if (e == &m_) {
                ours = true;
                break;
            }
        (ours ? mine : kept).Insert(entry.element, entry.error);
    }
    *errors = std::move(kept);
    m_.parseErrors_.Splice(mine);
}

} // namespace msglib
