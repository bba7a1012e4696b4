// Optional smoothing of the five colours: each channel follows the picture
// with a time constant, by the time between pictures rather than their
// number, so that 10 and 60 pictures a second give the same light.
#pragma once

#include "protocol/pipe_protocol.h"

#include <array>
#include <cstdint>

namespace ambx::grab {

class Smoother {
  public:
    // 0: no smoothing, the colours pass as they are.
    explicit Smoother(int64_t time_constant_ns) : time_constant_ns_(time_constant_ns) {}

    protocol::Colours follow(const protocol::Colours &target, int64_t now_ns);

  private:
    int64_t time_constant_ns_;
    bool started_ = false;
    int64_t last_ns_ = 0;
    std::array<std::array<double, 3>, protocol::triplet_count> level_{};
};

} // namespace ambx::grab
