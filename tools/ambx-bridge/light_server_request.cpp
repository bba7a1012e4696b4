/*
 * Splits a line at blanks and matches the words, by position, count and exact spelling, against
 * the known commands. read_request() settles the one- and two-word commands itself and hands the
 * set commands to set_priority() and set_light(). A request starts out malformed and gets another
 * kind only once its shape fits, so an early return means malformed.
 */
#include "tools/ambx-bridge/light_server_request.h"

#include "parsing/arguments.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ambx::bridge {
namespace {

constexpr int most_words = 7; // set light NAME rgb R G B
constexpr int lowest_priority = 255;

struct Words {
    std::string_view word[most_words + 1];
    int count = 0;
};

bool blank(char c) { return c == ' ' || c == '\t'; }

// One more than the longest request, so that a line with extra words is seen.
Words split(std::string_view line)
{
    Words words;
    size_t at = 0;
    // Stops at eight words; what follows needs no look, since no command has that many.
    while (words.count <= most_words) {
        while (at < line.size() && blank(line[at])) ++at;
        if (at == line.size()) break;
        const size_t start = at;
        while (at < line.size() && !blank(line[at])) ++at;
        words.word[words.count++] = line.substr(start, at - start);
    }
    return words;
}

// Clients write their numbers in their own locale ("0,5" in German); the
// protocol's own server reads a comma as the point, and so does this one.
bool level(std::string_view text, float &value)
{
    char point[64];
    const size_t comma = text.find(',');
    if (comma != std::string_view::npos) {
        // One comma and no point is the only form taken: "0,5" becomes "0.5", while "1.000,5" and
        // "1,2,3" are bad numbers. The copy must also fit the buffer.
        if (text.size() >= sizeof point || text.find('.') != text.npos ||
            text.find(',', comma + 1) != text.npos)
            return false;
        text.copy(point, text.size());
        point[comma] = '.';
        text = std::string_view(point, text.size());
    }
    const char *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole word must be a number, so "0.5x" fails. from_chars() accepts "inf" and "nan",
    // which isfinite() refuses; clamp() would let a NaN through.
    if (error != std::errc() || stop != end || !std::isfinite(value)) return false;
    // Out of range is no error here, unlike for a priority: 1.7 becomes 1 and -0.2 becomes 0.
    value = std::clamp(value, 0.0f, 1.0f);
    return true;
}

Request of_kind(RequestKind kind)
{
    Request request;
    request.kind = kind;
    return request;
}

bool is_light_option(std::string_view word)
{
    return word == "speed" || word == "interpolation" || word == "use" || word == "singlechange";
}

Request set_light(const Words &words)
{
    Request request;
    if (words.count < 4) return request;
    request.light = words.word[2];
    if (words.word[3] == "rgb") {
        if (words.count != 7) return request;
        for (int i = 0; i < 3; ++i)
            if (!level(words.word[4 + i], request.rgb[i])) return of_kind(RequestKind::bad_number);
        request.kind = RequestKind::set_light_rgb;
    } else if (is_light_option(words.word[3]) && words.count == 5) {
        // The option's value is not looked at, so any fifth word will do.
        request.kind = RequestKind::set_light_option;
    }
    return request;
}

Request set_priority(const Words &words)
{
    Request request;
    if (words.count != 3) return request;
    const auto number = parsing::parse_number(words.word[2], 0, lowest_priority);
    if (!number) return of_kind(RequestKind::bad_number);
    request.priority = static_cast<int>(*number);
    request.kind = RequestKind::set_priority;
    return request;
}

} // namespace

Request read_request(std::string_view line)
{
    const Words words = split(line);
    // Blank lines come out malformed, which would end a connection; the session therefore skips
    // them before calling.
    if (words.count == 0) return {};
    const std::string_view first = words.word[0];
    if (words.count == 1) {
        if (first == "hello") return of_kind(RequestKind::hello);
        if (first == "ping") return of_kind(RequestKind::ping);
        if (first == "sync") return of_kind(RequestKind::sync);
        if (first == "quit") return of_kind(RequestKind::quit);
        return {};
    }
    const std::string_view second = words.word[1];
    if (first == "get" && words.count == 2) {
        if (second == "version") return of_kind(RequestKind::get_version);
        if (second == "lights") return of_kind(RequestKind::get_lights);
        return {};
    }
    if (first == "set" && second == "priority") return set_priority(words);
    if (first == "set" && second == "light") return set_light(words);
    return {};
}

} // namespace ambx::bridge
