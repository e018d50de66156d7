#include "msglib/defs/MessageWarehouseDefn.h"

#include "LoadBudget.h"
#include "LoadSupport.h"
#include "msglib/defs/DefinitionFile.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageItemDefn.h"
#include "msglib/defs/MetaViewer.h"
#include "msglib/defs/SegmentGroupDefn.h"
#include "platform/text/text.h"

#include <algorithm>

namespace msglib {

void CustomDefn::Load(InputStream& in) {
    in.ReadCharString(name_);
    id_ = in.ReadInt32Value();
    baseType_ = in.ReadInt32Value();
    in.ReadBool(plain_);
    if (plain_) return;
    uint32_t n = 0;
    in.ReadUInt32(n);
    if (n > separatorFlags_.size()) load::Fail();
    for (uint32_t i = 0; i < n; ++i) {
        bool set = false;
        in.ReadBool(set);
        separatorFlags_[i] = set ? 1 : 0;
    }
    flags_ = in.ReadInt32Value();
    in.ReadWideString(regularExpression_);
    validator_ = std::make_shared<LazyStringValidator>(regularExpression_.View());
}

void ArrayDefn::Load(InputStream& in, const MessageWarehouseDefn& warehouse) {
    in.ReadCharString(name_);
    id_ = in.ReadInt32Value();
    dataType_ = in.ReadInt32Value();
    if (dataType_ == 9) customType_ = warehouse.FindCustomType(in.ReadInt32Value());
    separatorKind_ = in.ReadInt32Value();
    if (separatorKind_ == -1) in.ReadTextInto(separatorText_);
}

MessageWarehouseDefn::MessageWarehouseDefn() = default;

MessageWarehouseDefn::~MessageWarehouseDefn() {
    Clear();
}

void MessageWarehouseDefn::Load(const std::string& fileName) {
    DefinitionFile file(fileName);
    LoadFrom(file);
}

namespace {
// Gives an input the budget of one load and takes it back afterwards.
class BudgetScope {
public:
    BudgetScope(InputStream& in, LoadBudget& budget) : in_(in), previous_(in.Budget()) {
        in.SetBudget(&budget);
    }
    ~BudgetScope() { in_.SetBudget(previous_); }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

private:
    InputStream& in_;
    LoadBudget* previous_;
};
} // namespace

namespace {

// The sets that the items embed, through groups (whose nesting the loader
// bounds), as indexes into `sets`.
void CollectEmbeddedSets(const MessageItemDefn& item, const std::vector<MessageSetDefn>& sets,
                         std::vector<size_t>& out) {
    if (item.GetKind() == MessageItemDefn::kMessageSet && item.EmbeddedSet()) {
        const MessageSetDefn* embedded = item.EmbeddedSet();
        if (embedded >= sets.data() && embedded < sets.data() + sets.size())
            out.push_back(size_t(embedded - sets.data()));
    } else if (item.GetKind() == MessageItemDefn::kGroup && item.Group()) {
        for (int32_t i = 0; i < item.Group()->ItemCount(); ++i)
            CollectEmbeddedSets(item.Group()->Item(i), sets, out);
    }
}

// A message parse descends into an embedded set's messages, which may embed
// sets of their own: a chain of embeddings deeper than the nesting limit is
// refused here, so that no text can make the parse recurse without bound. A
// set that comes back to one on its chain (a recursive structure) loads; the
// parse bounds how deep a text takes it. Depth-first without recursion, as
// the chain is what is being measured.
void CheckEmbeddedSetNesting(const std::vector<MessageSetDefn>& sets) {
    std::vector<std::vector<size_t>> embeds(sets.size());
    for (size_t s = 0; s < sets.size(); ++s) {
        const MessageSetDefn& set = sets[s];
        for (int32_t m = 0; m < set.MessageCount(); ++m)
            for (int32_t k = 0; k < set.Message(m).ItemCount(); ++k)
                CollectEmbeddedSets(set.Message(m).Item(k), sets, embeds[s]);
    }
    constexpr int32_t kUnseen = 0;
    constexpr int32_t kOnPath = -1;
    std::vector<int32_t> height(sets.size(), kUnseen); // levels from a set down
    for (size_t root = 0; root < sets.size(); ++root) {
        if (height[root] != kUnseen) continue;
        std::vector<std::pair<size_t, size_t>> stack{{root, 0}};
        height[root] = kOnPath;
        while (!stack.empty()) {
            auto& [s, next] = stack.back();
            if (next >= embeds[s].size()) {
                int32_t below = 0;
                for (size_t e : embeds[s])
                    below = std::max(below, height[e]); // kOnPath counts nothing
                if (below + 1 > kMaxRecordNesting) load::Fail();
                height[s] = below + 1;
                stack.pop_back();
                continue;
            }
            const size_t e = embeds[s][next++];
            if (height[e] != kUnseen) continue; // done, or a way back up the chain
            if (int32_t(stack.size()) >= kMaxRecordNesting) load::Fail();
            height[e] = kOnPath;
            stack.emplace_back(e, 0);
        }
    }
}

} // namespace

void MessageWarehouseDefn::LoadFrom(InputStream& in) {
    Clear();
    // A definition that failed part way must not be used: nothing of it is
    // kept.
    try {
        if (in.BytesLeft() == InputStream::kUnknownSize) {
            // A pipe cannot tell its size, and without it no count could be
            // checked against the bytes that hold the records.
            BufferedInputStream whole(in, kMaxUnsizedDefinitionBytes);
            LoadBudgeted(whole);
        } else {
            LoadBudgeted(in);
        }
        // The definitions point at their views from the start, for the
        // element metadata.
        GetMetaViewer();
    } catch (const InvalidFile&) {
        Clear();
        throw;
    } catch (...) {
        Clear();
        throw InvalidFile(loadtext::kUnexpectedError);
    }
}

void MessageWarehouseDefn::LoadBudgeted(InputStream& in) {
    LoadBudget budget(LoadBudget::LimitFor(in.BytesLeft()));
    BudgetScope scope(in, budget);
    LoadContent(in);
}

void MessageWarehouseDefn::LoadContent(InputStream& in) {
    const int32_t version = ReadDefinitionVersion(in);
    if (gate::HasTypeTables(version)) {
        uint32_t count = 0;
        in.ReadUInt32(count);
        in.RequireItems(count, 11);
        in.Charge(count, load::NodeCost<std::unique_ptr<CustomDefn>>() +
                             load::HeapCost<CustomDefn>() + load::HeapCost<LazyStringValidator>());
        for (uint32_t i = 0; i < count; ++i) {
            auto type = std::make_unique<CustomDefn>();
            type->Load(in);
            customTypes_.try_emplace(type->Id(), std::move(type));
        }
        in.ReadUInt32(count);
        in.RequireItems(count, 14);
        in.Charge(count,
                  load::NodeCost<std::unique_ptr<ArrayDefn>>() + load::HeapCost<ArrayDefn>());
        for (uint32_t i = 0; i < count; ++i) {
            auto type = std::make_unique<ArrayDefn>();
            type->Load(in, *this);
            arrayTypes_.try_emplace(type->Id(), std::move(type));
        }
    }
    if (gate::HasVariableFieldsFlag(version)) in.ReadBool(hasVariableFields_);
    if (gate::HasDefinitionUserData(version)) {
        uint32_t keys = load::ReadCompactCount(in, 2);
        in.Charge(keys, sizeof(WCharString));
        userDataKeys_.reserve(keys);
        for (uint32_t i = 0; i < keys; ++i)
            in.ReadWideString(userDataKeys_.emplace_back());
        load::ReadUserData(in, userData_);
    }

    int32_t setCount = load::ReadRecordsOf<MessageSetDefn>(in, 33);
    if (setCount == 0) return;
    sets_ = std::vector<MessageSetDefn>(size_t(setCount));
    std::vector<MessageDefn*> pending;
    for (int32_t i = 0; i < setCount; ++i) {
        setsRead_ = i + 1;
        sets_[size_t(i)].Load(this, in, version, pending);
    }
    if (setCount > 1)
        for (auto& set : sets_)
            for (int32_t m = 0; m < set.MessageCount(); ++m)
                for (int32_t k = 0; k < set.Message(m).ItemCount(); ++k)
                    set.Message(m).Item(k).ResolveMessageSet(*this);
    CheckEmbeddedSetNesting(sets_);
    // The automata are counted now and built when first used: a file's
    // messages that a program never parses cost no more than their count.
    for (MessageDefn* message : pending)
        message->CountMatchLists(in.Budget());
    for (int32_t i = 0; i < setCount; ++i)
        sets_[size_t(i)].SetId(i);
}

void MessageWarehouseDefn::Clear() {
    // The browser's views point into the definitions: it goes first. Its
    // destructor calls ReleaseMetaViewer.
    delete viewer_;
    sets_.clear();
    setsRead_ = 0;
    userDataKeys_.clear();
    userData_.clear();
    customTypes_.clear();
    arrayTypes_.clear();
    hasVariableFields_ = false;
}

const MessageSetDefn* MessageWarehouseDefn::FindLoadedSet(int32_t id) const {
    for (int32_t i = 0; i < setsRead_ && i < int32_t(sets_.size()); ++i)
        if (sets_[size_t(i)].Id() == id) return &sets_[size_t(i)];
    return nullptr;
}

const CustomDefn* MessageWarehouseDefn::FindCustomType(int32_t id) const {
    auto it = customTypes_.find(id);
    return it == customTypes_.end() ? nullptr : it->second.get();
}

const ArrayDefn* MessageWarehouseDefn::FindArrayType(int32_t id) const {
    auto it = arrayTypes_.find(id);
    return it == arrayTypes_.end() ? nullptr : it->second.get();
}

const CustomDefn* MessageWarehouseDefn::FindCustomTypeByName(std::u16string_view name) const {
    const std::string narrow = platform::text::Narrow(name);
    for (const auto& [id, type] : customTypes_)
        if (type->Name().View() == narrow) return type.get();
    return nullptr;
}

const ArrayDefn* MessageWarehouseDefn::FindArrayTypeByName(std::u16string_view name) const {
    const std::string narrow = platform::text::Narrow(name);
    for (const auto& [id, type] : arrayTypes_)
        if (type->Name().View() == narrow) return type.get();
    return nullptr;
}

int32_t MessageWarehouseDefn::FindUserDataKey(std::u16string_view key) const {
    for (size_t i = 0; i < userDataKeys_.size(); ++i)
        if (userDataKeys_[i].View() == key) return int32_t(i);
    return -1;
}

bool MessageWarehouseDefn::GetUserData(std::u16string_view key, std::u16string& value) const {
    return LookUpUserData(std::u16string(key).c_str(), userData_, value);
}

bool MessageWarehouseDefn::LookUpUserData(const char16_t* key, const UserDataMap& map,
                                          std::u16string& out) const {
    if (!key) return false;
    const int32_t index = FindUserDataKey(std::u16string_view(key));
    if (index < 0) return false;
    auto it = map.find(index);
    if (it == map.end()) return false;
    out = it->second.ToWString();
    return true;
}

} // namespace msglib
