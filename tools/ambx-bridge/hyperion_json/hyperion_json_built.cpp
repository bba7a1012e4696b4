#include "tools/ambx-bridge/hyperion_json/hyperion_json_built.h"

namespace ambx::bridge {

// Apart from the input, so that the options know it without linking the input.
bool hyperion_json_built() { return AMBX_HYPERION_JSON_BUILT; }

} // namespace ambx::bridge
