// Reads a picture in one strided pass into a few cells of linear-light sums
// and averages the five regions from them.
//
// The grid's edges are the regions' own edges, so every region is a whole
// block of cells and no pixel is split between cells: there are at most 11
// columns and 11 rows however the regions lie, and the sums stay in a fixed
// array. The pass reads one pixel per step x step block, spread evenly inside
// each cell, so each cell has at least one pixel however thin it is.
#pragma once

#include "protocol/pipe_protocol.h"
#include "tools/ambx-grab/pixel_channels.h"
#include "tools/ambx-grab/regions.h"

#include <array>
#include <cstdint>
#include <vector>

namespace ambx::grab {

// Pixels from x0 to x1 - 1 and y0 to y1 - 1.
struct PixelRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;

    int width() const { return x1 - x0; }
    int height() const { return y1 - y0; }
    friend bool operator==(const PixelRect &, const PixelRect &) = default;
};

// About 240 x 135 pixels whatever the picture's size: every 8th pixel of a
// 1920 x 1080 picture, every pixel of a 160 x 90 one.
int automatic_step(int width, int height);

class GridSampler {
  public:
    // step 0 picks automatic_step for the area sampled.
    GridSampler(const Regions &regions, int step);

    // The colours of the regions laid over area, which lies inside the
    // picture; channels read the picture's format.
    void sample(const Picture &picture, const PixelChannels &channels, const PixelRect &area,
                protocol::Colours &colours);

    // Pixels the last pass read.
    int pixels_read() const;

  private:
    static constexpr int max_edges = 2 * protocol::triplet_count + 2;
    static constexpr int max_cells = max_edges - 1;

    // One direction of the grid: its edges in fractions, where its samples
    // lie in pixels, and which samples each cell holds.
    struct Axis {
        std::array<double, max_edges> edges{};
        int cells = 0;
        std::vector<int> positions;
        std::array<int, max_cells + 1> first_sample{};

        void add_edge(double edge);
        int cell_at(double edge) const;
        void lay_out(int from, int to, int step);
        int samples(int first_cell, int end_cell) const
        {
            return first_sample[end_cell] - first_sample[first_cell];
        }
        double share(int cell) const { return edges[cell + 1] - edges[cell]; }
    };

    struct Sum {
        uint64_t red = 0;
        uint64_t green = 0;
        uint64_t blue = 0;
    };

    // Cell ranges [first, end) of one region in both directions.
    struct Block {
        int first_column = 0;
        int end_column = 0;
        int first_row = 0;
        int end_row = 0;
    };

    template <int Bytes> void accumulate(const Picture &picture, const PixelChannels &channels);
    protocol::Rgb mean(const Block &block) const;

    int step_;
    Axis columns_;
    Axis rows_;
    std::array<Block, protocol::triplet_count> blocks_{};
    PixelRect laid_out_{};
    std::array<std::array<Sum, max_cells>, max_cells> sums_{};
};

} // namespace ambx::grab
