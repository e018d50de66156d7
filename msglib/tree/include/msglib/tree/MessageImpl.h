// One message of a message tree: the instance of a message definition, with
// one element per item (segments, groups, repeated items and embedded message
// sets), its own separator list, the findings of its last parse, and the
// result of its last validation while the warehouse caches validations.
#pragma once

#include "msglib/instances/ParseContext.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/ParseArena.h"
#include "msglib/tree/ItemContainer.h"
#include "msglib/tree/SegmentReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {

class MessageSetDefn;
class MessageSetImpl;
class ParserStream;

class MessageImpl : public ItemContainer {
public:
    // A free message with a separator list of its own.
    explicit MessageImpl(const MessageDefn* definition);
    // A message of a set: its list is chained to `enclosing` when one is
    // given.
    MessageImpl(const MessageDefn* definition, SeparatorList* enclosing, InternalElement* parent,
                int32_t index);
    // A message over the list the segment reader built for its first
    // segment; the message deletes the list with itself.
    MessageImpl(const MessageDefn* definition, std::unique_ptr<SeparatorList> separators);
    // A message of the parse loop over the list the segment reader made for
    // its first segment. The list stays the parse context's (which hands it
    // on to the result that keeps the parsed tree).
    static std::unique_ptr<MessageImpl> OverReaderList(const MessageDefn* definition,
                                                       SeparatorList* readerList,
                                                       InternalElement* parent, int32_t index);
    ~MessageImpl() override;

    const MessageDefn& Definition() const { return *messageDefn_; }
    const MessageSetDefn* SetDefinition() const { return setDefn_; }
    ParseErrorMap& ParseErrors() { return parseErrors_; }

    int32_t ItemCount() const override;
    const MessageItemDefn& Item(int32_t index) const override;
    const ItemWidthTable* Widths() const override;

    // ---- element interface
    MessageElement* AppendElement(const char*) override;
    void RemoveAllElements() override;
    void RemoveElementAt(int32_t) override;
    MessageElement* GetElementByPath(const char* path) override;
    // Appends the parse findings and the validation's, from the cache while
    // the warehouse caches validations and nothing changed.
    void Validate(std::list<ValidationError>& errors) override;
    MessageElement* Clone() override;
    const char* GetName() override;
    const char16_t* SetEncodedValue(const char16_t* text) override;
    std::u16string GetEncodedValue() override;
    // Appends the text GetEncodedValue gives to `out`, written in place;
    // with `drain`, the output's text is handed to it as it goes (see
    // SeparatorList::DrainOutput).
    void AppendEncodedValue(std::u16string& out, SeparatorList::OutputDrain* drain = nullptr);
    // Writes the text GetEncodedValue gives as Windows-1252 bytes, one per
    // character (a character that Windows-1252 lacks becomes '?'), handed to
    // `out` a part at a time as the message is written, so that neither the
    // whole text nor all its bytes are ever held. What `out` throws ends the
    // write.
    void WriteEncodedBytes(const std::function<void(std::string_view)>& out);
    void SetValue(const char16_t* text) override;
    std::u16string GetValue() override { return GetEncodedValue(); }
    ElementCollection GetElementCollection(const char* selection) override;
    MessageElement* GetParent() override;
    ElementMetaData* GetMetaData() override;
    bool GetUserData(const char16_t* key, std::u16string& out) override;

    // ---- library operations
    void WriteStructure(SeparatorList* writer) override;
    int32_t GetGroupCount() override;
    int32_t GetMessageCount() override;
    int32_t GetElementKind() override { return kMessageElement; }
    InternalElement* CloneWithParent(InternalElement* newParent) override;
    void ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) override;
    void BuildPath(std::string& path) override;
    bool IsModified() override { return modified_; }
    void SetModified(bool modified) override;

    // Tears the message down for a parse that abandons it: the items as
    // ItemContainer::DeleteItems does, then the list is forgotten (it stays
    // with the read that brought it) and the keyed findings are erased.
    void DeleteItems(ParseErrorMap* errors);

    // Places the segments the reader delivers, from `position` on, into this
    // message by walking its lookahead automata; reads more as needed. True
    // when the message is complete and its match entries hold; the position
    // is then after the last segment the message used.
    bool Parse(ParseContext& context, ReadQueue& queue, QueuePosition& position, ParserStream& in,
               const MessageCallback* callback);
    // Keeps separator lists a parse made until the message goes: segments of
    // the tree may read and write with them.
    void KeepLists(std::vector<std::unique_ptr<SeparatorList>> lists);
    // The arena the message's parses allocate from, made on first use. A
    // message made during a parse shares the parse's arena.
    const ParseArenaRef& Arena();

    // The set a copy names as its parent goes: the copy has no parent from
    // now on.
    void ParentGone(const MessageSetImpl* set);

private:
    friend class MessageParser;
    struct ReaderListTag {};
    MessageImpl(const MessageDefn* definition, SeparatorList* readerList, ReaderListTag);
    void Init();
    // Drops the kept lists of the last read, except those the message's own
    // list is or reads from.
    void KeepListsInUse();

    // The storage of the tree its parses made (segments hold it too, so that
    // one taken out of the tree outlives the message).
    ParseArenaRef arena_;
    // Declared early, so that it goes after the other members.
    std::vector<std::unique_ptr<SeparatorList>> keptLists_;
    std::unique_ptr<SeparatorList> ownList_;
    // The list came from the segment reader: a parse that abandons the
    // message leaves it to the read.
    bool listFromReader_ = false;
    const MessageSetDefn* setDefn_;
    ParseErrorMap parseErrors_;
    bool modified_ = true;
    std::optional<std::list<ValidationError>> validationCache_;
    // A copy made by Clone names its original's set as its parent though the
    // set does not hold it; the set knows of the copy until one of them goes.
    MessageSetImpl* namingParent_ = nullptr;
    // The length of the text the message was last read from or written as:
    // the room a write makes in its output at once. Zero when unknown.
    size_t expectedLength_ = 0;
    // Room made beyond that, in characters.
    static constexpr size_t kOutputSpare = 16;
    // The most room a drained write makes at once.
    static constexpr size_t kDrainedRoom = size_t(1) << 17;
};

} // namespace msglib
