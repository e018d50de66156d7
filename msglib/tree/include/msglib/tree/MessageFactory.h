// The entry object of the message library: owns one loaded definition, and
// creates empty messages by name or parses text into a new message. The
// engine's automation object and the mapper each wrap one factory.
#pragma once

#include "msglib/defs/MessageWarehouseDefn.h"

#include <memory>
#include <string>

namespace msglib {

class MessageImpl;

class MessageFactory {
public:
    MessageFactory();
    virtual ~MessageFactory();
    MessageFactory(const MessageFactory&) = delete;
    MessageFactory& operator=(const MessageFactory&) = delete;

    // Empties the warehouse, then loads the file; failures are InvalidFile.
    // Messages made from an earlier definition must not be used afterwards.
    void LoadDefinition(const std::string& fileName);
    // True when the warehouse holds at least one message set.
    bool IsDefinitionLoaded() const;

    // A new empty message owned by the caller, or null when the name matches
    // nothing. "Set.Message" or "Set/Message" names a set and a message in
    // it; a bare name takes the first message of that name in any set.
    // Names compare ignoring ASCII case.
    std::unique_ptr<MessageImpl> CreateMessage(const char* name) const;

    bool GetUserData(const std::u16string& key, std::u16string& value) const;
    // Kept across loads.
    void SetValidationCaching(bool on);
    bool GetValidationCaching() const;

    const MessageWarehouseDefn& Warehouse() const { return *warehouse_; }

private:
    std::unique_ptr<MessageWarehouseDefn> warehouse_;
};

} // namespace msglib
