/*
 * Holds the loaded message definitions in one warehouse and uses them to make empty messages by
 * name or to read text into message trees. A definition has to be loaded first, as CreateMessage
 * finds nothing without one. Parsing wraps the text in a stream and hands it to the parse driver
 * together with the warehouse. A missing result is a null pointer, and the parse calls can also
 * give the reason through `why`.
 */
#include "msglib/tree/MessageFactory.h"

#include "ParseDriver.h"
#include "msglib/defs/DefinitionFile.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/tree/MessageImpl.h"
#include "platform/text/text.h"

#include <cstring>
#include <new>
#include <string_view>

namespace msglib {

namespace {

// The first message of the set whose name equals `name` ignoring case.
const MessageDefn* FindMessage(const MessageSetDefn& set, std::string_view name) {
    for (int32_t m = 0; m < set.MessageCount(); ++m)
        if (platform::text::EqualsNoCase(set.Message(m).Name().View(), name))
            return &set.Message(m);
    return nullptr;
}

} // namespace

MessageFactory::MessageFactory() : warehouse_(std::make_unique<MessageWarehouseDefn>()) {}

MessageFactory::~MessageFactory() = default;

void MessageFactory::LoadDefinition(const std::string& fileName) {
    warehouse_->Load(fileName);
}

void MessageFactory::LoadDefinition(platform::fs::File* stream) {
    DefinitionFile file(stream);
    warehouse_->LoadFrom(file);
}

bool MessageFactory::IsDefinitionLoaded() const {
    return warehouse_->MessageSetCount() > 0;
}

// The message keeps a pointer to its definition inside the warehouse, so it must not be used after
// this factory is gone.
std::unique_ptr<MessageImpl> MessageFactory::CreateMessage(const char* name) const {
    if (!name || warehouse_->MessageSetCount() == 0) return nullptr;
    const std::string_view whole(name);
    const MessageDefn* found = nullptr;
    // For "AB.C/D" the split is at 2, which gives the set "AB" and the message "C/D". A name
    // without a separator is looked for in every set in turn, and the first match wins.
    const size_t split = whole.find_first_of("./");
    if (split == std::string_view::npos) {
        for (int32_t s = 0; s < warehouse_->MessageSetCount() && !found; ++s)
            found = FindMessage(warehouse_->MessageSet(s), whole);
    } else {
        // The set part ends at the first point or slash; the message part
        // keeps any later ones.
        const std::string_view setName = whole.substr(0, split);
        const std::string_view messageName = whole.substr(split + 1);
        for (int32_t s = 0; s < warehouse_->MessageSetCount(); ++s) {
            const MessageSetDefn& set = warehouse_->MessageSet(s);
            if (platform::text::EqualsNoCase(set.Name().View(), setName)) {
                found = FindMessage(set, messageName);
                // The first set with this name decides, even if it lacks the message; a later set
                // of the same name is not asked.
                break;
            }
        }
    }
    if (!found) return nullptr;
    try {
        // Only running out of memory turns into null. Other exceptions, such as BadParameter for a
        // definition without an owner set, reach the caller.
        return std::make_unique<MessageImpl>(found);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

const char* ParseFailureText(ParseFailure failure) {
    switch (failure) {
    case ParseFailure::kNone:
        return "";
    case ParseFailure::kOutOfMemory:
        return "Out of memory while parsing the message";
    case ParseFailure::kTooDeep:
        return "Messages nested too deeply";
    case ParseFailure::kUnrecognised:
        // Leaves the switch for the general text below, which also answers any value outside the
        // enumeration.
        break;
    }
    return "Unrecognised message";
}

std::unique_ptr<MessageImpl> MessageFactory::Parse(const char16_t* text,
                                                   bool (*onMessage)(MessageElement*),
                                                   ParseFailure* why) const {
    // Set before the first return, so that every early exit already carries a reason.
    if (why) *why = ParseFailure::kUnrecognised;
    // An empty text is answered before the definition is looked at.
    if (!text || text[0] == 0) return nullptr;
    MessageCallback callback;
    callback.onMessage = onMessage;
    try {
        StringParserStream in(text, StringParserStream::kUpToNul);
        return ParseMessage(*warehouse_, in, callback, why);
    } catch (const std::bad_alloc&) {
        if (why) *why = ParseFailure::kOutOfMemory;
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

std::unique_ptr<MessageImpl> MessageFactory::Parse(const std::u16string& text, int32_t,
                                                   ParseFailure* why) const {
    if (why) *why = ParseFailure::kUnrecognised;
    try {
        StringParserStream in(text);
        return ParseMessage(*warehouse_, in, MessageCallback(), why);
    } catch (const std::bad_alloc&) {
        if (why) *why = ParseFailure::kOutOfMemory;
        return nullptr;
    } catch (...) {
        return nullptr;
    }
}

// Reads one message starting at `offset`, so a caller can step through a text holding several.
// Nothing is caught here, unlike in Parse, so exceptions pass through and leave `offset`
// unchanged.
std::unique_ptr<MessageImpl> MessageFactory::ParseAt(const std::u16string& text, size_t& offset,
                                                     ParseFailure* why) const {
    if (why) *why = ParseFailure::kUnrecognised;
    if (offset >= text.size()) return nullptr;
    const size_t left = text.size() - offset;
    // The stream counts in 32 bits; longer texts are not read as one.
    if (left >= StringParserStream::kUpToNul) return nullptr;
    const char16_t* start = text.data() + offset;
    // The check above keeps the length below kUpToNul, so it cannot be mistaken for the request to
    // read up to the terminating zero.
    StringParserStream in(start, uint32_t(left));
    std::unique_ptr<MessageImpl> message =
        ParseNextMessage(*warehouse_, in, MessageCallback(), why, true);
    // Moves on only if a message came back. Starting at offset 40 with 25 characters read, the
    // next call begins at 65; after a failure the caller still has the old position.
    if (message) offset += size_t(in.GetCurrent() - start);
    return message;
}

bool MessageFactory::GetUserData(const std::u16string& key, std::u16string& value) const {
    return warehouse_->GetUserData(key, value);
}

// Messages ask the warehouse each time they are validated, so the switch also affects messages
// that were made earlier.
void MessageFactory::SetValidationCaching(bool on) {
    warehouse_->SetValidationCaching(on);
}

bool MessageFactory::GetValidationCaching() const {
    return warehouse_->GetValidationCaching();
}

MetaViewer* MessageFactory::GetMetaViewer() {
    return warehouse_->GetMetaViewer();
}

} // namespace msglib
