/*
 * Parses a header in one pass and keeps nothing between calls, so input that was too short is
 * parsed again from its start once there is more. Reader steps over separators and digits;
 * parse_ppm_header() checks the magic, the three numbers and the limits in turn. Running out of
 * bytes means incomplete, until the length cap makes it invalid.
 */
#include "tools/ambx-grab/ppm_header.h"

#include "tools/ambx-grab/picture_limit.h"

#include <climits>
#include <initializer_list>

namespace ambx::grab {
namespace {

bool blank(uint8_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool digit(uint8_t c) { return c >= '0' && c <= '9'; }

class Reader {
  public:
    Reader(const uint8_t *bytes, size_t size) : bytes_(bytes), size_(size) {}

    // Blanks and comments before a number; false when the bytes ran out.
    bool skip_separators()
    {
        for (;;) {
            if (at_ == size_) return false;
            // Stops at the newline, which the next turn skips as a blank.
            if (bytes_[at_] == '#') {
                while (at_ < size_ && bytes_[at_] != '\n') ++at_;
            } else if (blank(bytes_[at_])) {
                ++at_;
            } else {
                return true;
            }
        }
    }

    // A number from 1 to `max`; the bytes must go on past its digits, since
    // more digits could follow.
    PpmHeader number(int max, int &value, const char *error)
    {
        if (!skip_separators()) return {};
        if (!digit(bytes_[at_])) return invalid(error);
        long long n = 0;
        for (; at_ < size_ && digit(bytes_[at_]); ++at_) {
            n = n * 10 + (bytes_[at_] - '0');
            // Checked after each digit, so n stays below about ten times max and cannot overflow a
            // long long, however many digits follow.
            if (n > max) return invalid(error);
        }
        if (at_ == size_) return {};
        if (n == 0) return invalid(error);
        value = static_cast<int>(n);
        return {HeaderParse::complete};
    }

    size_t at() const { return at_; }
    uint8_t current() const { return bytes_[at_]; }
    void step() { ++at_; }

    static PpmHeader invalid(const char *error) { return {HeaderParse::invalid, 0, 0, 0, error}; }

  private:
    const uint8_t *bytes_;
    size_t size_;
    size_t at_ = 0;
};

PpmHeader checked(PpmHeader header, size_t size)
{
    // Without this cap an endless comment would keep the answer at incomplete for ever.
    if (header.parse == HeaderParse::incomplete && size >= longest_ppm_header)
        return Reader::invalid("a header that goes on and on");
    return header;
}

PpmHeader checked_length(PpmHeader header)
{
    if (header.length > longest_ppm_header) return Reader::invalid("a header that goes on and on");
    return header;
}

} // namespace

PpmHeader parse_ppm_header(const uint8_t *bytes, size_t size)
{
    Reader reader(bytes, size);
    if (size < 2) return checked({}, size);
    if (bytes[0] != 'P' || bytes[1] != '6') return Reader::invalid("not a binary PPM (P6) picture");
    reader.step();
    reader.step();
    // Refuses "P65 ..." instead of reading 5 as the width. With only "P6" at hand, the loop below
    // answers incomplete.
    if (size > 2 && !blank(bytes[2]) && bytes[2] != '#')
        return Reader::invalid("not a binary PPM (P6) picture");
    PpmHeader header;
    int maxval = 0;
    for (int *value : {&header.width, &header.height, &maxval}) {
        const bool is_maxval = value == &maxval;
        const PpmHeader part =
            reader.number(is_maxval ? 65535 : INT_MAX, *value,
                          is_maxval ? "a bad largest value" : "a bad width or height");
        if (part.parse != HeaderParse::complete) return checked(part, size);
    }
    // There is a byte to look at here, because number() is complete only when one follows the
    // digits.
    if (!blank(reader.current())) return Reader::invalid("no blank after its header");
    if (maxval != 255) return Reader::invalid("only 8-bit pictures (largest value 255) are read");
    // Multiplied as size_t, since the width can be as large as INT_MAX.
    if (!picture_fits(header.width, header.height, size_t(header.width) * 3))
        return Reader::invalid("a picture " AMBX_BEYOND_PICTURE_LIMIT);
    header.parse = HeaderParse::complete;
    // Exactly one blank belongs to the header; a further one is already pixel data. "P6\n2
    // 1\n255\n" has its last blank at 10, so the length is 11.
    header.length = reader.at() + 1;
    // The bound holds for a header that did end, too: the stream reader
    // keeps no more than this in front of the pixels.
    return checked_length(header);
}

} // namespace ambx::grab
