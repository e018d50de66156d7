// Compiled, never linked, by the field-name checks of this folder's
// CMakeLists.txt with CLAIM_FIELD set to a name: a table that names a field
// the catalogue does not have must stop the build, and one that names a
// real field must compile.
#include "claims/record/ub92_field_catalogue.h"

#define FIELD_TEXT(name) #name
#define FIELD_NAME(name) FIELD_TEXT(name)

namespace corvix {

constexpr Ub92FieldName kCheckedTable[] = {"practice_name", FIELD_NAME(CLAIM_FIELD), ""};

} // namespace corvix
