// The structure description and helpers the output-document tests share.
#pragma once

#include "mapper/docs/xml_parser_file.h"
#include "mapper/docs/xml_target_document.h"
#include "mapper/values/quor_exception.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/quor/xml_description.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace xmltarget_test {

using mapper::docs::CXMLParserFile;
using mapper::docs::XMLTargetDoc;
using mapper::values::QuorException;
using mapper::values::QuorMoniker;
using mapper::values::QuorRef;
using mapper::values::QuorReferentPtr;

// An order: required attributes "a-first" (empty default) and "id" (default
// 1), optional "note" and "p:code"; its children in document order are
//   0 head          element, text
//   1 item          repeating element, int text, attribute n
//   2 addr#Grp1     optional sequence group: street, city
//   3 line#Grp1     repeating sequence group: code, qty
//   4 opt#Grp1      repeating choice of a and b
//   5 choice#Grp1   choice of a, b, the group sub#Grp1 (street), a list of
//                   pay, a list of item, and opt#Grp1 (a choice of a and b)
//   6 pay           typed variant: cash (required amt, default 0) or card (num)
//   7 flag          empty element, optional attribute why
//   8 tail          element, text
inline const char kOrderDescription[] = R"(
(xmlpcf (version 1 4)
  (documents "order")
  (target 1 "order" (kind 0) (type 0)
    (attr "id" 1 required (default "1")) (attr "a-first" 0 required) (attr "note" 0)
    (attr "p:code" 0)
    (child 2 "head") (child 0x80000003 "item") (child 0x40000004 "addr#Grp1")
    (child 0xC0000009 "line#Grp1") (child 0xC000000A "opt#Grp1") (child 8 "choice#Grp1")
    (child 7 "pay") (child 0x40000006 "flag") (child 5 "tail"))
  (target 2 "head" (kind 0) (type 0))
  (target 3 "item" (kind 0) (type 1) (attr "n" 1))
  (target 4 "addr#Grp" (kind 2) (type 0) (flags isGroup) (child 11 "street") (child 12 "city"))
  (target 5 "tail" (kind 0) (type 0))
  (target 6 "flag" (kind 0) (type 3) (attr "why" 0))
  (target 7 "pay" (kind 4) (type 0) (flags typedVariant) (child 13 "cash") (child 14 "card"))
  (target 8 "choice#Grp" (kind 4) (type 0) (flags isGroup)
    (child 16 "a") (child 17 "b") (child 18 "sub#Grp1") (child 0x80000007 "pay")
    (child 0x80000003 "item") (child 10 "opt#Grp1"))
  (target 9 "line#Grp" (kind 2) (type 0) (flags isGroup) (child 19 "code") (child 20 "qty"))
  (target 10 "opt#Grp" (kind 4) (type 0) (flags isGroup) (child 16 "a") (child 17 "b"))
  (target 11 "street" (kind 0) (type 0))
  (target 12 "city" (kind 0) (type 0))
  (target 13 "cash" (kind 0) (type 0) (attr "amt" 2 required (default "0")))
  (target 14 "card" (kind 0) (type 0) (child 15 "num"))
  (target 15 "num" (kind 0) (type 0))
  (target 16 "a" (kind 0) (type 0))
  (target 17 "b" (kind 0) (type 0))
  (target 18 "sub#Grp" (kind 2) (type 0) (flags isGroup) (child 11 "street"))
  (target 19 "code" (kind 0) (type 0))
  (target 20 "qty" (kind 0) (type 1)))
)";

// Assembles a mapping file whose output section is `form` and loads the
// description as the mapper finds it.
inline std::unique_ptr<CXMLParserFile> LoadDescription(const std::string& form) {
    testsupport::common::TempDir dir("xml-target");
    return testsupport::quor::LoadXmlDescription(dir / "program.qf", "OutputPCF", form);
}

inline QuorMoniker Step(const std::string& name, int32_t type) {
    return QuorMoniker(name, type);
}

inline QuorRef* Value(const QuorReferentPtr& handle) {
    auto* value = dynamic_cast<QuorRef*>(handle.get());
    EXPECT_NE(value, nullptr);
    return value;
}

inline mapper::values::QuorContext* Context(const QuorReferentPtr& handle) {
    auto* context = dynamic_cast<mapper::values::QuorContext*>(handle.get());
    EXPECT_NE(context, nullptr);
    return context;
}

inline mapper::values::QuorCollection* Collection(const QuorReferentPtr& handle) {
    auto* collection = dynamic_cast<mapper::values::QuorCollection*>(handle.get());
    EXPECT_NE(collection, nullptr);
    return collection;
}

inline void SetText(mapper::values::QuorContext* context, const char16_t* text) {
    Value(context->getReferent(Step("#PCDATA", 1)))->setString(text);
}

inline std::string Utf8(const std::u16string& text) {
    return std::string(text.begin(), text.end()); // the tests' texts are ASCII
}

// The error number a call throws; 0 when it throws none.
template <class F> int ErrorOf(F&& call) {
    try {
        call();
    } catch (const QuorException& e) {
        return e.getErrorNumber();
    }
    return 0;
}

// One output document over the order description.
class OrderOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { description_ = LoadDescription(kOrderDescription).release(); }
    static void TearDownTestSuite() {
        delete description_;
        description_ = nullptr;
    }

    void SetUp() override {
        ASSERT_NE(description_, nullptr);
        document = platform::xmldom::Document::create();
        root = std::make_unique<XMLTargetDoc>(document, description_, "order", u"",
                                              mapper::docs::DT_None, u"", u"", u"");
    }

    // The root element's markup.
    std::string Markup() { return Utf8(document.documentElement().xml()); }
    // The markup once the output is complete.
    std::string Finished() {
        root->removeFromDocument();
        return Markup();
    }

    static CXMLParserFile* description_;
    platform::xmldom::Document document;
    std::unique_ptr<XMLTargetDoc> root;
};

inline CXMLParserFile* OrderOutput::description_ = nullptr;

} // namespace xmltarget_test
