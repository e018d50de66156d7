// An XML structure description loaded the way the mapper finds it: a mapping
// file assembled around one (xmlpcf ...) section, read back through
// Quor::load, and the description loaded from that section's stream. The
// XML input and output tests and the description's own tests build their
// descriptions with it.
#pragma once

#include "mapper/docs/xml_parser_file.h"

#include <memory>
#include <string>

namespace testsupport::quor {

// Assembles a mapping file whose section `sectionName` (e.g. "InputPCF",
// "OutputPCF") holds `form` and an empty "main" procedure, writes it to
// `path`, loads it and reads the description from the section. Null when the
// file does not load, has no such section or the description does not load.
std::unique_ptr<mapper::docs::CXMLParserFile> LoadXmlDescription(const std::string& path,
                                                                 const std::string& sectionName,
                                                                 const std::string& form);

} // namespace testsupport::quor
