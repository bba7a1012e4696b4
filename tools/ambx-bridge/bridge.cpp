/*
 * Runs the loop in rounds: advance the inputs, follow the chosen offer, let the output write,
 * publish, then sleep until an event or the nearest deadline. The choice kept in shown_ is what
 * the next round compares with to see that the sender changed or the last one stopped.
 */
#include "tools/ambx-bridge/bridge.h"

#include "frames/clock.h"
#include "tools/ambx-bridge/state_publisher.h"

#include <algorithm>
#include <cstdio>

namespace ambx::bridge {

bool Bridge::run()
{
    idle_since_ns_ = frames::monotonic_ns();
    while (!stop_.stop_requested()) {
        round(frames::monotonic_ns());
        if (!poller_.wait_until(next_deadline_ns())) return false;
    }
    return true;
}

void Bridge::round(int64_t now_ns)
{
    // Comes before the choice, so that a sender that has just fallen silent is no longer offered.
    for (Input *input : inputs_) input->advance(now_ns);
    follow(choose(inputs_), now_ns);
    output_.write_if_due(now_ns);
    if (publisher_ != nullptr)
        publisher_->publish(inputs_, shown_, output_.written(), output_.reader_takes_frames());
}

void Bridge::follow(const Choice &choice, int64_t now_ns)
{
    // Read before shown_ is overwritten: it tells the round that lost the last sender from one
    // that was idle already.
    const bool was_live = shown_.input != nullptr;
    if (settings_.verbose && !choice.same_sender(shown_)) say_shown(choice);
    shown_ = choice;
    if (choice.input != nullptr) {
        black_for_idle_ = false;
        if (choice.offer.dark)
            output_.show_dark();
        else
            output_.show(choice.offer.colours);
        return;
    }
    // Every input's loss is a deadline of the loop, so the round that first
    // finds no sender is the moment the last one stopped.
    if (was_live) {
        idle_since_ns_ = now_ns;
        output_.stop_showing();
    }
    // With idle_ns at 5 s and the last sender gone at 100 s, the first round from 105 s on goes
    // black, once until an input is live again.
    if (settings_.idle_ns > 0 && !black_for_idle_ && now_ns - idle_since_ns_ >= settings_.idle_ns) {
        black_for_idle_ = true;
        output_.go_black();
        if (settings_.verbose) fputs("ambx-bridge: idle: lights off\n", stderr);
    }
}

void Bridge::say_shown(const Choice &choice) const
{
    if (choice.input == nullptr) {
        fputs("ambx-bridge: no input is live\n", stderr);
        return;
    }
    // Stays "?" when the input writes nothing, as the Art-Net one does without a winner.
    char sender[160] = "?";
    choice.input->describe(choice.slot, sender, sizeof sender);
    fprintf(stderr, "ambx-bridge: showing %s\n", sender);
}

int64_t Bridge::next_deadline_ns() const
{
    int64_t deadline = output_.due_ns();
    for (const Input *input : inputs_) deadline = std::min(deadline, input->next_change_ns());
    // Left out once black, since a deadline already past would keep the loop from sleeping.
    if (shown_.input == nullptr && settings_.idle_ns > 0 && !black_for_idle_)
        deadline = std::min(deadline, idle_since_ns_ + settings_.idle_ns);
    return deadline;
}

} // namespace ambx::bridge
