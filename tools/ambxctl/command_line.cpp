#include "tools/ambxctl/command_line.h"

#include "tools/common/arguments.h"

#include <optional>
#include <span>
#include <string_view>

namespace ambx::ctl {
namespace {

constexpr int64_t highest_controller = 15;
constexpr int64_t highest_address = 15;
constexpr int64_t highest_nibble = 15;
constexpr int64_t highest_byte = 255;
// Either reading of the 16 bits: signed as the driver takes it, or as the
// unsigned hexadecimal a person copies from a capture.
constexpr int64_t lowest_prefix = INT16_MIN;
constexpr int64_t highest_prefix = UINT16_MAX;

struct CommandEntry {
    const char *name;
    Action action;
    const char *operands; // as the help text names them
    size_t fixed;         // operands that must be there
    bool open_ended;      // more may follow
    bool takes_controller;
};

constexpr CommandEntry commands[] = {
    {"list", Action::list, "", 0, false, false},
    {"info", Action::info, "", 0, false, true},
    {"set", Action::set, "ADDRESS COLOUR", 2, false, true},
    {"off", Action::off, "", 0, false, true},
    {"identify", Action::identify, "", 0, false, true},
    {"sequence", Action::sequence, "ADDRESS PREFIX [COLOUR...]", 2, true, true},
    {"command", Action::command, "ADDRESS VALUE KIND CODE", 4, false, true},
    {"request", Action::request, "ADDRESS CODE [BYTE...]", 2, true, true},
};

const CommandEntry *find_command(std::string_view name)
{
    for (const CommandEntry &entry : commands)
        if (name == entry.name) return &entry;
    return nullptr;
}

// The command line split into options and operands, before any is interpreted.
struct Words {
    bool help = false;
    std::optional<std::string_view> controller;
    std::vector<std::string_view> operands;
    std::string error;
};

// A '-' followed by a digit is a negative number, not an option: a prefix
// word may be negative.
bool looks_like_option(std::string_view word)
{
    return word.size() > 1 && word[0] == '-' && !(word[1] >= '0' && word[1] <= '9');
}

Words split(int argc, const char *const *argv)
{
    Words words;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view word = argv[i];
        if (options_ended || !looks_like_option(word)) {
            words.operands.push_back(word);
        } else if (word == "--") {
            options_ended = true;
        } else if (word == "-h" || word == "--help") {
            words.help = true;
        } else if (word == "-c" && i + 1 < argc) {
            words.controller = argv[++i];
        } else if (word == "-c") {
            words.error = "option -c needs an INDEX";
        } else if (words.error.empty()) {
            words.error = "unknown option '" + std::string(word) + "'";
        }
    }
    return words;
}

class OperandReader {
  public:
    std::string error;

    template <typename T>
    bool number(std::string_view text, const char *name, int64_t min, int64_t max, T &out)
    {
        const std::optional<int64_t> value = tools::parse_number(text, min, max);
        if (!value) {
            error = std::string(name) + " '" + std::string(text) + "' is not a number from " +
                    std::to_string(min) + " to " + std::to_string(max);
            return false;
        }
        out = static_cast<T>(*value);
        return true;
    }

    bool colour(std::string_view text, uint32_t &out)
    {
        const std::optional<uint32_t> value = tools::parse_colour(text);
        if (!value) {
            error = "COLOUR '" + std::string(text) + "' is not RRGGBB or #RRGGBB";
            return false;
        }
        out = *value;
        return true;
    }
};

bool read_sequence(std::span<const std::string_view> operands, Invocation &invocation,
                   OperandReader &reader)
{
    int64_t prefix = 0;
    if (!reader.number(operands[1], "PREFIX", lowest_prefix, highest_prefix, prefix)) return false;
    invocation.prefix = static_cast<int16_t>(static_cast<uint16_t>(prefix));
    for (const std::string_view text : operands.subspan(2))
        if (!reader.colour(text, invocation.colours.emplace_back())) return false;
    return true;
}

bool read_request(std::span<const std::string_view> operands, Invocation &invocation,
                  OperandReader &reader)
{
    if (!reader.number(operands[1], "CODE", 0, highest_nibble, invocation.code)) return false;
    for (const std::string_view text : operands.subspan(2))
        if (!reader.number(text, "BYTE", 0, highest_byte, invocation.bytes.emplace_back()))
            return false;
    return true;
}

bool read_operands(std::span<const std::string_view> operands, Invocation &invocation,
                   OperandReader &reader)
{
    if (operands.empty()) return true;
    if (!reader.number(operands[0], "ADDRESS", 0, highest_address, invocation.address))
        return false;
    switch (invocation.action) {
    case Action::set: return reader.colour(operands[1], invocation.colour);
    case Action::sequence: return read_sequence(operands, invocation, reader);
    case Action::command:
        return reader.number(operands[1], "VALUE", 0, highest_byte, invocation.value) &&
               reader.number(operands[2], "KIND", 0, highest_nibble, invocation.kind) &&
               reader.number(operands[3], "CODE", 0, highest_nibble, invocation.code);
    case Action::request: return read_request(operands, invocation, reader);
    default: return true;
    }
}

std::string check_arity(const CommandEntry &entry, std::span<const std::string_view> operands)
{
    if (operands.size() < entry.fixed) return std::string(entry.name) + " needs " + entry.operands;
    if (operands.size() > entry.fixed && !entry.open_ended)
        return std::string(entry.name) + ": unexpected argument '" +
               std::string(operands[entry.fixed]) + "'";
    return {};
}

std::string interpret(const Words &words, Invocation &invocation)
{
    if (words.operands.empty()) return "missing command; ambxctl --help lists them";
    const CommandEntry *entry = find_command(words.operands.front());
    if (entry == nullptr) return "unknown command '" + std::string(words.operands.front()) + "'";
    invocation.action = entry->action;

    OperandReader reader;
    if (words.controller) {
        if (!entry->takes_controller) return std::string(entry->name) + " takes no -c";
        if (!reader.number(*words.controller, "INDEX", 0, highest_controller,
                           invocation.controller))
            return reader.error;
    }
    const std::span<const std::string_view> operands = std::span(words.operands).subspan(1);
    std::string error = check_arity(*entry, operands);
    if (error.empty() && !read_operands(operands, invocation, reader)) error = reader.error;
    return error;
}

} // namespace

ParsedCommandLine parse_command_line(int argc, const char *const *argv)
{
    const Words words = split(argc, argv);
    ParsedCommandLine parsed;
    if (words.help) return parsed;
    parsed.error = words.error.empty() ? interpret(words, parsed.invocation) : words.error;
    return parsed;
}

} // namespace ambx::ctl
