// The lights of the emulated controllers, live, on the terminal's last line:
// true-colour blocks for lights 0 to 4 of each controller. The lines above
// scroll on their own, so the command's output passes the lights by.
#pragma once

#include "controller_model/controller_model.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace ambx::virt {

// The controllers as they are plugged in at the moment of asking.
using PluggedControllers = std::function<std::vector<const ambx::ControllerModel *>()>;

class LightsLine {
  public:
    // Takes the terminal on standard error and shows every light dark.
    explicit LightsLine(PluggedControllers controllers);
    // Gives the terminal back as it found it.
    ~LightsLine();
    LightsLine(const LightsLine &) = delete;
    LightsLine &operator=(const LightsLine &) = delete;

    void refresh(); // redraws when a light changed
    void resize();  // after the terminal changed its size

  private:
    void reserve_last_line();
    void draw();

    PluggedControllers controllers_;
    std::vector<std::array<uint32_t, 16>> shown_;
    int rows_ = 24;
    int columns_ = 80;
};

} // namespace ambx::virt
