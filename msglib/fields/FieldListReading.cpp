/*
 * Helpers for reading a list of fields: finding a field by name, picking out an array's custom
 * item type and removing separator levels for it, and reading a value whose length an earlier
 * field gave. No state is kept between calls.
 */
#include "msglib/fields/FieldListReading.h"

#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/format/NumberText.h"
#include "msglib/instances/ParseContext.h"

#include "platform/text/text.h"

namespace msglib::fields {

int32_t FindFieldByName(const FieldListDefn& defn, std::string_view name) {
    for (int32_t i = 0; i < defn.GetFieldCount(); ++i)
        if (platform::text::EqualsNoCase(defn.Field(i).Name().View(), name)) return i;
    return -1;
}

// Null covers a missing array, a data type other than 9 and a missing or plain custom type;
// LiftSeparators then leaves its list alone.
const CustomDefn* LiftedItemType(const ArrayDefn* array) {
    if (array && array->DataType() == 9 && array->CustomType() && !array->CustomType()->IsPlain())
        return array->CustomType();
    return nullptr;
}

bool LiftSeparators(SeparatorList* list, const CustomDefn* custom) {
    if (!custom) return false;
    bool kinds[kSeparatorKindCount] = {};
    for (int32_t k = 0; k < kSeparatorKindCount; ++k)
        kinds[k] = custom->SeparatorFlags()[size_t(k)] != 0;
    list->SaveLevels();
    list->RemoveLevels(kinds);
    return true;
}

std::u16string ReadLengthTaken(ParserStream* in, const FieldListDefn& defn,
                               std::span<const std::unique_ptr<InternalElement>> elements,
                               int32_t index) {
    const std::string lengthName(defn.Field(index).LengthFieldPath().View());
    InternalElement* lengthField = nullptr;
    // Only elements before index count, and with duplicate names the last one wins, unlike in
    // FindFieldByName.
    for (int32_t k = 0; k < index; ++k)
        if (elements[size_t(k)] &&
            platform::text::EqualsNoCase(defn.Field(k).Name().View(), lengthName))
            lengthField = elements[size_t(k)].get();
    if (!lengthField) return {};
    int32_t byteLength = 0;
    // A failed conversion or a length below 1 gives an empty string. Odd lengths round up: 5 bytes
    // take 3 characters.
    if (ReadCLong(lengthField->GetValue(), byteLength) == 0 || byteLength < 1) return {};
    // Raw binary values hold two bytes per character.
    int64_t characters = (int64_t(byteLength) + 1) / 2;
    if (const std::optional<uint32_t> left = in->KnownRemaining())
        characters = ClampTakenLength(characters, *left);
    if (characters < 1) return {};
    return in->Read(uint32_t(characters));
}

} // namespace msglib::fields
