/*
 * Loads an ordered list of fields from a definition stream and works out the links between them.
 * LoadFields fills the list, and must run before NoteTypeSelectors and LoadRulesAndExtras, which
 * scan it. A composite is itself such a list, so MarkFieldRequired can step from one level down
 * into the next.
 */
#include "msglib/defs/FieldListDefn.h"

#include "LoadSupport.h"
#include "msglib/defs/CompositeDefn.h"
#include "platform/text/text.h"

namespace msglib {

namespace {
// The field of `fields` whose name matches `head` ignoring case, or null.
FieldDefn* FindFieldNoCase(std::vector<FieldDefn>& fields, std::string_view head) {
    for (auto& f : fields)
        if (platform::text::EqualsNoCase(f.Name().View(), head)) return &f;
    return nullptr;
}
} // namespace

FieldListDefn::FieldListDefn() = default;
FieldListDefn::~FieldListDefn() = default;

// Each field named along the path is marked, not just the last: "A/B" marks A in this list and B
// inside A's composite. An unknown name ends the walk, and marks already set stay.
void FieldListDefn::MarkFieldRequired(const std::string& path) {
    // One level per "/" of the path, walked in place: a message-type path is
    // outside input and may be as long as a text can be.
    FieldListDefn* level = this;
    std::string_view rest = path;
    for (;;) {
        size_t slash = rest.find('/');
        FieldDefn* field = FindFieldNoCase(level->fields_, rest.substr(0, slash));
        if (!field) return;
        field->SetRequired(true);
        if (slash == std::string_view::npos || slash + 1 >= rest.size() || !field->IsComposite() ||
            !field->Composite())
            return;
        // The mark goes into the composite definition itself, so any other field pointing at the
        // same object sees it too.
        level = const_cast<CompositeDefn*>(field->Composite());
        rest.remove_prefix(slash + 1);
    }
}

const SyntaxRuleLevel* FieldListDefn::CompositeAt(int32_t index) const {
    if (index < 0 || index >= GetFieldCount()) return nullptr;
    const FieldDefn& f = fields_[size_t(index)];
    return f.IsComposite() ? f.Composite() : nullptr;
}

void FieldListDefn::LoadLayout(InputStream& in) {
    in.ReadTextInto(ownSeparator_);
    uint32_t u = 0;
    in.ReadUInt32(u);
    separatorKind_ = int32_t(u);
    in.ReadBool(fixedWidth_);
    in.ReadUInt32(u);
    id_ = int32_t(u);
}

int32_t FieldListDefn::LoadFields(MessageSetDefn* ownerSet, InputStream& in, int32_t version,
                                  PendingUpdates& pending) {
    // A field record takes at least 24 bytes.
    int32_t count = load::ReadRecordsOf<FieldDefn>(in, 24);
    fields_ = std::vector<FieldDefn>(size_t(count));
    for (auto& f : fields_)
        f.Load(ownerSet, in, version, pending);
    return count;
}

void FieldListDefn::NoteTypeSelectors() {
    typeSelections_.clear();
    const int32_t count = GetFieldCount();
    for (int32_t i = 0; i < count; ++i) {
        FieldDefn& field = fields_[size_t(i)];
        if (field.DataType() != 11 || !field.Variable()) continue;
        const int32_t selector = field.Variable()->SelectorField();
        // A selector outside the list, or equal to the field itself, is left out, so
        // MarkSelectorsShown can index with the stored pairs unchecked. With 3 fields, field 2
        // naming selector 0 stores {0, 2}; naming selector 3 stores nothing.
        if (selector < 0 || selector >= count || selector == i) continue;
        typeSelections_.push_back({selector, i});
        fields_[size_t(selector)].SetFlagBits(FieldDefn::kSelectsType);
        if (selector > i) field.SetFlagBits(FieldDefn::kSelectorAfter);
    }
}

void FieldListDefn::MarkSelectorsShown() const {
    for (const TypeSelection& s : typeSelections_)
        fields_[size_t(s.selector)].SetFlagBits(FieldDefn::kTypeSelector);
    // Stored after the flag bits, with release order: a thread that sees true through an acquire
    // load also sees those bits.
    selectorsShown_.store(true, std::memory_order_release);
}

void FieldListDefn::LoadRulesAndExtras(MessageSetDefn* ownerSet, InputStream& in, int32_t version,
                                       int32_t fieldCount) {
    // The version gates add up: version 855 reads rules, equations and user data, but no flags
    // word.
    if (version >= 848) {
        bool hasRules = false;
        in.ReadBool(hasRules);
        if (hasRules) {
            auto rules = std::make_unique<SyntaxRuleSet>();
            if (rules->Load(ownerSet, in, version)) syntaxRules_ = std::move(rules);
        }
    }
    if (version >= 852) equations_.Load(in, version, fieldCount);
    if (version >= 855) load::ReadUserData(in, userData_);
    if (version >= 857) {
        in.ReadUInt32(flags_);
    } else if (version >= 848) {
        // Versions 848 to 856 get no flags word here, so the lowest bit is derived from the
        // fields.
        for (const auto& f : fields_)
            if (f.GetKind() == FieldDefn::kSimple && f.DataType() == 11) flags_ |= 1;
    }
}

} // namespace msglib
