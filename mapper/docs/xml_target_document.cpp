/*
 * Builds the skeleton of an output XML document: an optional document type, an empty root element,
 * an XML declaration and the root's namespace attributes. One setting string decides between
 * document type and namespaces, so it is parsed first. The text is then loaded, the root becomes
 * the context's node, and last the root's type description is attached. A failed load or a missing
 * description throws, while DOM errors in the declaration or the namespaces are only written to
 * the debug output.
 */
#include "mapper/docs/xml_target_document.h"

#include "mapper/values/debug_output.h"
#include "mapper/values/quor_exception.h"
#include "mapper/values/wide_text.h"

#include "platform/text/text.h"

#include <map>

namespace mapper::docs {

using mapper::values::ES_Fatal;
using mapper::values::QuorException;
using platform::xmldom::DomError;

namespace {

constexpr char16_t kSeparator = u'`';

void Report(const char* where, const DomError& error) {
    mapper::values::OutputDebugText(std::string("XMLTargetDoc::XMLTargetDoc - ") + where + ": " +
                                    platform::text::Utf16ToUtf8(error.description()) + "\r\n");
}

// Inserts the XML declaration with `data` before the document's first node.
void InsertDeclaration(platform::xmldom::Document& document, const std::u16string& data) {
    Node declaration = document.createProcessingInstruction(u"xml", data);
    document.insertBefore(declaration, document.firstChild());
}

} // namespace

// The base starts with no node and no target, because both depend on the loaded document and the
// description; setNode and takeTarget supply them below.
XMLTargetDoc::XMLTargetDoc(platform::xmldom::Document document, const CXMLParserFile* description,
                           const std::string& rootName, const std::u16string& namespaceSetting,
                           int32_t docTypeKind, const std::u16string& docTypeUri,
                           const std::u16string& docTypeName, const std::u16string& encoding)
    : XMLTargetOffsetContext(Node(), nullptr) {
    // The namespace setting, or the document type text.
    std::u16string defaultNamespace;
    // URIs from the setting by prefix; they win over the "urn:" names built from the description.
    std::map<std::string, std::u16string> namespaces;
    std::u16string docType;
    const size_t first = namespaceSetting.find(kSeparator);
    if (first == std::u16string::npos) {
        if (docTypeKind == DT_System)
            docType = mapper::values::ConcatUtf8(u"<!DOCTYPE ", rootName) + u" SYSTEM \"" +
                      docTypeUri + u"\">\r\n";
        else if (docTypeKind == DT_Public)
            docType = mapper::values::ConcatUtf8(u"<!DOCTYPE ", rootName) + u" PUBLIC \"" +
                      docTypeName + u"\" \"" + docTypeUri + u"\">\r\n";
    } else {
        // With a backquote the text is a default namespace followed by prefix:URI entries, each
        // closed by its own backquote: "urn:a`p:urn:b`" gives the default "urn:a" and maps p to
        // "urn:b".
        defaultNamespace = namespaceSetting.substr(0, first);
        size_t start = first + 1;
        while (true) {
            const size_t end = namespaceSetting.find(kSeparator, start);
            if (end == std::u16string::npos) break; // text after the last backquote
            const std::u16string entry = namespaceSetting.substr(start, end - start);
            // Only the first colon splits, since the URI may hold colons itself.
            const size_t colon = entry.find(u':');
            if (colon == std::u16string::npos) break;
            namespaces[mapper::values::WideToNarrow(entry.substr(0, colon))] =
                entry.substr(colon + 1);
            start = end + 1;
        }
    }

    // The skeleton: the document type and the empty root element.
    document.setResolveExternals(false);
    // Set before loadXML because it governs that parse: the root is still empty and need not
    // satisfy the document type named above it.
    document.setValidateOnParse(false);
    if (!document.loadXML(docType + mapper::values::ConcatUtf8(u"<", rootName) + u"/>"))
        throw QuorException(2789, u"Couldn't load simple XML document", ES_Fatal);

    // The declaration, without the encoding when that cannot be declared.
    std::u16string declaration = u"version=\"1.0\"";
    // A refused encoding costs only the encoding: the insert is tried again with the version
    // alone, and if that fails too the document goes on without a declaration.
    try {
        InsertDeclaration(document, encoding.empty()
                                        ? declaration
                                        : declaration + u" encoding=\"" + encoding + u"\"");
    } catch (const DomError& error) {
        Report("declaration", error);
        try {
            InsertDeclaration(document, declaration);
        } catch (const DomError& again) {
            Report("declaration", again);
        }
    }

    // The root element and its namespace declarations.
    try {
        setNode(document.documentElement());
        if (!defaultNamespace.empty())
            node_.setAttribute(u"xmlns", defaultNamespace);
        else if (docTypeKind == DT_Xmlns)
            node_.setAttribute(u"xmlns", docTypeUri);
        if (description) {
            for (const CXMLParserFile::SNamespace& ns : description->GetNamespaces()) {
                auto it = namespaces.find(ns.prefix);
                node_.setAttribute(XMLWideName("xmlns:" + ns.prefix),
                                   it != namespaces.end() ? it->second : u"urn:" + ns.name);
            }
        }
    } catch (const DomError& error) {
        Report("namespaces", error);
    }

    CXMLParserFile::STarget* root = description ? description->FindTargetByName(rootName) : nullptr;
    // A null description ends here as well, with the same error as an unknown root name.
    if (!root)
        throw QuorException(2790, ES_Fatal,
                            u"Cannot find type information for target document \"%S\"", rootName);
    takeTarget(root);
}

XMLTargetDoc::~XMLTargetDoc() = default;

} // namespace mapper::docs
