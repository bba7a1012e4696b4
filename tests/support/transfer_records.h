// ambx-virtual's transfer log read back into records: one per USB call that
// reached an emulated device. The line format is described with its writer in
// tools/ambx-virtual/transfer_log.h.
#pragma once

#include "controller_model/controller_model.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ambx::test {

struct TransferRecord {
    double time = 0;    // seconds since ambx-virtual started
    std::string device; // c0, c1, ... controllers; f0, ... foreign devices
    UsbCall call{};
    int endpoint = -1;   // transfers only
    int length = -1;     // transfers only: bytes offered, or the read's buffer size
    int timeout_ms = -1; // reads nobody answered: how long they waited
    int value = -1;      // configuration, interface or alternate setting
    int result = 0;      // count or 0, or a negative errno
    Bytes bytes;         // transfers: written or received
};

std::optional<TransferRecord> parse_transfer_line(std::string_view line);

// Every whole line of the log at `path` as it stands; a line that does not
// parse fails the running test.
std::vector<TransferRecord> read_transfer_log(const std::string &path);

// Waits at most `bound` until `done` holds for the log (watching the folder
// it is in), and returns the log as it then stands.
std::vector<TransferRecord>
wait_for_transfers(const std::string &path,
                   const std::function<bool(const std::vector<TransferRecord> &)> &done,
                   std::chrono::milliseconds bound);

// The records of one device, optionally only those of one call.
std::vector<TransferRecord> of_device(const std::vector<TransferRecord> &records,
                                      const std::string &device,
                                      std::optional<UsbCall> call = std::nullopt);

} // namespace ambx::test
