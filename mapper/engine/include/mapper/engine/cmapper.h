// CMapper: the mapping engine behind a mapper object. It loads a compiled
// mapping file with the structure descriptions of its input and output
// documents, turns input text or an input file into a source document, runs
// the program's main procedure into a new target document and delivers that
// as text or as a file in the chosen encoding. Every failure is an entry of
// its error list and a false result.
#pragma once

#include "mapper/runtime/mapper_error.h"
#include "mapper/values/quor_binary.h"
#include "mapper/values/quor_exception.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace msglib {
class MessageFactory;
class MessageImpl;
class ValidationError;
} // namespace msglib

namespace platform::fs {
class File;
}

namespace mapper::runtime {
class Quor;
class QuorRunState;
} // namespace mapper::runtime

namespace mapper::values {
class QuorContext;
class QuorInputFile;
class QuorValueObject;
} // namespace mapper::values

namespace mapper::docs {
class CXMLParserFile;
}

namespace platform::xmldom {
class Document;
struct ParseError;
} // namespace platform::xmldom

namespace mapper::engine {

using mapper::runtime::ET_Definition;
using mapper::runtime::ET_Input;
using mapper::runtime::ET_Map;
using mapper::runtime::ET_Output;
using mapper::runtime::ET_Pcf;

// The encoding of an input or output file.
enum EEncodingScheme {
    CS_Invalid = -1,
    CS_SameAsInput = 0,
    CS_Ascii = 1,
    CS_Utf8 = 2,
    CS_Ucs2 = 3,
    CS_Other = 4,
};

// Kinds of value GetGlobalVariable reports.
enum EGlobalKind {
    GK_None = -1,
    GK_String = 1,
    GK_Long = 2,
    GK_Double = 3,
    GK_Bool = 4,
    GK_Binary = 5,
};

class CMapper {
public:
    CMapper();
    virtual ~CMapper();
    CMapper(const CMapper&) = delete;
    CMapper& operator=(const CMapper&) = delete;

    bool LoadDefinition(const std::u16string& fileName);
    void SetNamespace(const std::u16string& text) { namespace_ = text; }
    const std::u16string& GetNamespace() const { return namespace_; }
    bool GetMappingDetails(std::u16string& text);

    bool SetInput(const std::u16string& text);
    bool ReadInput(const std::u16string& fileName);
    bool DoMapping();
    bool GetOutput(std::u16string& text);
    bool WriteOutput(const std::u16string& fileName);
    bool MapFiles(const std::u16string& inputFile, const std::u16string& outputFile);
    bool MapDirectories(const std::u16string& inputDirectory, const std::u16string& pattern,
                        const std::u16string& outputDirectory, const std::u16string& format);

    // Host values of the program's globals, the values later runs start with.
    bool SetGlobalVariable(const std::string& name, const std::u16string& value);
    bool SetGlobalVariable(const std::string& name, int32_t value);
    bool SetGlobalVariable(const std::string& name, double value);
    bool SetGlobalVariable(const std::string& name, bool value);
    bool SetGlobalVariable(const std::string& name, const mapper::values::QuorBinary& value);
    bool ResetGlobalVariables();
    // The value a global had at the end of the last completed run; `kind`
    // is an EGlobalKind and tells which of the outputs holds it.
    bool GetGlobalVariable(const std::string& name, int& kind, std::u16string& text,
                           int32_t& number, double& real, bool& flag,
                           mapper::values::QuorBinary& binary);

    void SetStopOnError(bool stop) { stopOnError_ = stop; }
    bool GetStopOnError() const { return stopOnError_; }

    bool SetOutputEncodingScheme(int scheme, const std::u16string& name, bool outputBom);
    void GetOutputEncodingScheme(int& scheme, std::u16string& name, bool& outputBom) const;
    // A negative length is stored as 0.
    void SetInputEncodingScanLength(int length) { scanLength_ = length < 0 ? 0 : length; }
    int GetInputEncodingScanLength() const { return scanLength_; }
    // The encoding found for the current input file (-1 when none).
    int GetInputScheme() const { return inputScheme_; }
    const std::u16string& GetInputEncodingName() const { return inputEncodingName_; }
    bool GetInputByteSwapped() const { return inputByteSwapped_; }

    // The loaded program's XML document type; false without a program.
    bool SetXMLDocType(int32_t type, const std::u16string& name, const std::u16string& uri);
    bool GetXMLDocType(int32_t& type, std::u16string& name, std::u16string& uri) const;

    // Closes every database connection and unloads every external-function
    // module of the process; the engine itself is left as it is.
    void ResetLinks();

    mapper::runtime::MapperErrorList& GetErrors() { return errors_; }

    void AddQuorException(const mapper::values::QuorException& exception);
    void AddValidationErrors(const std::list<msglib::ValidationError>& errors, int type,
                             int errorNumber);
    // An XML input that did not parse: the DOM's reason as description, the
    // line it was found on as source.
    void AddParseError(const platform::xmldom::ParseError& error, int type, int errorNumber);

    // File detection for message input: the buffer holds the file's `size`
    // bytes followed by two zero bytes. Sets the input scheme, its name and
    // the byte-swapped flag (swapping big-endian text in place), may set or
    // clear the output BOM flag, and gives the start of the text.
    uint8_t* DetectFileEncoding(uint8_t* buffer, size_t size);
    // Whether the bytes hold at least one well-formed two-, three- or
    // four-byte sequence and nothing else above 0x7F. Well-formed is
    // shortest form only, no UTF-16 surrogate and nothing above U+10FFFF.
    // Continuation bytes of a sequence starting inside `count` are read
    // beyond it, up to the first byte that is not one.
    static bool IsUtf8(const uint8_t* bytes, size_t count);
    // Whether every byte above 0x7F belongs to a well-formed sequence (as
    // for IsUtf8); `sawSequence` tells whether there was one.
    static bool ScanUtf8(const uint8_t* bytes, size_t count, bool& sawSequence);
    static void SwapBytePairs(uint8_t* buffer, size_t size);
    // The encoding an XML input file declares: CS_Utf8 ("utf-8") without a
    // declaration or without an encoding in it; "ascii" and "ISO-8859-1" are
    // CS_Ascii, "ucs-2" CS_Ucs2, any other name CS_Other. The name is kept as
    // written.
    void ReadXmlDeclarationEncoding(const platform::xmldom::Document& document);

    // The writers of message output files: false (with the system's reason
    // in the file) when a write fails.
    enum CodePage { CP_ANSI = 0, CP_UTF8 = 65001 };
    static bool WriteMultiByte(platform::fs::File& stream, int codePage,
                               const std::u16string& text);
    static bool WriteUcs2BigEndian(platform::fs::File& stream, const std::u16string& text);

    // The name an input file's output gets in MapDirectories.
    static std::u16string OutputName(const std::u16string& format, const std::u16string& fileName,
                                     int counter);

private:
    void ReleaseDocuments();
    bool SetGlobalValue(const char* debugText, const std::string& name,
                        const mapper::values::QuorValueObject& value, bool answerCounts);
    bool CreateDescription(int kind, bool input, mapper::values::QuorInputFile* section,
                           int32_t leadingWord);
    bool AcceptMessage(std::unique_ptr<msglib::MessageImpl> message, int validationNumber,
                       int unknownNumber);
    // A new DOM document with external resolution and validation off; false
    // (5010 of the given type) when none could be made.
    bool CreateXmlDocument(platform::xmldom::Document& document, int type);
    bool AcceptXml(const platform::xmldom::Document& document, int unknownNumber);
    // The XML output's target document, cleaned up for delivery.
    platform::xmldom::Document FinishXmlOutput();
    void Add(const std::u16string& description, const std::u16string& source, int type,
             int severity, int number);
    // Whether the DOM can write a document declaring the encoding `name`;
    // 1052 or 1151 when not.
    bool XmlDomKnowsEncoding(const std::u16string& name);
    bool WriteMessageFile(platform::fs::File& file, const std::u16string& text);
    // Every value of the output message that holds a separator of the
    // output's format is emptied; the result names each (1015, its path).
    std::vector<mapper::values::QuorException> EmptySeparatorValues();
    // Run at the end of a run into a message: the values EmptySeparatorValues
    // takes out are errors of the run, under the run's stop policy.
    void RefuseSeparatorValues(mapper::runtime::QuorRunState& run);
    // A zero character with text after it: 2053 naming where it stands.
    // The whole text is read all the same, so nothing after the zero is
    // lost; whether the input is refused is the stop policy's.
    void AddZeroBeforeEnd(size_t offset, const char16_t* unit, const std::u16string& source);

    std::unique_ptr<mapper::runtime::Quor> program_;
    std::u16string programFile_;
    int inputKind_ = -1;
    int outputKind_ = -1;
    std::unique_ptr<msglib::MessageFactory> inputMessages_;
    std::unique_ptr<msglib::MessageFactory> outputMessages_;
    std::unique_ptr<mapper::docs::CXMLParserFile> inputXml_;
    std::unique_ptr<mapper::docs::CXMLParserFile> outputXml_;
    std::string inputDocumentName_;
    std::unique_ptr<mapper::values::QuorContext> sourceContext_;
    std::unique_ptr<mapper::values::QuorContext> targetContext_;
    std::u16string namespace_;
    std::unique_ptr<msglib::MessageImpl> sourceMessage_;
    std::unique_ptr<msglib::MessageImpl> targetMessage_;
    bool stopOnError_ = true;
    mapper::runtime::MapperErrorList errors_;
    int outputScheme_ = CS_SameAsInput;
    std::u16string outputSchemeName_;
    bool outputBom_ = true;
    int inputScheme_ = -1;
    std::u16string inputEncodingName_;
    bool inputByteSwapped_ = false;
    int scanLength_ = 2147483647;
};

} // namespace mapper::engine
