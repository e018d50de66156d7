#include "ParseDriver.h"

#include "MessageSetImpl.h"
#include "msglib/defs/LookaheadNode.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageItemDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "msglib/tree/SegmentReader.h"

#include <memory>
#include <new>

namespace msglib {

namespace {

// A segment of an embedded set that an outer set's first message can start
// with (an edge from its start node, labelled with the segment's name, to an
// item embedding that set) begins a message of the outer set: the lowest
// such set below `found` wins.
int32_t PreferredSet(const MessageWarehouseDefn& warehouse, const SegmentDefn& segment,
                     int32_t found) {
    for (int32_t s = 0; s < found; ++s) {
        const MessageSetDefn& set = warehouse.MessageSet(s);
        if (set.MessageCount() == 0) continue;
        const LookaheadAutomaton& lookahead = set.Message(0).Lookahead();
        if (lookahead.empty()) continue;
        for (const LookaheadEntry& edge : lookahead[0]->edges) {
            const MessageItemDefn* item = edge.target ? edge.target->item : nullptr;
            if (edge.Label() == segment.Name().View() && item &&
                item->GetKind() == MessageItemDefn::kMessageSet &&
                item->EmbeddedSet() == segment.OwnerSet())
                return s;
        }
    }
    return found;
}

// Forgets the context's current list when an unrecognised read made it for
// itself, as a dropped read takes its list with it.
void DropRead(ParseContext& context, SegmentReadResult& read) {
    if (read.ownsList && context.currentList == read.list) {
        context.currentList = nullptr;
        context.setIndex = -1;
    }
}

// Whether a text holds nothing but line ends.
bool LineEndsOnly(const std::u16string& text) {
    for (char16_t c : text)
        if (c != u'\r' && c != u'\n') return false;
    return true;
}

std::unique_ptr<MessageImpl> Attempts(const MessageWarehouseDefn& warehouse, ParseContext& context,
                                      ParserStream& in, const MessageCallback& callback,
                                      bool oneOfMany) {
    for (;;) {
        std::unique_ptr<ParserPosition> start(in.SavePosition());

        // Unknown segments before the first known one belong to no message.
        // A reader of one message after another is not given a message
        // past them: it reports them as text no message takes.
        SegmentReadResult read;
        for (;;) {
            read = ReadSegment(warehouse, context, in);
            if (read.segment) break;
            DropRead(context, read);
            if (oneOfMany && !LineEndsOnly(read.text)) {
                in.RestorePosition(start.get());
                return nullptr;
            }
            if (in.AtEnd() || (read.text.empty() && read.setIndex == -1)) return nullptr;
        }

        const int32_t recognised = read.setIndex;
        const int32_t chosen = PreferredSet(warehouse, *read.segment->Definition(), recognised);

        ReadQueue pending;
        pending.push_back(std::move(read));
        QueuePosition position = pending.begin();
        std::unique_ptr<MessageImpl> message;
        {
            MessageSetImpl frame(&warehouse.MessageSet(chosen));
            message.reset(frame.ParseMessages(context, pending, position, in, &callback));
        }

        // The stream goes back to the first segment the message did not take
        // (read ahead while the message looked for its end), so that a caller
        // reading message after message starts the next one there.
        if (message) {
            for (SegmentReadResult& rest : pending) {
                const bool taken = rest.segment && rest.segment->GetInternalParent();
                if (taken || !rest.position) continue;
                in.RestorePosition(&*rest.position);
                break;
            }
        }

        // What the message did not take goes: its findings first, then the
        // segment; a list made for a read leaves the context's hands. The
        // findings may still be in the context too (always, when no message
        // came of it), which the next attempt goes on using.
        for (SegmentReadResult& rest : pending) {
            if (rest.segment && !rest.segment->GetInternalParent()) {
                if (message) rest.segment->RemoveParseErrors(&message->ParseErrors());
                if (ParseErrorMap* errors = context.parseErrors())
                    rest.segment->RemoveParseErrors(errors);
                rest.segment.reset();
            }
            if (rest.ownsList && context.currentList == rest.list) context.currentList = nullptr;
        }
        pending.clear();

        if (message) {
            message->KeepLists(context.ReleaseAllLists());
            return message;
        }

        context.triedSets.insert(recognised);
        in.RestorePosition(start.get());
        if (int32_t(context.triedSets.size()) >= warehouse.MessageSetCount()) return nullptr;
    }
}

} // namespace

std::unique_ptr<MessageImpl> ParseNextMessage(const MessageWarehouseDefn& warehouse,
                                              ParserStream& in, const MessageCallback& callback,
                                              ParseFailure* why, bool oneOfMany) {
    ParseFailure failure = ParseFailure::kUnrecognised;
    std::unique_ptr<MessageImpl> message;
    if (warehouse.MessageSetCount() > 0) {
        try {
            // The message's tree, and whatever the parse tries and drops on
            // the way, comes from one arena, which the message keeps.
            ParseArenaScope scope(ParseArenaRef::Make());
            ParseContext context = MakeParseContext(nullptr);
            context.leavesUnknownTextAfterMessage = oneOfMany;
            message = Attempts(warehouse, context, in, callback, oneOfMany);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const ParseTooDeep&) {
            failure = ParseFailure::kTooDeep;
        } catch (...) {
            // Definition errors and bad paths inside the parse mean that no
            // message could be read.
        }
    }
    if (why) *why = message ? ParseFailure::kNone : failure;
    return message;
}

std::unique_ptr<MessageImpl> ParseMessage(const MessageWarehouseDefn& warehouse, ParserStream& in,
                                          const MessageCallback& callback,
                                          ParseFailure* why) noexcept {
    try {
        return ParseNextMessage(warehouse, in, callback, why, false);
    } catch (...) {
        // Only exhausted memory comes through.
        if (why) *why = ParseFailure::kOutOfMemory;
        return nullptr;
    }
}

} // namespace msglib
