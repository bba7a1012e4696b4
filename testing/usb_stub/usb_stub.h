// A libusb-0.1 stand-in that answers every call at once, linked in place of
// libusb where the bench measures the daemon's own cost: one controller on
// one bus, every write accepted whole. Unlike the tests' double it models no
// controller and logs nothing unless asked, so that its own cost stays a few
// nanoseconds per report.
#pragma once

#include "testing/report_log/report_log.h"

#include <usb.h>

#include <cstdint>

namespace ambx::bench {

// From now on every interrupt write appends its time and bytes to `log`;
// nullptr stops that.
void stub_log_reports(ambx_bench_log *log);

uint64_t stub_writes();

// `hook` runs inside the write that brings the count to `writes`: how a bench
// ends a loop that has no end of its own.
void stub_call_after_writes(uint64_t writes, void (*hook)());

} // namespace ambx::bench
