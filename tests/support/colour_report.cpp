/*
 * Decodes raw transfer bytes into colour reports and filters the model's events down to them,
 * keeping their order and write results.
 */
#include "tests/support/colour_report.h"

#include "driver/ambx.h"

namespace ambx::test {

std::optional<ColourReport> colour_report(const Bytes &bytes, int result)
{
    // The length is tested first, so the indexing after it stays in range.
    if (bytes.size() != AMBX_COLOR_REPORT_LENGTH || (bytes[1] & 0x0F) != 0x0B || bytes[2] != 0x03)
        return std::nullopt;
    // For 11 0b 03 ff 80 00 this gives address 0, colour 0xff8000 and sequence 1.
    const uint32_t colour = uint32_t{bytes[3]} << 16 | uint32_t{bytes[4]} << 8 | bytes[5];
    return ColourReport{bytes[1] >> 4, colour, static_cast<uint8_t>(bytes[0] >> 4), result};
}

std::vector<ColourReport> colour_reports(const std::vector<UsbEvent> &events)
{
    std::vector<ColourReport> reports;
    for (const UsbEvent &event : events) {
        if (event.call != UsbCall::interrupt_write) continue;
        if (const std::optional<ColourReport> report = colour_report(event.bytes, event.result))
            reports.push_back(*report);
    }
    return reports;
}

std::vector<LightColour> lights_told(const std::vector<ColourReport> &reports)
{
    std::vector<LightColour> lights;
    for (const ColourReport &report : reports) lights.push_back({report.address, report.colour});
    return lights;
}

} // namespace ambx::test
