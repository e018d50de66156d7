// Helpers a field definition owns beside its plain values: the formatter or
// validator built from an "@" picture, and the description of a field whose
// type is chosen by the value of another field.
#pragma once

#include "msglib/CharString.h"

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

// What a field does with the text of an "@" picture.
class Formatter {
public:
    virtual ~Formatter();
};

// The number picture of a numeric field ("@0.00"); the field instances format
// and read values with it.
class SectionedNumberFormatter : public Formatter {
public:
    explicit SectionedNumberFormatter(std::u16string_view picture);
    const std::u16string& Picture() const { return picture_; }

private:
    std::u16string picture_;
};

// A regular expression that a whole text must match. The pattern is taken
// with the POSIX extended syntax and anchored at both ends. A pattern that
// does not compile throws the regular-expression library's error code (an
// int); loaders report that as their generic load error.
class StringValidator : public Formatter {
public:
    explicit StringValidator(std::u16string_view pattern);
    ~StringValidator() override;
    StringValidator(const StringValidator&) = delete;
    StringValidator& operator=(const StringValidator&) = delete;

    // True when the whole text matches.
    bool Test(std::u16string_view text) const;
    const std::u16string& Pattern() const { return pattern_; }

private:
    struct Compiled;
    std::u16string pattern_;
    std::unique_ptr<Compiled> compiled_;
};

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
    // Resolves the type a selector value stands for: a basic data type, or a
    // composite (by id, then by name), custom or array type by id. Caches and
    // returns the kind; kUnresolved when the value names nothing.
    int32_t ResolveType(std::u16string_view value, const MessageSetDefn* set);
    // A copy owned by the caller.
    std::unique_ptr<VariableFieldDefn> Clone() const;

    int32_t SelectorField() const { return selectorField_; }
    const std::vector<std::pair<std::u16string, int32_t>>& BasicTypes() const { return basic_; }
    const std::vector<std::pair<std::u16string, int32_t>>& NamedTypes() const { return named_; }
    int32_t ResolvedKind() const { return kind_; }
    // The basic data type, or the id of the named type, last resolved.
    int32_t ResolvedCode() const { return code_; }
    const void* ResolvedTarget() const { return target_; }
    const std::u16string& CachedValue() const { return cachedValue_; }

private:
    int32_t selectorField_ = -1;
    std::vector<std::pair<std::u16string, int32_t>> basic_;
    std::vector<std::pair<std::u16string, int32_t>> named_;
    int32_t kind_ = kUnresolved;
    int32_t code_ = -1;
    const void* target_ = nullptr; // CompositeDefn, CustomDefn or ArrayDefn
    std::u16string cachedValue_;
    bool resolvedOnce_ = false;
};

} // namespace msglib
