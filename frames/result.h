// How code in frames/ says what happened: it returns it. Nothing here prints
// or leaves a reason in errno; a call hands back its outcome and the messages
// that go with it, and only the top of a program (main and the loops it runs)
// prints them, each as "PROGRAM: MESSAGE" on standard error.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ambx::frames {

template <class Status> struct Result {
    Status status{};
    // In the order they arose; none for most calls. A failure carries the
    // reason, and a call that went on may carry news (a server lost, reached
    // again).
    std::vector<std::string> messages;

    Result() = default;
    Result(Status status_) : status(status_) {}
    Result(Status status_, std::string message) : status(status_)
    {
        messages.push_back(std::move(message));
    }

    bool operator==(Status other) const { return status == other; }
};

// A message put together as printf does.
std::string message_of(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace ambx::frames
