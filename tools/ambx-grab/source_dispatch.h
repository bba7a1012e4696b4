// Opens the source that the SOURCE argument names.
#pragma once

#include "tools/ambx-grab/options.h"
#include "tools/ambx-grab/picture_source.h"

#include <memory>

namespace ambx::grab {

// Says why on standard error and returns nullptr when it cannot.
std::unique_ptr<PictureSource> open_source(const Options &options);

} // namespace ambx::grab
