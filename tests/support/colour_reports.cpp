#include "tests/support/colour_reports.h"

#include <algorithm>

namespace ambx::test {

bool is_colour_report(const TransferRecord &record)
{
    return record.call == UsbCall::interrupt_write && record.bytes.size() == 6 &&
           (record.bytes[1] & 0x0F) == 0x0B && record.bytes[2] == 0x03;
}

std::vector<ColourReport> colour_reports(const std::vector<TransferRecord> &records)
{
    std::vector<ColourReport> reports;
    for (const TransferRecord &r : records) {
        if (!is_colour_report(r)) continue;
        const uint32_t colour = uint32_t{r.bytes[3]} << 16 | uint32_t{r.bytes[4]} << 8 | r.bytes[5];
        reports.push_back(
            {r.bytes[1] >> 4, colour, static_cast<uint8_t>(r.bytes[0] >> 4), r.result});
    }
    return reports;
}

std::function<bool(const std::vector<TransferRecord> &)> colour_reports_reach(size_t count)
{
    return [count](const std::vector<TransferRecord> &records) {
        return static_cast<size_t>(
                   std::count_if(records.begin(), records.end(), is_colour_report)) >= count;
    };
}

} // namespace ambx::test
