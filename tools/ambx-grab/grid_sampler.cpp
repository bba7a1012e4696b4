/*
 * Turns a picture into one colour per region by summing sampled pixels in grid cells and averaging
 * each region's cells. The constructor fixes the grid once, in fractions of the area. sample()
 * turns the fractions into pixel positions when the area changes, clears the sums, reads the
 * picture in one pass and takes the means. Positions and sums are kept in the object, so two
 * threads must not share a sampler.
 */
#include "tools/ambx-grab/grid_sampler.h"

#include "tools/ambx-grab/linear_light.h"

#include <algorithm>
#include <cmath>

namespace ambx::grab {
namespace {

constexpr double pixels_wanted = 240.0 * 135.0;

} // namespace

int automatic_step(int width, int height)
{
    // A step of n keeps about 1 in n x n pixels, hence the root. 1280 x 720 gives 5.33, rounded up
    // to 6. The product is taken in double because it could overflow an int.
    const double step = std::ceil(std::sqrt(double(width) * height / pixels_wanted));
    return step < 1 ? 1 : static_cast<int>(step);
}

void GridSampler::Axis::add_edge(double edge)
{
    // The first cells + 1 edges stay sorted and distinct. The array starts zeroed, so adding 0.0
    // changes nothing, and adding 1.0 makes the first cell.
    auto *end = edges.begin() + (cells + 1);
    if (std::find(edges.begin(), end, edge) != end) return;
    *end = edge;
    std::sort(edges.begin(), end + 1);
    ++cells;
}

int GridSampler::Axis::cell_at(double edge) const
{
    // Exact comparison works because the same double went through add_edge(). For a region's far
    // edge the index is the end of its cell range.
    return static_cast<int>(std::find(edges.begin(), edges.begin() + cells + 1, edge) -
                            edges.begin());
}

void GridSampler::Axis::lay_out(int from, int to, int step)
{
    const double length = to - from;
    positions.clear();
    for (int cell = 0; cell < cells; ++cell) {
        first_sample[cell] = static_cast<int>(positions.size());
        const double start = from + edges[cell] * length;
        const double span = (edges[cell + 1] - edges[cell]) * length;
        // The cell is cut into count equal parts and read at the middle of each: 40 pixels from 0
        // at step 8 give samples at 4, 12, 20, 28 and 36.
        const int count = std::max(1, static_cast<int>(std::lround(span / step)));
        for (int i = 0; i < count; ++i) {
            const int at = static_cast<int>(start + (i + 0.5) * span / count);
            // Rounding must not carry a sample out of the area, since accumulate() does not check
            // positions.
            positions.push_back(std::clamp(at, from, to - 1));
        }
    }
    first_sample[cells] = static_cast<int>(positions.size());
}

GridSampler::GridSampler(const Regions &regions, int step) : step_(step)
{
    columns_.add_edge(0.0);
    columns_.add_edge(1.0);
    rows_.add_edge(0.0);
    rows_.add_edge(1.0);
    for (const Region &r : regions) {
        columns_.add_edge(r.x0);
        columns_.add_edge(r.x1);
        rows_.add_edge(r.y0);
        rows_.add_edge(r.y1);
    }
    // Looked up only when all edges are in, because an insertion shifts the indices after it.
    for (size_t i = 0; i < regions.size(); ++i)
        blocks_[i] = {columns_.cell_at(regions[i].x0), columns_.cell_at(regions[i].x1),
                      rows_.cell_at(regions[i].y0), rows_.cell_at(regions[i].y1)};
}

int GridSampler::pixels_read() const
{
    return static_cast<int>(columns_.positions.size() * rows_.positions.size());
}

// Per line and cell the sums fit 32 bits (65536 pixels of at most 65535);
// they go into the 64-bit cell sums once per line, which keeps the inner
// loop in 32-bit registers on the small boxes.
template <int Bytes>
void GridSampler::accumulate(const Picture &picture, const PixelChannels &channels)
{
    const ChannelTable &red = channels.red();
    const ChannelTable &green = channels.green();
    const ChannelTable &blue = channels.blue();
    const int *xs = columns_.positions.data();
    for (int row = 0; row < rows_.cells; ++row) {
        auto &cells = sums_[row];
        for (int s = rows_.first_sample[row]; s < rows_.first_sample[row + 1]; ++s) {
            // Positions already include the area's offset, so they count from the picture's own
            // corner.
            const uint8_t *line = picture.pixels + picture.stride * rows_.positions[s];
            for (int column = 0; column < columns_.cells; ++column) {
                uint32_t r = 0, g = 0, b = 0;
                const int end = columns_.first_sample[column + 1];
                for (int i = columns_.first_sample[column]; i < end; ++i) {
                    const uint32_t word = pixel_word<Bytes>(line + xs[i] * Bytes);
                    r += red.linear[red.field(word)];
                    g += green.linear[green.field(word)];
                    b += blue.linear[blue.field(word)];
                }
                cells[column].red += r;
                cells[column].green += g;
                cells[column].blue += b;
            }
        }
    }
}

// Each cell counts by its share of the region, not by how many pixels it
// happened to get: a cell's pixels are one per step only up to rounding.
protocol::Rgb GridSampler::mean(const Block &block) const
{
    double red = 0, green = 0, blue = 0, area = 0;
    for (int row = block.first_row; row < block.end_row; ++row)
        for (int column = block.first_column; column < block.end_column; ++column) {
            const double cell_area = columns_.share(column) * rows_.share(row);
            // A cell 0.01 wide with one sample beside one 0.24 wide with two counts for 4 % of the
            // mean, not for a third.
            const double weight =
                cell_area / (columns_.samples(column, column + 1) * rows_.samples(row, row + 1));
            red += weight * sums_[row][column].red;
            green += weight * sums_[row][column].green;
            blue += weight * sums_[row][column].blue;
            area += cell_area;
        }
    const auto level = [area](double sum) {
        return linear_to_srgb(static_cast<uint32_t>(std::lround(sum / area)));
    };
    return {level(red), level(green), level(blue)};
}

void GridSampler::sample(const Picture &picture, const PixelChannels &channels,
                         const PixelRect &area, protocol::Colours &colours)
{
    // The remembered area starts out empty, so the first real area is laid out; later pictures
    // with the same area reuse the positions.
    if (!(area == laid_out_)) {
        const int step = step_ > 0 ? step_ : automatic_step(area.width(), area.height());
        columns_.lay_out(area.x0, area.x1, step);
        rows_.lay_out(area.y0, area.y1, step);
        laid_out_ = area;
    }
    for (auto &row : sums_) row.fill(Sum{});
    switch (channels.format().bytes_per_pixel) {
    case 2: accumulate<2>(picture, channels); break;
    case 3: accumulate<3>(picture, channels); break;
    default: accumulate<4>(picture, channels); break;
    }
    for (size_t i = 0; i < blocks_.size(); ++i) colours[i] = mean(blocks_[i]);
}

} // namespace ambx::grab
