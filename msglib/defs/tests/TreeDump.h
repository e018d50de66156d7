// Canonical text dumps of loaded condition and equation trees, so tests can
// compare what hand-written bytes and the definition writer load into.
#pragma once

#include "msglib/defs/ConditionExpression.h"
#include "msglib/defs/InputStream.h"
#include "msglib/defs/ValidationEquation.h"

#include <string>
#include <vector>

namespace dumptest {

std::string Dump(const msglib::ConditionExpression& c);
std::string Dump(const msglib::EquationExpression& e);
std::string Dump(const msglib::ValidationEquation& e);

// Loads one record from the bytes and checks that it used every byte.
std::string DumpCondition(const std::vector<uint8_t>& bytes, int32_t version = 857);
std::string DumpEquation(const std::vector<uint8_t>& bytes, int32_t version = 857);

} // namespace dumptest
