// The root of a loaded message definition: reads a definition file from its
// head to its end and owns every message set, the custom and array data
// types and the definition-wide user data.
#pragma once

#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/format/StringValidator.h"
#include "msglib/text/CharString.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace msglib {

class InputStream;
class MetaViewer;

// A custom data type: a base type and a pattern values must match.
class CustomDefn {
public:
    void Load(InputStream& in);
    const CharString& Name() const { return name_; }
    int32_t Id() const { return id_; }
    const WCharString& RegularExpression() const { return regularExpression_; }
    const std::array<uint8_t, 22>& SeparatorFlags() const { return separatorFlags_; }
    int32_t BaseType() const { return baseType_; }
    bool IsPlain() const { return plain_; }
    int32_t Flags() const { return flags_; }
    // Values are checked against the pattern unless flags bit 0 says they
    // are not.
    bool DoValidation() const { return (flags_ & 1) == 0; }
    // The regular expression, compiled on first use and kept with the type.
    const LazyStringValidator& Validator() const { return *validator_; }

private:
    CharString name_;
    int32_t id_ = 0;
    WCharString regularExpression_;
    std::shared_ptr<LazyStringValidator> validator_ = std::make_shared<LazyStringValidator>(u"");
    std::array<uint8_t, 22> separatorFlags_{};
    int32_t baseType_ = 0;
    bool plain_ = false;
    int32_t flags_ = 0;
};

// An array data type: values of one data type separated by a separator.
class ArrayDefn {
public:
    void Load(InputStream& in, const MessageWarehouseDefn& warehouse);
    bool HasSeparator() const { return separatorKind_ != -1 || !separatorText_.Empty(); }
    const CharString& Name() const { return name_; }
    int32_t Id() const { return id_; }
    int32_t DataType() const { return dataType_; }
    const CustomDefn* CustomType() const { return customType_; }
    int32_t SeparatorKind() const { return separatorKind_; }
    const WCharString& SeparatorText() const { return separatorText_; }

private:
    CharString name_;
    int32_t id_ = 0;
    int32_t dataType_ = 0;
    const CustomDefn* customType_ = nullptr;
    int32_t separatorKind_ = -1;
    WCharString separatorText_;
};

class MessageWarehouseDefn {
public:
    MessageWarehouseDefn();
    virtual ~MessageWarehouseDefn();
    MessageWarehouseDefn(const MessageWarehouseDefn&) = delete;
    MessageWarehouseDefn& operator=(const MessageWarehouseDefn&) = delete;

    // Opens the file (found ignoring case) and loads it.
    void Load(const std::string& fileName);
    // Reads a whole definition. Failures are InvalidFile; after one the
    // warehouse is empty. The load builds at most what the budget of a file
    // of its length allows (LoadBudget.h); an input that cannot tell its
    // length is read into memory first, up to kMaxUnsizedDefinitionBytes.
    void LoadFrom(InputStream& in);
    // Empties the warehouse; deletes the browser first.
    void Clear();
    bool IsLoaded() const { return !sets_.empty(); }

    const CustomDefn* FindCustomType(int32_t id) const;
    const ArrayDefn* FindArrayType(int32_t id) const;
    const CustomDefn* FindCustomTypeByName(std::u16string_view name) const;
    const ArrayDefn* FindArrayTypeByName(std::u16string_view name) const;
    int32_t FindUserDataKey(std::u16string_view key) const;
    bool GetUserData(std::u16string_view key, std::u16string& value) const;
    // The text a definition's user-data map holds for the named key: false
    // when the key is not declared here or the map has no entry for it.
    bool LookUpUserData(const char16_t* key, const UserDataMap& map, std::u16string& out) const;
    void SetValidationCaching(bool on) { validationCaching_ = on; }
    bool GetValidationCaching() const { return validationCaching_; }

    int32_t MessageSetCount() const { return int32_t(sets_.size()); }
    const MessageSetDefn& MessageSet(int32_t index) const { return sets_[size_t(index)]; }
    MessageSetDefn& MessageSet(int32_t index) { return sets_[size_t(index)]; }
    // The first of the sets read so far whose stored id is `id`, or null.
    const MessageSetDefn* FindLoadedSet(int32_t id) const;
    const std::map<int32_t, std::unique_ptr<CustomDefn>>& CustomTypes() const {
        return customTypes_;
    }
    const std::map<int32_t, std::unique_ptr<ArrayDefn>>& ArrayTypes() const { return arrayTypes_; }
    const std::vector<WCharString>& UserDataKeys() const { return userDataKeys_; }
    const UserDataMap& UserData() const { return userData_; }
    bool HasVariableFields() const { return hasVariableFields_; }

    // The definition's browser, built with the views the definitions point
    // at when there is none; owned by the warehouse.
    MetaViewer* GetMetaViewer();
    bool HasMetaViewer() const { return viewer_ != nullptr; }
    // Called by a browser as it dies: when it is the warehouse's, the
    // warehouse and its definitions forget it and its views.
    void ReleaseMetaViewer(const MetaViewer* viewer);
    // Counts the browsers built, so that a copy of a view made from one can
    // tell it is gone.
    uint64_t MetaViewerGeneration() const { return viewerGeneration_; }

private:
    void LoadBudgeted(InputStream& in);
    void LoadContent(InputStream& in);

    std::vector<MessageSetDefn> sets_;
    int32_t setsRead_ = 0;
    std::map<int32_t, std::unique_ptr<CustomDefn>> customTypes_;
    std::map<int32_t, std::unique_ptr<ArrayDefn>> arrayTypes_;
    bool hasVariableFields_ = false;
    std::vector<WCharString> userDataKeys_;
    UserDataMap userData_;
    bool validationCaching_ = false;
    MetaViewer* viewer_ = nullptr;
    uint64_t viewerGeneration_ = 0;
};

} // namespace msglib
