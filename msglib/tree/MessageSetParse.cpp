// The message-set parse loop: which message definitions of a set may start
// at the current segment, decided by the set's message-type values, each
// tried in turn until one parses; and the set's text setters built on it.
#include "MessageSetImpl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageItemDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"
#include "msglib/tree/MessageImpl.h"

#include "platform/text/text.h"

#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {

namespace {

char16_t FoldAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    return true;
}

constexpr std::string_view kParentKeyword = "(parent)";

bool StartsWithParentKeyword(std::string_view path) {
    return path.size() >= kParentKeyword.size() &&
           platform::text::EqualsNoCase(path.substr(0, kParentKeyword.size()), kParentKeyword);
}

// The first queued result at or after segment number `number`: a failed
// candidate's nested parses may have cleaned up the result it began with.
QueuePosition FirstFrom(ReadQueue& queue, int32_t number) {
    for (auto it = queue.begin(); it != queue.end(); ++it)
        if (it->segmentNumber >= number) return it;
    return queue.end();
}

// The nearest enclosing message, starting at `element`.
InternalElement* EnclosingMessage(InternalElement* element) {
    for (InternalElement* e = element; e; e = e->GetInternalParent())
        if (e->GetElementKind() == kMessageElement) return e;
    return nullptr;
}

// The "(parent)" match entries of an embedded message hold the enclosing
// message's values.
bool ParentMatchesHold(MessageImpl& message) {
    if (!message.GetInternalParent()) return true;
    const MessageDefn& defn = message.Definition();
    for (int32_t i = 0; i < defn.MatchCount(); ++i) {
        const MatchDefn& match = defn.Match(i);
        if (match.Path().Empty() || !StartsWithParentKeyword(match.Path().View()) ||
            !match.Validator())
            continue;
        const std::u16string value = message.GetElementByPath(match.Path().Text())->GetValue();
        if (!match.Validator()->Matches(value)) return false;
    }
    return true;
}

// Whether a definition's "(parent)" match entries may hold.
bool HasParentMatches(const MessageDefn& defn) {
    for (int32_t i = 0; i < defn.MatchCount(); ++i) {
        const MatchDefn& match = defn.Match(i);
        if (!match.Path().Empty() && StartsWithParentKeyword(match.Path().View()) &&
            match.Validator())
            return true;
    }
    return false;
}

} // namespace

bool MessageSetImpl::MayParseHere(const MessageDefn* definition) {
    if (!parent_ || !HasParentMatches(*definition)) return true;
    // The values come from the enclosing messages, which no candidate's
    // parse changes: a message of the definition answers now as it would
    // when its turn comes.
    SeparatorList* enclosing =
        setDefn_->InitializeSeparatorsFromParent() ? separatorList_ : nullptr;
    try {
        MessageImpl probe(definition, enclosing, this, GetElementCount());
        return ParentMatchesHold(probe);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const ParseTooDeep&) {
        throw;
    } catch (...) {
        return false;
    }
}

std::unique_ptr<MessageImpl> MessageSetImpl::TryCandidate(const MessageDefn* definition,
                                                          ParseContext& context, ReadQueue& queue,
                                                          QueuePosition& position, ParserStream& in,
                                                          const MessageCallback* callback,
                                                          bool mayBeFollowed) {
    InternalElement* parent = parent_ ? this : nullptr;
    const int32_t index = parent ? GetElementCount() : 0;
    std::unique_ptr<MessageImpl> message;
    SegmentReadResult* first = position != queue.end() ? &*position : nullptr;
    if (first && first->segment && first->segment->GetMessageSetDefn() == setDefn_) {
        first->setEntered = false;
        // A list the reader made for this message's first segment serves
        // the message; one that belongs to another element (a message's own
        // list, when text is set into it) does not.
        if (first->list && context.HoldsList(first->list))
            message = MessageImpl::OverReaderList(definition, first->list, parent, index);
    }
    if (!message) {
        SeparatorList* enclosing =
            parent && setDefn_->InitializeSeparatorsFromParent() ? separatorList_ : nullptr;
        message = std::make_unique<MessageImpl>(definition, enclosing, parent, index);
    }

    const int32_t startNumber =
        position != queue.end() ? position->segmentNumber : context.segmentCounter;
    bool parsed = false;
    // A candidate that may be followed by another keeps every segment from
    // its first on: the next one starts from there again.
    std::optional<QueueHold> hold;
    if (mayBeFollowed) hold.emplace(queue, startNumber);
    try {
        parsed =
            ParentMatchesHold(*message) && message->Parse(context, queue, position, in, callback);
    } catch (const std::bad_alloc&) {
        // Exhausted memory and a parse nested too deeply end the whole
        // parse: they say nothing about whether this candidate fits.
        throw;
    } catch (const ParseTooDeep&) {
        throw;
    } catch (...) {
        // Any other exception rejects this candidate only.
        parsed = false;
    }
    if (parsed) return message;
    position = FirstFrom(queue, startNumber);
    message->DeleteItems(context.parseErrors());
    return nullptr;
}

MessageImpl* MessageSetImpl::ParseMessages(ParseContext& context, ReadQueue& queue,
                                           QueuePosition& position, ParserStream& in,
                                           const MessageCallback* callback) {
    const MessageWarehouseDefn* warehouse = setDefn_->Warehouse();
    if (!warehouse) throw IllegalOperation();

    // 1. The message-type values, reading on to the segments that hold them.
    std::vector<std::u16string> values;
    for (const CharString& typeField : setDefn_->MessageTypeFields()) {
        const std::string_view whole = typeField.View();
        const size_t slash = whole.find('/');
        const std::string_view segmentName = whole.substr(0, slash);
        const std::string fieldPath(slash == std::string_view::npos ? std::string_view()
                                                                    : whole.substr(slash + 1));
        const SegmentReadResult* holder = nullptr;
        for (const SegmentReadResult& r : queue) {
            if (r.segment && r.segment->Definition()->Name().View() == segmentName) {
                holder = &r;
                break;
            }
        }
        while (!holder) {
            if (in.AtEnd()) return nullptr;
            queue.push_back(ReadSegment(*warehouse, context, in));
            const SegmentReadResult& r = queue.back();
            if (r.ReadNothing()) return nullptr;
            if (r.segment &&
                platform::text::EqualsNoCase(r.segment->Definition()->Name().View(), segmentName))
                holder = &r;
        }
        std::u16string value = holder->segment->GetElementByPath(fieldPath.c_str())->GetValue();
        // Compared with the definitions' values, which are written with the
        // definition's own separators.
        if (holder->list) value = holder->list->CollapseText(value.data(), int32_t(value.size()));
        values.push_back(std::move(value));
    }

    // 2. The segment to start from.
    if (position == queue.end()) position = queue.begin();
    if (queue.empty()) {
        for (;;) {
            if (in.AtEnd()) return nullptr;
            queue.push_back(ReadSegment(*warehouse, context, in));
            const SegmentReadResult& r = queue.back();
            if (r.ReadNothing()) return nullptr;
            if (r.segment) break;
        }
        position = std::prev(queue.end());
    }
    const SegmentDefn* current =
        position != queue.end() && position->segment ? position->segment->Definition() : nullptr;

    // 3. The keys.
    const std::u16string key = values.empty() ? std::u16string() : values.front();
    std::u16string combined;
    for (const std::u16string& v : values)
        combined += v;
    const bool oneTypeField = setDefn_->MessageTypeFields().size() == 1;

    // 4. The candidates: those with match entries in the first pass, the
    // others in the second.
    const auto& index = setDefn_->MessagesByTypeValue();
    std::vector<const MessageDefn*> candidates;
    for (int pass = 0; pass < 2; ++pass) {
        const bool withMatches = pass == 0;
        auto from = index.begin();
        if (!values.empty()) {
            from = index.lower_bound(key);
            if (from == index.end() || from->first != key) {
                from = combined.empty() ? index.end() : index.lower_bound(combined);
                if (from != index.end() && from->first != combined) from = index.end();
            }
        }
        for (auto it = from; it != index.end(); ++it) {
            const MessageDefn* definition = it->second;
            if ((definition->MatchCount() > 0) != withMatches) continue;
            bool candidate = true;
            if (!values.empty()) {
                const auto& typeValues = definition->TypeValues();
                if (typeValues.size() == 1) {
                    candidate =
                        EqualsIgnoringCase(typeValues.front(), oneTypeField ? key : combined);
                } else {
                    auto tv = typeValues.begin();
                    for (const std::u16string& v : values) {
                        if (tv != typeValues.end()) {
                            if (*tv != v) candidate = false;
                            ++tv;
                        } else if (!v.empty()) {
                            candidate = false;
                        }
                        if (!candidate) break;
                    }
                }
            } else if (definition->ItemCount() > 0) {
                const MessageItemDefn& firstItem = definition->Item(0);
                if (firstItem.GetKind() == MessageItemDefn::kSegment && firstItem.IsRequired() &&
                    current && firstItem.Segment() != current)
                    candidate = false;
            }
            if (candidate) candidates.push_back(definition);
        }
    }

    // 5. Each in turn. Whether a later one may still parse here is asked of
    // each later one once, when it first matters.
    enum class Answer : uint8_t { kUnknown, kNo, kYes };
    std::vector<Answer> mayParse(candidates.size(), Answer::kUnknown);
    for (size_t i = 0; i < candidates.size(); ++i) {
        bool followed = false;
        for (size_t j = i + 1; j < candidates.size() && !followed; ++j) {
            if (mayParse[j] == Answer::kUnknown)
                mayParse[j] = MayParseHere(candidates[j]) ? Answer::kYes : Answer::kNo;
            followed = mayParse[j] == Answer::kYes;
        }
        std::unique_ptr<MessageImpl> message =
            TryCandidate(candidates[i], context, queue, position, in, callback, followed);
        if (!message) continue;
        if (!parent_) return message.release();
        messages_.push_back(std::move(message));
        SetModified(true);
        return messages_.back().get();
    }
    return nullptr;
}

const char16_t* MessageSetImpl::ParseText(const char16_t* text, ParseErrorMap*) {
    SetEmpty();
    keptLists_.clear();
    const char16_t* start = text ? text : u"";
    StringParserStream in(start, StringParserStream::kUpToNul);
    InternalElement* message = EnclosingMessage(parent_);
    const MessageWarehouseDefn* warehouse = setDefn_->Warehouse();
    if (!message || !warehouse) return in.GetCurrent();
    {
        // The segments read come from the enclosing message's arena, which
        // the new messages share.
        ParseArenaScope scope(static_cast<MessageImpl*>(message)->Arena());
        ParseContext context = MakeParseContextFor(this);
        // Declared after the context: the queue's segments go first.
        ReadQueue queue;
        QueuePosition position = queue.end();
        while (ParseMessages(context, queue, position, in, nullptr)) {
        }
        // What no message took is not consumed.
        if (!queue.empty() && queue.front().position) in.RestorePosition(&*queue.front().position);
        queue.clear();
        // Segments of the new messages may read and write with the lists
        // the parse made.
        for (auto& list : context.ReleaseAllLists())
            keptLists_.push_back(std::move(list));
    }
    return in.GetCurrent();
}

const char16_t* MessageSetImpl::SetEncodedValue(const char16_t* text) {
    SetModified(true);
    InternalElement* message = EnclosingMessage(parent_);
    if (message && separatorList_) {
        // The separators the enclosing message's header items define count
        // as given.
        ResolveSeparatorsUpTo(separatorList_, static_cast<MessageImpl*>(message)->SetDefinition(),
                              nullptr, -1);
    }
    ParseErrorMap discarded;
    return ParseText(text, &discarded);
}

} // namespace msglib
