// One family of messages that share a syntax: separators, message-type
// fields, validation tables, composites, segments and messages.
#pragma once

#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SegmentTagMap.h"
#include "msglib/defs/SeparatorDefn.h"
#include "msglib/defs/ValidationTableDefn.h"
#include "msglib/text/CharString.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace msglib {

// Holds a message set's definitions as arrays of objects, with look-up maps laid over them that
// store bare pointers into those arrays. Load reads a set from the stream with its warehouse as
// context, and the Find methods and index accessors then serve the loaded result. The arrays own
// the definitions, while the maps, the warehouse pointer and the view pointer own nothing. An
// array must therefore have its final size before pointers to its elements are handed out. Views
// come later, through AttachViews, and belong to the browser.
class MessageWarehouseDefn;
class MVMessageSet;

// With copying deleted and no move declared, a set cannot be relocated, so a vector of sets has to
// be given its full size at once and cannot grow element by element.
class MessageSetDefn {
public:
    MessageSetDefn();
    virtual ~MessageSetDefn();
    MessageSetDefn(const MessageSetDefn&) = delete;
    MessageSetDefn& operator=(const MessageSetDefn&) = delete;

    // `pending` gathers message pointers for the caller to use after the call, so the messages
    // they point to must stay at their addresses until then.
    void Load(MessageWarehouseDefn* warehouse, InputStream& in, int32_t version,
              std::vector<MessageDefn*>& pending);

    const CompositeDefn* FindCompositeById(int32_t id) const;
    // Exact, case-sensitive comparison of the narrowed name.
    const CompositeDefn* FindCompositeByName(std::u16string_view name) const;
    const ValidationTableDefn* FindTable(const std::string& name) const;
    const SegmentDefn* FindSegmentById(int32_t id) const;
    // While the set loads: the rule sets its composites pass on to the items
    // of its messages, shared by all of them. Null otherwise.
    InheritedRules* LoadingInheritedRules() const { return inheritedRules_; }
    // Records the set's view and hands the views of its composites, segments
    // and messages to them; a null view takes every view away.
    void AttachViews(MVMessageSet* view);
    MVMessageSet* View() const { return view_; }

    int32_t Id() const { return id_; }
    // Changes the stored number only; nothing keyed by the previous id is updated here.
    void SetId(int32_t id) { id_ = id; }
    const CharString& Name() const { return name_; }
    bool FixedWidth() const { return fixedWidth_; }
    bool Flag2() const { return flag2_; }
    bool InitializeSeparatorsFromParent() const { return initializeSeparatorsFromParent_; }
    bool TrimSegments() const { return trimSegments_; }
    bool SeparatorOption() const { return separatorOption_; }
    bool Flag6() const { return flag6_; }
    // `kind` is an ESeparatorType slot and is not checked: 21 (v3SepCrlf) is the last valid one,
    // and 22 would read past the array.
    const SeparatorDefn& Separator(int32_t kind) const { return separators_[size_t(kind)]; }
    // The browser changes separator values of the loaded definition.
    SeparatorDefn& Separator(int32_t kind) { return separators_[size_t(kind)]; }
    int32_t MessageCount() const { return int32_t(messages_.size()); }
    // The index must lie in 0 to MessageCount() - 1; a negative one turns into a huge size_t
    // instead of being rejected.
    const MessageDefn& Message(int32_t index) const { return messages_[size_t(index)]; }
    MessageDefn& Message(int32_t index) { return messages_[size_t(index)]; }
    int32_t CompositeCount() const { return int32_t(composites_.size()); }
    const CompositeDefn& Composite(int32_t index) const { return composites_[size_t(index)]; }
    int32_t SegmentCount() const { return int32_t(segments_.size()); }
    const SegmentDefn& Segment(int32_t index) const { return segments_[size_t(index)]; }
    int32_t TableCount() const { return int32_t(tables_.size()); }
    const ValidationTableDefn& Table(int32_t index) const { return tables_[size_t(index)]; }
    const MessageWarehouseDefn* Warehouse() const { return warehouse_; }
    const std::vector<CharString>& MessageTypeFields() const { return messageTypeFields_; }
    int32_t HeaderItemCount() const { return headerItemCount_; }
    const UserDataMap& UserData() const { return userData_; }
    const SegmentTagMap& TagMap() const { return tagMap_; }
    const std::multimap<std::u16string, const MessageDefn*>& MessagesByTypeValue() const {
        return messagesByTypeValue_;
    }

private:
    void LinkAndApply(FieldDefn& field, int32_t index, PendingUpdates& pending,
                      const std::map<int32_t, const CompositeDefn*>& ids);
    void CheckCompositeNesting() const;

    int32_t id_ = 0;
    CharString name_;
    bool fixedWidth_ = false;
    bool flag2_ = false;
    bool initializeSeparatorsFromParent_ = false;
    bool trimSegments_ = false;
    bool separatorOption_ = false;
    bool flag6_ = false;
    std::array<SeparatorDefn, 22> separators_;
    std::vector<MessageDefn> messages_;
    std::vector<CompositeDefn> composites_;
    std::vector<SegmentDefn> segments_;
    std::vector<ValidationTableDefn> tables_;
    MessageWarehouseDefn* warehouse_ = nullptr;
    std::vector<CharString> messageTypeFields_;
    int32_t headerItemCount_ = 1;
    UserDataMap userData_;
    // Points into segments_, so growing or reordering that vector would leave these pointers
    // dangling.
    std::map<int32_t, const SegmentDefn*> segmentsById_;
    // Its candidate sets sort by segment address, which matches table order only while the
    // segments stay in the one array.
    SegmentTagMap tagMap_;
    // A multimap because several messages may share a type value; use equal_range to see them all,
    // as find yields just one.
    std::multimap<std::u16string, const MessageDefn*> messagesByTypeValue_;
    std::map<std::string, const ValidationTableDefn*> tablesByName_;
    InheritedRules* inheritedRules_ = nullptr;
    // Not owned: it has to be reset to null when the browser's views are deleted.
    MVMessageSet* view_ = nullptr;
};

} // namespace msglib
