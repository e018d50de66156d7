// XMLTargetDoc: the root of an XML output. It writes the document's skeleton
// (the XML declaration, a document type declaration or the namespace
// declarations, the root element with its required attributes) into the
// engine's empty DOM document and is then the root context every output
// path of the mapping program starts from.
#pragma once

#include "mapper/docs/xml_target_contexts.h"

#include <cstdint>
#include <string>

namespace mapper::docs {

// The kinds of document type the definition names for an XML output.
enum EXMLDTType : int32_t {
    DT_FIRST = -1,
    DT_None = -1,
    DT_Public = 0,
    DT_System = 1,
    DT_Xmlns = 2,
    DT_LAST = 2,
};

class XMLTargetDoc : public XMLTargetOffsetContext {
public:
    // `namespaceSetting` is the definition's namespace text: a default
    // namespace, then entries "prefix:namespace" each closed by a backquote;
    // without a backquote it declares nothing and the document type is
    // written instead. Throws QuorException 2789 when the skeleton does not
    // load and 2790 when the description has no target `rootName`.
    XMLTargetDoc(platform::xmldom::Document document, const CXMLParserFile* description,
                 const std::string& rootName, const std::u16string& namespaceSetting,
                 int32_t docTypeKind, const std::u16string& docTypeUri,
                 const std::u16string& docTypeName, const std::u16string& encoding);
    ~XMLTargetDoc() override;
};

} // namespace mapper::docs
