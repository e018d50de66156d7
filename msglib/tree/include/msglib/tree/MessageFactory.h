// The entry object of the message library: owns one loaded definition, and
// creates empty messages by name or parses text into a new message. The
// engine's automation object and the mapper each wrap one factory.
#pragma once

#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/tree/SegmentReader.h"
#include "platform/fs/file.h"

#include <cstdint>
#include <memory>
#include <string>

namespace msglib {

class MessageElement;
class MetaViewer;
class MessageImpl;

// Why a parse gave no message.
enum class ParseFailure {
    kNone,
    // No message of the definition fits the text (or there is no text).
    kUnrecognised,
    // Memory ran out during the parse; nothing of it is kept.
    kOutOfMemory,
    // Messages nested deeper than a parse follows.
    kTooDeep,
};

// The text of a failure, for programs that report it.
const char* ParseFailureText(ParseFailure failure);

class MessageFactory {
public:
    MessageFactory();
    virtual ~MessageFactory();
    MessageFactory(const MessageFactory&) = delete;
    MessageFactory& operator=(const MessageFactory&) = delete;

    // Empties the warehouse, then loads the file; failures are InvalidFile.
    // Messages made from an earlier definition must not be used afterwards.
    void LoadDefinition(const std::string& fileName);
    // The same from a file the caller opened and positioned at the first byte
    // of a definition (the mapper's, inside its mapping file): read from
    // there on, and left open for the caller.
    void LoadDefinition(platform::fs::File* stream);
    // True when the warehouse holds at least one message set.
    bool IsDefinitionLoaded() const;

    // A new empty message owned by the caller, or null when the name matches
    // nothing. "Set.Message" or "Set/Message" names a set and a message in
    // it; a bare name takes the first message of that name in any set.
    // Names compare ignoring ASCII case.
    std::unique_ptr<MessageImpl> CreateMessage(const char* name) const;

    // The message a text holds, owned by the caller, or null when the text is
    // null or empty or holds no message the definition recognises; never
    // throws. `onMessage` hears of every message parsed inside an embedded
    // message set and drops it from its set by answering true; null hears of
    // none (the engine's form, which passes no callback). `why`, when given,
    // says why the result is null.
    std::unique_ptr<MessageImpl> Parse(const char16_t* text,
                                       bool (*onMessage)(MessageElement*) = nullptr,
                                       ParseFailure* why = nullptr) const;
    // The mapper's form: the whole string always goes to the parser, an
    // empty one too (a definition may recognise a message in no text), and
    // a zero character in it is text like any other. No flag is defined;
    // callers pass 0. Never throws.
    std::unique_ptr<MessageImpl> Parse(const std::u16string& text, int32_t flags,
                                       ParseFailure* why = nullptr) const;

    // The message that begins at `offset` of `text` (NUL characters are
    // text like any other), owned by the caller, or null when none does;
    // `offset` moves past the text the message took, so that a caller reads
    // every message of a file in turn. Unknown text after a message's last
    // segment is not the message's: the next call stands on it and, like
    // any unknown text where a message should begin, gives null, so that
    // the caller sees text that no message takes. Exhausted memory throws
    // std::bad_alloc; nothing else throws. `why`, when given, says why the
    // result is null.
    std::unique_ptr<MessageImpl> ParseAt(const std::u16string& text, size_t& offset,
                                         ParseFailure* why = nullptr) const;

    bool GetUserData(const std::u16string& key, std::u16string& value) const;
    // Kept across loads.
    void SetValidationCaching(bool on);
    bool GetValidationCaching() const;

    // The browser of the loaded definition, owned by the warehouse; built
    // anew when an earlier one was deleted.
    MetaViewer* GetMetaViewer();

    const MessageWarehouseDefn& Warehouse() const { return *warehouse_; }

private:
    std::unique_ptr<MessageWarehouseDefn> warehouse_;
};

} // namespace msglib
