// Helpers a field definition owns beside its plain values: the formatter or
// validator built from an "@" picture (Formatter.h, StringValidator.h), and
// the description of a field whose type is chosen by the value of another
// field.
#pragma once

#include "msglib/format/Formatter.h"
#include "msglib/format/StringValidator.h"
#include "msglib/text/CharString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msglib {

class InputStream;
class MessageSetDefn;
class CompositeDefn;
class CustomDefn;
class ArrayDefn;

// The variable-type description of a field of data type 11: which field of
// the same level selects the type, and which selector values stand for which
// basic data type or named type.
class VariableFieldDefn {
public:
    enum Kind : int32_t { kUnresolved = -1, kBasic = 0, kComposite = 1, kCustom = 2, kArray = 3 };

    VariableFieldDefn() = default;

    // Selector index (uint32), then count and pairs (wide text, basic data
    // type), then count and pairs (wide text, type id).
    void Load(InputStream& in);

    // True when `value` differs from the selector value last resolved.
    bool HasValueChanged(std::u16string_view value) const;
    // The element a container builds for a resolved type.
    enum ElementClass : int32_t {
        kSimpleElement = 0,
        kCompositeElement = 1,
        kCustomElement = 2,
        kArrayElement = 3
    };

    // Resolves the type a selector value stands for and returns the element
    // class to build: a basic data type listed for the value; else a type id
    // listed for it (custom type, array type, then composite of the set);
    // else the value as a type name (custom, array, composite); else a
    // string field. A plain custom type gives a simple field of that type.
    // Records the value, the kind and the target.
    int32_t ResolveType(std::u16string_view value, const MessageSetDefn* set);
    // A copy owned by the caller.
    std::unique_ptr<VariableFieldDefn> Clone() const;

    using TypeTable = std::vector<std::pair<std::u16string, int32_t>>;

    int32_t SelectorField() const { return selectorField_; }
    const TypeTable& BasicTypes() const { return tables_ ? tables_->basic : kNoTypes; }
    const TypeTable& NamedTypes() const { return tables_ ? tables_->named : kNoTypes; }
    int32_t ResolvedKind() const { return kind_; }
    int32_t ResolvedElementClass() const { return elementClass_; }
    // The basic data type, or the id of the named type, last resolved.
    int32_t ResolvedCode() const { return code_; }
    const void* ResolvedTarget() const { return target_; }
    const std::u16string& CachedValue() const { return cachedValue_; }

private:
    // The selector tables as loaded. Copies (one per field element of a
    // variable type) share them: only what a copy resolves is its own.
    struct Tables {
        TypeTable basic;
        TypeTable named;
    };
    static const TypeTable kNoTypes;

    int32_t selectorField_ = -1;
    std::shared_ptr<const Tables> tables_;
    int32_t kind_ = kUnresolved;
    int32_t elementClass_ = kSimpleElement;
    int32_t code_ = -1;
    const void* target_ = nullptr; // CompositeDefn, CustomDefn or ArrayDefn
    std::u16string cachedValue_;
    bool resolvedOnce_ = false;
};

} // namespace msglib
