// The test definitions that are written as files, with the names the
// definition-writer program gives them, for tests and scripts that hand a
// definition file to a program (msgtool, the automation tools).
#pragma once

#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/EnvelopeDefinitions.h"
#include "testsupport/msglib/MapperDefinition.h"
#include "testsupport/msglib/TinyDefinition.h"
#include "testsupport/msglib/X12SampleDefinitions.h"

#include <string>
#include <utility>
#include <vector>

namespace testsupport::msglib {

// The file version every test definition is written at.
inline constexpr int32_t kTestDefinitionVersion = 857;

struct DefinitionFile {
    std::string fileName;
    defwriter::Definition definition;
};

inline std::vector<DefinitionFile> TestDefinitionFiles() {
    return {
        {"tiny.pcf", TinyDefinition()},
        {"837i-5010.pcf", Claim837Definition(Guide837::Institutional5010)},
        {"837i-4010.pcf", Claim837Definition(Guide837::Institutional4010)},
        {"837p-5010.pcf", Claim837Definition(Guide837::Professional5010)},
        {"x12.pcf", X12Envelope()},
        {"edifact.pcf", EdifactInterchange()},
        {"hl7.pcf", Hl7Message()},
        {"fixed.pcf", FixedWidthFile()},
        {"mapper.pcf", MapperDefinition()},
    };
}

// The definition file for a sample of testsupport/x12, by the sample's name.
inline std::string DefinitionFileForSample(const std::string& sampleName) {
    switch (GuideOfSample(sampleName)) {
    case Guide837::Institutional5010:
        return "837i-5010.pcf";
    case Guide837::Institutional4010:
        return "837i-4010.pcf";
    case Guide837::Professional5010:
        break;
    }
    return "837p-5010.pcf";
}

} // namespace testsupport::msglib
