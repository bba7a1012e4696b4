/*
 * Computes what to show from stored start and end times and the caller's clock, with no timer of
 * its own. A flash hides a fade without stopping it: the fade's times run on underneath.
 */
#include "tools/ambx-bridge/light_motion.h"

#include <algorithm>
#include <cmath>

namespace ambx::bridge {
namespace {

uint8_t between(uint8_t from, uint8_t to, double share)
{
    // Rounds to the nearest: 100 to 200 at 0.25 gives 125. The share must lie in 0 to 1 to fit a
    // byte.
    return static_cast<uint8_t>(std::lround(from + (to - from) * share));
}

protocol::Rgb between(protocol::Rgb from, protocol::Rgb to, double share)
{
    return {between(from.red, to.red, share), between(from.green, to.green, share),
            between(from.blue, to.blue, share)};
}

} // namespace

void LightMotion::fade(const protocol::Colours &before, int64_t now_ns, int64_t duration_ns)
{
    from_ = before;
    fade_start_ns_ = now_ns;
    // A duration of zero or less ends the fade at once, so shown() returns the held colours.
    fade_end_ns_ = now_ns + std::max<int64_t>(duration_ns, 0);
}

void LightMotion::flash(const protocol::Colours &colours, int64_t now_ns, int64_t duration_ns)
{
    flash_colours_ = colours;
    flash_start_ns_ = now_ns;
    flash_end_ns_ = now_ns + duration_ns;
}

protocol::Colours LightMotion::shown(const protocol::Colours &held, int64_t now_ns) const
{
    // Even half blinks show the colours, odd ones black: 700 ms in, 700 / 500 is 1, so black.
    if (flashing(now_ns))
        return ((now_ns - flash_start_ns_) / blink_ns) % 2 == 0 ? flash_colours_
                                                                : protocol::Colours{};
    if (!fading(now_ns)) return held;
    const double share = static_cast<double>(now_ns - fade_start_ns_) /
                         static_cast<double>(fade_end_ns_ - fade_start_ns_);
    protocol::Colours colours;
    for (size_t t = 0; t < colours.size(); ++t) colours[t] = between(from_[t], held[t], share);
    return colours;
}

int64_t LightMotion::next_change_ns(int64_t now_ns) const
{
    // The next blink edge, 1000 ms when 700 ms in, or the flash's end if sooner.
    if (flashing(now_ns))
        return std::min(flash_end_ns_,
                        flash_start_ns_ + ((now_ns - flash_start_ns_) / blink_ns + 1) * blink_ns);
    if (fading(now_ns)) return std::min(fade_end_ns_, now_ns + protocol::reader_tick_ns);
    return frames::never;
}

} // namespace ambx::bridge
