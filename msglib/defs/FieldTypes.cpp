#include "msglib/FieldTypes.h"

#include "LoadSupport.h"
#include "msglib/CompositeDefn.h"
#include "msglib/MessageSetDefn.h"
#include "msglib/MessageWarehouseDefn.h"

#include <boost/regex.hpp>

namespace msglib {

Formatter::~Formatter() = default;

SectionedNumberFormatter::SectionedNumberFormatter(std::u16string_view picture)
    : picture_(picture) {}

namespace {
// Boost.Regex works on wchar_t; each UTF-16 unit becomes one character.
std::wstring ToWide(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (char16_t c : text)
        out.push_back(wchar_t(c));
    return out;
}
} // namespace

struct StringValidator::Compiled {
    boost::wregex regex;
};

StringValidator::StringValidator(std::u16string_view pattern) : pattern_(pattern) {
    std::wstring anchored = L"^" + ToWide(pattern) + L"$";
    try {
        compiled_ = std::make_unique<Compiled>(
            Compiled{boost::wregex(anchored, boost::regex_constants::extended)});
    } catch (const boost::regex_error& e) {
        throw int(e.code());
    }
}

StringValidator::~StringValidator() = default;

bool StringValidator::Test(std::u16string_view text) const {
    std::wstring wide = ToWide(text);
    try {
        return boost::regex_match(wide, compiled_->regex);
    } catch (const std::exception&) {
        // A pattern too complex for this text matches nothing.
        return false;
    }
}

void VariableFieldDefn::Load(InputStream& in) {
    uint32_t selector = 0;
    in.ReadUInt32(selector);
    selectorField_ = int32_t(selector);
    for (auto* table : {&basic_, &named_}) {
        uint32_t count = 0;
        in.ReadUInt32(count);
        in.RequireItems(count, 6);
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
}

bool VariableFieldDefn::HasValueChanged(std::u16string_view value) const {
    return !resolvedOnce_ || value != cachedValue_;
}

int32_t VariableFieldDefn::ResolveType(std::u16string_view value, const MessageSetDefn* set) {
    cachedValue_ = std::u16string(value);
    resolvedOnce_ = true;
    kind_ = kUnresolved;
    code_ = -1;
    target_ = nullptr;
    for (const auto& [v, type] : basic_) {
        if (v == value) {
            kind_ = kBasic;
            code_ = type;
            return kind_;
        }
    }
    for (const auto& [v, id] : named_) {
        if (v != value) continue;
        code_ = id;
        if (!set) return kind_;
        if (const CompositeDefn* c = set->FindCompositeById(id)) {
            kind_ = kComposite;
            target_ = c;
        } else if (const CompositeDefn* byName = set->FindCompositeByName(value)) {
            kind_ = kComposite;
            target_ = byName;
        } else if (const MessageWarehouseDefn* w = set->Warehouse()) {
            if (const CustomDefn* custom = w->FindCustomType(id)) {
                kind_ = kCustom;
                target_ = custom;
            } else if (const ArrayDefn* array = w->FindArrayType(id)) {
                kind_ = kArray;
                target_ = array;
            }
        }
        return kind_;
    }
    return kind_;
}

std::unique_ptr<VariableFieldDefn> VariableFieldDefn::Clone() const {
    return std::make_unique<VariableFieldDefn>(*this);
}

} // namespace msglib
