// The factory and messages the message-side adapter tests share: the
// mapper's test definition loaded once, an input invoice parsed from text.
#pragma once

#include "mapper/docs/velm_contexts.h"
#include "mapper/docs/velm_target_contexts.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/MapperDefinition.h"
#include "testsupport/msglib/TestDefinitionFiles.h"
#include "xml_target_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velm_test {

using mapper::docs::VelmOffsetContext;
using mapper::docs::VelmRefValue;
using mapper::values::QuorCollection;
using mapper::values::QuorContext;
using mapper::values::QuorException;
using mapper::values::QuorMoniker;
using mapper::values::QuorRef;
using mapper::values::QuorReferentPtr;
using mapper::values::QuorValueObject;
using xmltarget_test::Collection;
using xmltarget_test::Context;
using xmltarget_test::ErrorOf;
using xmltarget_test::Utf8;
using xmltarget_test::Value;

// An invoice with every structure filled but H04 (required composite), H08
// (optional composite) and H09 (required repeat), two lines, a note and a
// variable field typed as a long.
inline constexpr char16_t kInvoice[] =
    u"HDR*A*  -12x*1.23456789**x^y^z*a|b|c*2.5~"
    u"LIN*one*99999999999~NTE*n1~LIN*two*7~TXT*hello~VAR*N*0042*aGk=~";

inline std::vector<uint8_t> MapperDefinitionBytes() {
    return testsupport::defwriter::WriteDefinition(testsupport::msglib::MapperDefinition(),
                                                   testsupport::msglib::kTestDefinitionVersion);
}

// The definition, loaded once for the test program.
inline msglib::MessageFactory& Factory() {
    static msglib::MessageFactory* factory = [] {
        testsupport::common::TempDir dir("velm");
        const std::vector<uint8_t> bytes = MapperDefinitionBytes();
        dir.Put("mapper.pcf", std::string(bytes.begin(), bytes.end()));
        auto* f = new msglib::MessageFactory;
        f->LoadDefinition(dir / "mapper.pcf");
        return f;
    }();
    return *factory;
}

inline QuorMoniker Step(const std::string& name) {
    return QuorMoniker(name, 0);
}

// The error number and severity a call throws, "none" when it throws none.
template <class F> std::string ErrorAndSeverity(F&& call) {
    try {
        call();
    } catch (const QuorException& e) {
        return std::to_string(e.getErrorNumber()) + "/" + std::to_string(e.getSeverity());
    }
    return "none";
}

// The message text of the exception a call throws.
template <class F> std::string MessageOf(F&& call) {
    try {
        call();
    } catch (const QuorException& e) {
        return Utf8(e.getMessage());
    }
    return "";
}

} // namespace velm_test
