// The X12 837 claim definition that ships as definitions/x12-837.pcf:
// institutional and professional claims of the 004010 and 005010
// implementation guides, each transaction set under its functional group and
// interchange, written from the tables of Claim837Guides.cpp.
#pragma once

#include "testsupport/defwriter/Definition.h"

namespace testsupport::msglib::x12 {

// The file version the definition is written at.
inline constexpr int32_t kClaim837DefinitionVersion = 857;

testsupport::defwriter::Definition Claim837Definition();

} // namespace testsupport::msglib::x12
