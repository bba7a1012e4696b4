/*
 * Prints one row for each triplet with its region and the lights it drives in either mode. The
 * protocol's tables lead from a light or slot to its triplet, so they are searched backwards into
 * one flag per address, which in_words() turns into text.
 */
#include "tools/ambx-grab/show_regions.h"

#include <array>
#include <string>

namespace ambx::grab {
namespace {

using protocol::light_count;
using Addresses = std::array<bool, light_count>;

// Light addresses of ambxd that show `triplet` in direct mode.
Addresses direct_lights(int triplet)
{
    Addresses shown{};
    for (int address = 0; address < light_count; ++address)
        shown[address] = protocol::direct_triplet_of_light[address] == triplet;
    return shown;
}

// Light addresses of ambxd that show `triplet` in fader mode.
Addresses fader_lights(int triplet)
{
    // The triplet table goes by slot here, so fader_light_order turns each match into an address.
    // Flags make the addresses print in ascending order, whatever the order of the slots.
    Addresses shown{};
    for (int slot = 0; slot < light_count; ++slot)
        if (protocol::fader_triplet_of_slot[slot] == triplet)
            shown[protocol::fader_light_order[slot]] = true;
    return shown;
}

// "none", "3", "0 and 2".
std::string in_words(const Addresses &shown)
{
    std::string words;
    for (int address = 0; address < light_count; ++address)
        if (shown[address]) words += (words.empty() ? "" : " and ") + std::to_string(address);
    return words.empty() ? "none" : words;
}

} // namespace

void show_regions(const Regions &regions, FILE *out)
{
    fputs("Regions in fractions of the picture without its black bars (x from the left,\n"
          "y from the top), and the light addresses of ambxd that each triplet drives:\n"
          "triplet  x0     y0     x1     y1     direct mode  fader mode (-f)\n",
          out);
    for (int t = 0; t < protocol::triplet_count; ++t) {
        const Region &r = regions[static_cast<size_t>(t)];
        // The field widths match the heading above; change both together.
        fprintf(out, "%-8d %-6.3g %-6.3g %-6.3g %-6.3g %-12s %s\n", t, r.x0, r.y0, r.x1, r.y1,
                in_words(direct_lights(t)).c_str(), in_words(fader_lights(t)).c_str());
    }
}

} // namespace ambx::grab
