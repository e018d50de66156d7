/*
 * Answers whether a field at a given place is required, hidden or counting, and which default,
 * formatter or table it uses there. A table holds the overrides of one level of fields, and an
 * override of a composite field may own a nested table for its components. A question goes to this
 * table first, then to the table kept by each composite field on the path, and last to the field's
 * definition, so the outermost override wins. Loading fills tables through AddInstance; results
 * worked out later are kept in atomic pointers, which every addition clears.
 */
#include "msglib/defs/FieldInstancesControl.h"

#include <array>

#include "LoadSupport.h"
#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/format/FieldText.h"
#include "msglib/format/StringValidator.h"

namespace msglib {

FieldOverride::~FieldOverride() = default;

// The array of kept components is sized from fieldCount_, so that member must be initialised
// before components_. A negative count becomes 0. The fields are referenced, not copied, and must
// outlive this table.
FieldInstancesControl::FieldInstancesControl(const FieldDefn* fields, int32_t fieldCount,
                                             const MessageSetDefn* set)
    : fields_(fields), fieldCount_(fieldCount > 0 ? fieldCount : 0), set_(set),
      components_(std::make_unique<std::atomic<const ComponentSettings*>[]>(size_t(fieldCount_))) {}

FieldInstancesControl::~FieldInstancesControl() {
    DropKeptComponents();
}

// Frees what the Keep methods stored, so pointers they returned earlier become invalid. It must
// not run while another thread is still using them.
void FieldInstancesControl::DropKeptComponents() {
    for (int32_t i = 0; i < fieldCount_; ++i)
        delete components_[size_t(i)].exchange(nullptr, std::memory_order_acq_rel);
    delete[] placeMarks_.exchange(nullptr, std::memory_order_acq_rel);
    delete[] checked_.exchange(nullptr, std::memory_order_acq_rel);
}

// Works out the settings of all fields at this level as one array, indexed like the fields, by
// asking GetCheckedSettings for each one-step path.
const FieldInstancesControl::CheckedSettings* FieldInstancesControl::KeepCheckedSettings() const {
    // Only asked for a level with a field: the walk answers every index.
    std::unique_ptr<CheckedSettings[]> made(new CheckedSettings[size_t(fieldCount_)]);
    for (int32_t i = 0; i < fieldCount_; ++i)
        made[size_t(i)] = GetCheckedSettings(std::span<const int32_t>(&i, 1), 0);
    const CheckedSettings* expected = nullptr;
    // Several threads may build the array at once, but only the first stores it. For the others
    // the exchange fails and puts the stored pointer in expected; they return that, and made frees
    // their own copy.
    if (checked_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return made.release();
    return expected;
}

// Packs two yes-or-no answers per field into one byte. Overrides of this table count only for a
// field that enables them; any other field is marked from its definition alone.
const uint8_t* FieldInstancesControl::KeepPlaceMarks() const {
    // One entry at least, so that a level without fields has marks too.
    std::unique_ptr<uint8_t[]> made(new uint8_t[size_t(fieldCount_) + 1]());
    for (int32_t i = 0; i < fieldCount_; ++i) {
        const FieldDefn& field = fields_[i];
        // The composite fields' component settings are worked out with the
        // marks, so that what asks for the marks first (a segment taking
        // its item) leaves nothing to work out while writing or checking.
        if (field.IsComposite()) ComponentsAt(i);
        const bool placed = field.OverridesEnabled();
        uint8_t marks = 0;
        if ((placed ? CountKindAt(i) : field.CountKind()) != 0) marks |= kCountsAtPlace;
        if (placed ? IsRequiredAt(i) : field.IsRequired()) marks |= kRequiredAtPlace;
        made[size_t(i)] = marks;
    }
    const uint8_t* expected = nullptr;
    // The same race as in KeepCheckedSettings: the first array stored stays, and a later one is
    // dropped in its favour.
    if (placeMarks_.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel))
        return made.release();
    return expected;
}

// Works out the settings of each component of the composite field at index, which the caller must
// keep in range. For a simple field, or a composite one not yet resolved, it returns null and
// stores nothing, so a later call tries again.
const FieldInstancesControl::ComponentSettings*
FieldInstancesControl::KeepComponentsAt(int32_t index) const {
    const FieldDefn& field = fields_[index];
    if (!field.IsComposite() || !field.Composite()) return nullptr;
    const CompositeDefn& composite = *field.Composite();
    auto made = std::make_unique<ComponentSettings>();
    made->composite = &composite;
    made->components.reserve(size_t(composite.GetFieldCount()));
    for (int32_t k = 0; k < composite.GetFieldCount(); ++k) {
        // The path has two steps, so an override nested under this field is asked before the
        // composite field's own table. For field 2 and component 0 the steps are {2, 0}.
        const std::array<int32_t, 2> steps{index, k};
        made->components.push_back(GetCheckedSettings(steps, 0));
        const FieldDefn& component = composite.Field(k);
        // The settings just added already include overrides; a component that does not enable them
        // is judged by its definition instead.
        const int32_t countKind = component.OverridesEnabled() ? made->components.back().countKind
                                                               : component.CountKind();
        if (countKind != 0) made->anyCountsAtPlace = true;
    }
    const ComponentSettings* expected = nullptr;
    if (components_[size_t(index)].compare_exchange_strong(expected, made.get(),
                                                           std::memory_order_acq_rel))
        return made.release();
    return expected;
}

// Walks the path from this table downwards, making the missing slots and nested tables on the way,
// and fills the slot at the last step. For {2, 0} it makes slot 2 here with a nested table, then
// fills slot 0 in that one. An empty path is ignored; an index outside its level, or a step below
// a field without a resolved composite, throws BadParameter.
void FieldInstancesControl::AddInstance(const std::vector<int32_t>& path, int8_t flags,
                                        const WCharString& defaultValue, const WCharString& picture,
                                        const CharString& tableName, bool required, bool hidden) {
    if (path.empty()) return;
    FieldInstancesControl* level = this;
    for (size_t k = 0;; ++k) {
        // Only loading adds: nothing asked before stays answered.
        level->DropKeptComponents();
        int32_t index = path[k];
        if (index < 0 || index >= level->FieldCount()) throw BadParameter();
        auto& slot = level->slots_[index];
        if (!slot) slot = std::make_unique<FieldOverride>();
        // Sized on the first addition, so a level that overrides nothing carries no index.
        // byIndex_ only points into slots_, which owns the overrides.
        if (level->byIndex_.empty()) level->byIndex_.assign(size_t(level->FieldCount()), nullptr);
        if (k + 1 == path.size()) {
            const FieldDefn& field = level->fields_[index];
            auto replacement = std::make_unique<FieldOverride>();
            FillOverride(*replacement, field, flags, defaultValue, picture, tableName, required,
                         hidden);
            // A second addition for the same path replaces the settings but keeps the nested
            // table, so overrides of components survive whichever is added first.
            replacement->nested = std::move(slot->nested);
            slot = std::move(replacement);
            // The old override was destroyed by the assignment above, so the pointer has to be
            // renewed.
            level->byIndex_[size_t(index)] = slot.get();
            return;
        }
        level->byIndex_[size_t(index)] = slot.get();
        const FieldDefn& field = level->fields_[index];
        if (!field.IsComposite() || !field.Composite()) throw BadParameter();
        if (!slot->nested)
            slot->nested =
                std::make_unique<CompositeFieldInstancesControl>(*field.Composite(), set_);
        level = slot->nested.get();
    }
}

// Sets up one override from its loaded values. The flags tell which values it holds, and a
// question about any other value passes on to the next table or the definition.
void FieldInstancesControl::FillOverride(FieldOverride& slot, const FieldDefn& field, int8_t flags,
                                         const WCharString& defaultValue,
                                         const WCharString& picture, const CharString& tableName,
                                         bool required, bool hidden) const {
    slot.flags = flags;
    if (field.IsComposite()) {
        // A composite field keeps only its required and hidden settings.
        slot.flags = int8_t(flags & (FieldOverride::kRequired | FieldOverride::kHidden));
    } else {
        if (flags & FieldOverride::kDefaultValue) {
            OverrideDefault d = ParseOverrideDefault(defaultValue.View(), field.DataType());
            slot.defaultValue = WCharString(std::u16string_view(d.value));
            // kCountKind is set here, from the parsed default, when that default makes the field
            // count. GetCountKind relies on it.
            if (d.countKind != 0) {
                slot.countKind = d.countKind;
                slot.flags = int8_t(slot.flags | FieldOverride::kCountKind);
            }
        }
        // A picture without a leading @ leaves the formatter null, and that null is the answer:
        // the override takes away the definition's formatter.
        if (flags & FieldOverride::kPicture) {
            slot.picture = picture;
            if (!picture.Empty() && picture.Text()[0] == u'@') {
                std::u16string_view pattern = picture.View().substr(1);
                // An @ picture also overrides the default with empty text. As the count kind is
                // looked up through kDefaultValue, a counting field stops counting here unless the
                // default override above set a kind of its own.
                slot.flags = int8_t(slot.flags | FieldOverride::kDefaultValue);
                slot.defaultValue = WCharString();
                int32_t type = field.DataType();
                if (type >= 0 && type <= 3)
                    slot.formatter = std::make_unique<SectionedNumberFormatter>(pattern);
                else if (type == 4)
                    slot.formatter = std::make_unique<StringValidator>(pattern);
            }
        }
    }
    // With an empty name or no message set the table is null but still counts as overridden, so
    // the field then has no table at this place.
    if (flags & FieldOverride::kValidationTable) {
        slot.tableName = tableName;
        slot.table =
            (set_ && !tableName.Empty()) ? set_->FindTable(std::string(tableName.View())) : nullptr;
    }
    if (flags & FieldOverride::kRequired) slot.required = required;
    if (flags & FieldOverride::kHidden) slot.hidden = hidden;
}

bool FieldInstancesControl::HasInstances() const {
    return !slots_.empty();
}

// The override that answers for the field at `path` from `next` on, starting
// at `slot`, the override of `field`: an override of a simple field answers
// whenever it holds the value (`flag`), whatever follows in the path; one of
// a composite field answers at the path's end by its own flags (it holds
// only required and hidden) and otherwise passes the question to its nested
// override of the next index.
const FieldOverride* FieldInstancesControl::OverrideAnswer(const FieldOverride* slot,
                                                           const FieldDefn* field,
                                                           const StepPath& path, size_t next,
                                                           int8_t flag) {
    while (slot) {
        // For the path {2, 0} and a composite field 2, next is 1 and the path has 2 steps, so the
        // question moves to the nested table. For the path {2} alone, next equals the size and the
        // field's own flags decide.
        if (!field->IsComposite() || next == path.size())
            return (slot->flags & flag) ? slot : nullptr;
        const CompositeDefn* composite = field->Composite();
        if (!slot->nested || !composite) return nullptr;
        int32_t index = path[next++];
        if (index < 0 || index >= composite->GetFieldCount()) return nullptr;
        slot = slot->nested->SlotAt(index);
        field = &composite->Field(index);
    }
    return nullptr;
}

// Finds who answers for one flag: the result holds an override, or else the field whose definition
// applies, or neither when the path leaves the fields. In strict mode that last case throws
// BadParameter instead. For {2, 0} the order is slot 2 of this table with its nested slot 0, then
// slot 0 in field 2's own table, then the definition of component 0.
FieldInstancesControl::Answer FieldInstancesControl::Lookup(const StepPath& path, size_t start,
                                                            int8_t flag, bool strict) const {
    if (start >= path.size()) {
        if (strict) throw BadParameter();
        return {};
    }
    const FieldInstancesControl* level = this;
    const FieldDefn* fields = fields_;
    int32_t count = fieldCount_;
    for (size_t k = start;; ++k) {
        int32_t index = path[k];
        if (index < 0 || index >= count) {
            if (strict) throw BadParameter();
            return {};
        }
        const FieldDefn* field = &fields[index];
        const FieldOverride* slot = level ? level->SlotAt(index) : nullptr;
        if (const FieldOverride* answer = OverrideAnswer(slot, field, path, k + 1, flag))
            return {answer, nullptr};
        // Steps that go on below a simple field are ignored, and that field answers.
        if (k + 1 == path.size() || !field->IsComposite() || !field->Composite())
            return {nullptr, field};
        // What this table does not answer, the composite field's own table
        // may: its overrides hold for every use of the field.
        const CompositeDefn* composite = field->Composite();
        // May be null when the composite field has no table; the walk then goes on through the
        // definitions alone.
        level = field->SubFieldOverrides();
        fields = composite->Fields();
        count = composite->GetFieldCount();
    }
}

// A path that leaves the fields counts as not hidden.
bool FieldInstancesControl::IsHidden(std::span<const int32_t> path, size_t start) const {
    Answer a = Lookup(path, start, FieldOverride::kHidden, false);
    if (a.slot) return a.slot->hidden;
    return a.field && a.field->IsHidden();
}

bool FieldInstancesControl::IsRequired(std::span<const int32_t> path, size_t start) const {
    return RequiredAlong(path, start);
}

// Takes a StepPath so that IsComponentRequired can ask with one more step than its caller's path
// has.
bool FieldInstancesControl::RequiredAlong(const StepPath& path, size_t start) const {
    Answer a = Lookup(path, start, FieldOverride::kRequired, false);
    if (a.slot) return a.slot->required;
    return a.field && a.field->IsRequired();
}

WCharString FieldInstancesControl::GetDefaultValue(std::span<const int32_t> path,
                                                   size_t start) const {
    Answer a = Lookup(path, start, FieldOverride::kDefaultValue, false);
    if (a.slot) return a.slot->defaultValue;
    return a.field ? a.field->DefaultValue() : WCharString();
}

// An override that holds a picture answers even with a null formatter, so null may mean that
// formatting was overridden away.
const Formatter* FieldInstancesControl::GetFormatter(std::span<const int32_t> path,
                                                     size_t start) const {
    Answer a = Lookup(path, start, FieldOverride::kPicture, false);
    if (a.slot) return a.slot->formatter.get();
    return a.field ? a.field->GetFormatter() : nullptr;
}

int32_t FieldInstancesControl::GetCountKind(std::span<const int32_t> path, size_t start) const {
    // A default value override decides whether the field counts.
    Answer a = Lookup(path, start, FieldOverride::kDefaultValue, false);
    if (a.slot) return (a.slot->flags & FieldOverride::kCountKind) ? a.slot->countKind : 0;
    return a.field ? a.field->CountKind() : 0;
}

// Unlike the other single questions, this one is strict and throws BadParameter for an empty path
// or an index outside its level.
const ValidationTableDefn* FieldInstancesControl::GetValidationTable(std::span<const int32_t> path,
                                                                     size_t start) const {
    Answer a = Lookup(path, start, FieldOverride::kValidationTable, true);
    if (a.slot) return a.slot->table;
    return a.field ? a.field->ValidationTable() : nullptr;
}

FieldInstancesControl::CheckedSettings
FieldInstancesControl::GetCheckedSettings(std::span<const int32_t> path, size_t start) const {
    // Lookup's walk, asking the four questions at each level; a question
    // answered by an override stays answered.
    const StepPath steps(path);
    if (start >= steps.size()) throw BadParameter();
    // A field of this level that it does not override answers from its
    // definition alone, as the walk below would.
    if (start + 1 == steps.size() && steps[start] >= 0 && steps[start] < fieldCount_ &&
        !SlotAt(steps[start])) {
        const FieldDefn& field = fields_[steps[start]];
        return CheckedSettings{field.IsRequired(), field.GetFormatter(), field.ValidationTable(),
                               field.CountKind()};
    }
    // The order matters: slots below uses the same positions, 0 for required, 1 for the formatter,
    // 2 for the table and 3 for the count kind.
    constexpr int8_t kAsked[] = {FieldOverride::kRequired, FieldOverride::kPicture,
                                 FieldOverride::kValidationTable, FieldOverride::kDefaultValue};
    std::array<const FieldOverride*, 4> slots{};
    const FieldDefn* answeringField = nullptr;
    const FieldInstancesControl* level = this;
    const FieldDefn* fields = fields_;
    int32_t count = fieldCount_;
    for (size_t k = start;; ++k) {
        const int32_t index = steps[k];
        if (index < 0 || index >= count) {
            // Only the table's question treats a path that leaves the
            // fields as an error; the others then answer as for no field.
            if (!slots[2]) throw BadParameter();
            break;
        }
        const FieldDefn* field = &fields[index];
        const FieldOverride* slot = level ? level->SlotAt(index) : nullptr;
        bool open = false;
        for (size_t q = 0; q < slots.size(); ++q) {
            // Only open questions are asked again, so an answer from an outer table is never
            // replaced by one further in.
            if (!slots[q]) slots[q] = OverrideAnswer(slot, field, steps, k + 1, kAsked[q]);
            open = open || !slots[q];
        }
        // With all four answered, no definition is needed and the rest of the path is not
        // examined.
        if (!open) break;
        if (k + 1 == steps.size() || !field->IsComposite() || !field->Composite()) {
            // Set only when the walk ends on a field. It stays null when the path leaves the
            // fields, and the open questions then keep their empty answers.
            answeringField = field;
            break;
        }
        const CompositeDefn* composite = field->Composite();
        level = field->SubFieldOverrides();
        fields = composite->Fields();
        count = composite->GetFieldCount();
    }
    CheckedSettings settings;
    if (slots[0])
        settings.required = slots[0]->required;
    else
        settings.required = answeringField && answeringField->IsRequired();
    if (slots[1])
        settings.formatter = slots[1]->formatter.get();
    else if (answeringField)
        settings.formatter = answeringField->GetFormatter();
    if (slots[2])
        settings.table = slots[2]->table;
    else if (answeringField)
        settings.table = answeringField->ValidationTable();
    // As in GetCountKind, an overridden default without a count kind means the field does not
    // count.
    if (slots[3])
        settings.countKind =
            (slots[3]->flags & FieldOverride::kCountKind) ? slots[3]->countKind : 0;
    else if (answeringField)
        settings.countKind = answeringField->CountKind();
    return settings;
}

// Tells whether a component of the field at the path's end is required. An empty path or an index
// outside its level gives false, and a field that is not a resolved composite answers for itself,
// ignoring component. For a composite, a component outside its fields throws BadParameter.
bool FieldInstancesControl::IsComponentRequired(std::span<const int32_t> path,
                                                int32_t component) const {
    // The field at the path's end, by the definitions alone.
    const FieldDefn* fields = fields_;
    int32_t count = fieldCount_;
    const FieldDefn* field = nullptr;
    for (size_t k = 0; k < path.size(); ++k) {
        if (path[k] < 0 || path[k] >= count) return false;
        field = &fields[path[k]];
        if (k + 1 == path.size()) break;
        if (!field->IsComposite() || !field->Composite()) break;
        fields = field->Composite()->Fields();
        count = field->Composite()->GetFieldCount();
    }
    if (!field) return false;
    if (!field->IsComposite() || !field->Composite()) return IsRequired(path, 0);
    if (component < 0 || component >= field->Composite()->GetFieldCount()) throw BadParameter();
    // Adds the component as a last step: path {2} with component 1 is looked up as {2, 1},
    // overrides included.
    return RequiredAlong(StepPath(path, component), 0);
}

// Gives the same answer as IsRequired with the one-step path {index}, without the walk. An index
// out of range gives false.
bool FieldInstancesControl::IsRequiredAt(int32_t index) const {
    if (index < 0 || index >= FieldCount()) return false;
    const FieldOverride* slot = SlotAt(index);
    if (slot && (slot->flags & FieldOverride::kRequired)) return slot->required;
    return fields_[index].IsRequired();
}

// The one-step form of GetCountKind; an index out of range gives 0.
int32_t FieldInstancesControl::CountKindAt(int32_t index) const {
    if (index < 0 || index >= FieldCount()) return 0;
    const FieldOverride* slot = SlotAt(index);
    if (slot && (slot->flags & FieldOverride::kDefaultValue))
        return (slot->flags & FieldOverride::kCountKind) ? slot->countKind : 0;
    return fields_[index].CountKind();
}

std::unique_ptr<SegmentFieldInstancesControl>
SegmentFieldInstancesControl::Create(const SegmentDefn& segment) {
    return std::unique_ptr<SegmentFieldInstancesControl>(new SegmentFieldInstancesControl(segment));
}

// The table refers to the segment's own field array, so the segment must be complete when the
// table is made and must outlive it.
SegmentFieldInstancesControl::SegmentFieldInstancesControl(const SegmentDefn& segment)
    : FieldInstancesControl(segment.Fields(), segment.GetFieldCount(), segment.OwnerSet()) {}

CompositeFieldInstancesControl::CompositeFieldInstancesControl(const CompositeDefn& composite,
                                                               const MessageSetDefn* set)
    : FieldInstancesControl(composite.Fields(), composite.GetFieldCount(), set),
      composite_(composite) {}

UpdateFieldDefn::~UpdateFieldDefn() = default;

void UpdateCompositeFieldInstances::AddUpdate(std::unique_ptr<Record> record) {
    records_.push_back(std::move(record));
}

// Replays the loaded records as a walk through the composite's tree and installs the finished
// table. Between records, levels holds one entry more than path: the top composite belongs to the
// empty path. A field without a resolved composite is left as it is.
void UpdateCompositeFieldInstances::Apply(FieldDefn* field, int32_t /*fieldIndex*/) {
    const CompositeDefn* top = field->Composite();
    if (!top) return;
    auto control = std::make_unique<CompositeFieldInstancesControl>(*top, field->OwnerSet());
    std::vector<const CompositeDefn*> levels{top};
    std::vector<int32_t> path;
    for (const auto& r : records_) {
        if (r->index == kFieldLevel || r->index == -1) continue;
        if (r->index == kCloseLevel) {
            // A close record at the top level has nothing to end and is ignored, so levels never
            // becomes empty.
            if (levels.size() > 1) {
                levels.pop_back();
                path.pop_back();
            }
            continue;
        }
        const CompositeDefn* current = levels.back();
        if (r->index < 0 || r->index >= current->GetFieldCount()) throw BadParameter();
        const FieldDefn& sub = current->Field(r->index);
        path.push_back(r->index);
        if (sub.IsComposite()) {
            // The top composite already takes one entry, so kMaxRecordNesting further levels can
            // be open before the load fails.
            if (!sub.Composite() || levels.size() > size_t(kMaxRecordNesting)) load::Fail();
            // A composite record without flags only opens its level. Its slot is made later by
            // AddInstance, if a component below it is overridden.
            if (r->flags != 0)
                control->AddInstance(path, r->flags, r->defaultValue, r->picture, r->tableName,
                                     r->required, r->hidden);
            levels.push_back(sub.Composite());
        } else {
            control->AddInstance(path, r->flags, r->defaultValue, r->picture, r->tableName,
                                 r->required, r->hidden);
            // A simple field opens no level, so its step is removed at once and the next record is
            // a sibling.
            path.pop_back();
        }
    }
    // Installed only after all records have been added, so an exception on the way leaves the
    // field's table unchanged.
    field->subFieldOverrides_ = std::move(control);
}

} // namespace msglib
