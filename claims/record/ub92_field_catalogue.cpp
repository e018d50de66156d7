#include "claims/record/ub92_field_catalogue.h"

#include <array>

namespace corvix {
namespace {

template <auto Member> FieldRef FieldAt(Ub92ClaimRecord& record, size_t slot) {
    return SlotRef(record.*Member, slot);
}

// Width and slot count come from the member's type, so the catalogue cannot
// disagree with the record.
#define UB_FIELD(member, formName, formCount, boxes, label)                                        \
    Ub92FieldInfo{#member,                                                                         \
                  FieldShape<decltype(Ub92ClaimRecord::member)>::kWidth,                           \
                  FieldShape<decltype(Ub92ClaimRecord::member)>::kSlots,                           \
                  formName,                                                                        \
                  formCount,                                                                       \
                  boxes,                                                                           \
                  label,                                                                           \
                  &FieldAt<&Ub92ClaimRecord::member>},

constexpr Ub92FieldInfo kFields[] = {
#include "claims/record/ub92_field_list.inc"
};

#undef UB_FIELD

// The names the tables are checked against are the catalogue's, in its order.
static_assert(std::size(kFields) == std::size(kUb92FieldNames));
constexpr bool NamesInCatalogueOrder() {
    for (size_t i = 0; i < std::size(kUb92FieldNames); ++i)
        if (kFields[i].name != kUb92FieldNames[i]) return false;
    return true;
}

// Item `index` of a list separated by `separator`; empty past its end.
std::string_view Item(std::string_view list, char separator, size_t index) {
    size_t pos = 0;
    for (size_t i = 0;; ++i) {
        size_t end = list.find(separator, pos);
        if (end == std::string_view::npos) end = list.size();
        if (i == index) return list.substr(pos, end - pos);
        if (end == list.size()) return {};
        pos = end + 1;
    }
}

} // namespace

std::string Ub92FieldInfo::FormFieldName(size_t slot) const {
    if (formName.empty()) return {};
    if (formCount == 0) return slot == 0 ? std::string(formName) : std::string();
    if (slot >= formCount) return {};
    return std::string(formName) + std::to_string(slot + 1);
}

std::string_view Ub92FieldInfo::EditBox(size_t slot) const {
    if (slot >= slots) return {};
    if (editBoxes.find(' ') == std::string_view::npos) return editBoxes;
    return Item(editBoxes, ' ', slot);
}

std::string_view Ub92FieldInfo::Label(size_t slot) const {
    if (label.find('|') == std::string_view::npos) return label;
    return Item(label, '|', slot);
}

std::span<const Ub92FieldInfo> Ub92Fields() {
    return kFields;
}

static_assert(NamesInCatalogueOrder());

const Ub92FieldInfo* FindUb92Field(std::string_view name) {
    for (const Ub92FieldInfo& field : kFields)
        if (field.name == name) return &field;
    return nullptr;
}

const Ub92FieldInfo* Ub92FieldName::Field() const {
    return index_ == kNone ? nullptr : &kFields[index_];
}

const Ub92FieldInfo* FindUb92FormField(std::string_view formField, size_t& slot) {
    // The name is read as FormFieldName writes it, the form name and a slot
    // number from 1 without leading zeros, rather than written for every
    // slot of every field: the form database looks up every standard name.
    for (const Ub92FieldInfo& field : kFields) {
        if (field.formName.empty() || !formField.starts_with(field.formName)) continue;
        const std::string_view number = formField.substr(field.formName.size());
        if (field.formCount == 0) {
            if (!number.empty()) continue;
            slot = 0;
            return &field;
        }
        if (number.empty() || number.size() > 9 || number[0] == '0') continue;
        size_t n = 0;
        bool digits = true;
        for (char c : number) {
            if (c < '0' || c > '9') {
                digits = false;
                break;
            }
            n = n * 10 + static_cast<size_t>(c - '0');
        }
        if (!digits || n > field.formCount) continue;
        slot = n - 1;
        return &field;
    }
    return nullptr;
}

} // namespace corvix
