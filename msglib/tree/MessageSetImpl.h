// The messages of an embedded message set, in order: message i has the set
// as parent and i as index. The set writes them one after the other with the
// set's message separators, and checks their number against its item's
// repeat counts.
#pragma once

#include "msglib/instances/InternalElement.h"
#include "msglib/tree/SegmentReader.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace msglib {

class MessageImpl;
class MessageItemDefn;
class MessageSetDefn;

class MessageSetImpl : public InternalElement {
public:
    // The set that fills a message item; it writes through the separator
    // list of the element that made it.
    MessageSetImpl(const MessageItemDefn* item, SeparatorList* separators, InternalElement* parent,
                   int32_t index);
    // The parse driver's frame for one top-level message: no item, no
    // parent, no list.
    explicit MessageSetImpl(const MessageSetDefn* set);
    ~MessageSetImpl() override;
    MessageSetImpl(const MessageSetImpl&) = delete;
    MessageSetImpl& operator=(const MessageSetImpl&) = delete;

    const MessageSetDefn* SetDefinition() const { return setDefn_; }
    const MessageItemDefn* ItemDefinition() const { return item_; }

    // ---- element interface
    // A new empty message of the definition named exactly `messageType` (the
    // last one of that name) at the end of the set.
    MessageElement* AppendElement(const char* messageType) override;
    void RemoveAllElements() override;
    void RemoveElementAt(int32_t index) override;
    MessageElement* GetElementByPath(const char* path) override;
    MessageElement* GetElementAt(int32_t index) override;
    int32_t GetElementCount() override { return int32_t(messages_.size()); }
    void Validate(std::list<ValidationError>& errors) override;
    MessageElement* Clone() override;
    void SetEmpty() override;
    bool IsEmpty() override { return messages_.empty(); }
    void SetNull() override {}
    bool IsNull() override { return false; }
    int32_t GetNodeType() override { return v3MessageSet; }
    const char* GetName() override;
    const char16_t* SetEncodedValue(const char16_t* text) override;
    std::u16string GetEncodedValue() override;
    void SetBinaryValue(const void*, int32_t) override;
    void SetValue(const char16_t* text) override;
    std::u16string GetValue() override { return GetEncodedValue(); }
    ElementCollection GetElementCollection(const char* selection) override;
    MessageElement* GetParent() override;
    ElementMetaData* GetMetaData() override;
    int32_t GetSegmentNumber() override;
    int32_t GetSegmentNumberInMessage() override;
    bool GetUserData(const char16_t* key, std::u16string& out) override;

    // ---- library operations
    bool HasItem(int32_t index) override;
    bool IsRepeatingItem(int32_t) override { return true; }
    void WriteStructure(SeparatorList* writer) override;
    bool ParseFrom(ParserStream*, ParseErrorMap*) override { return true; }
    int32_t CountByPath(const char* path, int32_t countKind) override;
    int32_t GetSegmentCount() override;
    int32_t GetGroupCount() override;
    int32_t GetMessageCount() override;
    int32_t GetElementKind() override { return kMessageSetElement; }
    InternalElement* CloneWithParent(InternalElement* newParent) override;
    void ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) override;
    void BuildPath(std::string& path) override;
    bool HasFieldEquation(int32_t) override { return false; }
    void DropCachedPaths() override;

    // Tears the messages down for a parse that gives the set up.
    void DeleteItems(ParseErrorMap* errors);

    // Parses the next message of the set from the queue (reading more as
    // needed): the message definitions that may start here, chosen by the
    // set's message-type values, each tried until one parses. An embedded
    // set appends the message and keeps it; the parse driver's frame hands
    // it to the caller. Null when no message starts here or the input ended.
    MessageImpl* ParseMessages(ParseContext& context, ReadQueue& queue, QueuePosition& position,
                               ParserStream& in, const MessageCallback* callback);
    // Replaces the messages by those parsed from the text; returns the first
    // character no message took.
    const char16_t* ParseText(const char16_t* text, ParseErrorMap* errors) override;

    // A copy of one of the set's messages names the set as its parent while
    // the set does not hold it. The set tells each such copy when it goes,
    // so that no copy reaches a set that is gone; a copy that goes first
    // says so.
    void NamedAsParentBy(MessageImpl* copy);
    void NoLongerNamedBy(MessageImpl* copy);

private:
    int32_t Sum(int32_t (InternalElement::*count)());
    // One candidate definition: the new message when it parses.
    // `mayBeFollowed`: another candidate may parse from the same segment if
    // this one fails.
    std::unique_ptr<MessageImpl> TryCandidate(const MessageDefn* definition, ParseContext& context,
                                              ReadQueue& queue, QueuePosition& position,
                                              ParserStream& in, const MessageCallback* callback,
                                              bool mayBeFollowed);
    // False when the definition's "(parent)" match entries rule it out here.
    bool MayParseHere(const MessageDefn* definition);

    const MessageItemDefn* item_;
    const MessageSetDefn* setDefn_;
    // The separator lists a text parse made, kept while the messages read
    // with them may use them; declared first, so that they go last.
    std::vector<std::unique_ptr<SeparatorList>> keptLists_;
    std::vector<std::unique_ptr<MessageImpl>> messages_;
    // The copies that name the set as their parent (see NamedAsParentBy).
    std::vector<MessageImpl*> namedBy_;
};

} // namespace msglib
