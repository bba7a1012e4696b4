/*
 * Picks the colour reports out of logged transfers, leaving the decoding to colour_report. Only
 * interrupt writes count, whatever their result, so a failed write is still listed.
 */
#include "tests/support/colour_reports.h"

#include <algorithm>

namespace ambx::test {

bool is_colour_report(const TransferRecord &record)
{
    return record.call == UsbCall::interrupt_write && colour_report(record.bytes).has_value();
}

std::vector<ColourReport> colour_reports(const std::vector<TransferRecord> &records)
{
    std::vector<ColourReport> reports;
    for (const TransferRecord &r : records)
        if (r.call == UsbCall::interrupt_write)
            if (const std::optional<ColourReport> report = colour_report(r.bytes, r.result))
                reports.push_back(*report);
    return reports;
}

std::function<bool(const std::vector<TransferRecord> &)> colour_reports_reach(size_t count)
{
    // The count is captured by value because the predicate outlives this call.
    return [count](const std::vector<TransferRecord> &records) {
        return static_cast<size_t>(
                   std::count_if(records.begin(), records.end(), is_colour_report)) >= count;
    };
}

} // namespace ambx::test
