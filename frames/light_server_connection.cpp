/*
 * Public calls run private steps that return a bool: the step that goes wrong calls fail(), which
 * stores the reason and closes the socket, and outcome() turns that into the result. Bytes from
 * the server gather in received_ through read_available(), and pop_line() takes them out again
 * line by line. The socket never blocks, so waiting happens in wait_ready(), under a deadline and
 * with an eye on stops. send_set() and consume_answers() share unanswered_, the pings still owed.
 * open() must succeed first, since it learns the light names that each set is addressed to.
 */
#include "frames/light_server_connection.h"

#include "frames/clock.h"
#include "frames/interruption.h"
#include "parsing/arguments.h"

#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ambx::frames {
namespace {

// Far more than any answer line of the protocol: a peer that sends more
// without a line end is no light server.
constexpr size_t longest_line = 1024;
constexpr size_t most_quoted = 40;

// What a peer said, fit to print: a stranger may send anything.
std::string quoted(std::string_view line)
{
    std::string text = "\"";
    // The cast matters: isprint() is undefined for the negative values that a plain char can hold.
    // A line of 41 characters shows 40 and then the dots.
    for (const char c : line.substr(0, most_quoted))
        text += std::isprint(static_cast<unsigned char>(c)) != 0 ? c : '?';
    return text + (line.size() > most_quoted ? "...\"" : "\"");
}

// Without a space find() gives npos, and substr() then takes the whole line.
std::string_view first_word(std::string_view line) { return line.substr(0, line.find(' ')); }

// "light NAME scan ..." gives NAME.
std::string_view second_word(std::string_view line)
{
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return {};
    return first_word(line.substr(space + 1));
}

// Four decimals bring every byte back exactly: the server scales by 255 and rounds.
void append_light(std::string &text, const std::string &name, protocol::Rgb colour)
{
    // Full levels give " rgb 1.0000 1.0000 1.0000" and a line end, 26 characters, so the buffer
    // has room to spare. A level of 128 goes out as 0.5020, which times 255 is 128.01 and rounds
    // back to 128.
    char levels[48];
    snprintf(levels, sizeof levels, " rgb %.4f %.4f %.4f\n", colour.red / 255.0,
             colour.green / 255.0, colour.blue / 255.0);
    text += "set light ";
    text += name;
    text += levels;
}

} // namespace

Result<bool> LightServerConnection::open(const LightServerTarget &target, int64_t deadline_ns)
{
    // Bytes or owed pings left from an earlier connection would be taken for answers on the new
    // one, so all of that state goes before connecting.
    close();
    received_.clear();
    peer_closed_ = false;
    unanswered_ = 0;
    return outcome(connect_to(target, deadline_ns) && greet(target.priority, deadline_ns));
}

Result<bool> LightServerConnection::outcome(bool ok) const
{
    if (ok) return true;
    return {false, failure_};
}

Result<bool> LightServerConnection::send(const protocol::Colours &colours, int64_t now_ns)
{
    return outcome(send_set(colours, now_ns));
}

Result<bool> LightServerConnection::wait_for_answers(int64_t deadline_ns)
{
    return outcome(wait_for_all_answers(deadline_ns));
}

void LightServerConnection::close()
{
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool LightServerConnection::send_set(const protocol::Colours &colours, int64_t now_ns)
{
    // Answers are read before the hang check: after a pause of 3 s between sets, an answer already
    // waiting in the socket must count, or a healthy server would look hung.
    if (!read_available() || !consume_answers(now_ns)) return false;
    if (unanswered_ > 0 && now_ns - last_answer_ns_ >= answer_limit_ns)
        return fail("it stopped answering");
    std::string text;
    for (int t = 0; t < protocol::triplet_count; ++t)
        append_light(text, light_names_[t], colours[t]);
    text += "sync\nping\n";
    if (!send_all(text, now_ns + answer_limit_ns)) return false;
    // The clock starts only when nothing was owed. With sets sent at 0, 0.5, 1 and 1.5 s and no
    // answer, it stays at 0 and the send at 2 s fails; restarting it at each send would hide a
    // hang for ever.
    if (unanswered_++ == 0) last_answer_ns_ = now_ns;
    return true;
}

bool LightServerConnection::wait_for_all_answers(int64_t deadline_ns)
{
    while (is_open() && unanswered_ > 0) {
        if (!wait_ready(POLLIN, deadline_ns) || !read_available() ||
            !consume_answers(monotonic_ns()))
            return false;
    }
    // With nothing owed this is true at once on an open connection, but false on a closed one,
    // with whatever reason failure_ last held.
    return is_open();
}

bool LightServerConnection::fail(std::string why)
{
    failure_ = std::move(why);
    close();
    return false;
}

// The text of errno is taken before fail() closes the socket, because closing may change errno.
bool LightServerConnection::fail_with_errno() { return fail(strerror(errno)); }

bool LightServerConnection::connect_to(const LightServerTarget &target, int64_t deadline_ns)
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return fail_with_errno();
    // A set is one small batch, and it should leave at once, not wait for
    // the answer to the one before.
    const int yes = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr = target.address;
    address.sin_port = htons(target.port);
    // Interrupted or not, a non-blocking connect goes on by itself.
    if (connect(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS && errno != EINTR)
        return fail_with_errno();
    // The socket turns writable when the connect ends, well or badly; SO_ERROR then tells which.
    if (!wait_ready(POLLOUT, deadline_ns)) return false;
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return fail_with_errno();
    return error == 0 || fail(strerror(error));
}

// The one sync before any colour makes the server show colours only at a
// sync, so that it never shows half of a set.
bool LightServerConnection::greet(int priority, int64_t deadline_ns)
{
    // All requests leave in one batch, and the answers are read in the same order. None is awaited
    // for the priority or the sync: a line sent for them would later count as unasked in
    // consume_answers().
    const std::string greeting =
        "hello\nget version\nget lights\nset priority " + std::to_string(priority) + "\nsync\n";
    if (!send_all(greeting, deadline_ns)) return false;
    std::string line;
    if (!read_line(line, deadline_ns)) return false;
    if (line != "hello") return fail("it answered " + quoted(line) + " to hello");
    if (!read_line(line, deadline_ns)) return false;
    if (first_word(line) != "version")
        return fail("it answered " + quoted(line) + " to get version");
    return expect_lights(deadline_ns);
}

// Lights are listed in the order of the triplets.
bool LightServerConnection::expect_lights(int64_t deadline_ns)
{
    std::string line;
    if (!read_line(line, deadline_ns)) return false;
    if (first_word(line) != "lights") return fail("it answered " + quoted(line) + " to get lights");
    const auto count = parsing::parse_number(second_word(line), 0, 1'000'000);
    if (count != protocol::triplet_count)
        return fail("it has " + quoted(second_word(line)) + " lights, not 5");
    // A failure midway leaves a mix of old and new names, which no set uses: the connection is
    // closed by then, and the next open() has to list them again.
    for (std::string &name : light_names_) {
        if (!read_line(line, deadline_ns)) return false;
        name = second_word(line);
        if (first_word(line) != "light" || name.empty())
            return fail("it listed " + quoted(line) + " as a light");
    }
    return true;
}

bool LightServerConnection::send_all(std::string_view text, int64_t deadline_ns)
{
    while (!text.empty()) {
        const ssize_t sent = ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            // The kernel may take only part of the text; the loop goes on with the rest.
            text.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        // A full send buffer and an interruption both lead to wait_ready(), where a stop or the
        // deadline can end the sending.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            if (!wait_ready(POLLOUT, deadline_ns)) return false;
            continue;
        }
        return fail_with_errno();
    }
    return true;
}

// Stops are looked at between waits: the wake-up timer interrupts poll().
bool LightServerConnection::wait_ready(short events, int64_t deadline_ns)
{
    for (;;) {
        if (stop_requested()) return fail("stopped");
        const int64_t left_ns = deadline_ns - monotonic_ns();
        if (left_ns <= 0) return fail("no answer in time");
        pollfd ready{fd_, events, 0};
        // Rounded up, so that 0.4 ms left polls for 1 ms and not for 0, which would spin. The cap
        // has the loop look at the clock and at stops at least once a second.
        const int timeout_ms = static_cast<int>(std::min<int64_t>(left_ns / 1'000'000 + 1, 1000));
        const int count = poll(&ready, 1, timeout_ms);
        // An error or a hang-up on the socket counts as ready too; the caller's next socket call
        // finds out which it is.
        if (count > 0) return true;
        if (count < 0 && errno != EINTR) return fail_with_errno();
    }
}

// Whatever has arrived, without waiting.
bool LightServerConnection::read_available()
{
    for (;;) {
        char bytes[512];
        const ssize_t count = recv(fd_, bytes, sizeof bytes, MSG_DONTWAIT);
        if (count > 0) {
            received_.append(bytes, static_cast<size_t>(count));
            // Checked inside the loop, so that a peer that sends without pause can neither fill
            // the memory nor hold the loop.
            if (received_.size() > 2 * longest_line) return fail("it sent more than it was asked");
            continue;
        }
        if (count == 0) {
            peer_closed_ = true; // what it said before is read first
            return true;
        }
        if (errno == EINTR) continue;
        // Nothing more to read is the normal end and counts as success.
        return errno == EAGAIN || errno == EWOULDBLOCK || fail_with_errno();
    }
}

bool LightServerConnection::read_line(std::string &line, int64_t deadline_ns)
{
    // Buffered lines come first: poll() knows nothing of bytes already in received_, so waiting
    // before looking there could time out with the answer at hand.
    while (!pop_line(line)) {
        if (!still_there() || !wait_ready(POLLIN, deadline_ns) || !read_available()) return false;
    }
    return true;
}

bool LightServerConnection::still_there()
{
    // Asked once pop_line() finds no further whole line, so answers sent just before the close
    // still count.
    if (peer_closed_) return fail("it closed the connection");
    return is_open();
}

bool LightServerConnection::pop_line(std::string &line)
{
    const size_t end = received_.find('\n');
    if (end == std::string::npos) {
        // False means either no whole line yet or a failure; callers tell them apart through
        // still_there(), as fail() has closed the socket.
        if (received_.size() > longest_line) fail("it sent a line too long");
        return false;
    }
    line.assign(received_, 0, end);
    // The line end goes too: "ping\r\nver" yields "ping" and leaves "ver" for the bytes that
    // follow.
    received_.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool LightServerConnection::consume_answers(int64_t now_ns)
{
    std::string line;
    while (pop_line(line)) {
        // After the greeting the only line allowed is the answer to a ping still owed, which keeps
        // unanswered_ from going below zero.
        if (first_word(line) != "ping" || unanswered_ == 0)
            return fail("it said " + quoted(line) + " unasked");
        --unanswered_;
        last_answer_ns_ = now_ns;
    }
    return still_there();
}

} // namespace ambx::frames
