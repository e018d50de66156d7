#include "msglib/tree/MessageImpl.h"

#include "MessageSetImpl.h"
#include "TreeSupport.h"

#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/instances/ConditionEvaluation.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"
#include "platform/text/text.h"

#include <algorithm>

namespace msglib {

namespace {

const MessageDefn* Checked(const MessageDefn* definition) {
    if (!definition || !definition->OwnerSet()) throw BadParameter();
    return definition;
}

std::unique_ptr<SeparatorList> ListFor(const MessageDefn* definition, SeparatorList* enclosing) {
    const MessageSetDefn* set = Checked(definition)->OwnerSet();
    auto list = std::make_unique<SeparatorList>(set, set->FixedWidth(), enclosing);
    list->Reset(false, true);
    return list;
}

} // namespace

MessageImpl::MessageImpl(const MessageDefn* definition)
    : MessageImpl(definition, nullptr, nullptr, 0) {}

MessageImpl::MessageImpl(const MessageDefn* definition, SeparatorList* enclosing,
                         InternalElement* parent, int32_t index)
    : ItemContainer(nullptr, parent, index, Checked(definition)), arena_(ParseArenaRef::Current()),
      ownList_(ListFor(definition, enclosing)) {
    separatorList_ = ownList_.get();
    Init();
}

MessageImpl::MessageImpl(const MessageDefn* definition, std::unique_ptr<SeparatorList> separators)
    : ItemContainer(nullptr, nullptr, 0, Checked(definition)), arena_(ParseArenaRef::Current()),
      ownList_(std::move(separators)), listFromReader_(true) {
    if (!ownList_) throw BadParameter();
    separatorList_ = ownList_.get();
    Init();
}

MessageImpl::MessageImpl(const MessageDefn* definition, SeparatorList* readerList, ReaderListTag)
    : ItemContainer(nullptr, nullptr, 0, Checked(definition)), arena_(ParseArenaRef::Current()),
      listFromReader_(true) {
    if (!readerList) throw BadParameter();
    separatorList_ = readerList;
    Init();
}

std::unique_ptr<MessageImpl> MessageImpl::OverReaderList(const MessageDefn* definition,
                                                         SeparatorList* readerList,
                                                         InternalElement* parent, int32_t index) {
    std::unique_ptr<MessageImpl> message(new MessageImpl(definition, readerList, ReaderListTag{}));
    message->SetInternalParent(parent);
    message->SetIndex(index);
    return message;
}

void MessageImpl::KeepLists(std::vector<std::unique_ptr<SeparatorList>> lists) {
    for (auto& list : lists)
        if (list) keptLists_.push_back(std::move(list));
}

void MessageImpl::KeepListsInUse() {
    // A message the parse driver read writes with the list the reader made
    // for its first segment, which the message keeps among the lists of its
    // read, and that list takes its values from the lists it is chained to,
    // which may be kept here too. Those stay; the others go.
    std::vector<std::unique_ptr<SeparatorList>> inUse;
    for (SeparatorList* list = separatorList_; list; list = list->Enclosing()) {
        auto kept = std::find_if(keptLists_.begin(), keptLists_.end(),
                                 [list](const auto& held) { return held.get() == list; });
        if (kept == keptLists_.end()) continue;
        inUse.push_back(std::move(*kept));
        keptLists_.erase(kept);
    }
    keptLists_.swap(inUse);
    // The lists no longer in use go here, after the swap.
    inUse.clear();
}

const ParseArenaRef& MessageImpl::Arena() {
    if (!arena_) arena_ = ParseArenaRef::Make();
    return arena_;
}

void MessageImpl::Init() {
    setDefn_ = messageDefn_->OwnerSet();
    CreateSlots();
}

MessageImpl::~MessageImpl() {
    if (namingParent_) namingParent_->NoLongerNamedBy(this);
    // The items go while the list they point at is still there.
    items_.ForEach([](auto& item) { ReleaseElement(item); });
    parseErrors_.Clear();
}

int32_t MessageImpl::ItemCount() const {
    return messageDefn_->ItemCount();
}

const MessageItemDefn& MessageImpl::Item(int32_t index) const {
    return messageDefn_->Item(index);
}

const ItemWidthTable* MessageImpl::Widths() const {
    return messageDefn_->ItemWidths();
}

// ---- element operations ------------------------------------------------------------------------

MessageElement* MessageImpl::AppendElement(const char*) {
    throw IllegalOperation();
}

void MessageImpl::RemoveAllElements() {
    throw IllegalOperation();
}

void MessageImpl::RemoveElementAt(int32_t) {
    throw IllegalOperation();
}

MessageElement* MessageImpl::GetElementByPath(const char* path) {
    if (!path) throw BadParameter();
    return LookUpItemPath(path, true);
}

ElementCollection MessageImpl::GetElementCollection(const char* selection) {
    if (!selection) throw BadParameter();
    const path::Step step = path::Split(selection);
    if (!path::IsStar(step.name)) return SelectNamedItem(step.name, step.rest, selection);
    // "*" lists the items themselves, also where a width table presents a
    // wide group's items at this level.
    ElementCollection out;
    for (int32_t i = 0; i < ItemCount(); ++i)
        AddSelection(out, PresentItem(i), step.rest, Item(i).IsRequired());
    return out;
}

MessageElement* MessageImpl::GetParent() {
    if (!parent_) throw IllegalOperation();
    return parent_;
}

const char* MessageImpl::GetName() {
    return messageDefn_->Name().Text();
}

ElementMetaData* MessageImpl::GetMetaData() {
    return const_cast<ElementMetaData*>(&messageDefn_->GetMetaData());
}

bool MessageImpl::GetUserData(const char16_t* key, std::u16string& out) {
    const MessageWarehouseDefn* warehouse = setDefn_->Warehouse();
    return warehouse && warehouse->LookUpUserData(key, messageDefn_->UserData(), out);
}

void MessageImpl::SetModified(bool modified) {
    modified_ = modified;
    // An enclosing message's cached findings cover this one too.
    if (modified && parent_) parent_->SetModified(true);
}

int32_t MessageImpl::GetGroupCount() {
    return SumOverGroupItems(0, &InternalElement::GetGroupCount);
}

int32_t MessageImpl::GetMessageCount() {
    return SumOverGroupItems(1, &InternalElement::GetMessageCount);
}

void MessageImpl::BuildPath(std::string& path) {
    AppendMessageStep(path);
}

// ---- copies ------------------------------------------------------------------------------------

MessageElement* MessageImpl::Clone() {
    // The copy outlives this message and the tree around it: it writes with
    // copies of its own of this message's list and of every list that list
    // reads from (those of the enclosing messages, or kept by the read that
    // brought the tree).
    std::vector<std::unique_ptr<SeparatorList>> chain = CopyListChain(separatorList_);
    auto list = std::move(chain.front());
    chain.erase(chain.begin());
    list->Reset(false, true);
    auto copy = std::make_unique<MessageImpl>(messageDefn_, std::move(list));
    copy->KeepLists(std::move(chain));
    copy->listFromReader_ = false;
    copy->SetInternalParent(parent_);
    copy->SetIndex(index_);
    // It names this message's set as its parent for as long as the set is
    // there.
    if (auto* set = dynamic_cast<MessageSetImpl*>(parent_)) {
        set->NamedAsParentBy(copy.get());
        copy->namingParent_ = set;
    }
    CloneItemsInto(*copy);
    return copy.release();
}

void MessageImpl::ParentGone(const MessageSetImpl* set) {
    if (namingParent_ != set) return;
    namingParent_ = nullptr;
    if (parent_ != set) return;
    SetInternalParent(nullptr);
    SetIndex(0);
    // The paths kept below started at the set.
    DropCachedPaths();
}

InternalElement* MessageImpl::CloneWithParent(InternalElement* newParent) {
    auto list = std::make_unique<SeparatorList>(*separatorList_);
    // A message that takes its separators from its set takes them from the
    // new set.
    if (list->Enclosing()) list->SetEnclosing(newParent ? newParent->GetSeparatorList() : nullptr);
    list->Reset(false, true);
    auto copy = std::make_unique<MessageImpl>(messageDefn_, std::move(list));
    copy->listFromReader_ = false;
    copy->SetInternalParent(newParent);
    copy->SetIndex(index_);
    CloneItemsInto(*copy);
    return copy.release();
}

// ---- text --------------------------------------------------------------------------------------

const char16_t* MessageImpl::SetEncodedValue(const char16_t* text) {
    // The new tree comes from the message's arena; blocks of the old one
    // that came from it are reused.
    ParseArenaScope scope(Arena());
    SetEmpty();
    // Nothing of the old tree reads with the lists of its parse any more;
    // the message itself may (see KeepListsInUse).
    KeepListsInUse();
    SeparatorList* list = separatorList_;
    if (!list) throw IllegalOperation();
    const MessageWarehouseDefn* warehouse = setDefn_->Warehouse();
    if (!warehouse) throw IllegalOperation();
    const char16_t* start = text ? text : u"";
    const char16_t* rest = start;
    {
        ParseContext context = MakeParseContext(list);
        list->Reset(true, true);
        StringParserStream in(start, StringParserStream::kUpToNul);
        // Declared after the context: the queue's segments go first.
        ReadQueue queue;
        queue.push_back(ReadSegment(*warehouse, context, in));
        QueuePosition position = queue.begin();
        // Whatever fitted stays; what did not is in the findings and the
        // returned rest.
        (void)Parse(context, queue, position, in, nullptr);
        // A segment read ahead and not used is not part of the message.
        if (position != queue.end() && position->position) in.RestorePosition(&*position->position);
        rest = in.GetCurrent();
        list->DefaultUnresolvedSeparators();
        SetModified(true);
        // The lists a parse made stay with the message: segments read with
        // them may be in the tree.
        queue.clear();
        KeepLists(context.ReleaseAllLists());
    }
    return rest;
}

void MessageImpl::SetValue(const char16_t* text) {
    if (tree::TextLength(text) == 0)
        SetEmpty();
    else
        SetEncodedValue(text);
}

void MessageImpl::WriteStructure(SeparatorList*) {
    // A message always writes through its own list.
    SeparatorList* list = separatorList_;
    if (!list) throw IllegalOperation();
    list->Reset(true, true);
    WriteItems(list, true);
    list->DefaultUnresolvedSeparators();
}

std::u16string MessageImpl::GetEncodedValue() {
    std::u16string out;
    AppendEncodedValue(out);
    return out;
}

void MessageImpl::AppendEncodedValue(std::u16string& out, SeparatorList::OutputDrain* drain) {
    SeparatorList* list = separatorList_;
    if (!list) throw IllegalOperation();
    // The list writes after the text `out` holds and gives it back with its
    // own appended, also when the write throws.
    struct Window {
        SeparatorList* list;
        std::u16string& out;
        ~Window() { list->EndOutputAfter(out); }
    };
    // Every level appends to this one buffer: room for the whole message is
    // made once, not by growing as the text comes, with a little to spare
    // for separators the text read left out. A drained write holds a part.
    const size_t room = drain ? std::min(expectedLength_, kDrainedRoom) : expectedLength_;
    if (room > 0) out.reserve(out.size() + room + room / 16 + kOutputSpare);
    const size_t start = out.size() + (drain ? drain->taken : 0);
    {
        list->BeginOutputAfter(out);
        Window window{list, out};
        list->SetOutputDrain(drain);
        WriteStructure(list);
    }
    expectedLength_ = out.size() + (drain ? drain->taken : 0) - start;
}

namespace {

// Hands on the text of a write as the bytes it narrows to, in parts of
// about kPart bytes gathered in a buffer kept from part to part. Text the
// writer holds as bytes is taken as it is. A character that is its own
// Windows-1252 byte (all of ASCII and U+00A0 to U+00FF) is copied; a run of
// any other characters is narrowed by the text library, so that a surrogate
// pair still becomes one byte.
class NarrowingDrain final : public SeparatorList::OutputDrain {
public:
    explicit NarrowingDrain(const std::function<void(std::string_view)>& out) : out_(out) {
        takesBytes = true;
        bytes_.reserve(kPart + kPart / 2);
    }
    void Take(std::u16string_view text) override {
        // A character never becomes more than one byte.
        const size_t at = bytes_.size();
        bytes_.resize(at + text.size());
        char* const from = bytes_.data() + at;
        char* to = from;
        // Nearly every write is all ASCII: told in one pass over the text
        // and copied in another, loops without branches per character.
        char16_t all = 0;
        for (const char16_t c : text)
            all = char16_t(all | c);
        if (all < 0x80) {
            for (size_t i = 0; i < text.size(); ++i)
                to[i] = static_cast<char>(text[i]);
            HandOnWhenFull();
            return;
        }
        for (size_t i = 0; i < text.size();) {
            if (OwnByte(text[i])) {
                *to++ = static_cast<char>(text[i++]);
                continue;
            }
            size_t end = i + 1;
            while (end < text.size() && !OwnByte(text[end]))
                ++end;
            const std::string narrowed = platform::text::Utf16ToCp1252(text.substr(i, end - i));
            to = std::copy(narrowed.begin(), narrowed.end(), to);
            i = end;
        }
        bytes_.resize(size_t(to - bytes_.data()));
        HandOnWhenFull();
    }
    void TakeBytes(std::string_view bytes) override {
        bytes_.append(bytes);
        HandOnWhenFull();
    }
    // Hands on what the buffer holds.
    void HandOn() {
        if (bytes_.empty()) return;
        out_(bytes_);
        bytes_.clear();
    }

private:
    static constexpr size_t kPart = size_t(1) << 15;
    static bool OwnByte(char16_t c) { return c < 0x80 || (c >= 0xA0 && c <= 0xFF); }
    void HandOnWhenFull() {
        if (bytes_.size() >= kPart) HandOn();
    }

    const std::function<void(std::string_view)>& out_;
    std::string bytes_;
};

} // namespace

void MessageImpl::WriteEncodedBytes(const std::function<void(std::string_view)>& out) {
    NarrowingDrain drain(out);
    std::u16string text;
    AppendEncodedValue(text, &drain);
    if (!text.empty()) drain.Take(text);
    drain.HandOn();
}

// ---- validation --------------------------------------------------------------------------------

void MessageImpl::Validate(std::list<ValidationError>& errors) {
    const MessageWarehouseDefn* warehouse = setDefn_->Warehouse();
    if (warehouse && warehouse->GetValidationCaching()) {
        if (modified_ || !validationCache_) {
            std::list<ValidationError> fresh;
            ValidateInto(fresh, separatorList_);
            validationCache_ = std::move(fresh);
            modified_ = false;
        }
        // Copies: the caller may change or keep what it gets.
        errors.insert(errors.end(), validationCache_->begin(), validationCache_->end());
        return;
    }
    std::list<ValidationError> found;
    ValidateInto(found, separatorList_);
    errors.splice(errors.end(), found);
}

void MessageImpl::ValidateInto(std::list<ValidationError>& errors, SeparatorList*) {
    // The parse findings first, in the order they were found, each at the
    // current path of its element.
    for (const ParseErrorMap::Entry& entry : parseErrors_) {
        ValidationError copy = entry.error;
        if (entry.element) {
            std::string path = entry.element->GetPath();
            if (!entry.error.path.empty()) path += "/" + entry.error.path;
            copy.path = std::move(path);
        }
        errors.push_back(std::move(copy));
    }

    SeparatorList* list = separatorList_;
    if (!list) throw IllegalOperation();
    list->Reset(true, true);
    const std::string prefix = GetPath();
    for (int32_t i = 0; i < ItemCount(); ++i) {
        const MessageItemDefn& item = Item(i);
        const std::string_view name = item.Name().View();
        if (InternalElement* present = PresentItem(i)) {
            present->ValidateInto(errors, list);
            continue;
        }
        if (item.IsRequired()) {
            std::string itemPath = prefix;
            path::AppendName(itemPath, name);
            switch (item.GetKind()) {
            case MessageItemDefn::kSegment:
                tree::AddFinding(errors, itemPath, kRequiredSegmentMissing);
                break;
            case MessageItemDefn::kGroup:
                tree::AddFinding(errors, itemPath, kRequiredGroupMissing);
                break;
            default: {
                TemporaryItem temporary(*this, i);
                temporary->ValidateInto(errors, list);
                break;
            }
            }
            continue;
        }
        if (item.GetKind() == MessageItemDefn::kSegment && item.Segment() && list->unresolved()) {
            list->DefaultSeparatorsOfField(item.Segment()->Name());
            list->UpdateUnresolvedFlag();
        }
        if (item.Condition()) {
            TemporaryItem temporary(*this, i);
            // The path keeps its "/" also where the message's path is empty.
            if (EvaluateCondition(*item.Condition(), *temporary))
                tree::AddFinding(errors, prefix + "/" + std::string(name),
                                 kRequiredBySituationalRule);
        }
    }
    list->DefaultUnresolvedSeparators();
}

// ---- teardown ----------------------------------------------------------------------------------

void MessageImpl::DeleteItems(ParseErrorMap* errors) {
    ItemContainer::DeleteItems(errors);
    if (listFromReader_) {
        (void)ownList_.release();
        separatorList_ = nullptr;
    }
    // Findings without an element stay; the others named elements that are
    // gone.
    ParseErrorMap kept;
    for (const ParseErrorMap::Entry& entry : parseErrors_)
        if (!entry.element) kept.Insert(nullptr, entry.error);
    parseErrors_ = std::move(kept);
}

} // namespace msglib
