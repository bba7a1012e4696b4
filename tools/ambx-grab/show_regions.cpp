#include "tools/ambx-grab/show_regions.h"

namespace ambx::grab {
namespace {

// ambxd sends C1, C2, C1, C3, C2 to light addresses 0 to 4 in direct mode;
// its fader drives addresses 0, 2, 3, 4, 1 from the same five slots, so the
// lights of C1, C2 and C3 differ between the modes. Triplets 0 and 4 are
// not shown by ambxd at all.
struct Lights {
    const char *direct;
    const char *fader;
};

constexpr Lights lights_of_triplet[frames::triplet_count] = {
    {"none", "none"}, {"0 and 2", "0 and 3"}, {"1 and 4", "1 and 2"}, {"3", "4"}, {"none", "none"},
};

} // namespace

void show_regions(const Regions &regions, FILE *out)
{
    fputs("Regions in fractions of the picture without its black bars (x from the left,\n"
          "y from the top), and the light addresses of ambxd that each triplet drives:\n"
          "triplet  x0     y0     x1     y1     direct mode  fader mode (-f)\n",
          out);
    for (size_t t = 0; t < regions.size(); ++t) {
        const Region &r = regions[t];
        fprintf(out, "%-8zu %-6.3g %-6.3g %-6.3g %-6.3g %-12s %s\n", t, r.x0, r.y0, r.x1, r.y1,
                lights_of_triplet[t].direct, lights_of_triplet[t].fader);
    }
}

} // namespace ambx::grab
