// The findings of a validation run as automation objects: an indexed list of
// validation errors. Both objects hold copies of the library's records, so
// they stay valid after the message changes or is released.
#pragma once

#include "engine/Velmira3Engine.h"

#include <vector>

namespace engine {

HRESULT NewValidationErrorList(std::vector<msglib::ValidationError> errors,
                               IValidationErrorList** out);

} // namespace engine
