/*
 * Builds an XML description by a round trip through disk: the caller's form is wrapped in a
 * minimal program, assembled, written out, loaded as a mapping file, and parsed from the stream
 * and word that the section lookup works with.
 */
#include "testsupport/quor/xml_description.h"

#include "mapper/runtime/quor.h"
#include "platform/text/text.h"
#include "testsupport/common/files.h"
#include "testsupport/quor/assembler.h"

namespace testsupport::quor {

std::unique_ptr<mapper::docs::CXMLParserFile> LoadXmlDescription(const std::string& path,
                                                                 const std::string& sectionName,
                                                                 const std::string& form) {
    // Assemble runs before the file is written, so a malformed `form` throws std::runtime_error
    // and leaves `path` untouched, whereas the load failures below return null.
    testsupport::common::WriteWholeFile(path,
                                        Assemble("(quorfile (version 1 6) (kinds 1 1) (section \"" +
                                                 sectionName + "\" " + form +
                                                 ") (program (procedure \"main\" 0 (texts) "
                                                 "(params))))"));
    mapper::runtime::Quor program;
    if (!program.load(platform::text::Utf8ToUtf16(path))) return nullptr;
    int32_t word = 0;
    mapper::values::QuorInputFile* in = program.findSection(sectionName, word);
    if (!in) return nullptr;
    auto description = std::make_unique<mapper::docs::CXMLParserFile>();
    if (!description->LoadFromStream(in, word)) return nullptr;
    return description;
}

} // namespace testsupport::quor
