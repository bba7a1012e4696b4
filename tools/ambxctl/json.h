// JSON strings for ambxctl's --json output.
#pragma once

#include <string>
#include <string_view>

namespace ambx::ctl {

// `text` as a JSON string, quotes included. Bytes from 0x80 up are taken as
// ISO-8859-1, as the controller's descriptions are, so the result is always
// valid UTF-8 JSON whatever the bytes were.
std::string json_string(std::string_view text);

} // namespace ambx::ctl
