// The server module of libvelmira3engine.so: its class table in the
// registered order, its type library, its string table and its four entry
// points.
#include "EngineModule.h"

#include "CMessageFactory.h"
#include "CMetaViews.h"

#include <iterator>

namespace engine {
namespace {

// One row per coclass, in CLSID order: a row's position, counted from one, is the last byte of its
// CLSID, so MVSyntaxRules in row 18 has 0x12. The last column is the creator function. It is null
// for coclasses such as MessageElement, whose rows are here to be named and registered. Append new
// rows at the end so that positions and identifiers stay in step.
const ClassEntry kClasses[] = {
    {&CLSID_MessageFactory, "Velmira3Engine.MessageFactory", 1, "MessageFactory Class", "Apartment",
     &CreateMessageFactory},
    {&CLSID_MessageElement, "Velmira3Engine.MessageElement", 1, "MessageElement Class", "Apartment",
     nullptr},
    {&CLSID_ElementCollection, "Velmira3Engine.ElementCollection", 1, "ElementCollection Class",
     "Apartment", nullptr},
    // The registry names this class by its interface; the type library's
    // help text calls it "ValidationErrorCollection Class".
    {&CLSID_ValidationErrorList, "Velmira3Engine.ValidationErrorList", 1,
     "ValidationErrorList Class", "Apartment", nullptr},
    {&CLSID_ValidationError, "Velmira3Engine.ValidationError", 1, "ValidationError Class",
     "Apartment", nullptr},
    // Registered without a threading model, which puts it in the main
    // apartment.
    {&CLSID_MetaData, "Velmira3Engine.MetaData", 1, "MetaData Class", nullptr, nullptr},
    {&CLSID_MetaViewer, "Velmira3Engine.MetaViewer", 1, "MetaViewer Class", "Apartment", nullptr},
    {&CLSID_MVMessageSet, "Velmira3Engine.MVMessageSet", 1, "MVMessageSet Class", "Apartment",
     nullptr},
    {&CLSID_MVComposite, "Velmira3Engine.MVComposite", 1, "MVComposite Class", "Apartment",
     nullptr},
    {&CLSID_MVField, "Velmira3Engine.MVField", 1, "MVField Class", "Apartment", nullptr},
    {&CLSID_MVSegment, "Velmira3Engine.MVSegment", 1, "MVSegment Class", "Apartment", nullptr},
    {&CLSID_MVMessage, "Velmira3Engine.MVMessage", 1, "MVMessage Class", "Apartment", nullptr},
    {&CLSID_MVValidationTable, "Velmira3Engine.MVValidationTable", 1, "MVValidationTable Class",
     "Apartment", nullptr},
    {&CLSID_MVSeparator, "Velmira3Engine.MVSeparator", 1, "MVSeparator Class", "Apartment",
     nullptr},
    {&CLSID_MVMessageItem, "Velmira3Engine.MVMessageItem", 1, "MVMessageItem Class", "Apartment",
     nullptr},
    {&CLSID_MVSegmentGroup, "Velmira3Engine.MVSegmentGroup", 1, "MVSegmentGroup Class", "Apartment",
     nullptr},
    {&CLSID_MVMatchListEntry, "Velmira3Engine.MVMatchListEntry", 1, "MVMatchListEntry Class",
     "Apartment", nullptr},
    {&CLSID_MVSyntaxRules, "Velmira3Engine.MVSyntaxRules", 1, "MVSyntaxRules Class", "Apartment",
     &CreateUnboundSyntaxRules},
    {&CLSID_MVPairedSyntaxRule, "Velmira3Engine.MVPairedSyntaxRule", 1, "MVPairedSyntaxRule Class",
     "Apartment", &CreateUnboundPairedRule},
    {&CLSID_MVConditionalSyntaxRule, "Velmira3Engine.MVConditionalSyntaxRule", 1,
     "MVConditionalSyntaxRule Class", "Apartment", &CreateUnboundConditionalRule},
    {&CLSID_MVConditionalListSyntaxRule, "Velmira3Engine.MVConditionalListSyntaxRule", 1,
     "MVConditionalListSyntaxRule Class", "Apartment", &CreateUnboundConditionalListRule},
    {&CLSID_MVRequiredSyntaxRule, "Velmira3Engine.MVRequiredSyntaxRule", 1,
     "MVRequiredSyntaxRule Class", "Apartment", &CreateUnboundRequiredRule},
    {&CLSID_MVExclusiveSyntaxRule, "Velmira3Engine.MVExclusiveSyntaxRule", 1,
     "MVExclusiveSyntaxRule Class", "Apartment", &CreateUnboundExclusiveRule},
    {&CLSID_MVCustom, "Velmira3Engine.MVCustom", 1, "MVCustom Class", "Apartment",
     &CreateUnboundCustom},
    {&CLSID_MVArray, "Velmira3Engine.MVArray", 1, "MVArray Class", "Apartment",
     &CreateUnboundArray},
};

// The rows run in identifier order from 0x40 to 0x59. There is one more interface than there are
// coclasses, because IMVSyntaxRule is only the base of the five rule interfaces and has no class
// of its own.
const InterfaceEntry kInterfaces[] = {
    {&IMessageFactory::kIid, "IMessageFactory"},
    {&IMessageElement::kIid, "IMessageElement"},
    {&IElementCollection::kIid, "IElementCollection"},
    {&IValidationErrorList::kIid, "IValidationErrorList"},
    {&IValidationError::kIid, "IValidationError"},
    {&IMetaData::kIid, "IMetaData"},
    {&IMetaViewer::kIid, "IMetaViewer"},
    {&IMVMessageSet::kIid, "IMVMessageSet"},
    {&IMVComposite::kIid, "IMVComposite"},
    {&IMVField::kIid, "IMVField"},
    {&IMVSegment::kIid, "IMVSegment"},
    {&IMVMessage::kIid, "IMVMessage"},
    {&IMVValidationTable::kIid, "IMVValidationTable"},
    {&IMVSeparator::kIid, "IMVSeparator"},
    {&IMVMessageItem::kIid, "IMVMessageItem"},
    {&IMVSegmentGroup::kIid, "IMVSegmentGroup"},
    {&IMVMatchListEntry::kIid, "IMVMatchListEntry"},
    {&IMVSyntaxRules::kIid, "IMVSyntaxRules"},
    {&IMVSyntaxRule::kIid, "IMVSyntaxRule"},
    {&IMVPairedSyntaxRule::kIid, "IMVPairedSyntaxRule"},
    {&IMVConditionalSyntaxRule::kIid, "IMVConditionalSyntaxRule"},
    {&IMVConditionalListSyntaxRule::kIid, "IMVConditionalListSyntaxRule"},
    {&IMVRequiredSyntaxRule::kIid, "IMVRequiredSyntaxRule"},
    {&IMVExclusiveSyntaxRule::kIid, "IMVExclusiveSyntaxRule"},
    {&IMVCustom::kIid, "IMVCustom"},
    {&IMVArray::kIid, "IMVArray"},
};

constexpr LCID kEnglishUnitedStates = 1033;

// The 1 and 0 agree with the "1.0" in the library's text, so change them together. The interface
// count comes from std::size and follows the table by itself.
const TypeLibEntry kTypeLib{&LIBID_VELMIRA3ENGINELib,
                            1,
                            0,
                            "Velmira3Engine 1.0 Type Library",
                            kInterfaces,
                            std::size(kInterfaces),
                            kEnglishUnitedStates};

// Objects of one source file are initialised from top to bottom, so the module has to stay below
// the tables it is given.
ServerModule gModule(kClasses, std::size(kClasses), &kTypeLib);

} // namespace

ServerModule& EngineModule() {
    return gModule;
}

std::u16string_view EngineErrorText(int number) {
    // Every branch returns a view of a string literal, so the result stays valid for the life of
    // the library. An unknown number gives an empty text, not a failure, so a new error constant
    // needs its own case here.
    switch (number) {
    case 100:
        return u"Velmira3Engine";
    case kErrorOpenFile:
        return u"Could not open/read file";
    case kErrorInvalidMessageName:
        return u"Invalid message name";
    case kErrorUnrecognisedMessage:
        return u"Unrecognised message";
    case kErrorBadParameter:
        return u"Bad Parameter";
    case kErrorIllegalOperation:
        return u"Illegal Operation";
    default:
        return u"";
    }
}

// RunMember calls this from inside its catch clauses, where its own catch-all no longer applies,
// and RunMember is noexcept. An exception leaving this function would therefore end the process.
// If building the ProgID or the error information throws, the caller still gets hr, only without
// the text.
HRESULT ReportEngineFailure(REFCLSID coclass, REFIID iid, std::u16string_view text, HRESULT hr) {
    try {
        return ReportError(iid, gModule.VersionedProgId(coclass), text, hr);
    } catch (...) {
        return hr;
    }
}

// Text and result code come from the same number: 2003 gives "Bad Parameter" and 0x800407D3.
HRESULT ReportEngineError(REFCLSID coclass, REFIID iid, int number) {
    return ReportEngineFailure(coclass, iid, EngineErrorText(number), EngineError(number));
}

BSTR AnsiToBstr(const char* text) {
    // Automation clients read a null BSTR as an empty string.
    if (text == nullptr) return nullptr;
    return BstrFromAnsi(text);
}

// The detour through c_str() does the cutting: a view built from a pointer measures up to the
// first zero, while passing the string itself would keep its full size. A five-character text with
// a zero in third place comes out as two characters.
BSTR BstrUpToZero(const std::u16string& text) {
    return BstrFromU16(std::u16string_view(text.c_str()));
}

} // namespace engine

// The module sits in an unnamed namespace, so this expansion can name it only from within this
// source file.
CORVIX_COM_SERVER_ENTRY_POINTS(engine::gModule)
