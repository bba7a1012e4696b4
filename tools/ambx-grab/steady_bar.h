// Which bar to leave out of the picture, from what the pictures showed over
// time: bars come and go with scene cuts, dark scenes and subtitles, and the
// lights must not jump with each of them.
#pragma once

#include <cstdint>
#include <optional>

namespace ambx::grab {

class SteadyBar {
  public:
    // A new thickness must be seen this long, with no other seen between,
    // before it replaces the one in use.
    static constexpr int64_t settle_ns = 2'000'000'000;
    // A bar that no picture confirmed for this long is dropped.
    static constexpr int64_t forget_ns = 30'000'000'000;

    // Starts over for pictures `length` pixels along this direction.
    explicit SteadyBar(int length = 0);

    // The bar in use after a picture that showed `seen` (none: nothing either
    // way) at now_ns. The first thickness seen is taken at once: there is
    // nothing yet to jump from.
    int update(std::optional<int> seen, int64_t now_ns);

  private:
    bool near(int a, int b) const;

    int tolerance_;
    bool known_ = false;
    int bar_ = 0;
    int64_t confirmed_ns_ = 0;
    std::optional<int> candidate_;
    int64_t candidate_since_ns_ = 0;
};

} // namespace ambx::grab
