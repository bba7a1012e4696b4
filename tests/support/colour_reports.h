// The colour reports among the transfers ambx-virtual logged: what the lights
// were told, in the order they were told it.
#pragma once

#include "tests/support/colour_report.h"
#include "tests/support/transfer_records.h"

#include <functional>
#include <vector>

namespace ambx::test {

bool is_colour_report(const TransferRecord &record);

std::vector<ColourReport> colour_reports(const std::vector<TransferRecord> &records);

// For wait_for_transfers: at least `count` colour reports have been written.
std::function<bool(const std::vector<TransferRecord> &)> colour_reports_reach(size_t count);

} // namespace ambx::test
