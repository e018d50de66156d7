// The checks of the syntax rules that segments and composites carry: how the
// presence of their fields depends on each other. The segment and composite
// validators run a rule set over the field elements they hold and report
// each broken rule as one finding.
#pragma once

#include "msglib/instances/ValidationError.h"

#include <cstdint>
#include <list>

namespace msglib {

class FieldDefn;
class InternalElement;
class SyntaxRuleBase;
class SyntaxRuleSet;

// What a rule needs to know of a field: whether it has an element, and
// whether that element holds anything.
enum class FieldPresence : uint8_t { kAbsent, kEmpty, kFilled };

// Checks one rule over the fields of `element` (a segment or composite):
// `fieldDefns` are its field definitions (their names go into the finding),
// `fields` its field elements by field index, null where a field has no
// element. True when the rule holds; otherwise appends exactly one finding
// (path: the element's path, "/" and the field the rule names; the element's
// segment number and numerical path; 1024 to 1028) and answers false. A field
// index outside either array is left out of the check, so a malformed rule
// never reads past what it is handed.
bool CheckRule(const SyntaxRuleBase& rule, const FieldDefn* fieldDefns, int32_t fieldDefnCount,
               InternalElement& element, InternalElement* const* fields, int32_t fieldCount,
               std::list<ValidationError>& errors);

// Checks every rule of the set in order; answers how many failed.
int32_t CheckRules(const SyntaxRuleSet& rules, const FieldDefn* fieldDefns, int32_t fieldDefnCount,
                   InternalElement& element, InternalElement* const* fields, int32_t fieldCount,
                   std::list<ValidationError>& errors);

// The same checks, told each field's presence instead of handed its element.
int32_t CheckRules(const SyntaxRuleSet& rules, const FieldDefn* fieldDefns, int32_t fieldDefnCount,
                   InternalElement& element, const FieldPresence* presence, int32_t fieldCount,
                   std::list<ValidationError>& errors);

} // namespace msglib
