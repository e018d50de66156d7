/*
 * Runs a loaded mapping program over one input document at a time and delivers the result as text
 * or as a file, with a message or an XML document on either side. LoadDefinition comes first and
 * builds a description for each side from the mapping file. SetInput or ReadInput then leaves a
 * source context, DoMapping runs the program from it into a fresh target context, and GetOutput or
 * WriteOutput encodes that target. A null context tells the next step that there is nothing to
 * work on. Problems go into one shared error list, which SetInput and ReadInput empty, so
 * MapDirectories has to gather the errors file by file.
 */
#include "mapper/engine/cmapper.h"

#include "mapper/docs/velm_contexts.h"
#include "mapper/docs/velm_target_contexts.h"
#include "mapper/docs/xml_interface.h"
#include "mapper/docs/xml_offset_context.h"
#include "mapper/docs/xml_parser_file.h"
#include "mapper/docs/xml_target_document.h"
#include "mapper/runtime/quor.h"
#include "mapper/runtime/quor_declaration.h"
#include "mapper/runtime/quor_run_state.h"
#include "mapper/runtime/quor_seams.h"
#include "mapper/values/debug_output.h"
#include "mapper/values/module_state.h"
#include "mapper/values/quor_file.h"
#include "mapper/values/quor_value_object.h"
#include "mapper/values/wide_text.h"
#include "msglib/defs/SeparatorDefn.h"
#include "msglib/instances/MessageElement.h"
#include "msglib/instances/ValidationError.h"
#include "msglib/text/Exceptions.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/xmldom/dom.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <vector>

namespace mapper::engine {

using mapper::runtime::Quor;
using mapper::values::NarrowToWide;
using mapper::values::OutputDebugText;
using mapper::values::QuorException;
using mapper::values::QuorValueObject;

namespace {

// Whoever runs mapping programs over messages binds the message side's
// set-encoded targets; every engine does it before its first run.
void BindMessageTargetsOnce() {
    // The flag is shared by the whole process, so engines built at the same time on several
    // threads bind once and the others wait for it. If the binding throws, std::call_once leaves
    // the flag unset and the next engine tries again.
    static std::once_flag bound;
    std::call_once(bound, [] { mapper::docs::BindMessageTargets(); });
}

} // namespace

CMapper::CMapper() {
    BindMessageTargetsOnce();
}

CMapper::~CMapper() {
    ReleaseDocuments();
    errors_.Clear();
}

// The order matters: the contexts were built on pointers and references to the messages and XML
// descriptions, so they go first. The messages go before the factories that made them, and the
// program goes last. Settings and the error list are left alone, which lets LoadDefinition call
// this as its first step.
void CMapper::ReleaseDocuments() {
    sourceContext_.reset();
    targetContext_.reset();
    targetMessage_.reset();
    sourceMessage_.reset();
    inputMessages_.reset();
    inputXml_.reset();
    outputMessages_.reset();
    outputXml_.reset();
    program_.reset();
}

void CMapper::Add(const std::u16string& description, const std::u16string& source, int type,
                  int severity, int number) {
    errors_.Add(description, source, type, severity, number);
}

void CMapper::AddQuorException(const QuorException& exception) {
    mapper::runtime::AddQuorException(errors_, exception);
}

// Validation findings enter the list as errors, not fatal ones. The caller passes the number,
// which tells the ways of input apart: 6001 for a text given to SetInput, 6007 for a file read by
// ReadInput.
void CMapper::AddValidationErrors(const std::list<msglib::ValidationError>& errors, int type,
                                  int errorNumber) {
    for (const msglib::ValidationError& error : errors)
        Add(error.text, NarrowToWide(error.path), type, mapper::values::ES_Error, errorNumber);
}

void CMapper::AddParseError(const platform::xmldom::ParseError& error, int type, int errorNumber) {
    Add(error.reason, error.srcText, type, mapper::values::ES_Error, errorNumber);
}

// The offset counts from zero, and the unit is the word put before it. SetInput passes "character"
// and ReadInput "byte", so a zero in third place of a text reads "at character 2".
void CMapper::AddZeroBeforeEnd(size_t offset, const char16_t* unit, const std::u16string& source) {
    Add(u"The input holds a zero character at " + std::u16string(unit) + u" " +
            platform::text::Utf8ToUtf16(std::to_string(offset)) + u", before its end",
        source, ET_Input, mapper::values::ES_Error, 2053);
}

// ---- loading ---------------------------------------------------------------------

bool CMapper::LoadDefinition(const std::u16string& fileName) {
    // The old definition goes before the new one is read, so a failed load leaves the engine
    // without a usable definition instead of with the previous one. What was set on the old
    // program, such as its document type, goes with it.
    ReleaseDocuments();
    namespace_.clear();
    inputKind_ = outputKind_ = -1;
    programFile_ = fileName;
    // The program object stays in place even when the load fails, so a non-null program_ does not
    // prove a usable definition. SetInput and ReadInput therefore also check that an input
    // description exists.
    program_ = std::make_unique<Quor>();
    bool loaded = false;
    try {
        loaded = program_->load(fileName);
    } catch (const QuorException&) {
        loaded = false;
    }
    if (!loaded) {
        Add(u"Could not load Quor code from file", fileName, ET_Definition,
            mapper::values::ES_Fatal, 1002);
        return false;
    }
    int32_t word = 0;
    // The section comes back as a stream along with a leading word. An XML description needs both,
    // while a message definition uses only the stream's position.
    mapper::values::QuorInputFile* section = program_->findSection("InputPCF", word);
    if (!section) {
        Add(u"Could not retrieve source PCF from definition file", fileName, ET_Definition,
            mapper::values::ES_Fatal, 1003);
        return false;
    }
    inputKind_ = program_->getInputKind();
    if (!CreateDescription(inputKind_, true, section, word)) return false;
    section = program_->findSection("OutputPCF", word);
    if (!section) {
        Add(u"Could not retrieve target PCF from definition file", fileName, ET_Definition,
            mapper::values::ES_Fatal, 1004);
        return false;
    }
    outputKind_ = program_->getOutputKind();
    // A failure here leaves the input side loaded. Input can then still be accepted, but DoMapping
    // finds no output description and ends with error 1005.
    return CreateDescription(outputKind_, false, section, word);
}

// Reads one side's description from the section and hands it to the matching member only after the
// whole read has succeeded. A failed read thus leaves that member null, which the input and
// mapping steps test for. The kind decides which of the two members for that side is filled.
bool CMapper::CreateDescription(int kind, bool input, mapper::values::QuorInputFile* section,
                                int32_t leadingWord) {
    using mapper::values::ES_Fatal;
    if (kind == mapper::runtime::QK_VELMIRA) {
        auto factory = std::make_unique<msglib::MessageFactory>();
        try {
            // The message library reads from its own handle on the mapping
            // file, positioned where the section's definition starts.
            platform::fs::File file;
            // The position has to be taken from the section's stream before anything else moves
            // it, as it is the only link between that stream and the second handle. The second
            // handle lives only until the end of the try block, so the factory must finish all its
            // reading inside LoadDefinition.
            const int64_t position = section->tell();
            if (!file.Open(mapper::values::FileSystemName(programFile_),
                           platform::fs::File::Access::Read) ||
                file.Seek(position) != position)
                throw msglib::InvalidFile("Could not open definition file: " + file.ErrorText());
            factory->LoadDefinition(&file);
        } catch (const msglib::InvalidFile& e) {
            Add(NarrowToWide(e.Text()), u"", ET_Definition, ES_Fatal, 6002);
            return false;
        } catch (...) {
            Add(u"Unexpected error when loading PCF from definition file", u"", ET_Definition,
                ES_Fatal, 6003);
            return false;
        }
        (input ? inputMessages_ : outputMessages_) = std::move(factory);
        return true;
    }
    if (kind == mapper::runtime::QK_XML) {
        auto description = std::make_unique<mapper::docs::CXMLParserFile>();
        try {
            if (!description->LoadFromStream(section, leadingWord)) {
                Add(u"Could not load PCF from definition file", u"", ET_Definition, ES_Fatal, 5002);
                return false;
            }
        } catch (...) {
            Add(u"Unexpected error when loading PCF from definition file", u"", ET_Definition,
                ES_Fatal, 5003);
            return false;
        }
        (input ? inputXml_ : outputXml_) = std::move(description);
        return true;
    }
    Add(u"Unknown PCF type in definition file", u"", ET_Definition, ES_Fatal, 1005);
    return false;
}

// Answers true in both cases: without a program the text itself says so. After a load that failed
// early, both names are empty and the first line reads "Mapping from Unknown documents, to Unknown
// documents."
bool CMapper::GetMappingDetails(std::u16string& text) {
    if (!program_) {
        text = u"No definition loaded";
        return true;
    }
    // A load that failed before the kinds were read leaves -1, which has no
    // display name of its own.
    const auto names = program_->getKindNames();
    auto shown = [](const std::u16string& name) { return name.empty() ? u"Unknown" : name; };
    text = u"Mapping from " + shown(names.first) + u" documents, to " + shown(names.second) +
           u" documents.\r\n";
    program_->describePairs(text);
    return true;
}

// ---- input -----------------------------------------------------------------------

bool CMapper::AcceptMessage(std::unique_ptr<msglib::MessageImpl> message, int validationNumber,
                            int unknownNumber) {
    // The caller has already dropped the source context, which points into the old message, so
    // replacing the message here leaves no context behind that refers to it. A new context is made
    // only at the end, once the message has passed both checks.
    sourceMessage_ = std::move(message);
    std::list<msglib::ValidationError> found;
    sourceMessage_->Validate(found);
    AddValidationErrors(found, ET_Input, validationNumber);
    // The findings are in the error list either way. With stop-on-error off, a message that breaks
    // its definition is still mapped.
    if (!found.empty() && stopOnError_) return false;
    // A message without a name is looked up as an empty name, since a std::string cannot be built
    // from a null pointer. DoMapping later uses the same name to choose the output document.
    const char* name = sourceMessage_->GetName();
    inputDocumentName_ = name ? name : "";
    if (!program_->acceptsInput(inputDocumentName_)) {
        Add(u"Given input document isn't of a known type for this mapping",
            NarrowToWide(inputDocumentName_), ET_Input, mapper::values::ES_Fatal, unknownNumber);
        return false;
    }
    sourceContext_ = std::make_unique<mapper::docs::VelmOffsetContext>(sourceMessage_.get());
    return true;
}

// Makes an empty document that loads without resolving externals and without validating, so a load
// fails on malformed XML but not on content that breaks a schema or DTD. The type argument marks
// the error as belonging to input or to mapping, as both sides create documents here.
bool CMapper::CreateXmlDocument(platform::xmldom::Document& document, int type) {
    try {
        document = platform::xmldom::Document::create();
        document.setResolveExternals(false);
        document.setValidateOnParse(false);
        return true;
    } catch (const std::exception&) {
        Add(u"XML document could not be created", u"", type, mapper::values::ES_Fatal, 5010);
        return false;
    }
}

// The root element's name decides whether the program knows this kind of document, and it is kept
// for DoMapping to choose the output by. The source context is built against the input
// description, so inputXml_ must be set; both callers get here only for an XML input kind.
bool CMapper::AcceptXml(const platform::xmldom::Document& document, int unknownNumber) {
    const platform::xmldom::Node root = document.documentElement();
    inputDocumentName_ = mapper::docs::XMLNodeName(root);
    if (!program_->acceptsInput(inputDocumentName_)) {
        Add(u"Given input document isn't of known type", root.nodeName(), ET_Input,
            mapper::values::ES_Fatal, unknownNumber);
        return false;
    }
    sourceContext_ = std::make_unique<mapper::docs::XMLSourceDoc>(document, *inputXml_);
    return true;
}

// Takes the input as text already in memory. Old context and errors are dropped before anything
// can fail, so after a failed call DoMapping reports that there is no input instead of mapping the
// previous one.
bool CMapper::SetInput(const std::u16string& text) {
    if (!program_) return false;
    // A text in memory has no file encoding. With these values reset, an XML output set to
    // CS_SameAsInput gets an empty encoding name and not that of a file read earlier.
    inputScheme_ = -1;
    inputEncodingName_.clear();
    inputByteSwapped_ = false;
    sourceContext_.reset();
    errors_.Clear();
    try {
        if (!inputMessages_ && !inputXml_) {
            Add(u"Input PCF does not exist", u"", ET_Input, mapper::values::ES_Fatal, 1007);
            return false;
        }
        if (inputKind_ == mapper::runtime::QK_VELMIRA) {
            sourceMessage_.reset();
            // Zeros at the end end the text; a zero with text after it is
            // reported, and the whole text is read.
            const size_t last = text.find_last_not_of(u'\0');
            const size_t zero = last == std::u16string::npos ? last : text.find(u'\0');
            // Only a zero with other text behind it passes this test. In "AB", zero, "C", zero the
            // last non-zero is at 3 and the first zero at 2, so it is reported and four characters
            // are parsed. In "AB", zero, zero the last non-zero is at 1, so nothing is reported.
            // An empty or all-zero text gives npos on both sides and also fails the test.
            if (zero < last) {
                AddZeroBeforeEnd(zero, u"character", u"");
                if (stopOnError_) return false;
            }
            // Zero-terminated otherwise: an empty text gives no message.
            std::unique_ptr<msglib::MessageImpl> message =
                zero < last ? inputMessages_->Parse(text.substr(0, last + 1), 0)
                            : inputMessages_->Parse(text.c_str());
            if (!message) {
                Add(u"Could not parse input string", text, ET_Input, mapper::values::ES_Fatal,
                    6004);
                return false;
            }
            return AcceptMessage(std::move(message), 6001, 6009);
        }
        if (inputKind_ == mapper::runtime::QK_XML) {
            platform::xmldom::Document document;
            if (!CreateXmlDocument(document, ET_Input)) return false;
            if (!document.loadXML(text)) {
                AddParseError(document.parseError(), ET_Input, 5001);
                return false;
            }
            return AcceptXml(document, 5004);
        }
        Add(u"Unknown mapping type, when setting input", u"", ET_Input, mapper::values::ES_Fatal,
            1005);
        return false;
    } catch (const QuorException& e) {
        AddQuorException(e);
        // With stop-on-error off the call counts as successful although the exception may have
        // come before a source context was made. DoMapping checks for the context itself and does
        // not rely on this answer.
        return !stopOnError_;
    } catch (...) {
        Add(u"Unexpected error caught", u"", ET_Input, mapper::values::ES_Fatal, 1001);
        return false;
    }
}

// Takes the input from a file. XML is left to the DOM, which reads the file and its encoding
// itself; for a message the bytes are read whole, decoded to UTF-16 here and then parsed. Both
// ways end in the same accepting methods as SetInput, with other error numbers.
bool CMapper::ReadInput(const std::u16string& fileName) {
    if (!program_) return false;
    // DoMapping copies this name into the output settings when the output scheme is
    // CS_SameAsInput, so a name left from an earlier file would end up in the new output's
    // declaration.
    inputEncodingName_.clear();
    sourceContext_.reset();
    errors_.Clear();
    try {
        if (!inputMessages_ && !inputXml_) {
            Add(u"Input PCF does not exist", u"", ET_Input, mapper::values::ES_Fatal, 1010);
            return false;
        }
        if (inputKind_ == mapper::runtime::QK_XML) {
            platform::xmldom::Document document;
            if (!CreateXmlDocument(document, ET_Input)) return false;
            if (outputScheme_ == CS_SameAsInput) outputBom_ = true;
            if (!document.load(mapper::values::FileSystemName(fileName))) {
                AddParseError(document.parseError(), ET_Input, 5009);
                return false;
            }
            ReadXmlDeclarationEncoding(document);
            return AcceptXml(document, 5008);
        }
        if (inputKind_ != mapper::runtime::QK_VELMIRA) {
            Add(u"Unknown mapping type, when setting input", u"", ET_Input,
                mapper::values::ES_Fatal, 1005);
            return false;
        }
        sourceMessage_.reset();
        std::string bytes;
        const platform::fs::Status read =
            platform::fs::ReadFile(mapper::values::FileSystemName(fileName), bytes);
        if (!read) {
            Add(u"File not found", fileName, ET_Input, mapper::values::ES_Fatal, 1011);
            return false;
        }
        const size_t size = bytes.size();
        // The two extra zero bytes lie behind dataEnd and are not taken as text. They also keep
        // the pointer of the two-byte loop below inside the buffer: with an odd size its last step
        // lands one byte past dataEnd. An empty file still gives a valid pointer.
        std::vector<uint8_t> buffer(size + 2, 0);
        std::copy(bytes.begin(), bytes.end(), buffer.begin());
        bytes.clear();
        // The text may begin after the buffer's first byte, so the offsets reported below are
        // counted from buffer.data() and not from start. They are positions in the file as it lies
        // on disk.
        uint8_t* start = DetectFileEncoding(buffer.data(), size);
        const uint8_t* const dataEnd = buffer.data() + size;
        std::u16string text;
        // Zeros at the end of the file end the text; a zero with text after
        // it is reported, and the text after it is read all the same.
        std::optional<size_t> zeroAt;
        if (inputScheme_ == CS_Ucs2) {
            // An odd last byte is one unit of its own value.
            for (const uint8_t* p = start; p < dataEnd; p += 2)
                text += p + 1 < dataEnd ? char16_t(p[0] | (p[1] << 8)) : char16_t(p[0]);
            const size_t last = text.find_last_not_of(u'\0');
            text.resize(last == std::u16string::npos ? 0 : last + 1);
            const size_t zero = text.find(u'\0');
            // Each unit takes two bytes. If the text starts at byte 2, a zero in unit 3 is
            // reported at byte 2 + 2 * 3 = 8.
            if (zero != std::u16string::npos) zeroAt = size_t(start - buffer.data()) + 2 * zero;
        } else {
            const uint8_t* end = dataEnd;
            // Trailing zeros are cut off before the search, so any zero that memchr then finds has
            // other data behind it and is worth reporting.
            while (end > start && end[-1] == 0)
                --end;
            const void* zero = std::memchr(start, 0, size_t(end - start));
            if (zero) zeroAt = size_t(static_cast<const uint8_t*>(zero) - buffer.data());
            const std::string_view data(reinterpret_cast<const char*>(start), size_t(end - start));
            bool wellFormed = true;
            if (inputScheme_ == CS_Utf8) {
                // A byte-order mark before bytes that are not UTF-8: each byte
                // is read as one character, so none is lost.
                bool sawSequence = false;
                // A malformed sequence is reported as an error but does not end the read, even
                // with stop-on-error on. The decoding below falls back to one character per byte
                // for the whole text, not just for the malformed part.
                wellFormed = ScanUtf8(start, data.size(), sawSequence);
                if (!wellFormed)
                    Add(u"Could not convert input file from UTF-8 to Unicode, doing ASCII "
                        u"conversion instead",
                        u"", ET_Input, mapper::values::ES_Error, 1157);
            }
            // Only a file marked as UTF-8 that also scans as well formed is decoded as such. Every
            // other scheme that reaches this branch is read as code page 1252.
            text = inputScheme_ == CS_Utf8 && wellFormed ? platform::text::Utf8ToUtf16(data)
                                                         : platform::text::Cp1252ToUtf16(data);
        }
        if (zeroAt) {
            AddZeroBeforeEnd(*zeroAt, u"byte", fileName);
            if (stopOnError_) return false;
        }
        // The text is now a copy of its own. start and dataEnd still point into the emptied buffer
        // and must not be used from here on.
        buffer.clear();
        std::unique_ptr<msglib::MessageImpl> message = inputMessages_->Parse(text, 0);
        if (!message) {
            Add(u"Could not parse input file", fileName, ET_Input, mapper::values::ES_Fatal, 6006);
            return false;
        }
        return AcceptMessage(std::move(message), 6007, 6008);
    } catch (const QuorException& e) {
        AddQuorException(e);
        return !stopOnError_;
    } catch (...) {
        Add(u"Unexpected error caught", u"", ET_Input, mapper::values::ES_Fatal, 1001);
        return false;
    }
}

// ---- mapping ---------------------------------------------------------------------

bool CMapper::DoMapping() {
    using mapper::values::ES_Fatal;
    if (!program_) return false;
    if (!sourceContext_) {
        Add(u"No input to map, call set input string first", u"", ET_Map, ES_Fatal, 1006);
        return false;
    }
    // The target context was built on a pointer to the target message, so it has to go before that
    // message is replaced. From here until a new target is ready, GetOutput and WriteOutput have
    // nothing to deliver, and a failed run cannot hand out the previous result.
    targetContext_.reset();
    const std::string outputName = program_->getOutputName(inputDocumentName_);
    // The description is tested along with the kind, because a load can fail after the kind was
    // read. Such an engine goes to the last branch and reports 1005.
    if (outputKind_ == mapper::runtime::QK_VELMIRA && outputMessages_) {
        targetMessage_.reset();
        targetMessage_ = outputMessages_->CreateMessage(outputName.c_str());
        if (!targetMessage_) {
            // A pair naming a message the output definition does not hold:
            // there is nothing to run into.
            Add(u"Could not create output document", NarrowToWide(outputName), ET_Map, ES_Fatal,
                1001);
            return false;
        }
        targetContext_ =
            std::make_unique<mapper::docs::VelmTargetOffsetContext>(targetMessage_.get());
    } else if (outputKind_ == mapper::runtime::QK_XML && outputXml_) {
        platform::xmldom::Document document;
        if (!CreateXmlDocument(document, ET_Map)) return false;
        const mapper::runtime::QuorDocType& docType = program_->getDocType();
        // This overwrites the engine's own setting, so the name is taken afresh from the current
        // input each time a mapping runs with CS_SameAsInput.
        if (outputScheme_ == CS_SameAsInput) outputSchemeName_ = inputEncodingName_;
        // UTF-8 is what a document without an encoding name is in.
        const bool utf8 = outputScheme_ == CS_Utf8 ||
                          (outputScheme_ == CS_SameAsInput && inputScheme_ == CS_Utf8);
        try {
            targetContext_ = std::make_unique<mapper::docs::XMLTargetDoc>(
                document, outputXml_.get(), outputName, namespace_, docType.type, docType.uri,
                docType.name, utf8 ? std::u16string() : outputSchemeName_);
        } catch (const QuorException& e) {
            // No skeleton to run into (an unknown root, a refused declaration).
            AddQuorException(e);
            return false;
        } catch (...) {
            Add(u"Unexpected error caught", u"", ET_Map, ES_Fatal, 1001);
            return false;
        }
    } else {
        Add(u"Unknown mapping type", u"", ET_Map, ES_Fatal, 1005);
        return false;
    }

    mapper::runtime::QuorRunState& state = program_->getRunState();
    // Passed on before each run, since the run state belongs to the program while the setting
    // belongs to the engine.
    state.setStopOnError(stopOnError_);
    bool stopped = false;
    try {
        // Only a message output has separators that a value could collide with, so only this run
        // is given the check of its output. An XML output runs without one.
        if (outputKind_ == mapper::runtime::QK_VELMIRA)
            program_->run(
                sourceContext_.get(), targetContext_.get(), inputDocumentName_,
                [this](mapper::runtime::QuorRunState& run) { RefuseSeparatorValues(run); });
        else
            program_->run(sourceContext_.get(), targetContext_.get(), inputDocumentName_);
    } catch (const QuorException& e) {
        AddQuorException(e);
        stopped = true;
    } catch (...) {
        Add(u"Unexpected error caught", u"", ET_Map, ES_Fatal, 1001);
        stopped = true;
    }
    // A stopped run fails whatever the stop policy; without stop-on-error the
    // errors collected before the stop follow the one that stopped it.
    if (!stopped || !stopOnError_) {
        // With stop-on-error on, a stopped run reports only the exception that stopped it. In the
        // other cases the collected errors are added too: after a full run on their own, after a
        // stopped one behind the stopping exception.
        for (int i = 0; i < state.getErrorCount(); ++i)
            AddQuorException(state.getError(i));
    }
    // A stopped run never reached the check of its output, which is written
    // all the same (MapFiles): what it wrote is checked here, and each value
    // left out is named behind the errors of the run. An output that cannot
    // be checked is not written at all.
    if (stopped && outputKind_ == mapper::runtime::QK_VELMIRA) {
        try {
            for (const QuorException& error : EmptySeparatorValues())
                AddQuorException(error);
        } catch (...) {
            // Dropping the target is what keeps it from being written: WriteOutput then finds none
            // and fails before it opens the output file.
            targetContext_.reset();
            targetMessage_.reset();
            Add(u"Unexpected error caught", u"", ET_Map, ES_Fatal, 1001);
        }
    }
    // Collected errors alone do not make the mapping fail. A run that reached its end returns true
    // with its errors in the list, so callers have to look there as well.
    return !stopped;
}

namespace {

// Whether a value holds a separator of its field's message (the null mark,
// decimal mark and filler apart, which values may hold).
bool HoldsSeparator(msglib::MessageElement& field, const std::u16string& value) {
    for (int32_t kind = 0; kind < msglib::kSeparatorKindCount; ++kind) {
        if (kind == msglib::v3SepNull || kind == msglib::v3SepDecimal ||
            kind == msglib::v3SepFiller)
            continue;
        const std::u16string separator = field.GetSeparatorValue(kind);
        // A separator that is not in use comes back empty. It has to be skipped, because find
        // returns 0 for an empty text and every value would count as a hit.
        if (!separator.empty() && value.find(separator) != std::u16string::npos) return true;
    }
    return false;
}

} // namespace

// Empties each output field whose value holds a separator and returns one error for each. It
// changes the message, so a second call no longer finds the fields emptied by the first. DoMapping
// can therefore call it after a stopped run whether or not the run had already done so.
std::vector<QuorException> CMapper::EmptySeparatorValues() {
    std::vector<QuorException> refused;
    if (!targetMessage_) return refused;
    // The message's own check of a value against the separators in force
    // where it stands (a text value's separators without escape; a number's
    // characters): a value holding a separator would be read back as more
    // structure than was written. X12 has no escape, so no form of such a
    // value can be written: it leaves the output, and the run has an error
    // naming its path.
    std::list<msglib::ValidationError> found;
    targetMessage_->Validate(found);
    for (const msglib::ValidationError& finding : found) {
        if (finding.errorNumber != msglib::kInvalidCharacters) continue;
        // The same error number comes with different texts. The standard text is taken as enough
        // to empty the field. With another text the value is searched for a separator first, so a
        // number that is merely malformed stays in the output.
        const bool text = finding.text == msglib::ValidationErrorText(msglib::kInvalidCharacters);
        try {
            msglib::MessageElement* field = targetMessage_->GetElementByPath(finding.path.c_str());
            if (!field || (!text && !HoldsSeparator(*field, field->GetValue()))) continue;
            field->SetEmpty();
        } catch (const msglib::BadParameter&) {
            continue;
        } catch (const msglib::IllegalOperation&) {
            continue;
        }
        refused.emplace_back(msglib::kInvalidCharacters, mapper::values::ES_Error,
                             u"Invalid characters in field %S: the value holds a separator of "
                             u"the output message and is not written",
                             finding.path);
    }
    return refused;
}

// Handed to the run as its check of a message output. All offending fields are already empty when
// the loop begins, so throwing at the first error leaves no refused value in the message. Errors
// that do not stop the run join its own list, which DoMapping copies afterwards.
void CMapper::RefuseSeparatorValues(mapper::runtime::QuorRunState& run) {
    for (const QuorException& error : EmptySeparatorValues()) {
        if (run.stopsRun(error)) throw error;
        run.addError(error);
    }
}

// ---- output ----------------------------------------------------------------------

bool CMapper::GetOutput(std::u16string& text) {
    if (!program_) return false;
    if (outputKind_ != mapper::runtime::QK_VELMIRA && outputKind_ != mapper::runtime::QK_XML) {
        Add(u"Unknown mapping type, when retrieving string", u"", ET_Output,
            mapper::values::ES_Fatal, 1005);
        return false;
    }
    try {
        if (outputKind_ == mapper::runtime::QK_VELMIRA && targetMessage_ && targetContext_) {
            text = targetMessage_->GetEncodedValue();
            return true;
        }
        if (outputKind_ == mapper::runtime::QK_XML && targetContext_) {
            text = FinishXmlOutput().xml();
            return true;
        }
    } catch (...) {
    }
    Add(u"Unexpected error when retrieving result", u"", ET_Output, mapper::values::ES_Fatal, 1001);
    return false;
}

// Strips the helper nodes from the target tree itself and not from a copy, so it belongs after the
// run, when nothing more is to be mapped into the tree. It throws when there is no XML target, a
// null context included; GetOutput and WriteOutput both catch that and report it.
platform::xmldom::Document CMapper::FinishXmlOutput() {
    auto* target = dynamic_cast<mapper::docs::XMLTargetInterface*>(targetContext_.get());
    if (!target) throw std::runtime_error("no XML target");
    // Placeholders and group markers are not part of the delivered document.
    target->removeFromDocument();
    return target->getNode().ownerDocument();
}

// The result is produced in full before the output file is opened. If there is no target or it
// cannot be encoded, an existing file of that name keeps its content.
bool CMapper::WriteOutput(const std::u16string& fileName) {
    using mapper::values::ES_Fatal;
    if (!program_) return false;
    if (outputKind_ != mapper::runtime::QK_VELMIRA && outputKind_ != mapper::runtime::QK_XML) {
        Add(u"Unknown mapping type, when retrieving string", u"", ET_Output, ES_Fatal, 1005);
        return false;
    }
    if (outputKind_ == mapper::runtime::QK_XML) {
        platform::xmldom::Document document;
        try {
            if (!targetContext_) throw std::runtime_error("no target");
            document = FinishXmlOutput();
        } catch (...) {
            Add(u"Unexpected error when retrieving result", u"", ET_Output, ES_Fatal, 1001);
            return false;
        }
        // The bytes the DOM saves (in the encoding the declaration names),
        // written into the file in place: a device or a link named as output
        // is written to, never replaced, and every failed write is reported.
        const std::string path = mapper::values::FileSystemName(fileName);
        std::string bytes;
        std::u16string failure;
        try {
            bytes = document.serialize();
        } catch (const platform::xmldom::DomError& e) {
            failure = e.description();
        }
        if (failure.empty()) {
            platform::fs::File file;
            // The steps run in this order and stop at the first failure, so the error text belongs
            // to the step that failed. Closing counts as part of writing, because data can still
            // be lost there.
            if (!file.Open(path, platform::fs::File::Access::Create) || !file.Write(bytes) ||
                !file.Close())
                failure = u"the document could not be saved to \"" + fileName + u"\": " +
                          platform::text::Utf8ToUtf16(file.ErrorText());
        }
        if (!failure.empty()) {
            Add(failure, fileName, ET_Output, ES_Fatal, 1050);
            return false;
        }
        return true;
    }
    std::u16string text;
    try {
        if (!targetMessage_ || !targetContext_) throw std::runtime_error("no target");
        text = targetMessage_->GetEncodedValue();
    } catch (...) {
        Add(u"Unexpected error when retrieving result", u"", ET_Output, ES_Fatal, 1001);
        return false;
    }
    const std::string path = mapper::values::FileSystemName(fileName);
    platform::fs::File file;
    if (!file.Open(path, platform::fs::File::Access::Create)) {
        Add(u"Could not open output file", fileName, ET_Output, ES_Fatal, 1050);
        return false;
    }
    bool written = WriteMessageFile(file, text);
    std::string reason = written ? std::string() : file.ErrorText();
    // The file is closed even after a failed write, as Close stands first in the test. The reason
    // for a failed write was saved above and is not replaced by whatever the close reports.
    if (!file.Close() && written) {
        written = false;
        reason = file.ErrorText();
    }
    if (!written) {
        // A short file reported as written would lose the rest of the
        // message without a word.
        Add(u"Could not write output file: " + platform::text::Utf8ToUtf16(reason), fileName,
            ET_Output, ES_Fatal, 1050);
        return false;
    }
    return true;
}

// A failed read ends here and leaves the output file untouched. A failed mapping does not: what
// the run produced is still written, and the answer is false all the same. If there is no target
// at all, WriteOutput adds its own error to that of the mapping.
bool CMapper::MapFiles(const std::u16string& inputFile, const std::u16string& outputFile) {
    if (!ReadInput(inputFile)) return false;
    const bool mapped = DoMapping();
    const bool written = WriteOutput(outputFile);
    return mapped && written;
}

// ---- directories -----------------------------------------------------------------

std::u16string CMapper::OutputName(const std::u16string& format, const std::u16string& fileName,
                                   int counter) {
    // An empty format keeps the input's name. Otherwise the name is split at its first dot:
    // "a.b.txt" has the base "a" and the extension "b.txt". With the format "%n_%i.%e" and counter
    // 3 this gives "a_3.b.txt".
    if (format.empty()) return fileName;
    const size_t dot = fileName.find(u'.');
    const std::u16string base = dot == std::u16string::npos ? fileName : fileName.substr(0, dot);
    const std::u16string extension =
        dot == std::u16string::npos ? std::u16string() : fileName.substr(dot + 1);
    std::u16string result, pending;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') {
            pending += format[i];
            continue;
        }
        // A "%" at the very end drops the text since the last placeholder.
        if (i + 1 >= format.size()) return result;
        result += pending;
        pending.clear();
        // The character after "%" is used up whether it is known or not. An unknown code adds
        // nothing, so "%x" vanishes from the name.
        const char16_t code = format[++i];
        if (code == u'n')
            result += base;
        else if (code == u'e')
            result += extension;
        else if (code == u'i')
            result += platform::text::Utf8ToUtf16(std::to_string(counter));
    }
    return result + pending;
}

// Maps each matching file of one directory into another. The answer tells only whether the search
// could be carried out: files that fail to map are noted in the error list and the call still
// returns true.
bool CMapper::MapDirectories(const std::u16string& inputDirectory, const std::u16string& pattern,
                             const std::u16string& outputDirectory, const std::u16string& format) {
    using mapper::values::ES_Fatal;
    const std::u16string search = pattern.empty() ? u"*" : pattern;
    const std::string inputPath = mapper::values::FileSystemName(inputDirectory);
    if (!platform::fs::IsDirectory(inputPath)) {
        OutputDebugText("CMapper::MapDirectories - Input Directory does not exist\r\n");
        Add(u"Input Directory does not exist\r\n", inputDirectory, ET_Input, ES_Fatal, 1053);
        return false;
    }
    if (!platform::fs::IsDirectory(mapper::values::FileSystemName(outputDirectory))) {
        OutputDebugText("CMapper::MapDirectories - Output Directory does not exist\r\n");
        Add(u"Output Directory does not exist\r\n", outputDirectory, ET_Input, ES_Fatal, 1054);
        return false;
    }
    std::u16string inputDir = inputDirectory;
    if (inputDir.empty() || inputDir.back() != u'\\') inputDir += u'\\';
    // Without the base name or the counter, each input would be written to the same output file
    // and replace the one before. "out.txt" and "out.%e" are refused for that reason. An empty
    // format is allowed, as it keeps the input names.
    if (!format.empty() && format.find(u"%n") == std::u16string::npos &&
        format.find(u"%i") == std::u16string::npos) {
        Add(u"No formating charaters in output name format, name will always be the same\r\n",
            outputDirectory, ET_Input, ES_Fatal, 1054);
        return false;
    }
    // The directory is listed once, in name order, before anything is mapped:
    // the counter follows that order and files this run writes are never
    // taken as input.
    const std::string patternText = platform::text::Utf16ToUtf8(search);
    const std::vector<std::string> files =
        platform::fs::FindFiles(inputPath, patternText, platform::fs::FindKind::Files);
    if (files.empty()) {
        // The search also sees "." and "..": a pattern that matches them or
        // a sub-directory found something, only not a file.
        const bool foundAny =
            platform::fs::WildcardMatch(patternText, ".") ||
            platform::fs::WildcardMatch(patternText, "..") ||
            !platform::fs::FindFiles(inputPath, patternText, platform::fs::FindKind::Directories)
                 .empty();
        if (!foundAny) {
            Add(u"Search of input directory failed", u"", ET_Input, ES_Fatal, 1055);
            return false;
        }
        OutputDebugText("CMapper::MapDirectories - Invalid find handle, directory empty?\r\n");
        return true;
    }
    std::u16string outputDir = outputDirectory;
    if (outputDir.empty() || outputDir.back() != u'\\') outputDir += u'\\';
    mapper::runtime::MapperErrorList collected;
    int counter = 1;
    for (const std::string& file : files) {
        const std::u16string name = platform::text::Utf8ToUtf16(file);
        if (!MapFiles(inputDir + name, outputDir + OutputName(format, name, counter)))
            OutputDebugText("CMapper::MapDirectories - Map file failed\r\n");
        // This has to happen before the next file, because ReadInput clears the engine's list when
        // it starts. The file's name goes along, so that the gathered errors can be told apart.
        collected.TakeAll(errors_, name);
        // Failed files count too: if the second of three fails, the third is still named with 3.
        ++counter;
    }
    errors_.Clear();
    errors_.TakeAll(collected, u"");
    return true;
}

// ---- globals ---------------------------------------------------------------------

bool CMapper::SetGlobalValue(const char* debugText, const std::string& name,
                             const QuorValueObject& value, bool answerCounts) {
    if (!program_ || !program_->getGlobals()) {
        OutputDebugText(debugText);
        return false;
    }
    const bool taken = program_->getGlobals()->setGlobal(name, value);
    // Only a text's answer reaches the caller: a value of any other type
    // reports success even when the global is of another type.
    return taken || !answerCounts;
}

bool CMapper::SetGlobalVariable(const std::string& name, const std::u16string& value) {
    return SetGlobalValue("CMapper::SetGlobalVariable(string) - No code\r\n", name,
                          QuorValueObject(value), true);
}

bool CMapper::SetGlobalVariable(const std::string& name, int32_t value) {
    return SetGlobalValue("CMapper::SetGlobalVariable(long) - No code\r\n", name,
                          QuorValueObject(value), false);
}

bool CMapper::SetGlobalVariable(const std::string& name, double value) {
    return SetGlobalValue("CMapper::SetGlobalVariable(double) - No code\r\n", name,
                          QuorValueObject(value), false);
}

bool CMapper::SetGlobalVariable(const std::string& name, bool value) {
    return SetGlobalValue("CMapper::SetGlobalVariable(string) - No code\r\n", name,
                          QuorValueObject(value), false);
}

bool CMapper::SetGlobalVariable(const std::string& name, const mapper::values::QuorBinary& value) {
    return SetGlobalValue("CMapper::SetGlobalVariable(binary) - No code\r\n", name,
                          QuorValueObject(value), false);
}

// Clears only the values set from outside through the setters; the program and its definition stay
// loaded.
bool CMapper::ResetGlobalVariables() {
    if (!program_ || !program_->getGlobals()) return false;
    program_->getGlobals()->clearHostValues();
    return true;
}

// Only the output argument that matches the returned kind is written, and the others keep what the
// caller had in them. On failure the kind is GK_None, so the caller should look at it before
// reading a value.
bool CMapper::GetGlobalVariable(const std::string& name, int& kind, std::u16string& text,
                                int32_t& number, double& real, bool& flag,
                                mapper::values::QuorBinary& binary) {
    kind = GK_None;
    if (!program_ || !program_->getGlobals()) return false;
    const QuorValueObject* value = program_->getGlobals()->getFinalValue(name);
    if (!value) return false;
    switch (value->getType()) {
    case mapper::values::QV_BOOLEAN:
        kind = GK_Bool;
        flag = value->getBool();
        return true;
    case mapper::values::QV_INT:
        kind = GK_Long;
        number = value->getInt();
        return true;
    case mapper::values::QV_DOUBLE:
        kind = GK_Double;
        real = value->getDouble();
        return true;
    case mapper::values::QV_STRING:
        kind = GK_String;
        text = value->getString();
        return true;
    case mapper::values::QV_BINARY:
        kind = GK_Binary;
        binary = value->getBinary();
        return true;
    default:
        OutputDebugText("CMapper::GetGlobalVariable - Unexpected type\r\n");
        return false;
    }
}

// ---- settings and links ----------------------------------------------------------

bool CMapper::SetXMLDocType(int32_t type, const std::u16string& name, const std::u16string& uri) {
    // The document type is kept in the program and read when DoMapping builds the XML target. It
    // has to be set after LoadDefinition and before DoMapping, and a new load loses it.
    if (!program_) return false;
    program_->setDocType(type, name, uri);
    return true;
}

bool CMapper::GetXMLDocType(int32_t& type, std::u16string& name, std::u16string& uri) const {
    if (!program_) return false;
    const mapper::runtime::QuorDocType& docType = program_->getDocType();
    type = docType.type;
    name = docType.name;
    uri = docType.uri;
    return true;
}

void CMapper::ResetLinks() {
    {
        // The inner block releases the database lock before the module lock is taken. The two are
        // not held together here, so this method sets no order between them that other code would
        // have to follow.
        std::lock_guard<std::recursive_mutex> lock(mapper::values::DatabaseLock());
        mapper::runtime::GetDatabaseCollection().DisconnectAll();
    }
    std::lock_guard<std::recursive_mutex> lock(mapper::values::ExternalModuleLock());
    mapper::runtime::GetExternalModules().UnloadAll();
}

} // namespace mapper::engine
