// The named texts the mapper's modules share: the special step names the XML
// adapters read, the section markers of a structure description, the mapping
// file's magic, the characters of the main procedure's name, and the names of
// the structure vocabulary (node kinds, group kinds, occurrence marks and
// property names), which the mapper defines but does not consult.
#pragma once

namespace mapper::docs {

// Special names of path steps and targets.
inline constexpr char kTextNodeName[] = "#text"; // the DOM's name of a text node
inline constexpr char kPCDataName[] = "#PCDATA"; // an element's text content
inline constexpr char kGroupMark[] = "#Grp";     // part of a group child's name
inline constexpr char kGroupWord[] = "Grp";
inline constexpr char kOccurrenceMark[] = "#";
inline constexpr char kEmptyExistsName[] = "#EmptyExists";
inline constexpr char kUnknownVariantName[] = "C__Unknown_Variant__";

// Characters that stand for ".", "-" and the like in the main procedure's name.
inline constexpr char kDot[] = ".";
inline constexpr char kCaret[] = "^";
inline constexpr char kDash[] = "-";
inline constexpr char kTilde[] = "~";

inline constexpr char kXmlDeclarationLine[] = "<?xml version=\"1.0\"?>\r\n";

// The mapping file's magic and the markers of a structure description.
inline constexpr char kQuorFileMagic[] = "QUORFILE";
inline constexpr char kXmlPcfMarker[] = "XMLPCF";
inline constexpr char kDocumentsMarker[] = "DOCUMENTS";
inline constexpr char kNamespaceMarker[] = "NAMESPACE";
inline constexpr char kDetailsMarker[] = "DETAILS";

// The structure vocabulary.
inline constexpr char kSchemaName[] = "schema";
inline constexpr char kSchemaTitle[] = "Schema";
inline constexpr char kXmlTypeName[] = "XML Type";
inline constexpr char kOrderName[] = "Order";
inline constexpr char kEnumerationValuesName[] = "Enumeration Values";
inline constexpr char kDefaultName[] = "Default";
inline constexpr char kFieldName[] = "Field";
inline constexpr char kElementName[] = "Element";
inline constexpr char kDocumentName[] = "Document";
inline constexpr char kAttributeName[] = "Attribute";
inline constexpr char kMarkupTextName[] = "Markup Text";
inline constexpr char kVariantChildHolderName[] = "Variant Child Holder";
inline constexpr char kEmptyFieldExistsName[] = "Empty Field exists flag";
inline constexpr char kFieldContentsName[] = "Field Contents";
inline constexpr char kOpenBracket[] = " [ ";
inline constexpr char kCloseBracket[] = " ]";
inline constexpr char kOneName[] = "One";
inline constexpr char kSequenceName[] = "Sequence";
inline constexpr char kManyName[] = "Many";
inline constexpr char kMarkupName[] = "Markup";
inline constexpr char kZeroOrMoreMark[] = "*";
inline constexpr char kOneOrMoreMark[] = "+";
inline constexpr char kOptionalMark[] = "?";

} // namespace mapper::docs
