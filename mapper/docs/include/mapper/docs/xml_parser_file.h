// CXMLParserFile: the structure description of one XML document type, read
// from its section of the compiled mapping file. For every element or group
// (a target) it holds the attributes, the text data type and the ordered
// children; the XML source and target documents match and build documents
// against it. Read-only once loaded.
#pragma once

#include "mapper/values/quor_file.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mapper::docs {

using mapper::values::QuorInputFile;

// Bits of a child reference.
inline constexpr uint32_t kChildIdMask = 0x00FFFFFF;         // the child's target id
inline constexpr uint32_t kChildOccurrenceUnit = 0x01000000; // occurrence - 1, bits 24-29
inline constexpr uint32_t kChildOptional = 0x40000000;
inline constexpr uint32_t kChildRepeating = 0x80000000;
inline constexpr uint32_t kChildKeyMask = 0x3FFFFFFF; // the reference without its marks
inline constexpr int32_t kTextTargetId = 0x00FFFFFF;

// Target kinds the adapters tell apart.
inline constexpr uint8_t kKindText = 1;
inline constexpr uint8_t kKindSequenceGroup = 2;
inline constexpr uint8_t kKindChoiceGroup = 4;

// Data types of targets and attributes.
inline constexpr int32_t kDataString = 0;
inline constexpr int32_t kDataInteger = 1;
inline constexpr int32_t kDataDouble = 2;
inline constexpr int32_t kDataEmpty = 3;
inline constexpr int32_t kDataBoolean = 4;

// The value type (of QuorValueObject) a value of the data type takes:
// string 3, integer 1, double 2, boolean 0, empty and anything else 5.
int32_t ValueTypeForDataType(int32_t dataType);

class CXMLParserFile {
public:
    struct SAttribute {
        int32_t dataType = 0;
        bool required = false;
        std::u16string defaultValue;
    };

    struct SNamespace {
        std::string prefix;
        std::u16string name;
    };

    // One element or group of the document type. Sections of minor version 4
    // and later name their children; older ones give SOldTarget.
    class STarget {
    public:
        explicit STarget(CXMLParserFile* owner) : owner(owner) {}
        virtual ~STarget() = default;
        STarget(const STarget&) = delete;
        STarget& operator=(const STarget&) = delete;

        // The child's name at `index`, and whether it names a group; "" and
        // false for an index without one.
        virtual std::string GetChildName(int32_t index, bool& isGroup) const;
        virtual bool HasTextChild() const;
        // The child of this step name and its index; null and -1 for none.
        virtual STarget* FindChild(const std::string& name, int32_t& index) const;

        int32_t GetChildCount() const { return int32_t(children.size()); }
        STarget* GetChildTarget(int32_t index) const;
        bool IsChildRepeating(int32_t index) const;
        bool IsChildOptional(int32_t index) const;
        bool IsChildGroup(int32_t index) const;
        bool FindAttribute(const std::string& attributeName, int32_t& dataType, bool& required,
                           std::u16string& defaultValue) const;

        bool parseContent = false;
        bool isGroup = false;
        bool parseOnCreate = false;
        bool typedVariant = false;
        int32_t id = 0;
        std::string name;
        uint8_t kind = 0;
        int32_t dataType = 0;
        bool hasTextChild = false;
        std::map<std::string, SAttribute> attributes;
        std::vector<uint32_t> children;
        // Child name to its index in `children` (STarget only).
        std::map<std::string, int32_t> childNames;
        CXMLParserFile* owner;

    protected:
        bool ValidIndex(int32_t index) const {
            return index >= 0 && size_t(index) < children.size();
        }

    private:
        friend class CXMLParserFile;
        // Enters the child at `index` into the lookup map, keyed by its name
        // or (for old targets) its reference; the first entry of a key stays.
        virtual void IndexChild(int32_t index, const std::string& childName);
    };

    class SOldTarget : public STarget {
    public:
        explicit SOldTarget(CXMLParserFile* owner) : STarget(owner) {}
        std::string GetChildName(int32_t index, bool& isGroup) const override;
        bool HasTextChild() const override;
        STarget* FindChild(const std::string& name, int32_t& index) const override;

        // Child key (the reference without bits 30 and 31) to its index.
        std::map<int32_t, int32_t> childKeys;

        // Splits an old child step name into its target's name and the
        // occurrence: item#2 is occurrence 1 of item; "#text" is "#PCDATA".
        static void DecodeChildName(const std::string& name, std::string& targetName,
                                    int32_t& occurrence);

    private:
        void IndexChild(int32_t index, const std::string& childName) override;
    };

    CXMLParserFile() = default;
    virtual ~CXMLParserFile();
    CXMLParserFile(const CXMLParserFile&) = delete;
    CXMLParserFile& operator=(const CXMLParserFile&) = delete;

    // Reads the description from the stream's position, covering `length`
    // bytes (-1: the whole stream from its start). Never reads past that
    // end; false for a missing or failed stream, a wrong marker, or a record
    // that runs past the end.
    bool LoadFromStream(QuorInputFile* stream, int32_t length);

    STarget* FindTargetByName(const std::string& targetName) const;
    STarget* FindTargetById(int32_t targetId) const;

    const std::vector<SNamespace>& GetNamespaces() const { return namespaces_; }
    const std::vector<std::string>& GetDocumentNames() const { return documents_; }
    uint16_t GetMajorVersion() const { return major_; }
    uint16_t GetMinorVersion() const { return minor_; }
    // Header values of the section (1.2 and later); kept, not interpreted.
    int32_t GetDocumentTypeCode() const { return documentTypeCode_; }
    const std::u16string& GetFirstHeaderText() const { return headerText1_; }
    const std::u16string& GetSecondHeaderText() const { return headerText2_; }
    const std::string& GetThirdHeaderText() const { return headerText3_; }
    bool HasTextTarget() const { return hasTextTarget_; }
    // Every target read, in file order, registered or not.
    const std::vector<std::unique_ptr<STarget>>& GetAllTargets() const { return targets_; }

private:
    class Reader;
    void Clear();
    bool ReadHeader(Reader& in);
    bool ReadTarget(Reader& in);
    void Register(std::unique_ptr<STarget> target);

    uint16_t major_ = 0;
    uint16_t minor_ = 0;
    int32_t documentTypeCode_ = 0;
    std::u16string headerText1_;
    std::u16string headerText2_;
    std::string headerText3_;
    std::vector<std::string> documents_;
    std::vector<SNamespace> namespaces_;
    // Every target lives here, once: a target whose name is already taken is
    // left out of the name index but still owned and freed once.
    std::vector<std::unique_ptr<STarget>> targets_;
    std::map<std::string, STarget*> byName_;
    std::map<int32_t, STarget*> byId_;
    bool hasTextTarget_ = false;
};

} // namespace mapper::docs
