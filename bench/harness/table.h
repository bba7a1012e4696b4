#pragma once

#include "bench/harness/figures.h"

#include <cstdio>

namespace ambx::bench {

// One markdown table: each row a figure, its floor and their ratio; a figure
// that was not measured shows as a dash.
void print_table(const Figures &figures, FILE *out);

} // namespace ambx::bench
