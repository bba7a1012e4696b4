// Turns pictures into the five colours: finds the black bars, reads the rest
// of the picture once into the regions' cells, averages in linear light.
// Allocates only when the picture's size or the bars change.
#pragma once

#include "protocol/pipe_protocol.h"
#include "tools/ambx-grab/grid_sampler.h"
#include "tools/ambx-grab/pixel_channels.h"
#include "tools/ambx-grab/regions.h"
#include "tools/ambx-grab/steady_bar.h"

#include <cstdint>

namespace ambx::grab {

struct AnalyserSettings {
    Regions regions = protocol::screen_regions;
    // Read one pixel in step x step; 0 picks one from the picture's size.
    int step = 0;
    bool detect_borders = true;
};

class PictureAnalyser {
  public:
    explicit PictureAnalyser(const AnalyserSettings &settings);

    // The colours of the picture taken at now_ns (a monotonic clock; the bars
    // settle by time, not by the number of pictures). A picture that no
    // source makes (empty, wider than 65536 pixels, lines shorter than its
    // width, an unknown layout) is black.
    protocol::Colours analyse(const Picture &picture, int64_t now_ns);

    // The part of the last picture the regions were laid over.
    const PixelRect &area() const { return area_; }
    // Pixels the last picture's grid pass read.
    int pixels_read() const { return sampler_.pixels_read(); }

  private:
    bool readable(const Picture &picture);

    bool detect_borders_;
    PixelChannels channels_;
    GridSampler sampler_;
    int width_ = 0;
    int height_ = 0;
    SteadyBar letterbox_;
    SteadyBar pillarbox_;
    PixelRect area_{};
};

} // namespace ambx::grab
