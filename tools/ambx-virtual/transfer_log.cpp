/*
 * Formats each USB event as one line of text and appends it to a file that the log owns from
 * construction on and closes when destroyed. Times are counted from the start point handed in, so
 * events must carry steady_clock times.
 */
#include "tools/ambx-virtual/transfer_log.h"

namespace ambx::virt {

TransferLog::TransferLog(FILE *file, std::chrono::steady_clock::time_point start)
    : file_(file), start_(start)
{
}

TransferLog::~TransferLog() { fclose(file_); }

namespace {

bool is_transfer(ambx::UsbCall call)
{
    return call == ambx::UsbCall::interrupt_write || call == ambx::UsbCall::interrupt_read;
}

bool has_value(ambx::UsbCall call)
{
    return call != ambx::UsbCall::open && call != ambx::UsbCall::close && !is_transfer(call);
}

} // namespace

void TransferLog::write(const std::string &device, const ambx::UsbEvent &event)
{
    char field[64];
    const std::chrono::duration<double> since = event.time - start_;
    snprintf(field, sizeof field, "%.6f ", since.count());
    std::string line = field + device + ' ' + ambx::usb_call_name(event.call);
    // Every call overwrites field, which is fine because its text has been copied into line by
    // then.
    auto add = [&](const char *format, int number) {
        snprintf(field, sizeof field, format, number);
        line += field;
    };
    if (is_transfer(event.call)) {
        add(" ep=0x%02x", event.endpoint);
        add(" len=%d", event.length);
    }
    // A negative timeout_ms means that no time-out was seen, so the field is left out.
    if (is_transfer(event.call) && event.timeout_ms >= 0) add(" timeout=%d", event.timeout_ms);
    if (has_value(event.call)) add(" value=%d", event.value);
    add(" result=%d", event.result);
    if (is_transfer(event.call)) {
        line += " bytes=";
        for (uint8_t byte : event.bytes) add("%02x", byte);
    }
    line += '\n';
    fputs(line.c_str(), file_);
    // Flushed per line, so a reader can follow the log while the command runs.
    fflush(file_);
}

} // namespace ambx::virt
