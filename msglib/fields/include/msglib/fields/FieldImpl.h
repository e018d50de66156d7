// The field elements of a message instance: FieldImplBase holds what simple
// and custom-typed fields share (value text, bytes, null mark, reading a
// token, presentation, counts, equations, paths, metadata, user data);
// FieldImpl adds the writer and the value checks; CustomFieldImpl writes and
// checks under its custom type's rules.
#pragma once

#include "msglib/defs/FieldDefn.h"
#include "msglib/fields/FieldPlaceElement.h"
#include "msglib/fields/KeptText.h"
#include "msglib/instances/InternalElement.h"

#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {

class CustomDefn;
class Formatter;
class MessageDefn;
class SegmentDefn;
class SegmentFieldInstancesControl;
class SyntaxRuleSet;
class ValidationTableDefn;

// What reading a token leaves in a simple field: its value text, the null
// mark, and whether a number still awaits normalising.
struct ParsedFieldText {
    std::u16string text;
    bool null = false;
    bool normalizePending = false;
};
// The same where the value text is a piece of the token read, viewed there.
struct ParsedFieldView {
    std::u16string_view text;
    bool null = false;
    bool normalizePending = false;
};
// The same over a token of bytes that each stand for the character of
// their value.
struct ParsedBytesView {
    std::string_view text;
    bool null = false;
    bool normalizePending = false;
};

class FieldImplBase : public FieldPlaceElement {
public:
    FieldImplBase(const MessageDefn* messageDefn, const FieldDefn* definition,
                  SeparatorList* separators, int32_t separatorKind, InternalElement* parent,
                  int32_t index);
    ~FieldImplBase() override;
    FieldImplBase(const FieldImplBase&) = delete;
    FieldImplBase& operator=(const FieldImplBase&) = delete;

    // ---- element interface
    MessageElement* AppendElement(const char*) override;
    void RemoveAllElements() override;
    void RemoveElementAt(int32_t) override;
    MessageElement* GetElementByPath(const char* path) override;
    MessageElement* GetElementAt(int32_t) override;
    int32_t GetElementCount() override { return 0; }
    void SetEmpty() override;
    bool IsEmpty() override;
    void SetNull() override;
    bool IsNull() override { return null_; }
    int32_t GetNodeType() override { return v3Primitive; }
    const char16_t* SetEncodedValue(const char16_t* text) override;
    std::u16string GetEncodedValue() override;
    void SetBinaryValue(const void* data, int32_t byteLength) override;
    void SetValue(const char16_t* text) override;
    std::u16string GetValue() override { return GetValueText(); }
    const void* GetBinaryValue(int32_t* byteLength) override;
    ElementCollection GetElementCollection(const char*) override;
    MessageElement* GetParent() override { return parent_; }
    ElementMetaData* GetMetaData() override;

    // ---- library operations
    bool IsRepeatingItem(int32_t) override { return false; }
    bool ParseFrom(ParserStream* in, ParseErrorMap* errors) override;
    int32_t GetElementKind() override { return kFieldElement; }
    void BuildPath(std::string& path) override;
    void BuildNumericalPath(std::string& path) override;
    void DropCachedPaths() override;
    void SetMessageDefn(const MessageDefn* message) override { messageDefn_ = message; }
    int32_t GetMetaType() override { return 0; }
    // Simple and custom fields clone, write and escape alike but for their
    // kind and their escaping rules (NewField, EscapeForWriting).
    MessageElement* Clone() override;
    InternalElement* CloneWithParent(InternalElement* newParent) override;
    void WriteField(bool trimmable, SeparatorList* writer) override;

    // ---- shared with the containers
    // The text GetValue returns: the Null value, the bytes as text, the
    // normalised number, the count or equation result, or the default of a
    // required empty field.
    const std::u16string& GetValueText();
    const std::string& GetCachedPath();
    std::string GetPathInSegment();
    WCharString GetDefaultValue();
    const Formatter* GetFormatter();
    const ValidationTableDefn* GetValidationTable();
    int32_t GetCountKind();
    int32_t GetBaseDataType() const;
    bool IsEncodedBinary() const;
    const std::u16string& RawValueText() const { return value_; }
    // Reads `token` as ParseFrom does for a field of `definition` with base
    // type `baseType`, under the list's current level, without a field: a
    // segment keeps the answer and makes the field when it is asked for.
    static ParsedFieldText ReadParsedText(const FieldDefn& definition, int32_t baseType,
                                          SeparatorList* list, const std::u16string& token);
    // ReadParsedText's answer where its value is a piece of `token`, without
    // making the value's text; nullopt where only ReadParsedText makes it.
    static std::optional<ParsedFieldView> ReadParsedView(const FieldDefn& definition,
                                                         int32_t baseType, SeparatorList* list,
                                                         std::u16string_view token);
    // ReadParsedView over a token of bytes none of which is 0x80 to 0x9F:
    // each stands for the character of its value, so the answer is the
    // same as for the token widened, without widening it.
    static std::optional<ParsedBytesView> ReadParsedBytes(const FieldDefn& definition,
                                                          int32_t baseType, SeparatorList* list,
                                                          std::string_view token);
    // Takes what ReadParsedText read, as ParseFrom leaves a field of a type
    // without bytes, read with every separator known, that selects no type.
    void AdoptParsedText(ParsedFieldText parsed);
    bool HasBinaryValue() const { return hasBinary_; }

protected:
    // A new field of this field's own kind with the same definition,
    // separator kind and index, under `parent` with `separators`.
    virtual FieldImplBase* NewField(SeparatorList* separators, InternalElement* parent) const = 0;
    // The text written for a field with escaping; FieldImpl escapes with the
    // writer's rules, CustomFieldImpl with its custom type's.
    virtual void EscapeForWriting(std::u16string& text, SeparatorList* writer) = 0;
    // What a check has already worked out of the field: its count kind,
    // whether it is an equation's target and the value text GetValueText
    // gives (a count or an equation's value is worked out once per check).
    struct WorkedValue {
        int32_t countKind = 0;
        bool equation = false;
        const std::u16string* text = nullptr;
    };
    // Writes the field into the writer's output; with `worked`, from what
    // the caller worked out instead of asking again.
    void WriteValue(bool trimmable, SeparatorList* writer, bool escape,
                    const WorkedValue* worked = nullptr);
    // The value checks shared by simple and custom fields (steps after the
    // custom check).
    void CheckValue(std::list<ValidationError>& errors, SeparatorList* separators);
    void AddError(std::list<ValidationError>& errors, int32_t number, const std::u16string& text);
    // Copies value, null mark, pending normalisation and bytes into a clone.
    void CopyStateTo(FieldImplBase& clone) const;
    void NotifyTypeSelector();
    const CustomDefn* CustomType();
    int32_t separatorKind_;

private:
    void NormalizeNumber();
    int32_t GetCountValue();
    std::u16string GetEquationText();
    bool IsEquationTarget();
    bool CarriesSeparator(const std::string& path, SeparatorList* separators);
    bool IsMessageTypeField(const std::string& path, std::u16string* value);
    void UpdateLengthField(int32_t byteLength);

    // The bytes of a byte-valued field sit in the side part.
    std::vector<unsigned char>& Bytes() { return Side().binary; }
    // The presentation text, kept in the side part so that GetValueText can
    // return it by reference.
    const std::u16string& Present(std::u16string text);

    // The marks first, beside separatorKind_.
    bool hasBinary_ : 1 = false;
    bool null_ : 1 = false;
    bool normalizePending_ : 1 = false;
    std::u16string value_;
};

class FieldImpl : public FieldImplBase {
public:
    using FieldImplBase::FieldImplBase;

    void ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) override;

    // Writes a simple field that has no element, from its value text and
    // null mark, as WriteField writes a field of this kind holding them
    // (nothing awaiting normalising, no count, no equation). `baseType` is
    // the type the text reads as, `required` the field's required mark at
    // its place. True when written; false, having written nothing, for what
    // is not a simple field and where only the element can tell what to
    // write: a writer still taking separators from the data, a null field
    // the writer has no Null value for, a required empty field, a number
    // whose formatter may be set per place, unless the caller looked it up
    // there and passes it as `formatterAtPlace` (null: none). With `custom`
    // the field is written as a field of that custom type writes (its
    // separators escaped under the type's exemptions).
    static bool WriteKept(const FieldDefn& definition, int32_t baseType, const KeptText& value,
                          bool null, bool required, bool trimmable, SeparatorList* writer,
                          std::optional<const Formatter*> formatterAtPlace = std::nullopt,
                          const CustomDefn* custom = nullptr);
    // True when WriteKept writes a kept field of this state (`empty`: its
    // value text is empty) rather than give it back; what a caller asks
    // before it writes anything of a whole that must be written one way.
    static bool CanWriteKept(const FieldDefn& definition, int32_t baseType, bool empty, bool null,
                             bool required, bool formatterAtPlace, const SeparatorList* writer);
    // Checks a simple field that has no element, from its value text and
    // null mark, where ValidateInto would find nothing in a field of this
    // kind holding them at a place with `place`'s settings: true then,
    // having left `separators` as that check leaves it. False, for the
    // element to check it, wherever a finding may be due, and for an empty
    // or null value the writer has no Null value for, a count, an equation's
    // target, or separators still taken from the data. Only for a field
    // whose reading rewrites nothing (KeptFields::RewritesOnRead). With
    // `custom` the field is checked as a field of that custom type: its
    // pattern too, and its text escaped under the type's exemptions.
    static bool CheckKeptFindsNothing(const FieldDefn& definition, int32_t baseType,
                                      const KeptText& value, bool null, const PlaceSettings& place,
                                      SeparatorList* separators,
                                      const CustomDefn* custom = nullptr);

protected:
    FieldImplBase* NewField(SeparatorList* separators, InternalElement* parent) const override;
    void EscapeForWriting(std::u16string& text, SeparatorList* writer) override;
};

class CustomFieldImpl : public FieldImplBase {
public:
    using FieldImplBase::FieldImplBase;

    void ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) override;

protected:
    FieldImplBase* NewField(SeparatorList* separators, InternalElement* parent) const override;
    void EscapeForWriting(std::u16string& text, SeparatorList* writer) override;
};

} // namespace msglib
