#include "tools/ambx-virtual/lights_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace ambx::virt {

namespace {

constexpr int lights_shown = 5;
constexpr int columns_per_controller = 4 + 4 * lights_shown;

// Each piece of the terminal's state goes out in one write(): the terminal
// takes it whole, never mixed with a line from the command.
void put(const std::string &text)
{
    const char *at = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t written = write(STDERR_FILENO, at, left);
        if (written <= 0) return;
        at += written;
        left -= static_cast<size_t>(written);
    }
}

std::string block(uint32_t colour)
{
    char text[48];
    snprintf(text, sizeof text, "\033[48;2;%u;%u;%um   \033[0m ", colour >> 16 & 0xFF,
             colour >> 8 & 0xFF, colour & 0xFF);
    return text;
}

} // namespace

LightsLine::LightsLine(PluggedControllers controllers)
    : controllers_(std::move(controllers)), shown_(controllers_().size())
{
    reserve_last_line();
    draw();
}

LightsLine::~LightsLine() { put("\0337\033[r\033[" + std::to_string(rows_) + ";1H\033[2K\0338"); }

void LightsLine::reserve_last_line()
{
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 1) {
        rows_ = size.ws_row;
        columns_ = size.ws_col;
    }
    // A new line first, so the cursor stays above the reserved one; setting the
    // scroll region moves the cursor home, hence the save and restore.
    put("\n\033[1A\0337\033[1;" + std::to_string(rows_ - 1) + "r\0338");
}

void LightsLine::resize()
{
    reserve_last_line();
    draw();
}

void LightsLine::refresh()
{
    const std::vector<const ambx::ControllerModel *> controllers = controllers_();
    bool changed = controllers.size() != shown_.size();
    shown_.resize(controllers.size());
    for (size_t i = 0; i < controllers.size(); ++i) {
        const std::array<uint32_t, 16> lights = controllers[i]->lights();
        changed = changed || lights != shown_[i];
        shown_[i] = lights;
    }
    if (changed) draw();
}

void LightsLine::draw()
{
    std::string line = "\0337\033[" + std::to_string(rows_) + ";1H\033[2K";
    const size_t fitting = static_cast<size_t>(columns_ / columns_per_controller);
    for (size_t i = 0; i < shown_.size() && i < fitting; ++i) {
        line += " c" + std::to_string(i) + " ";
        for (int address = 0; address < lights_shown; ++address)
            line += block(shown_[i][static_cast<size_t>(address)]);
    }
    put(line + "\0338");
}

} // namespace ambx::virt
