/*
 * Finds the actual type of a field whose type depends on a value. Load reads the index of the
 * selector field and two tables from value to type. ResolveType searches those tables, then the
 * names of types, and keeps the outcome in the object. HasValueChanged compares with the value of
 * the last ResolveType call, so a caller can tell when a new search is needed.
 */
#include "msglib/defs/FieldTypes.h"

#include "LoadSupport.h"
#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"

namespace msglib {

const VariableFieldDefn::TypeTable VariableFieldDefn::kNoTypes;

void VariableFieldDefn::Load(InputStream& in) {
    uint32_t selector = 0;
    in.ReadUInt32(selector);
    selectorField_ = int32_t(selector);
    // Filled apart and stored only at the end: a read that throws leaves the earlier tables_ in
    // place, and a copy that shares those is not disturbed.
    auto tables = std::make_shared<Tables>();
    for (auto* table : {&tables->basic, &tables->named}) {
        uint32_t count = 0;
        in.ReadUInt32(count);
        // The smallest entry takes 6 bytes: a 2-byte length for an empty text and a 4-byte code.
        // The check comes before reserve, so a false count cannot ask for memory that a known
        // input size does not back.
        in.RequireItems(count, 6);
        in.Charge(count, sizeof(std::pair<std::u16string, int32_t>));
        table->clear();
        table->reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            WCharString value;
            in.ReadWideString(value);
            uint32_t code = 0;
            in.ReadUInt32(code);
            table->emplace_back(value.ToWString(), int32_t(code));
        }
    }
    tables_ = std::move(tables);
}

// True before the first ResolveType even for an empty value, which would otherwise equal the empty
// cache.
bool VariableFieldDefn::HasValueChanged(std::u16string_view value) const {
    return !resolvedOnce_ || value != cachedValue_;
}

int32_t VariableFieldDefn::ResolveType(std::u16string_view value, const MessageSetDefn* set) {
    cachedValue_ = std::u16string(value);
    resolvedOnce_ = true;
    target_ = nullptr;
    // Stays -1 when the value is in neither table and a type is found by name.
    code_ = -1;
    const MessageWarehouseDefn* warehouse = set ? set->Warehouse() : nullptr;
    auto resolvedCustom = [this](const CustomDefn* custom) {
        kind_ = kCustom;
        target_ = custom;
        // A plain custom type has no checks of its own: a simple field does.
        elementClass_ = custom->IsPlain() ? kSimpleElement : kCustomElement;
        return elementClass_;
    };
    auto resolvedArray = [this](const ArrayDefn* array) {
        kind_ = kArray;
        target_ = array;
        elementClass_ = kArrayElement;
        return elementClass_;
    };
    auto resolvedComposite = [this](const CompositeDefn* composite) {
        kind_ = kComposite;
        target_ = composite;
        elementClass_ = kCompositeElement;
        return elementClass_;
    };

    // A basic data type listed for the value comes first.
    for (const auto& [v, type] : BasicTypes()) {
        if (v == value) {
            kind_ = kBasic;
            code_ = type;
            elementClass_ = kSimpleElement;
            return elementClass_;
        }
    }
    // Then a type id listed for it: a custom type, an array type, or a
    // composite of the set with that id.
    for (const auto& [v, id] : NamedTypes()) {
        if (v != value) continue;
        code_ = id;
        if (warehouse) {
            if (const CustomDefn* custom = warehouse->FindCustomType(id))
                return resolvedCustom(custom);
            if (const ArrayDefn* array = warehouse->FindArrayType(id)) return resolvedArray(array);
        }
        if (set) {
            if (const CompositeDefn* composite = set->FindCompositeById(id))
                return resolvedComposite(composite);
        }
        // Only the first entry for the value counts. If its id leads to no type, the search goes
        // on by name.
        break;
    }
    // Then the value itself as the name of a type.
    if (warehouse) {
        if (const CustomDefn* custom = warehouse->FindCustomTypeByName(value))
            return resolvedCustom(custom);
        if (const ArrayDefn* array = warehouse->FindArrayTypeByName(value))
            return resolvedArray(array);
    }
    if (set) {
        if (const CompositeDefn* composite = set->FindCompositeByName(value))
            return resolvedComposite(composite);
    }
    // Nothing found: a string field.
    kind_ = kBasic;
    code_ = 4;
    elementClass_ = kSimpleElement;
    return elementClass_;
}

std::unique_ptr<VariableFieldDefn> VariableFieldDefn::Clone() const {
    return std::make_unique<VariableFieldDefn>(*this);
}

} // namespace msglib
