// Any bytes as the start of a PPM stream: the header reader must stay within
// them and, when it says complete, describe a picture ambx-grab can hold.
#include "tools/ambx-grab/picture_limit.h"
#include "tools/ambx-grab/ppm_header.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ambx::grab::PpmHeader header = ambx::grab::parse_ppm_header(data, size);
    if (header.parse == ambx::grab::HeaderParse::complete) {
        if (header.length > size || header.length > ambx::grab::longest_ppm_header) abort();
        if (!ambx::grab::picture_fits(header.width, header.height, size_t(header.width) * 3))
            abort();
    }
    if (header.parse == ambx::grab::HeaderParse::invalid && header.error == nullptr) abort();
    return 0;
}
