// The page that shows and steers the bridge, compiled into the program so
// that it works on a box without internet. It is a client of the JSON API
// and the event stream like any other.
#pragma once

#include <string_view>

namespace ambx::bridge {

struct PageFile {
    std::string_view path;
    const char *type;
    std::string_view body;
};

// Null for a path that is not one of the page's files.
const PageFile *find_page_file(std::string_view path);

} // namespace ambx::bridge
