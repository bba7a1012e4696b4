// ambx-grab's work per picture, measured with the micro-benchmarks.
#pragma once

namespace ambx::bench {

// A 1920 x 1080 letterboxed picture to five colours, beside the same strided
// read of its pixels without any colour work.
void register_picture_benchmarks();

} // namespace ambx::bench
