#include "msglib/defs/FieldInstancesControl.h"

#include "LoadSupport.h"
#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/format/FieldText.h"
#include "msglib/format/StringValidator.h"

namespace msglib {

FieldOverride::~FieldOverride() = default;

FieldInstancesControl::FieldInstancesControl(const FieldDefn* fields, int32_t fieldCount,
                                             const MessageSetDefn* set)
    : fields_(fields), set_(set), slots_(size_t(fieldCount > 0 ? fieldCount : 0)) {}

FieldInstancesControl::~FieldInstancesControl() = default;

void FieldInstancesControl::AddInstance(const std::vector<int32_t>& path, int8_t flags,
                                        const WCharString& defaultValue, const WCharString& picture,
                                        const CharString& tableName, bool required, bool hidden) {
    if (path.empty()) return;
    FieldInstancesControl* level = this;
    for (size_t k = 0;; ++k) {
        int32_t index = path[k];
        if (index < 0 || index >= level->FieldCount()) throw BadParameter();
        auto& slot = level->slots_[size_t(index)];
        if (!slot) slot = std::make_unique<FieldOverride>();
        if (k + 1 == path.size()) {
            const FieldDefn& field = level->fields_[index];
            auto replacement = std::make_unique<FieldOverride>();
            FillOverride(*replacement, field, flags, defaultValue, picture, tableName, required,
                         hidden);
            replacement->nested = std::move(slot->nested);
            slot = std::move(replacement);
            return;
        }
        const FieldDefn& field = level->fields_[index];
        if (!field.IsComposite() || !field.Composite()) throw BadParameter();
        if (!slot->nested)
            slot->nested =
                std::make_unique<CompositeFieldInstancesControl>(*field.Composite(), set_);
        level = slot->nested.get();
    }
}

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
            if (d.countKind != 0) {
                slot.countKind = d.countKind;
                slot.flags = int8_t(slot.flags | FieldOverride::kCountKind);
            }
        }
        if (flags & FieldOverride::kPicture) {
            slot.picture = picture;
            if (!picture.Empty() && picture.Text()[0] == u'@') {
                std::u16string_view pattern = picture.View().substr(1);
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
    if (flags & FieldOverride::kValidationTable) {
        slot.tableName = tableName;
        slot.table =
            (set_ && !tableName.Empty()) ? set_->FindTable(std::string(tableName.View())) : nullptr;
    }
    if (flags & FieldOverride::kRequired) slot.required = required;
    if (flags & FieldOverride::kHidden) slot.hidden = hidden;
}

bool FieldInstancesControl::HasInstances() const {
    for (const auto& slot : slots_)
        if (slot) return true;
    return false;
}

const FieldOverride* FieldInstancesControl::SlotAt(int32_t index) const {
    if (index < 0 || index >= FieldCount()) return nullptr;
    return slots_[size_t(index)].get();
}

FieldInstancesControl::Answer FieldInstancesControl::Walk(const std::vector<int32_t>& path,
                                                          size_t start, bool strict) const {
    // The walk follows override tables while there are any, and the plain
    // field definitions of the composites below them otherwise.
    const FieldInstancesControl* level = this;
    const FieldDefn* fields = fields_;
    int32_t count = FieldCount();
    for (size_t k = start; k < path.size(); ++k) {
        int32_t index = path[k];
        if (index < 0 || index >= count) {
            if (strict) throw BadParameter();
            return {};
        }
        const FieldOverride* slot = level ? level->slots_[size_t(index)].get() : nullptr;
        const FieldDefn* field = &fields[index];
        if (k + 1 == path.size() || !field->IsComposite() || !field->Composite())
            return {slot, field};
        const CompositeDefn* composite = field->Composite();
        if (slot && slot->nested)
            level = slot->nested.get();
        else if (field->SubFieldOverrides())
            level = field->SubFieldOverrides();
        else
            level = nullptr;
        fields = composite->Fields();
        count = composite->GetFieldCount();
    }
    return {};
}

bool FieldInstancesControl::IsHidden(const std::vector<int32_t>& path, size_t start) const {
    Answer a = Walk(path, start, false);
    if (a.slot && (a.slot->flags & FieldOverride::kHidden)) return a.slot->hidden;
    return a.field && a.field->IsHidden();
}

bool FieldInstancesControl::IsRequired(const std::vector<int32_t>& path, size_t start) const {
    Answer a = Walk(path, start, false);
    if (a.slot && (a.slot->flags & FieldOverride::kRequired)) return a.slot->required;
    return a.field && a.field->IsRequired();
}

WCharString FieldInstancesControl::GetDefaultValue(const std::vector<int32_t>& path,
                                                   size_t start) const {
    Answer a = Walk(path, start, false);
    if (a.slot && (a.slot->flags & FieldOverride::kDefaultValue)) return a.slot->defaultValue;
    return a.field ? a.field->DefaultValue() : WCharString();
}

const Formatter* FieldInstancesControl::GetFormatter(const std::vector<int32_t>& path,
                                                     size_t start) const {
    Answer a = Walk(path, start, false);
    if (a.slot && (a.slot->flags & FieldOverride::kPicture)) return a.slot->formatter.get();
    return a.field ? a.field->GetFormatter() : nullptr;
}

int32_t FieldInstancesControl::GetCountKind(const std::vector<int32_t>& path, size_t start) const {
    Answer a = Walk(path, start, false);
    if (a.slot && (a.slot->flags & FieldOverride::kDefaultValue))
        return (a.slot->flags & FieldOverride::kCountKind) ? a.slot->countKind : 0;
    return a.field ? a.field->CountKind() : 0;
}

const ValidationTableDefn*
FieldInstancesControl::GetValidationTable(const std::vector<int32_t>& path, size_t start) const {
    Answer a = Walk(path, start, true);
    if (a.slot && (a.slot->flags & FieldOverride::kValidationTable)) return a.slot->table;
    return a.field ? a.field->ValidationTable() : nullptr;
}

bool FieldInstancesControl::IsComponentRequired(const std::vector<int32_t>& path,
                                                int32_t component) const {
    Answer a = Walk(path, 0, false);
    if (!a.field) return false;
    const CompositeDefn* composite = a.field->IsComposite() ? a.field->Composite() : nullptr;
    if (!composite) return a.field->IsRequired();
    if (component < 0 || component >= composite->GetFieldCount()) throw BadParameter();
    const FieldInstancesControl* level = nullptr;
    if (a.slot && a.slot->nested)
        level = a.slot->nested.get();
    else
        level = a.field->SubFieldOverrides();
    if (level) {
        const FieldOverride* slot = level->SlotAt(component);
        if (slot && (slot->flags & FieldOverride::kRequired)) return slot->required;
    }
    return composite->Field(component).IsRequired();
}

bool FieldInstancesControl::IsRequiredAt(int32_t index) const {
    if (index < 0 || index >= FieldCount()) return false;
    const FieldOverride* slot = slots_[size_t(index)].get();
    if (slot && (slot->flags & FieldOverride::kRequired)) return slot->required;
    return fields_[index].IsRequired();
}

std::unique_ptr<SegmentFieldInstancesControl>
SegmentFieldInstancesControl::Create(const SegmentDefn& segment) {
    return std::unique_ptr<SegmentFieldInstancesControl>(new SegmentFieldInstancesControl(segment));
}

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

void UpdateCompositeFieldInstances::Apply(FieldDefn* field, int32_t /*fieldIndex*/) {
    const CompositeDefn* top = field->Composite();
    if (!top) return;
    auto control = std::make_unique<CompositeFieldInstancesControl>(*top, field->OwnerSet());
    std::vector<const CompositeDefn*> levels{top};
    std::vector<int32_t> path;
    for (const auto& r : records_) {
        if (r->index == kFieldLevel || r->index == -1) continue;
        if (r->index == kCloseLevel) {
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
            if (!sub.Composite() || levels.size() > size_t(kMaxRecordNesting)) load::Fail();
            if (r->flags != 0)
                control->AddInstance(path, r->flags, r->defaultValue, r->picture, r->tableName,
                                     r->required, r->hidden);
            levels.push_back(sub.Composite());
        } else {
            control->AddInstance(path, r->flags, r->defaultValue, r->picture, r->tableName,
                                 r->required, r->hidden);
            path.pop_back();
        }
    }
    field->subFieldOverrides_ = std::move(control);
}

} // namespace msglib
