#include "tools/ambx-grab/smoother.h"

#include <cmath>

namespace ambx::grab {
namespace {

uint8_t rounded(double level) { return static_cast<uint8_t>(std::lround(level)); }

} // namespace

// An exponential approach: after a time t the remaining distance has shrunk
// by exp(-t / time constant) whether t passed in one step or in many.
protocol::Colours Smoother::follow(const protocol::Colours &target, int64_t now_ns)
{
    if (time_constant_ns_ == 0) return target;
    const double kept =
        started_ ? std::exp(-static_cast<double>(now_ns - last_ns_) / time_constant_ns_) : 0;
    started_ = true;
    last_ns_ = now_ns;
    protocol::Colours out;
    for (size_t t = 0; t < target.size(); ++t) {
        auto &level = level_[t];
        const protocol::Rgb to = target[t];
        level[0] = to.red + (level[0] - to.red) * kept;
        level[1] = to.green + (level[1] - to.green) * kept;
        level[2] = to.blue + (level[2] - to.blue) * kept;
        out[t] = {rounded(level[0]), rounded(level[1]), rounded(level[2])};
    }
    return out;
}

} // namespace ambx::grab
