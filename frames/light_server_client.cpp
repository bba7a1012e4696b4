#include "frames/light_server_client.h"

#include "frames/clock.h"
#include "frames/interruption.h"
#include "frames/retry_pause.h"

#include <algorithm>
#include <cstdio>

namespace ambx::frames {
namespace {

// Bounds the stall of a source's loop while a far server does not answer.
constexpr int64_t reach_limit_ns = 1'000'000'000;

protocol::Colours colours_of(const protocol::Frame &frame)
{
    protocol::Colours colours;
    for (int t = 0; t < protocol::triplet_count; ++t) colours[t] = frame.triplet(t);
    return colours;
}

const char *reason(const Result<bool> &failure)
{
    return failure.messages.empty() ? "" : failure.messages.front().c_str();
}

} // namespace

LightServerClient::LightServerClient(const LightServerTarget &target, int64_t wait_ns)
    : target_(target), name_(name_of(target)), wait_ns_(wait_ns)
{
    snprintf(destination_, sizeof destination_, "the bridge at %s", name_.text);
}

LightServerClient::~LightServerClient() { leave(stop_requested()); }

Result<Delivery> LightServerClient::deliver(const protocol::Frame &frame)
{
    const protocol::Colours colours = colours_of(frame);
    Result<Delivery> result;
    if (wait_ns_ != runs_on) {
        result.status = deliver_patiently(colours, result.messages);
        return result;
    }
    last_dropped_ = !send(colours, result.messages);
    if (stop_requested())
        result.status = Delivery::stopped;
    else
        result.status = last_dropped_ ? Delivery::dropped : Delivery::written;
    return result;
}

// The answer to the set's ping is what says that the server has it: a
// source of one frame that ended at once would otherwise close the
// connection before the server got round to showing the set.
Delivery LightServerClient::deliver_patiently(const protocol::Colours &colours, News &news)
{
    if (give_up_ns_ == never) give_up_ns_ = monotonic_ns() + wait_ns_;
    const Delivery delivery = keep_trying(colours, news);
    if (delivery != Delivery::pending) give_up_ns_ = never;
    return delivery;
}

// News goes back to the caller before a wait, so that the program says it
// while the delivery goes on, not after it.
Delivery LightServerClient::keep_trying(const protocol::Colours &colours, News &news)
{
    const int64_t give_up_ns = give_up_ns_;
    for (;;) {
        if (send(colours, news)) {
            const Result<bool> answered = connection_.wait_for_answers(give_up_ns);
            if (answered.status) return Delivery::written;
            note_loss(answered, news);
        }
        if (stop_requested()) return Delivery::stopped;
        if (monotonic_ns() >= give_up_ns) {
            news.push_back(message_of("gave up on the bridge at %s after %g s", name_.text,
                                      static_cast<double>(wait_ns_) / nanoseconds_per_second));
            return Delivery::failed;
        }
        if (!news.empty()) return Delivery::pending;
        if (!sleep_until(std::min(next_try_ns_, give_up_ns))) return Delivery::stopped;
    }
}

// A server that restarted is there again at once: after a loss the set goes
// out on a new connection straight away if it can.
bool LightServerClient::send(const protocol::Colours &colours, News &news)
{
    for (int turn = 0; turn < 2; ++turn) {
        if (!connection_.is_open() && !reach(news)) return false;
        const Result<bool> sent = connection_.send(colours, monotonic_ns());
        if (sent.status) {
            ++frames_written_;
            return true;
        }
        note_loss(sent, news);
    }
    return false;
}

bool LightServerClient::reach(News &news)
{
    const int64_t now_ns = monotonic_ns();
    if (now_ns < next_try_ns_) return false;
    const Result<bool> opened = connection_.open(target_, now_ns + reach_limit_ns);
    if (opened.status) {
        if (outage_said_) news.push_back(message_of("bridge at %s reached again", name_.text));
        outage_said_ = false;
        failures_ = 0;
        return true;
    }
    ++failures_;
    next_try_ns_ = monotonic_ns() + retry_pause_ns(failures_);
    if (!outage_said_ && !stop_requested()) {
        news.push_back(
            message_of("bridge at %s not reachable (%s); retrying", name_.text, reason(opened)));
        outage_said_ = true;
    }
    return false;
}

void LightServerClient::note_loss(const Result<bool> &loss, News &news)
{
    if (!outage_said_ && !stop_requested()) {
        news.push_back(message_of("bridge at %s lost (%s); retrying", name_.text, reason(loss)));
        outage_said_ = true;
    }
    failures_ = 0;
    next_try_ns_ = 0;
}

// Closing the connection is what leaves the list, and it cannot fail; the
// last colours can: unanswered when the connection ends, or never sent.
// After a stop a source's colours matter no more, and nothing is awaited.
Result<Delivery> LightServerClient::sign_off(bool stopped)
{
    if (stopped || !connection_.is_open()) {
        connection_.close();
        if (stopped || !last_dropped_) return Delivery::written;
        return {
            Delivery::failed,
            message_of("bridge at %s away at the end: it never got the last colours", name_.text)};
    }
    const Result<bool> answered =
        connection_.wait_for_answers(monotonic_ns() + LightServerConnection::answer_limit_ns);
    connection_.close();
    if (answered.status) return Delivery::written;
    return {Delivery::failed, message_of("bridge at %s lost before it took the last colours (%s)",
                                         name_.text, reason(answered))};
}

// Closing is leaving: the server drops a client's colours with its
// connection. Unless stopped, the sets sent are answered first, so that the
// last one has been shown.
void LightServerClient::leave(bool stopped)
{
    if (connection_.is_open() && !stopped)
        connection_.wait_for_answers(monotonic_ns() + LightServerConnection::answer_limit_ns);
    connection_.close();
}

} // namespace ambx::frames
