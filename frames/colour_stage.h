// Applies a calibration to the five colours of every frame. The curves are
// tables worked out once, so a frame costs a few lookups and no pow().
#pragma once

#include "frames/calibration.h"
#include "frames/colours.h"

namespace ambx::frames {

class ColourStage {
  public:
    explicit ColourStage(const Calibration &calibration = {});

    Rgb apply(Rgb colour) const;
    Colours apply(const Colours &colours) const;

  private:
    Rgb saturated(Rgb colour) const;
    Rgb at_least_minimum(Rgb colour) const;

    // gamma, then white balance and brightness, for each input level
    std::array<std::array<uint8_t, 256>, 3> curves_;
    int saturation_256_; // the saturation in 1/256 steps
    uint8_t minimum_level_;
};

} // namespace ambx::frames
