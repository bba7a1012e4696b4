/*
 * Turns argv into an Invocation in two passes. The first sorts the words into options and operands
 * without judging them; the second looks the command up in a table, checks that the options and
 * the number of operands suit it, then converts each operand within its range. The first fault
 * found comes back as one line of text, and an empty text means success. In between, the words are
 * views into argv, so argv must stay alive until parsing ends.
 */
#include "tools/ambxctl/command_line.h"

#include "parsing/arguments.h"
#include "tools/common/option_values.h"

#include <getopt.h>

#include <cstring>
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

// One row decides what a command accepts. `operands` is only wording for messages, while `fixed`
// is the count that is enforced, so the two must change together.
struct CommandEntry {
    const char *name;
    Action action;
    const char *operands; // as the help text names them
    size_t fixed;         // operands that must be there
    bool open_ended;      // more may follow
    bool takes_controller;
    bool takes_json;
};

// A new command with operands needs a case in read_operands as well as a row here; with the row
// alone, whatever follows ADDRESS would be accepted unread.
constexpr CommandEntry commands[] = {
    {"list", Action::list, "", 0, false, false, true},
    {"info", Action::info, "", 0, false, true, true},
    {"set", Action::set, "ADDRESS COLOUR", 2, false, true, false},
    {"off", Action::off, "", 0, false, true, false},
    {"identify", Action::identify, "", 0, false, true, false},
    {"sequence", Action::sequence, "ADDRESS PREFIX [COLOUR...]", 2, true, true, false},
    {"command", Action::command, "ADDRESS VALUE KIND CODE", 4, false, true, false},
    {"request", Action::request, "ADDRESS CODE [BYTE...]", 2, true, true, false},
};

// The whole name must match, case included: neither "Set" nor "se" finds anything, and the result
// is then nullptr.
const CommandEntry *find_command(std::string_view name)
{
    for (const CommandEntry &entry : commands)
        if (name == entry.name) return &entry;
    return nullptr;
}

// The command line split into options and operands, before any is interpreted.
struct Words {
    bool help = false;
    bool version = false;
    bool verbose = false;
    bool json = false;
    // Empty without -c, which differs from -c 0: a command that takes no controller refuses even
    // an explicit 0.
    std::optional<std::string_view> controller;
    // The first one is the command's own name.
    std::vector<std::string_view> operands;
    std::string error;
};

// Codes from 256 on cannot collide with the character getopt returns for a short option.
enum LongOnly { option_version = 256, option_json };

constexpr option long_options[] = {
    {"controller", required_argument, nullptr, 'c'},
    {"help", no_argument, nullptr, 'h'},
    {"verbose", no_argument, nullptr, 'v'},
    {"version", no_argument, nullptr, option_version},
    {"json", no_argument, nullptr, option_json},
    {nullptr, 0, nullptr, 0},
};
// '+': getopt stops at each operand, so that a negative number among them is
// taken as an operand before getopt could read it as options; ':': a missing
// argument is told apart from an unknown option.
constexpr char short_options[] = "+:c:hv";

// A '-' followed by a digit is a negative number, not an option: a prefix
// word may be negative.
bool is_negative_number(const char *word)
{
    return word[0] == '-' && word[1] >= '0' && word[1] <= '9';
}

// In a group such as -vx, optopt holds the letter at fault, so the message names -x and not the
// whole word.
std::string unknown_option(const char *word)
{
    if (std::strncmp(word, "--", 2) == 0) return "unknown option '" + std::string(word) + "'";
    return "unknown option '-" + std::string(1, static_cast<char>(optopt)) + "'";
}

void take_option(int code, const char *word, Words &words)
{
    switch (code) {
    // The last -c wins, whereas of several errors the first is kept.
    case 'c': words.controller = optarg; break;
    case 'h': words.help = true; break;
    case 'v': words.verbose = true; break;
    case option_version: words.version = true; break;
    case option_json: words.json = true; break;
    // Only -c takes an argument, so just its spelling is left to choose; a shortened --contr is
    // named in full.
    case ':':
        if (words.error.empty())
            words.error = std::string("option ") +
                          (std::strncmp(word, "--", 2) == 0 ? "--controller" : "-c") +
                          " needs an INDEX";
        break;
    default:
        if (words.error.empty()) words.error = unknown_option(word);
        break;
    }
}

// `at` is the word being looked at and optind is getopt's position, brought level after each
// round. In "sequence 2 -1 -c 3" the first two words are operands getopt stops at, -1 is taken
// before getopt sees it, and -c then consumes the 3. In a group such as -hv optind stays on the
// word until its last letter is read.
Words split(int argc, const char *const *argv)
{
    Words words;
    // getopt takes the words as mutable; in '+' mode it never moves them.
    char *const *args = const_cast<char *const *>(argv);
    optind = 0; // starts getopt afresh, whatever an earlier parse left
    opterr = 0; // ambxctl words its own messages
    int at = 1;
    while (at < argc) {
        // optind is 0 only before getopt's first call. Storing a position then would cancel the
        // fresh start, so the first word goes to getopt even if it looks like a number.
        if (optind > 0 && is_negative_number(args[at])) {
            words.operands.push_back(args[at]);
            optind = ++at;
            continue;
        }
        const int code = getopt_long(argc, args, short_options, long_options, nullptr);
        if (code != -1) {
            take_option(code, args[at], words);
        } else if (optind == at + 1 && std::strcmp(args[at], "--") == 0) {
            // getopt has stepped over the "--". The loop must end after this, because another
            // getopt call would read options again among the remaining words.
            for (int rest = optind; rest < argc; ++rest) words.operands.push_back(args[rest]);
            break;
        } else if (optind < argc) {
            // getopt stopped at this operand without passing it. Stepping over it by hand lets
            // options that follow operands still be found.
            words.operands.push_back(args[optind]);
            ++optind;
        }
        at = optind;
    }
    return words;
}

// Converts single operands. A false result means `error` holds the message, for example "BYTE
// '300' is not a number from 0 to 255", and the caller should stop.
class OperandReader {
  public:
    std::string error;

    template <typename T>
    bool number(std::string_view text, const char *name, int64_t min, int64_t max, T &out)
    {
        if (tools::read_whole_number(text, min, max, out)) return true;
        error = std::string(name) + " '" + std::string(text) + "' is not a number from " +
                std::to_string(min) + " to " + std::to_string(max);
        return false;
    }

    bool colour(std::string_view text, uint32_t &out)
    {
        const std::optional<uint32_t> value = parsing::parse_colour(text);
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
    // The prefix is read wide because -32768 to 65535 fits no 16-bit type. The casts keep the low
    // 16 bits: 65535 and -1 both become -1, and 40000 becomes -25536.
    invocation.prefix = static_cast<int16_t>(static_cast<uint16_t>(prefix));
    // Each round appends a zero colour and fills it in place. After a failure that zero stays
    // behind, so the invocation counts only when no error is set.
    for (const std::string_view text : operands.subspan(2))
        if (!reader.colour(text, invocation.colours.emplace_back())) return false;
    return true;
}

// Checks the range of each byte but not how many there are; too long a request is left for the
// driver to refuse.
bool read_request(std::span<const std::string_view> operands, Invocation &invocation,
                  OperandReader &reader)
{
    if (!reader.number(operands[1], "CODE", 0, highest_nibble, invocation.code)) return false;
    for (const std::string_view text : operands.subspan(2))
        if (!reader.number(text, "BYTE", 0, highest_byte, invocation.bytes.emplace_back()))
            return false;
    return true;
}

// Call it only after check_arity has passed, since the fixed indexes below are not checked by
// std::span. Every command with operands starts with ADDRESS, so that one is read before the cases
// part.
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

// "set 2" gives "set needs ADDRESS COLOUR", and "off 3" names the 3, the first operand beyond the
// fixed ones.
std::string check_arity(const CommandEntry &entry, std::span<const std::string_view> operands)
{
    if (operands.size() < entry.fixed) return std::string(entry.name) + " needs " + entry.operands;
    if (operands.size() > entry.fixed && !entry.open_ended)
        return std::string(entry.name) + ": unexpected argument '" +
               std::string(operands[entry.fixed]) + "'";
    return {};
}

// The command is found first, because its row decides whether --json and -c are allowed. Without
// -c the invocation keeps controller 0.
std::string interpret(const Words &words, Invocation &invocation)
{
    if (words.operands.empty()) return "missing command; ambxctl --help lists them";
    const CommandEntry *entry = find_command(words.operands.front());
    if (entry == nullptr) return "unknown command '" + std::string(words.operands.front()) + "'";
    invocation.action = entry->action;

    if (words.json && !entry->takes_json) return std::string(entry->name) + " takes no --json";
    invocation.json = words.json;
    invocation.verbose = words.verbose;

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
    // A default Invocation already asks for help. Help goes before version, and both before any
    // error, so "--bogus --help" still gets help.
    if (words.help) return parsed;
    if (words.version) {
        parsed.invocation.action = Action::version;
        return parsed;
    }
    // A fault among the options hides any in the command, which is then not interpreted at all.
    parsed.error = words.error.empty() ? interpret(words, parsed.invocation) : words.error;
    return parsed;
}

} // namespace ambx::ctl
