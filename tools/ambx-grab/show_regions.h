// What --show-regions prints: each triplet's region and the lights that it
// drives, which differ between ambxd's direct mode and its fader mode (-f).
#pragma once

#include "tools/ambx-grab/regions.h"

#include <cstdio>

namespace ambx::grab {

void show_regions(const Regions &regions, FILE *out);

} // namespace ambx::grab
