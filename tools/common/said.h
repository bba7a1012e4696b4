// The top of a tool prints what a call of frames/ had to say (frames/result.h):
// each message on standard error after the program's name.
#pragma once

#include <cstdio>
#include <string>

namespace ambx::tools {

template <class Result> void say(const char *program, const Result &result)
{
    for (const std::string &message : result.messages)
        fprintf(stderr, "%s: %s\n", program, message.c_str());
}

// Prints the messages and hands back the outcome.
template <class Result> auto said(const char *program, const Result &result)
{
    say(program, result);
    return result.status;
}

} // namespace ambx::tools
