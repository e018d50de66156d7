#include "msglib/tree/SegmentReader.h"

#include "TrialReadMemo.h"

#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageItemDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace msglib {

// ---- results and callbacks -----------------------------------------------------------------

bool MessageCallback::Call(MessageElement* message) const {
    if (onMessage) return onMessage(message);
    if (onMessageWithValue) return onMessageWithValue(message, value);
    return false;
}

namespace {

// Whether results are counted, the results alive now, and the most alive at
// once. A reader tests the switch with a plain load per result.
std::atomic<bool> g_countResults{false};
std::atomic<size_t> g_liveResults{0};
std::atomic<size_t> g_peakResults{0};

bool CountResult() {
    if (!g_countResults.load(std::memory_order_relaxed)) return false;
    const size_t now = g_liveResults.fetch_add(1, std::memory_order_relaxed) + 1;
    size_t peak = g_peakResults.load(std::memory_order_relaxed);
    while (now > peak &&
           !g_peakResults.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return true;
}

} // namespace

size_t PeakReadResultsForTesting() {
    return g_peakResults.load(std::memory_order_relaxed);
}

void ResetPeakReadResultsForTesting() {
    g_countResults.store(true, std::memory_order_relaxed);
    g_peakResults.store(g_liveResults.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

SegmentReadResult::SegmentReadResult() : counted_(CountResult()) {}

SegmentReadResult::SegmentReadResult(SegmentReadResult&& other) noexcept
    : setEntered(other.setEntered), ownsList(other.ownsList), list(other.list),
      segment(std::move(other.segment)), text(std::move(other.text)),
      segmentNumber(other.segmentNumber), setIndex(other.setIndex), position(other.position),
      counted_(CountResult()) {}

void SegmentReadResult::LetGoOfPlacedSegment() {
    // A segment a tree holds belongs to the tree from now on.
    if (segment && segment->GetInternalParent()) {
        segment->SetPlaced(true);
        (void)segment.release();
    }
}

SegmentReadResult& SegmentReadResult::operator=(SegmentReadResult&& other) noexcept {
    if (this == &other) return *this;
    LetGoOfPlacedSegment();
    setEntered = other.setEntered;
    ownsList = other.ownsList;
    list = other.list;
    segment = std::move(other.segment);
    text = std::move(other.text);
    segmentNumber = other.segmentNumber;
    setIndex = other.setIndex;
    position = other.position;
    return *this;
}

SegmentReadResult::~SegmentReadResult() {
    LetGoOfPlacedSegment();
    if (counted_) g_liveResults.fetch_sub(1, std::memory_order_relaxed);
}

int32_t MessageSetIndex(const MessageWarehouseDefn& warehouse, const MessageSetDefn* set) {
    for (int32_t i = 0; i < warehouse.MessageSetCount(); ++i)
        if (&warehouse.MessageSet(i) == set) return i;
    return -1;
}

void CollectCandidateSets(const std::vector<int32_t>& itemIndexes,
                          const LookaheadAutomaton& sequenceLookahead,
                          std::vector<const SegmentDefn*>& out) {
    std::map<int32_t, const SegmentDefn*> byCount;
    for (int32_t index : itemIndexes) {
        if (index < 0 || index >= int32_t(sequenceLookahead.size())) continue;
        for (const LookaheadEntry& edge : sequenceLookahead[size_t(index)]->edges) {
            const MessageItemDefn* item = edge.target ? edge.target->item : nullptr;
            if (!item || item->GetKind() != MessageItemDefn::kSegment || !item->Segment()) continue;
            byCount.emplace(edge.count, item->Segment());
        }
    }
    for (const auto& [steps, d] : byCount)
        out.push_back(d);
}

// ---- entering message sets -------------------------------------------------------------------

namespace {

// The header items of a set: the first items of its first message.
int32_t HeaderCount(const MessageSetDefn& set) {
    if (set.MessageCount() == 0) return 0;
    return std::max(0, std::min(set.HeaderItemCount(), set.Message(0).ItemCount()));
}

const MessageItemDefn& HeaderItem(const MessageSetDefn& set, int32_t index) {
    return set.Message(0).Item(index);
}

bool IsHeaderSegment(const MessageItemDefn& item, const SegmentDefn* candidate) {
    return candidate && item.GetKind() == MessageItemDefn::kSegment && item.Segment() &&
           item.Segment()->Name().View() == candidate->Name().View();
}

// The list a new list of `set` takes its values from, given the list of the
// enclosing level. An enclosing list still unresolved (its header, which
// carries the separators, was never read) is not used as it is: the slots it
// lacks would stay unset in the new list, so that text read with the set's
// own separators would be written without them. A copy stands in, kept by the
// context for as long as the new list, in which every slot the enclosing list
// lacks is the set's own separator where the set defines one, else the
// enclosing definition's default.
SeparatorList* SourceFor(ParseContext& context, const MessageSetDefn& set,
                         SeparatorList* enclosing) {
    if (!enclosing || !enclosing->unresolved()) return enclosing;
    auto resolved = std::make_unique<SeparatorList>(*enclosing);
    for (int32_t kind = 0; kind < kSeparatorKindCount; ++kind) {
        SeparatorImpl& slot = resolved->Slot(kind);
        const SeparatorDefn& own = set.Separator(kind);
        if (slot.isSet || (own.Flags() & SeparatorDefn::kNoValue)) continue;
        slot.definition = &own;
        slot.value = std::u16string(own.Value().View());
        slot.escapeText = resolved->ExpandValue(own.Replacement());
        slot.isSet = true;
    }
    resolved->UpdateUnresolvedFlag();
    resolved->DefaultUnresolvedSeparators();
    return context.AdoptList(std::move(resolved));
}

SeparatorList* NewList(ParseContext& context, const MessageSetDefn& set, SeparatorList* enclosing,
                       SegmentReadResult& result) {
    enclosing = SourceFor(context, set, enclosing);
    auto list = std::make_unique<SeparatorList>(&set, set.FixedWidth(), enclosing);
    list->Reset(true, true);
    context.currentList = context.AdoptList(std::move(list));
    result.setEntered = true;
    result.ownsList = true;
    return context.currentList;
}

void PushCurrent(ParseContext& context) {
    if (!context.currentList) return;
    context.enclosingLists.push_back(context.currentList);
    context.enclosingSets.push_back(context.setIndex);
}

// Returns to an enclosing set on the stack; false when it is not there.
bool ReturnToEnclosing(ParseContext& context, int32_t set) {
    if (std::find(context.enclosingSets.begin(), context.enclosingSets.end(), set) ==
        context.enclosingSets.end())
        return false;
    while (!context.enclosingSets.empty() && !context.enclosingLists.empty()) {
        // Separators the data never gave take their defaults before the
        // level is left, so the segments read under it keep working values.
        if (context.currentList) context.currentList->DefaultUnresolvedSeparators();
        const int32_t popped = context.enclosingSets.back();
        context.enclosingSets.pop_back();
        context.currentList = context.enclosingLists.back();
        context.enclosingLists.pop_back();
        if (popped == set) break;
    }
    return true;
}

} // namespace

SeparatorList* EnterMessageSet(const MessageWarehouseDefn& warehouse, ParseContext& context,
                               const SegmentDefn* candidate, SegmentReadResult& result) {
    const int32_t s = result.setIndex;
    if (s < 0 || s >= warehouse.MessageSetCount()) return context.currentList;
    result.setEntered = false;
    result.ownsList = false;
    const MessageSetDefn& set = warehouse.MessageSet(s);
    const int32_t headerCount = HeaderCount(set);
    int32_t m = headerCount;
    for (int32_t i = 0; i < headerCount; ++i) {
        if (IsHeaderSegment(HeaderItem(set, i), candidate)) {
            m = i;
            break;
        }
    }
    const bool isHeader = m < headerCount;

    if (context.baseList) {
        // Text parsed into a given message reads with the message's own
        // list. The set is still tracked: the message parse needs to know
        // where an embedded message or a new header begins.
        context.currentList = context.baseList;
        if (s != context.setIndex || (isHeader && m <= context.headerPosition))
            result.setEntered = true;
        if (isHeader) context.headerPosition = -1;
    } else if (s != context.setIndex || isHeader) {
        SeparatorList* fromParent = nullptr;
        if (!isHeader) {
            if (!ReturnToEnclosing(context, s)) {
                fromParent = set.InitializeSeparatorsFromParent() ? context.currentList : nullptr;
                PushCurrent(context);
                NewList(context, set, fromParent, result);
            }
        } else {
            if (s != context.setIndex) {
                fromParent = set.InitializeSeparatorsFromParent() ? context.currentList : nullptr;
                // A text parsed into an embedded set starts below the lists
                // of its enclosing messages.
                if (!fromParent && set.InitializeSeparatorsFromParent() &&
                    !context.enclosingLists.empty())
                    fromParent = context.enclosingLists.back();
                PushCurrent(context);
                NewList(context, set, fromParent, result);
            } else if (m <= context.headerPosition) {
                // A new header of the same set: a new message begins.
                if (set.InitializeSeparatorsFromParent() && !context.enclosingLists.empty())
                    fromParent = context.enclosingLists.back();
                NewList(context, set, fromParent, result);
            }
            context.headerPosition = -1;
        }
    }
    context.setIndex = s;

    // Header items skipped between the last one seen and this one: the
    // separators their fields would have carried take their defaults.
    SeparatorList* list = context.currentList;
    for (int32_t i = context.headerPosition + 1; i < m && i < headerCount; ++i) {
        if (!list || !list->unresolved()) break;
        list->DefaultSeparatorsOfField(HeaderItem(set, i).Name());
    }
    context.headerPosition = std::max(context.headerPosition + 1, m);
    result.list = list;
    return list;
}

// ---- reading one segment ------------------------------------------------------------------

namespace {

using Candidates = std::vector<const SegmentDefn*>;

class Reader {
public:
    Reader(const MessageWarehouseDefn& warehouse, ParseContext& context, ParserStream& in,
           SegmentReadResult& result, TrialReadMemo* memo)
        : warehouse_(warehouse), context_(context), in_(in), result_(result),
          memo_(memo ? *memo : ownMemo_) {
        // Tokens kept from another position answer nothing here.
        memo_.Forget();
    }

    // The whole of ReadSegment after the segment number is taken.
    void Read(const Candidates* expected, const Candidates* reachable);

private:
    struct Snapshot {
        int32_t setIndex;
        int32_t headerPosition;
        SeparatorList* currentList;
        std::vector<SeparatorList*> lists;
        std::vector<int32_t> sets;
    };
    Snapshot Save() const {
        return {context_.setIndex, context_.headerPosition, context_.currentList,
                context_.enclosingLists, context_.enclosingSets};
    }
    void Restore(const Snapshot& s) {
        context_.setIndex = s.setIndex;
        context_.headerPosition = s.headerPosition;
        context_.currentList = s.currentList;
        context_.enclosingLists = s.lists;
        context_.enclosingSets = s.sets;
    }

    int32_t SetCount() const { return warehouse_.MessageSetCount(); }
    const MessageSetDefn& Set(int32_t i) const { return warehouse_.MessageSet(i); }
    bool Tried(int32_t set) const { return context_.triedSets.count(set) != 0; }
    int32_t OwnSet(const SegmentDefn* d) const {
        return MessageSetIndex(warehouse_, d->OwnerSet());
    }

    // The candidates the set's tag map finds at the position; with
    // `skipLeading`, after the set's segment separator where it stands
    // before segments.
    const SegmentTagMap::CandidateSet* Tagged(int32_t set, bool skipLeading);

    // The definitions of a tag map's candidate set, in the set's order, as
    // an array kept by the memo.
    const std::vector<const SegmentDefn*>& Sorted(const SegmentTagMap::CandidateSet& set) {
        if (memo_.lastSet_ != &set) {
            memo_.lastSorted_ = &memo_.sortedSets_[&set];
            memo_.lastSet_ = &set;
        }
        std::vector<const SegmentDefn*>& sorted = *memo_.lastSorted_;
        if (sorted.size() != set.size()) sorted.assign(set.begin(), set.end());
        return sorted;
    }

    // One try of candidate `d` for set `set`. A tentative try undoes itself
    // when the parse fails; `restoreContext` also puts the context back.
    bool Try(const SegmentDefn* d, int32_t set, bool tentative, bool restoreContext);
    // The rounds over the candidates of one list that `keep` keeps (which
    // no try changes): those with match entries tentatively, then the first
    // without finally. `setOf` gives the set each is tried in.
    template <class List, class Keep, class SetOf>
    bool Rounds(const List& list, Keep keep, SetOf setOf, bool restoreContext) {
        for (const SegmentDefn* d : list)
            if (keep(d) && d->MatchCount() > 0 && Try(d, setOf(d), true, restoreContext))
                return true;
        for (const SegmentDefn* d : list)
            if (keep(d) && d->MatchCount() == 0) return Try(d, setOf(d), false, restoreContext);
        return false;
    }

    bool StartOfMessage();
    bool Untagged(const Candidates* expected, const Candidates& collected);
    // `foundSet`: what Tagged gave for set `found`, at this same position.
    bool FromFoundSet(int32_t found, const SegmentTagMap::CandidateSet* foundSet,
                      const Candidates* expected, const Candidates& collected);
    void UnknownFirstForm();
    void UnknownSecondForm();
    // Consumes the segment separator, or a line break where one stands for
    // it; true when something was consumed.
    bool ConsumeSegmentEnd(SeparatorList& list);

    const MessageWarehouseDefn& warehouse_;
    ParseContext& context_;
    ParserStream& in_;
    SegmentReadResult& result_;
    TrialReadMemo ownMemo_;
    TrialReadMemo& memo_;
};

const SegmentTagMap::CandidateSet* Reader::Tagged(int32_t set, bool skipLeading) {
    const MessageSetDefn& s = Set(set);
    const SeparatorDefn& segmentSeparator = s.Separator(v3SepSegment);
    const bool leading = skipLeading &&
                         (segmentSeparator.Flags() & SeparatorDefn::kBeforeElement) &&
                         !segmentSeparator.Value().Empty();
    if (std::optional<std::u16string_view> rest = in_.RestInMemory()) {
        // The tag is looked up in the text itself, nothing copied.
        const std::u16string_view separator = segmentSeparator.Value().View();
        if (leading && rest->starts_with(separator)) rest->remove_prefix(separator.size());
        return s.TagMap().FindCandidates(*rest);
    }
    // One look as far as the longest tag reaches: the shorter ones are its
    // beginnings.
    const std::set<int32_t>& lengths = s.TagMap().TagLengths();
    const uint32_t longest = lengths.empty() ? 0 : uint32_t(std::max(*lengths.rbegin(), 0));
    auto find = [&] {
        // Over narrow input holding the whole look, the head is widened in
        // place: what Peek would give, without a string made for it.
        constexpr uint32_t kShortHead = 16;
        if (NarrowParserStream* narrow = in_.AsNarrow();
            narrow && longest <= kShortHead && narrow->Remaining() >= longest) {
            std::array<char16_t, kShortHead> head;
            const char* at = narrow->GetCurrent();
            for (uint32_t k = 0; k < longest; ++k)
                head[k] = NarrowParserStream::Widen(at[k]);
            return s.TagMap().FindCandidates(std::u16string_view(head.data(), longest));
        }
        const std::u16string head = in_.Peek(longest);
        return s.TagMap().FindCandidates(std::u16string_view(head));
    };
    if (leading) {
        const ParserPosition start = in_.Position();
        in_.ConsumeText(segmentSeparator.Value());
        const SegmentTagMap::CandidateSet* found = find();
        in_.RestorePosition(&start);
        return found;
    }
    return find();
}

bool Reader::Try(const SegmentDefn* d, int32_t set, bool tentative, bool restoreContext) {
    std::optional<Snapshot> before;
    if (tentative && restoreContext) before = Save();
    result_.setIndex = set;
    EnterMessageSet(warehouse_, context_, d, result_);
    SeparatorList* created = result_.ownsList ? result_.list : nullptr;
    // A candidate its tokens already rule out is given up without building
    // the segment. Every candidate is tried at the same position, so the
    // tokens one trial read took decide the next that reads alike.
    const bool ruledOut =
        tentative && SegmentImpl::TrialReadRuledOut(*d, context_.currentList, in_, memo_);
    if (!ruledOut) {
        const ParserPosition start = in_.Position();
        ParseErrorMap* errors = context_.parseErrors();
        bool parsed = false;
        auto segment = std::make_unique<SegmentImpl>(nullptr, d, context_.currentList,
                                                     result_.segmentNumber, false);
        segment->SetTrialRead(tentative);
        try {
            parsed = segment->ParseFrom(&in_, errors);
        } catch (...) {
            // The segment goes; nothing it found may stay keyed to it.
            if (errors) segment->RemoveParseErrors(errors);
            throw;
        }
        if (parsed || !tentative) {
            result_.segment = std::move(segment);
            result_.position = start;
            result_.list = context_.currentList;
            return true;
        }
        in_.RestorePosition(&start);
        if (errors) segment->RemoveParseErrors(errors);
    }
    if (before) {
        if (created) {
            if (context_.currentList == created) context_.currentList = nullptr;
            // The kept read may name the list that goes.
            memo_.Forget();
            context_.ReleaseList(created);
        }
        Restore(*before);
        result_.setEntered = false;
        result_.ownsList = false;
        result_.list = context_.currentList;
    }
    return false;
}

bool Reader::StartOfMessage() {
    for (int32_t s = 0; s < SetCount(); ++s) {
        const MessageSetDefn& set = Set(s);
        if (Tried(s) || HeaderCount(set) == 0) continue;
        if (!Tagged(s, false)) continue;
        const MessageItemDefn& first = HeaderItem(set, 0);
        if (first.GetKind() != MessageItemDefn::kSegment || !first.Segment()) continue;
        if (Try(first.Segment(), s, true, false)) return true;
    }
    context_.setIndex = -1;
    return false;
}

bool Reader::Untagged(const Candidates* expected, const Candidates& collected) {
    const int32_t count = SetCount();
    auto own = [this](const SegmentDefn* d) { return OwnSet(d); };

    // At the start of a message: the header items each set's untagged
    // candidates hold.
    if (context_.setIndex == -1) {
        for (int32_t s = 0; s < count; ++s) {
            if (Tried(s)) continue;
            const SegmentTagMap::CandidateSet* untagged = Set(s).TagMap().FindUntagged();
            if (!untagged) continue;
            Candidates headers;
            for (int32_t i = 0; i < HeaderCount(Set(s)); ++i) {
                const SegmentDefn* d = HeaderItem(Set(s), i).Segment();
                if (d && untagged->count(d)) headers.push_back(d);
            }
            for (const SegmentDefn* d : headers)
                if (d->MatchCount() > 0 && Try(d, s, true, true)) return true;
            for (const SegmentDefn* d : headers)
                if (d->MatchCount() == 0 && Try(d, s, true, true)) return true;
        }
    }

    auto untaggedOf = [this](const SegmentDefn* d) {
        return d && d->Tag().Empty() && OwnSet(d) >= 0 && !Tried(OwnSet(d));
    };
    if (expected && Rounds(*expected, untaggedOf, own, true)) return true;
    if (Rounds(collected, untaggedOf, own, true)) return true;
    const int32_t start = context_.setIndex < 0 ? 0 : context_.setIndex;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t s = (start + k) % count;
        if (Tried(s)) continue;
        const SegmentTagMap::CandidateSet* untagged = Set(s).TagMap().FindUntagged();
        if (!untagged) continue;
        if (Rounds(
                *untagged, [](const SegmentDefn*) { return true; },
                [s](const SegmentDefn*) { return s; }, true))
            return true;
    }
    return false;
}

bool Reader::FromFoundSet(int32_t found, const SegmentTagMap::CandidateSet* foundSet,
                          const Candidates* expected, const Candidates& collected) {
    const int32_t count = SetCount();
    auto own = [this](const SegmentDefn* d) { return OwnSet(d); };
    for (int32_t k = 0; k < count; ++k) {
        const int32_t s = (found + k) % count;
        if (Tried(s)) continue;
        const SegmentTagMap::CandidateSet* tagged = k == 0 ? foundSet : Tagged(s, true);
        if (!tagged || tagged->empty()) continue;
        const std::vector<const SegmentDefn*>& sorted = Sorted(*tagged);
        // Mostly a tag names one definition: then being among them is being it.
        auto among = [&](const SegmentDefn* d) {
            if (sorted.size() == 1) return d && d == sorted.front();
            return d && std::binary_search(sorted.begin(), sorted.end(), d,
                                           std::less<const SegmentDefn*>());
        };

        const bool atStart = context_.setIndex == -1;
        result_.setIndex = s;
        EnterMessageSet(warehouse_, context_, *tagged->begin(), result_);

        // A text parsed into a given message: its header items first.
        if (atStart && context_.baseList) {
            for (int32_t i = 0; i < HeaderCount(Set(s)); ++i) {
                const SegmentDefn* d = HeaderItem(Set(s), i).Segment();
                if (d && among(d) && Try(d, s, true, false)) return true;
            }
        }
        if (expected && Rounds(*expected, among, own, false)) return true;
        if (Rounds(collected, among, own, false)) return true;
        if (Rounds(
                *tagged, [](const SegmentDefn*) { return true; },
                [s](const SegmentDefn*) { return s; }, false))
            return true;
    }
    return false;
}

bool Reader::ConsumeSegmentEnd(SeparatorList& list) {
    const std::u16string& separator = list.GetSeparatorSlot(v3SepSegment);
    if (list.crlfReplacementIndex() == v3SepSegment) {
        if (separator.empty()) return in_.Consume(u"\r\n");
        return in_.ConsumeEither(separator, u"\r\n");
    }
    return !separator.empty() && in_.Consume(separator);
}

void Reader::UnknownFirstForm() {
    if (!context_.currentList) {
        // Nothing entered yet: the text is read with the first set's
        // separators.
        result_.setIndex = 0;
        auto list = std::make_unique<SeparatorList>(&Set(0), Set(0).FixedWidth(), nullptr);
        list->Reset(true, true);
        context_.currentList = context_.AdoptList(std::move(list));
        result_.ownsList = true;
        context_.setIndex = 0;
        context_.headerPosition = -1;
    }
    SeparatorList& list = *context_.currentList;
    result_.list = &list;
    list.ReadToken(in_, result_.text, 0, 1, false);
    // The separators that end a segment, a group and a message, where they
    // stand next. A line break standing for the segment separator ends an
    // unknown segment as it ends a known one.
    if (list.IsSeparatorDefined(v3SepSegment)) ConsumeSegmentEnd(list);
    for (int32_t kind : {int32_t(v3SepGroup), int32_t(v3SepMessage)}) {
        if (!list.IsSeparatorDefined(kind)) continue;
        const std::u16string& text = list.GetSeparatorSlot(kind);
        if (!text.empty()) in_.Consume(text);
    }
}

void Reader::UnknownSecondForm() {
    EnterMessageSet(warehouse_, context_, nullptr, result_);
    SeparatorList* list = context_.currentList;
    result_.list = list;
    if (!list) return;
    if (list->IsSeparatorDefined(v3SepSegment)) {
        list->ReadToken(in_, result_.text, 0, 1, false);
        ConsumeSegmentEnd(*list);
    } else {
        result_.text = in_.ReadRest();
    }
}

void Reader::Read(const Candidates* expected, const Candidates* reachable) {
    if (SetCount() == 0) return;
    const std::optional<uint32_t> before = in_.KnownRemaining();
    const ParserPosition start = in_.Position();

    static const Candidates none;
    const Candidates& collected = reachable ? *reachable : none;

    bool recognised = context_.setIndex == -1 && StartOfMessage();
    if (!recognised) {
        int32_t found = -1;
        const SegmentTagMap::CandidateSet* foundSet = nullptr;
        const int32_t count = SetCount();
        const int32_t first = context_.setIndex < 0 ? 0 : context_.setIndex;
        for (int32_t k = 0; k < count && found < 0; ++k) {
            const int32_t s = (first + k) % count;
            if (Tried(s)) continue;
            foundSet = Tagged(s, true);
            if (foundSet) found = s;
        }
        if (found < 0) {
            recognised = Untagged(expected, collected);
            if (!recognised) {
                result_.setIndex = -1;
                UnknownFirstForm();
            }
        } else {
            recognised = FromFoundSet(found, foundSet, expected, collected);
            if (!recognised) UnknownSecondForm();
        }
    }

    // A read that took nothing while input remains would be read again and
    // again: it becomes unknown text of at least one character.
    const std::optional<uint32_t> after = in_.KnownRemaining();
    const bool consumed = before && after ? *after < *before : true;
    if (!consumed && !in_.AtEnd()) {
        if (result_.segment) {
            if (context_.parseErrors()) result_.segment->RemoveParseErrors(context_.parseErrors());
            result_.segment.reset();
        }
        result_.text += in_.Read(1);
    }
    if (!result_.segment) {
        result_.position = start;
        // Nothing at all was read only at the end of the input; an empty
        // line is an unknown segment like any other.
        if (!consumed && result_.text.empty())
            result_.setIndex = -1;
        else if (result_.setIndex < 0)
            result_.setIndex = context_.setIndex >= 0 ? context_.setIndex : 0;
    }
}

} // namespace

SegmentReadResult ReadSegment(const MessageWarehouseDefn& warehouse, ParseContext& context,
                              ParserStream& in, const Candidates* expected,
                              const Candidates* reachable, TrialReadMemo* memo) {
    SegmentReadResult result;
    result.segmentNumber = context.segmentCounter++;
    Reader(warehouse, context, in, result, memo).Read(expected, reachable);
    return result;
}

} // namespace msglib
