#include "msglib/fields/FieldImpl.h"

#include "FieldSupport.h"

#include "msglib/fields/CompositeImpl.h"

#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageItemDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/ValidationTableDefn.h"
#include "msglib/format/BinaryEncoding.h"
#include "msglib/format/FieldText.h"
#include "msglib/format/FieldValue.h"
#include "msglib/format/NumberText.h"
#include "msglib/format/StringValidator.h"
#include "msglib/instances/DefinitionSeparators.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"

#include "platform/text/text.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

namespace msglib {

using fields::TextLength;

namespace {

bool IsNumeric(int32_t type) {
    return type >= 0 && type <= 3;
}

// True when a field written now fills its length: it may not be trimmed or
// is required, and the level pads.
bool PadsWhenWritten(bool trimmable, bool required, SeparatorList* writer) {
    if (trimmable && !required) return false;
    return writer->CurrentLevel() == v3SepNone || !writer->IsSeparatorDefined(kCurrentLevel) ||
           writer->LevelFixedWidth();
}

// What a field's definition holds its text to, but for its table.
FieldRules RulesOf(const FieldDefn& definition, int32_t baseType, const Formatter* formatter) {
    FieldRules rules;
    rules.dataType = definition.DataType();
    rules.baseType = baseType;
    rules.alignment = definition.Alignment();
    rules.minLength = definition.MinLength();
    rules.maxLength = definition.MaxLength();
    rules.formatter = formatter;
    return rules;
}

// Formats and shapes a field's text for writing, in place.
void ShapeForWriting(std::u16string& text, const FieldDefn& definition, int32_t baseType,
                     const Formatter* formatter, bool pad, SeparatorList* writer) {
    const std::u16string& filler = writer->GetSeparatorSlot(v3SepFiller);
    ShapeFieldTextInPlace(text, RulesOf(definition, baseType, formatter),
                          filler.empty() ? u'\0' : filler[0], pad);
}

// Appends a shaped text to a resolved writer's output, after the pending
// separators.
void AppendShaped(const std::u16string& text, SeparatorList* writer) {
    if (text.empty()) return;
    writer->FlushPendingSeparators();
    writer->Output() += text;
}

// Escapes `text` as a field of custom type `custom` is written: the
// separators replaced but those the type exempts.
void EscapeCustom(std::u16string& text, SeparatorList* writer, const CustomDefn* custom) {
    SeparatorTexts separators;
    // Read through the list's const side, which leaves it unchanged.
    const SeparatorList& slots = *writer;
    for (int32_t k = 0; k < kSeparatorKinds; ++k) {
        separators.value[size_t(k)] = slots.Slot(k).value;
        separators.replacement[size_t(k)] = slots.Slot(k).escapeText;
    }
    std::array<bool, kSeparatorKinds> exempt{};
    if (custom) {
        for (int32_t k = 0; k < kSeparatorKinds; ++k)
            exempt[size_t(k)] = custom->SeparatorFlags()[size_t(k)] != 0;
    }
    text = EscapeCustomValue(text, separators, exempt);
}

// Escapes a kept field's text as its element would: a custom type's way
// when it has one, else the writer's.
void EscapeKept(std::u16string& text, SeparatorList* writer, const CustomDefn* custom) {
    if (custom)
        EscapeCustom(text, writer, custom);
    else
        writer->EscapeValue(text);
}

FieldContext CheckedContext(SeparatorList* separators) {
    FieldContext context;
    context.fillerEmpty = separators->GetSeparatorSlot(v3SepFiller).empty();
    context.decimalMark = separators->GetSeparatorSlot(v3SepDecimal);
    return context;
}

// True when a checked value's level is delimited, not padded.
bool CheckedDelimited(SeparatorList* separators) {
    return separators->IsSeparatorDefined(kCurrentLevel) && !separators->LevelFixedWidth();
}

// True when the length checked is that of the escaped text: with the
// set's written-length option.
bool EscapedWhenChecked(const FieldDefn& definition) {
    const MessageSetDefn* set = definition.OwnerSet();
    return set && set->Flag6();
}

// HasValidNumericCharacters over text kept one byte per character, each
// byte the character of its own code.
bool NarrowNumberCharactersValid(const uint8_t* text, size_t size, int32_t baseType,
                                 std::u16string_view decimalMark) {
    if (baseType < 0 || baseType > 3 || size == 0) return true;
    const auto sign = [](uint8_t c) { return c == '+' || c == '-'; };
    const auto skipDigits = [&](size_t i) {
        while (i < size && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i;
    };
    size_t i = 0;
    if (sign(text[0])) {
        if (size == 1) return false;
        i = 1;
    }
    i = skipDigits(i);
    if (baseType <= 1) return i == size;
    if (decimalMark.empty()) decimalMark = u".";
    if (size - i >= decimalMark.size() &&
        std::equal(decimalMark.begin(), decimalMark.end(), text + i,
                   [](char16_t mark, uint8_t byte) { return mark == char16_t(byte); }))
        i = skipDigits(i + decimalMark.size());
    if (i < size && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < size && sign(text[i])) ++i;
        i = skipDigits(i);
    }
    return i == size;
}

// Whether the kept one-byte-per-character `value` of a simple field checks
// clean, answered from its bytes where the measuring write would leave
// them as they are: no byte that starts a separator or the text escaping
// one (so escaping keeps the text and no separator stands in it), none
// from 0x80 to 0x9F (the lead bytes are told for Windows-1252 input), no
// formatter to rewrite a number, and lengths the writer neither pads nor
// cuts. Nothing when it cannot be told so: the element's way tells then.
std::optional<bool> NarrowKeptFindsNothing(const FieldDefn& definition, int32_t baseType,
                                           const KeptText& value, const PlaceSettings& place,
                                           SeparatorList* separators) {
    const uint8_t* bytes = value.NarrowData();
    const size_t size = value.size();
    const std::bitset<256>& lead = separators->LeadBytes();
    for (size_t i = 0; i < size; ++i)
        if (lead[bytes[i]] || (bytes[i] >= 0x80 && bytes[i] < 0xA0)) return std::nullopt;
    const bool numeric = IsNumeric(baseType);
    if (numeric && place.formatter) return std::nullopt;
    if (baseType < 0 || baseType > 4) return std::nullopt;
    LengthShape shape;
    shape.alignment = definition.Alignment();
    shape.minLength = definition.MinLength();
    shape.maxLength = definition.MaxLength();
    shape.pad = PadsWhenWritten(true, place.required, separators);
    shape.baseType = baseType;
    if (!ShapeLengthKeeps(size, shape)) return std::nullopt;
    // The list as the measuring write leaves it but for the text written,
    // which the next write clears unread.
    separators->FlushPendingSeparators();
    separators->Output().clear();

    if (const ValidationTableDefn* table = place.table) {
        const auto& entries = table->Entries();
        if (!entries.empty() &&
            std::none_of(entries.begin(), entries.end(), [&](const ValidationEntryDefn& entry) {
                const auto text = entry.Value().View();
                return text.size() == size &&
                       std::equal(text.begin(), text.end(), bytes,
                                  [](char16_t c, uint8_t byte) { return c == char16_t(byte); });
            }))
            return false;
    }
    if (baseType == 4 && place.formatter) {
        std::u16string& wide = separators->WideningScratch();
        value.AssignTo(wide);
        if (!separators->PatternMatches(
                place.formatter, wide, [](const void* formatter, std::u16string_view text) {
                    return static_cast<const Formatter*>(formatter)->Matches(text);
                }))
            return false;
    }
    // CheckFieldValue's length and character checks, on the length written,
    // which is the value's.
    const int32_t written = int32_t(size);
    const int32_t alignment = definition.Alignment();
    const bool fillShort =
        (alignment == v3LeftMin || alignment == v3RightMin || alignment == v3ZeroMin) &&
        !separators->GetSeparatorSlot(v3SepFiller).empty();
    if (written < definition.MinLength() && !fillShort) return false;
    if (definition.MaxLength() != 0 && written > definition.MaxLength()) return false;
    if (numeric && !NarrowNumberCharactersValid(bytes, size, baseType,
                                                separators->GetSeparatorSlot(v3SepDecimal)))
        return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

FieldImplBase::FieldImplBase(const MessageDefn* messageDefn, const FieldDefn* definition,
                             SeparatorList* separators, int32_t separatorKind,
                             InternalElement* parent, int32_t index)
    : FieldPlaceElement(messageDefn, definition, separators, parent, index),
      separatorKind_(separatorKind) {}

FieldImplBase::~FieldImplBase() = default;

// ---------------------------------------------------------------------------
// Unsupported operations

MessageElement* FieldImplBase::AppendElement(const char*) {
    throw IllegalOperation();
}
void FieldImplBase::RemoveAllElements() {
    throw IllegalOperation();
}
void FieldImplBase::RemoveElementAt(int32_t) {
    throw IllegalOperation();
}
MessageElement* FieldImplBase::GetElementAt(int32_t) {
    throw IllegalOperation();
}
ElementCollection FieldImplBase::GetElementCollection(const char*) {
    throw IllegalOperation();
}

MessageElement* FieldImplBase::GetElementByPath(const char* path) {
    return LookUpFromField(path);
}

// ---------------------------------------------------------------------------
// Presence and values

void FieldImplBase::SetEmpty() {
    value_.clear();
    null_ = false;
    normalizePending_ = false;
    // The bytes go too: an emptied field is empty.
    if (FieldSidePart* side = SideIfMade()) side->binary.clear();
    hasBinary_ = false;
    SetModified(true);
    NotifyTypeSelector();
}

bool FieldImplBase::IsEmpty() {
    return !null_ && value_.empty() && !hasBinary_;
}

void FieldImplBase::SetNull() {
    value_.clear();
    null_ = true;
    normalizePending_ = false;
    if (FieldSidePart* side = SideIfMade()) side->binary.clear();
    hasBinary_ = false;
    SetModified(true);
    NotifyTypeSelector();
}

void FieldImplBase::NotifyTypeSelector() {
    if ((definition_->Flags() & FieldDefn::kSelectsType) && parent_)
        parent_->RefreshVariableFields(index_, -1, 0);
}

int32_t FieldImplBase::GetBaseDataType() const {
    int32_t type = definition_->DataType();
    if (type == 9 && definition_->CustomType()) return definition_->CustomType()->BaseType();
    if (type == 10 && definition_->ArrayType()) return definition_->ArrayType()->DataType();
    if (type == 11) {
        const VariableFieldDefn* v = ResolvedVariableType();
        if (v && v->ResolvedKind() == VariableFieldDefn::kBasic) return v->ResolvedCode();
        if (v && v->ResolvedKind() == VariableFieldDefn::kCustom && v->ResolvedTarget())
            return static_cast<const CustomDefn*>(v->ResolvedTarget())->BaseType();
        return 4;
    }
    return type;
}

bool FieldImplBase::IsEncodedBinary() const {
    int32_t type = definition_->DataType();
    return type >= 6 && type <= 8;
}

const CustomDefn* FieldImplBase::CustomType() {
    switch (definition_->DataType()) {
    case 9:
        return definition_->CustomType();
    case 10:
        return definition_->ArrayType() ? definition_->ArrayType()->CustomType() : nullptr;
    case 11: {
        const VariableFieldDefn* v = ResolvedVariableType();
        if (v && v->ResolvedKind() == VariableFieldDefn::kCustom)
            return static_cast<const CustomDefn*>(v->ResolvedTarget());
        return nullptr;
    }
    default:
        return nullptr;
    }
}

namespace {

// The rules and context a token of `definition` read as `baseType` is read
// under, at the list's current level.
void ReadingRules(const FieldDefn& definition, int32_t baseType, const SeparatorList* list,
                  FieldRules& rules, FieldContext& context) {
    rules.dataType = definition.DataType();
    rules.baseType = baseType;
    rules.alignment = definition.Alignment();
    if (list) {
        const std::u16string& filler = list->GetSeparatorSlot(v3SepFiller);
        context.fill = filler.empty() ? u'\0' : filler[0];
        context.paddedContext = list->CurrentLevel() == v3SepNone ||
                                !list->IsSeparatorDefined(kCurrentLevel) || list->LevelFixedWidth();
    }
}

bool IsNullToken(const SeparatorList* list, std::u16string_view token) {
    return list && list->IsSeparatorDefined(v3SepNull) &&
           token == std::u16string_view(list->GetSeparatorSlot(v3SepNull));
}

// IsNullToken for a token of bytes that stand for the characters of their
// values.
bool IsNullBytes(const SeparatorList* list, std::string_view token) {
    if (!list || !list->IsSeparatorDefined(v3SepNull)) return false;
    const std::u16string& null = list->GetSeparatorSlot(v3SepNull);
    if (null.size() != token.size()) return false;
    for (size_t k = 0; k < token.size(); ++k)
        if (null[k] != static_cast<unsigned char>(token[k])) return false;
    return true;
}

// ReadParsedBytes at a level that pads values where `padded()` says so:
// only what the rules of a byte token ask is looked at.
template <class Padded>
std::optional<ParsedBytesView> ReadBytesPadded(const FieldDefn& definition, int32_t baseType,
                                               const SeparatorList* list, std::string_view token,
                                               Padded padded) {
    // As ReadParsedView, then ReadFieldTokenView, read it.
    ParsedBytesView out;
    if (IsNullBytes(list, token)) {
        out.null = true;
        return out;
    }
    std::string_view text = token;
    if (!text.empty()) {
        const int32_t alignment = definition.Alignment();
        if (alignment == v3ZeroMin || alignment == v3ZeroMax) return std::nullopt;
        if (baseType != 5) {
            // The reading context's fill and padding (see ReadingRules).
            char16_t fill = u' ';
            bool paddedContext = false;
            if (list) {
                const std::u16string& filler = list->GetSeparatorSlot(v3SepFiller);
                fill = filler.empty() ? u'\0' : filler[0];
                paddedContext = padded();
            }
            text = TrimFillView(token, alignment, fill, paddedContext);
        }
    }
    const int32_t dataType = definition.DataType();
    out.normalizePending = !text.empty() && dataType >= 0 && dataType <= 3;
    out.text = text;
    return out;
}

} // namespace

std::optional<ParsedBytesView> FieldImplBase::ReadParsedBytes(const FieldDefn& definition,
                                                              int32_t baseType, SeparatorList* list,
                                                              std::string_view token) {
    return ReadBytesPadded(definition, baseType, list, token, [list] {
        return list->CurrentLevel() == v3SepNone || !list->IsSeparatorDefined(kCurrentLevel) ||
               list->LevelFixedWidth();
    });
}

namespace fields {

std::optional<ParsedBytesView> ReadParsedBytesAt(const FieldDefn& definition, int32_t baseType,
                                                 const SeparatorList* list, std::string_view token,
                                                 bool paddedContext) {
    return ReadBytesPadded(definition, baseType, list, token,
                           [paddedContext] { return paddedContext; });
}

} // namespace fields

std::optional<ParsedFieldView> FieldImplBase::ReadParsedView(const FieldDefn& definition,
                                                             int32_t baseType, SeparatorList* list,
                                                             std::u16string_view token) {
    ParsedFieldView out;
    if (IsNullToken(list, token)) {
        out.null = true;
        return out;
    }
    FieldRules rules;
    FieldContext context;
    ReadingRules(definition, baseType, list, rules, context);
    const std::optional<FieldTokenView> read = ReadFieldTokenView(token, rules, context);
    if (!read) return std::nullopt;
    out.text = read->text;
    out.normalizePending = read->normalizePending;
    return out;
}

ParsedFieldText FieldImplBase::ReadParsedText(const FieldDefn& definition, int32_t baseType,
                                              SeparatorList* list, const std::u16string& token) {
    ParsedFieldText out;
    if (std::optional<ParsedFieldView> view = ReadParsedView(definition, baseType, list, token)) {
        out.text.assign(view->text);
        out.null = view->null;
        out.normalizePending = view->normalizePending;
        return out;
    }
    // Only a value made anew (leading zeros dropped) gets here: the null
    // token and the rules were looked at by the view already.
    FieldRules rules;
    FieldContext context;
    ReadingRules(definition, baseType, list, rules, context);
    FieldToken read = ReadFieldToken(token, rules, context);
    out.text = std::move(read.text);
    out.normalizePending = read.normalizePending;
    return out;
}

void FieldImplBase::AdoptParsedText(ParsedFieldText parsed) {
    null_ = parsed.null;
    normalizePending_ = !parsed.null && parsed.normalizePending;
    value_ = std::move(parsed.text);
}

bool FieldImplBase::ParseFrom(ParserStream* in, ParseErrorMap*) {
    const std::u16string token = in->ReadRest();
    SeparatorList* list = separatorList_;
    ParsedFieldText read = ReadParsedText(*definition_, GetBaseDataType(), list, token);
    if (read.null) {
        SetNull();
        return true;
    }
    null_ = false;
    if (read.normalizePending) normalizePending_ = true;
    if (!token.empty()) {
        int32_t own = definition_->DataType();
        if (own >= 5 && own <= 8) {
            std::vector<unsigned char>& bytes = Bytes();
            bytes.clear();
            hasBinary_ = true;
            if (own == 5) {
                // Raw binary: two bytes per character, as SetValue stores them
                // and presentation shows them.
                for (char16_t c : read.text) {
                    bytes.push_back(static_cast<unsigned char>(c & 0xFF));
                    bytes.push_back(static_cast<unsigned char>(c >> 8));
                }
            } else if (!DecodeBinary(GetBaseDataType(), read.text, bytes)) {
                bytes.clear();
            }
        }
    }
    value_ = std::move(read.text);
    // A field that carries separators keeps the text the list made of it
    // (the separators it lacked put in), so that the value written out and
    // the separators in force agree.
    if (list && list->unresolved()) value_ = list->TakeSeparatorsFromField(GetCachedPath(), value_);
    NotifyTypeSelector();
    return true;
}

const std::u16string& FieldImplBase::GetValueText() {
    SeparatorList* list = separatorList_;
    if (null_ && list && list->IsSeparatorDefined(v3SepNull))
        return Present(list->GetSeparatorSlot(v3SepNull));
    int32_t own = definition_->DataType();
    if (own >= 5 && own <= 8) {
        if (hasBinary_) {
            const std::vector<unsigned char>& bytes = Bytes();
            std::u16string text;
            for (size_t i = 0; i < bytes.size(); i += 2) {
                char16_t c = bytes[i];
                if (i + 1 < bytes.size()) c = char16_t(c | (bytes[i + 1] << 8));
                text.push_back(c);
            }
            value_ = text;
        } else {
            value_.clear();
        }
    } else {
        if (normalizePending_) NormalizeNumber();
        if (GetCountKind() != 0) {
            value_ = IntText(GetCountValue());
        } else if (IsEquationTarget()) {
            value_ = GetEquationText();
        }
    }
    if (value_.empty() && IsRequired()) return Present(GetDefaultValue().ToWString());
    return value_;
}

const std::u16string& FieldImplBase::Present(std::u16string text) {
    FieldSidePart& side = Side();
    side.presentation = std::move(text);
    return side.presentation;
}

void FieldImplBase::NormalizeNumber() {
    normalizePending_ = false;
    const Formatter* formatter = GetFormatter();
    if (!formatter || value_.empty()) return;
    msglib::NormalizeNumber(*formatter, GetBaseDataType(), value_);
}

bool FieldImplBase::IsEquationTarget() {
    return (definition_->Flags() & FieldDefn::kItemEquation) && parent_ &&
           parent_->HasFieldEquation(index_);
}

std::u16string FieldImplBase::GetEquationText() {
    if (GetBaseDataType() == 4) {
        std::u16string text;
        parent_->GetFieldEquationText(text, index_);
        return text;
    }
    return EquationResultText(parent_->EvaluateFieldEquation(index_), GetBaseDataType());
}

int32_t FieldImplBase::GetCountValue() {
    try {
        std::string path;
        const WCharString counted = GetDefaultValue();
        for (char16_t c : counted.View())
            path.push_back(char(c & 0xFF));
        InternalElement* start = GetEnclosingMessage();
        std::string rest;
        while (start && path::StartsWithParentKeyword(path, rest)) {
            start = start->GetInternalParent();
            path = rest;
        }
        if (!start) return -1;
        return start->CountByPath(path.c_str(), GetCountKind());
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return -1;
    }
}

void FieldImplBase::SetValue(const char16_t* text) {
    size_t length = TextLength(text);
    int32_t own = definition_->DataType();
    if (own >= 5 && own <= 8) {
        std::vector<unsigned char> bytes;
        for (size_t i = 0; i < length; ++i) {
            bytes.push_back(static_cast<unsigned char>(text[i] & 0xFF));
            bytes.push_back(static_cast<unsigned char>(text[i] >> 8));
        }
        SetBinaryValue(bytes.data(), int32_t(bytes.size()));
        return;
    }
    std::u16string_view value(text ? text : u"", length);
    if (value == value_) return;
    value_ = std::u16string(value);
    null_ = false;
    if (separatorList_ && separatorList_->unresolved())
        value_ = separatorList_->TakeSeparatorsFromField(GetCachedPath(), value_);
    SetModified(true);
    NotifyTypeSelector();
}

void FieldImplBase::SetBinaryValue(const void* data, int32_t byteLength) {
    int32_t own = definition_->DataType();
    if (own < 5 || own > 8) throw IllegalOperation();
    if (byteLength < 0) throw BadParameter();
    std::vector<unsigned char>& kept = Bytes();
    kept.clear();
    if (byteLength > 0 && data) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        kept.assign(bytes, bytes + byteLength);
    }
    hasBinary_ = true;
    null_ = false;
    if (GetBaseDataType() == 5) UpdateLengthField(byteLength);
    SetModified(true);
    NotifyTypeSelector();
}

void FieldImplBase::UpdateLengthField(int32_t byteLength) {
    // The length field is a sibling before this field, named by the
    // definition, in the segment or composite that holds both.
    if (!parent_) return;
    const FieldListDefn* fields = nullptr;
    if (parent_->GetElementKind() == kSegmentElement) {
        FieldSegmentFacts* facts = parent_->GetSegmentFacts();
        fields = facts ? facts->GetFieldSegmentDefn() : nullptr;
    } else if (auto* composite = dynamic_cast<CompositeImpl*>(parent_)) {
        fields = composite->GetCompositeDefn();
    }
    const std::string lengthName(definition_->LengthFieldPath().View());
    if (!fields || lengthName.empty()) return;
    std::u16string text = IntText(byteLength);
    for (int32_t i = 0; i < fields->GetFieldCount() && i < index_; ++i) {
        if (platform::text::EqualsNoCase(fields->Field(i).Name().View(), lengthName))
            parent_->GetElementAt(i)->SetValue(text.c_str());
    }
}

const void* FieldImplBase::GetBinaryValue(int32_t* byteLength) {
    int32_t own = definition_->DataType();
    if (own < 5 || own > 8) throw IllegalOperation();
    if (!hasBinary_) {
        if (byteLength) *byteLength = 0;
        return nullptr;
    }
    const std::vector<unsigned char>& bytes = Bytes();
    if (byteLength) *byteLength = int32_t(bytes.size());
    return bytes.data();
}

// ---------------------------------------------------------------------------
// Per-instance lookups

// Looked up each time: the lookups are short walks of the definitions, and
// keeping their answers would double the size of every field.

WCharString FieldImplBase::GetDefaultValue() {
    return PlaceDefaultValue();
}

const Formatter* FieldImplBase::GetFormatter() {
    return AskPlace([](const SegmentFieldInstancesControl& o,
                       std::span<const int32_t> path) { return o.GetFormatter(path, 0); },
                    [this] { return definition_->GetFormatter(); });
}

const ValidationTableDefn* FieldImplBase::GetValidationTable() {
    return AskPlace([](const SegmentFieldInstancesControl& o,
                       std::span<const int32_t> path) { return o.GetValidationTable(path, 0); },
                    [this] { return definition_->ValidationTable(); });
}

int32_t FieldImplBase::GetCountKind() {
    return AskPlace([](const SegmentFieldInstancesControl& o,
                       std::span<const int32_t> path) { return o.GetCountKind(path, 0); },
                    [this] { return definition_->CountKind(); });
}

// ---------------------------------------------------------------------------
// Paths, metadata, user data

void FieldImplBase::BuildPath(std::string& path) {
    // The step is kept with what the element keeps apart, once that is
    // made (GetCachedPath makes it); an element asked for its path once,
    // as a stand-in printed and dropped, makes nothing to keep it in.
    if (FieldSidePart* side = SideIfMade()) {
        AppendCachedItemStep(path, side->pathStep);
        return;
    }
    if (path.empty()) {
        AppendItemStep(path, Definition()->Name().View());
        return;
    }
    std::string built;
    AppendItemStep(built, Definition()->Name().View());
    path += built;
}

void FieldImplBase::DropCachedPaths() {
    if (FieldSidePart* side = SideIfMade()) side->pathStep.Drop();
}

const std::string& FieldImplBase::GetCachedPath() {
    CachedStep& step = Side().pathStep;
    if (!step.have) {
        // BuildPath fills the cache itself once the path may be kept.
        std::string built;
        BuildPath(built);
        if (!step.have) step.text = std::move(built);
    }
    return step.text;
}

std::string FieldImplBase::GetPathInSegment() {
    std::string full = GetCachedPath();
    InternalElement* segment = SegmentAbove();
    if (!segment) return full;
    std::string segmentPath;
    segment->BuildPath(segmentPath);
    if (!segmentPath.empty() && full.compare(0, segmentPath.size(), segmentPath) == 0 &&
        full.size() > segmentPath.size())
        return full.substr(segmentPath.size() + 1);
    return full;
}

void FieldImplBase::BuildNumericalPath(std::string& path) {
    AppendFieldNumericalStep(path);
}

ElementMetaData* FieldImplBase::GetMetaData() {
    FieldSidePart& side = Side();
    if (!side.metaData) side.metaData = NewPlaceMetaData();
    side.metaData->view = MetaDataView();
    return side.metaData.get();
}

// ---------------------------------------------------------------------------
// Encoded value and validation entry

const char16_t* FieldImplBase::SetEncodedValue(const char16_t* text) {
    SetModified(true);
    size_t length = TextLength(text);
    StringParserStream stream(text ? text : u"", uint32_t(length));
    ParseErrorMap discarded;
    ParseFrom(&stream, &discarded);
    return (text ? text : u"") + length;
}

std::u16string FieldImplBase::GetEncodedValue() {
    return EncodeInPlace(true);
}

void FieldImplBase::CopyStateTo(FieldImplBase& clone) const {
    clone.null_ = null_;
    clone.value_ = value_;
    clone.normalizePending_ = normalizePending_;
    if (const FieldSidePart* side = SideIfMade()) {
        if (!side->binary.empty()) clone.Bytes() = side->binary;
    }
    clone.hasBinary_ = hasBinary_;
}

// ---------------------------------------------------------------------------
// Writing

bool FieldImplBase::IsMessageTypeField(const std::string& path, std::u16string* value) {
    const MessageSetDefn* set = definition_->OwnerSet();
    if (!set) return false;
    const std::vector<CharString>& paths = set->MessageTypeFields();
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!MatchesPathTail(paths[i], path)) continue;
        if (value) {
            value->clear();
            if (messageDefn_) {
                size_t k = 0;
                for (const std::u16string& v : messageDefn_->TypeValues()) {
                    if (k++ == i) {
                        *value = v;
                        break;
                    }
                }
            }
        }
        return true;
    }
    return false;
}

void FieldImplBase::WriteValue(bool trimmable, SeparatorList* writer, bool escape,
                               const WorkedValue* worked) {
    bool required = IsRequired();
    bool pad = PadsWhenWritten(trimmable, required, writer);
    const bool equation = worked ? worked->equation : IsEquationTarget();
    const int32_t countKind = worked ? worked->countKind : GetCountKind();

    // Shaped in the writer's buffer: writing a value allocates nothing once
    // the buffer has grown to the longest value.
    std::u16string& text = writer->ValueScratch();
    text.clear();
    if (null_ && writer->IsSeparatorDefined(v3SepNull)) {
        text = writer->GetSeparatorSlot(v3SepNull);
    } else if (!null_ && value_.empty() && !hasBinary_ && countKind == 0 && !equation) {
        if (required) {
            IsMessageTypeField(GetCachedPath(), &text);
            if (text.empty()) {
                WCharString def = GetDefaultValue();
                if (!def.Empty()) {
                    text = def.ToWString();
                    if (escape) EscapeForWriting(text, writer);
                }
            }
            text = writer->ExpandText(text.c_str(), int32_t(text.size()));
        }
    } else if (IsEncodedBinary() && hasBinary_) {
        const std::vector<unsigned char>& bytes = Bytes();
        EncodeBinary(definition_->DataType(), bytes.data(), int32_t(bytes.size()), text);
        if (escape) EscapeForWriting(text, writer);
    } else {
        text = worked && worked->text ? *worked->text : GetValueText();
        if (escape && GetBaseDataType() != 5) EscapeForWriting(text, writer);
    }

    if (writer->unresolved()) text = writer->TakeSeparatorsFromField(GetCachedPath(), text);

    const int32_t baseType = GetBaseDataType();
    ShapeForWriting(text, *definition_, baseType, IsNumeric(baseType) ? GetFormatter() : nullptr,
                    pad, writer);

    if (text.empty()) return;
    if (writer->unresolved()) {
        size_t nul = text.find(u'\0');
        if (nul != std::u16string::npos) text.resize(nul);
        writer->AppendValue(text, GetCachedPath());
    } else {
        AppendShaped(text, writer);
    }
}

// ---------------------------------------------------------------------------
// Checks

void FieldImplBase::AddError(std::list<ValidationError>& errors, int32_t number,
                             const std::u16string& text) {
    errors.emplace_back(GetCachedPath(), text, number, GetSegmentNumber(), GetNumericalPath());
}

bool FieldImplBase::CarriesSeparator(const std::string& path, SeparatorList* separators) {
    for (int32_t k = 0; k < kSeparatorKindCount; ++k) {
        const SeparatorDefn* d = std::as_const(*separators).Slot(k).definition;
        if (d && !d->FieldPath().Empty() && MatchesPathTail(d->FieldPath(), path)) return true;
    }
    return false;
}

void FieldImplBase::CheckValue(std::list<ValidationError>& errors, SeparatorList* separators) {
    if (null_ && separators->IsSeparatorDefined(v3SepNull)) return;
    // The path is looked up only where a finding may need it: making it
    // for every field checked would cost more than the checks.
    const std::u16string before = value_;
    bool required = IsRequired();
    // A count is counted and an equation evaluated once per check: the
    // checks below and the write that measures the field share the text.
    WorkedValue worked;
    worked.countKind = GetCountKind();
    worked.equation = IsEquationTarget();

    // Required field missing.
    // A field that holds bytes is present even though its value text is empty.
    if (required && value_.empty() && !hasBinary_ && GetDefaultValue().Empty() &&
        worked.countKind == 0) {
        const std::string& path = GetCachedPath();
        if (!CarriesSeparator(path, separators) && !IsMessageTypeField(path, nullptr))
            AddError(errors, kRequiredFieldMissing, u"Required field missing");
        return;
    }
    // The value as GetValueText gives it, asked for once: for a count the
    // count, for an equation's target the equation's value.
    const std::u16string text = GetValueText();
    worked.text = &text;
    // Count fields.
    if (worked.countKind != 0) {
        int32_t stored = 0, computed = 0;
        ReadCLong(before, stored);
        ReadCLong(text, computed);
        if (!before.empty() && stored != computed)
            AddError(errors, kFieldCountMismatch,
                     u"Specified field count does not match actual count");
    }
    // Equation targets.
    if (worked.equation) {
        const std::u16string& e = text;
        if (e.empty() && required) {
            AddError(errors, kRequiredFieldMissing, u"Required field missing");
        } else if (!before.empty() && !e.empty()) {
            int32_t base = GetBaseDataType();
            bool differ = false;
            if (base == 4) {
                differ = before != e;
            } else if (base == 0 || base == 1) {
                int32_t a = 0, b = 0;
                ReadCLong(before, a);
                ReadCLong(e, b);
                differ = a != b;
            } else {
                double a = 0, b = 0;
                ReadCDouble(before, a);
                ReadCDouble(e, b);
                differ = a != b;
            }
            if (differ)
                AddError(errors, kEquationMismatch,
                         u"Specified field value does not match validation equation value");
        }
    }

    if (text.empty() && !separators->unresolved()) return;

    // Regular expression, length, table and numeric characters.
    FieldRules rules = RulesOf(*definition_, GetBaseDataType(), GetFormatter());
    std::vector<std::u16string> entries;
    if (const ValidationTableDefn* table = GetValidationTable()) {
        for (const ValidationEntryDefn& entry : table->Entries())
            entries.push_back(entry.Value().ToWString());
        rules.table = &entries;
    }
    // Taken before the write, which may take separators from the value.
    const FieldContext context = CheckedContext(separators);

    separators->FlushPendingSeparators();
    separators->Output().clear();
    WriteValue(true, separators, EscapedWhenChecked(*definition_), &worked);
    const int32_t written = int32_t(separators->Output().size());

    for (const FieldFinding& f :
         CheckFieldValue(text, written, rules, context, CheckedDelimited(separators)))
        AddError(errors, f.number, platform::text::Widen(f.text));
    if (rules.baseType == 4 && separators->MayHoldInvalidCharacters(text)) {
        FieldLocation where;
        where.path = GetCachedPath();
        where.pathInSegment = GetPathInSegment();
        where.segmentNumber = GetSegmentNumber();
        where.numericalPath = GetNumericalPath();
        separators->CheckInvalidCharacters(where, text, errors);
    }
}

MessageElement* FieldImplBase::Clone() {
    // The copy may outlive this field's tree: it writes with lists of its own.
    auto lists = CopyListChain(separatorList_);
    std::unique_ptr<FieldImplBase> clone(
        NewField(lists.empty() ? nullptr : lists.front().get(), parent_));
    CopyStateTo(*clone);
    clone->StandApart(std::move(lists));
    return clone.release();
}

InternalElement* FieldImplBase::CloneWithParent(InternalElement* newParent) {
    FieldImplBase* clone =
        NewField(newParent ? newParent->GetSeparatorList() : separatorList_, newParent);
    CopyStateTo(*clone);
    return clone;
}

void FieldImplBase::WriteField(bool trimmable, SeparatorList* writer) {
    WriteValue(trimmable, writer, true);
}

// ---------------------------------------------------------------------------
// FieldImpl

FieldImplBase* FieldImpl::NewField(SeparatorList* separators, InternalElement* parent) const {
    return new FieldImpl(messageDefn_, Definition(), separators, separatorKind_, parent, index_);
}

void FieldImpl::EscapeForWriting(std::u16string& text, SeparatorList* writer) {
    writer->EscapeValue(text);
}

bool FieldImpl::CanWriteKept(const FieldDefn& definition, int32_t baseType, bool empty, bool null,
                             bool required, bool formatterAtPlace, const SeparatorList* writer) {
    // Simple fields only, and not the cases WriteValue settles through the
    // element: separators taken from the data, counts and equations, and the
    // default text of a required empty field, which the field's path and
    // place decide.
    if (definition.IsComposite() || definition.MaxRepeats() != 1) return false;
    if (writer->unresolved() || definition.CountKind() != 0 ||
        (definition.Flags() & FieldDefn::kItemEquation))
        return false;
    const bool nullWritten = null && writer->IsSeparatorDefined(v3SepNull);
    if (null && !nullWritten) return false;
    if (!null && empty && required) return false;

    // A number's formatter, which shapes any text written, may be set per
    // place. Decided before the text is escaped, which never empties it.
    const bool hasText = nullWritten ? !writer->GetSeparatorSlot(v3SepNull).empty() : !empty;
    return formatterAtPlace || !(IsNumeric(baseType) && hasText && definition.OverridesEnabled());
}

bool FieldImpl::WriteKept(const FieldDefn& definition, int32_t baseType, const KeptText& value,
                          bool null, bool required, bool trimmable, SeparatorList* writer,
                          std::optional<const Formatter*> formatterAtPlace,
                          const CustomDefn* custom) {
    if (!CanWriteKept(definition, baseType, value.empty(), null, required,
                      formatterAtPlace.has_value(), writer))
        return false;
    const bool numeric = IsNumeric(baseType);
    std::u16string& text = writer->ValueScratch();
    if (null) {
        text = writer->GetSeparatorSlot(v3SepNull);
    } else {
        value.AssignTo(text);
        if (baseType != 5) EscapeKept(text, writer, custom);
    }
    const Formatter* formatter = nullptr;
    if (numeric) formatter = formatterAtPlace ? *formatterAtPlace : definition.GetFormatter();
    ShapeForWriting(text, definition, baseType, formatter,
                    PadsWhenWritten(trimmable, required, writer), writer);
    AppendShaped(text, writer);
    return true;
}

void FieldImpl::ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) {
    CheckValue(errors, separators);
}

bool FieldImpl::CheckKeptFindsNothing(const FieldDefn& definition, int32_t baseType,
                                      const KeptText& kept, bool null, const PlaceSettings& place,
                                      SeparatorList* separators, const CustomDefn* custom) {
    if (null && separators->IsSeparatorDefined(v3SepNull)) return true;
    // Left to the element: what may be missing or take a default, counts
    // and equations, and separators still to be taken from the data.
    if (null || kept.empty() || place.countKind != 0 ||
        (definition.Flags() & FieldDefn::kItemEquation) || separators->unresolved())
        return false;

    if (!kept.Wide() && !(custom && custom->DoValidation())) {
        if (const std::optional<bool> told =
                NarrowKeptFindsNothing(definition, baseType, kept, place, separators))
            return *told;
    }

    // The length checked is that of the field written as CheckValue writes
    // it, and the list is left as that write leaves it.
    // Text kept one byte per character is widened once, into a scratch of
    // its own: the value scratch below is the one the write shapes.
    std::u16string_view value;
    // The widened text, which stays as it is through the checks below.
    const std::u16string* widened = nullptr;
    if (kept.Wide()) {
        value = std::u16string_view(kept.WideData(), kept.size());
    } else {
        std::u16string& wide = separators->WideningScratch();
        kept.AssignTo(wide);
        value = wide;
        widened = &wide;
    }
    // A custom type's pattern is checked first, as its element checks it.
    if (custom && custom->DoValidation() &&
        !separators->PatternMatches(
            &custom->Validator(), value, [](const void* validator, std::u16string_view text) {
                return static_cast<const LazyStringValidator*>(validator)->IsValid(text);
            }))
        return false;
    const FieldContext context = CheckedContext(separators);
    separators->FlushPendingSeparators();
    separators->Output().clear();
    const bool numeric = IsNumeric(baseType);
    std::u16string& text = separators->ValueScratch();
    text.assign(value);
    if (EscapedWhenChecked(definition) && baseType != 5) EscapeKept(text, separators, custom);
    ShapeForWriting(text, definition, baseType, numeric ? place.formatter : nullptr,
                    PadsWhenWritten(true, place.required, separators), separators);
    AppendShaped(text, separators);
    const int32_t written = int32_t(separators->Output().size());

    // The table is looked at in place; the other checks are CheckValue's.
    if (const ValidationTableDefn* table = place.table) {
        const auto& entries = table->Entries();
        if (!entries.empty() &&
            std::none_of(entries.begin(), entries.end(), [&](const ValidationEntryDefn& entry) {
                return entry.Value().View() == value;
            }))
            return false;
    }
    FieldRules rules = RulesOf(definition, baseType, place.formatter);
    // A text's expression, which CheckFieldValue checks first, is asked
    // here, where the answers are kept; the rest is CheckFieldValue's.
    if (baseType == 4 && rules.formatter) {
        if (!separators->PatternMatches(
                rules.formatter, value, [](const void* formatter, std::u16string_view text) {
                    return static_cast<const Formatter*>(formatter)->Matches(text);
                }))
            return false;
        rules.formatter = nullptr;
    }
    if (!CheckFieldValue(value, written, rules, context, CheckedDelimited(separators)).empty())
        return false;
    if (baseType != 4) return true;
    if (widened) return !separators->MayHoldInvalidCharacters(*widened);
    // The write is done with the scratch text: it holds the value now.
    text.assign(value);
    return !separators->MayHoldInvalidCharacters(text);
}

// ---------------------------------------------------------------------------
// CustomFieldImpl

FieldImplBase* CustomFieldImpl::NewField(SeparatorList* separators, InternalElement* parent) const {
    return new CustomFieldImpl(messageDefn_, Definition(), separators, separatorKind_, parent,
                               index_);
}

void CustomFieldImpl::EscapeForWriting(std::u16string& text, SeparatorList* writer) {
    // Separators are replaced under the custom type's own exemptions.
    EscapeCustom(text, writer, CustomType());
}

void CustomFieldImpl::ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) {
    if (IsNull() && separators->IsSeparatorDefined(v3SepNull)) return;
    const CustomDefn* custom = CustomType();
    if (custom && custom->DoValidation() && !RawValueText().empty()) {
        // The pattern is compiled once per custom type and kept with it.
        if (!custom->Validator().IsValid(RawValueText()))
            AddError(errors, kValidationRegexViolated,
                     u"Field value violates validation regular expression");
    }
    CheckValue(errors, separators);
}

} // namespace msglib
