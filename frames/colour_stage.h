// Applies a calibration to the five colours of every frame. The curves are
// tables worked out once, so a frame costs a few lookups and no pow().
#pragma once

#include "frames/calibration.h"
#include "protocol/pipe_protocol.h"

namespace ambx::frames {

class ColourStage {
  public:
    explicit ColourStage(const Calibration &calibration = {});

    protocol::Rgb apply(protocol::Rgb colour) const;
    protocol::Colours apply(const protocol::Colours &colours) const;

  private:
    protocol::Rgb saturated(protocol::Rgb colour) const;
    protocol::Rgb at_least_minimum(protocol::Rgb colour) const;

    // gamma, then white balance and brightness, for each input level
    std::array<std::array<uint8_t, 256>, 3> curves_;
    int saturation_256_; // the saturation in 1/256 steps
    uint8_t minimum_level_;
};

} // namespace ambx::frames
