// The lights of the emulated controllers, live, on the terminal's last line:
// true-colour blocks for lights 0 to 4 of each controller. The lines above
// scroll on their own, so the command's output passes the lights by.
#pragma once

#include "controller_model/controller_model.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ambx::virt {

class LightsLine {
  public:
    // Takes the terminal on standard error and shows every light dark.
    explicit LightsLine(std::vector<const ambx::ControllerModel *> controllers);
    // Gives the terminal back as it found it.
    ~LightsLine();
    LightsLine(const LightsLine &) = delete;
    LightsLine &operator=(const LightsLine &) = delete;

    void refresh(); // redraws when a light changed
    void resize();  // after the terminal changed its size

  private:
    void reserve_last_line();
    void draw();

    std::vector<const ambx::ControllerModel *> controllers_;
    std::vector<std::array<uint32_t, 16>> shown_;
    int rows_ = 24;
    int columns_ = 80;
};

} // namespace ambx::virt
