/*
 * Measures a picture's black bars and averages what lies between them into colours. analyse calls
 * readable first, which hands the format to channels_, because the bar measurement and the sampler
 * both use it. An unreadable picture returns black and leaves the settled bars and area_
 * untouched.
 */
#include "tools/ambx-grab/picture_analyser.h"

#include "tools/ambx-grab/black_bars.h"

namespace ambx::grab {
namespace {

// Keeps a line's sum in a cell within 32 bits.
constexpr int widest_picture = 65536;

} // namespace

PictureAnalyser::PictureAnalyser(const AnalyserSettings &settings)
    : detect_borders_(settings.detect_borders), sampler_(settings.regions, settings.step)
{
}

bool PictureAnalyser::readable(const Picture &picture)
{
    if (!picture.pixels || picture.width < 1 || picture.height < 1 ||
        picture.width > widest_picture || !channels_.use(picture.format))
        return false;
    return picture.stride >= size_t(picture.width) * picture.format.bytes_per_pixel;
}

protocol::Colours PictureAnalyser::analyse(const Picture &picture, int64_t now_ns)
{
    protocol::Colours colours{};
    if (!readable(picture)) return colours;
    // Bars settled for one picture size mean nothing in another, so both start afresh.
    if (picture.width != width_ || picture.height != height_) {
        width_ = picture.width;
        height_ = picture.height;
        letterbox_ = SteadyBar(height_);
        pillarbox_ = SteadyBar(width_);
    }
    int letterbox = 0;
    int pillarbox = 0;
    if (detect_borders_) {
        const BarEvidence seen = measure_bars(picture, channels_);
        letterbox = letterbox_.update(seen.letterbox, now_ns);
        pillarbox = pillarbox_.update(seen.pillarbox, now_ns);
    }
    // Bars come off both sides alike: 1920 x 1080 with a letterbox of 140 gives {0, 140, 1920,
    // 940}.
    area_ = {pillarbox, letterbox, width_ - pillarbox, height_ - letterbox};
    sampler_.sample(picture, channels_, area_, colours);
    return colours;
}

} // namespace ambx::grab
