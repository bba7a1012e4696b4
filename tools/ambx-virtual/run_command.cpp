#include "tools/ambx-virtual/run_command.h"

#include <glib-unix.h>
#include <glib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

namespace ambx::virt {

namespace {

// A background group that sets the terminal's group is stopped by SIGTTOU
// unless it ignores it.
void take_terminal(pid_t group)
{
    signal(SIGTTOU, SIG_IGN);
    tcsetpgrp(STDIN_FILENO, group);
    signal(SIGTTOU, SIG_DFL);
}

struct Run {
    GMainLoop *loop;
    GPid pid;
    int status = status_failed;
    bool watchdog_fired = false;
    int signals_passed = 0;
};

struct PassOn {
    Run *run;
    int signal;
};

std::vector<char *> pointers(const std::vector<std::string> &strings)
{
    std::vector<char *> result;
    for (const std::string &s : strings) result.push_back(const_cast<char *>(s.c_str()));
    result.push_back(nullptr);
    return result;
}

// The command leads a process group of its own, so that the watchdog ends
// what it started in the background along with it. When ambx-virtual has the
// terminal, the command's group gets it: it reads the keyboard, and Ctrl-C
// reaches its every process, as without ambx-virtual. Should ambx-virtual
// die, the command must not live on with nobody to answer its USB calls.
void in_child(gpointer has_terminal)
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    setpgid(0, 0);
    if (*static_cast<bool *>(has_terminal)) take_terminal(getpid());
}

void on_command_end(GPid, gint wait_status, gpointer data)
{
    Run &run = *static_cast<Run *>(data);
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    g_main_loop_quit(run.loop);
}

gboolean on_watchdog(gpointer data)
{
    Run &run = *static_cast<Run *>(data);
    run.watchdog_fired = true;
    kill(-run.pid, SIGKILL);
    return G_SOURCE_REMOVE;
}

gboolean on_signal(gpointer data)
{
    const PassOn &pass = *static_cast<PassOn *>(data);
    if (pass.run->signals_passed++ == 0)
        kill(pass.run->pid, pass.signal);
    else
        kill(-pass.run->pid, SIGKILL);
    return G_SOURCE_CONTINUE;
}

} // namespace

int run_command(const std::vector<std::string> &command,
                const std::vector<std::string> &environment, int timeout_seconds)
{
    std::vector<char *> argv = pointers(command);
    std::vector<char *> envp = pointers(environment);
    const auto flags = static_cast<GSpawnFlags>(
        G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH_FROM_ENVP | G_SPAWN_CHILD_INHERITS_STDIN);
    GError *error = nullptr;
    Run run{g_main_loop_new(nullptr, FALSE), 0};
    bool has_terminal = isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp();
    if (!g_spawn_async(nullptr, argv.data(), envp.data(), flags, in_child, &has_terminal, &run.pid,
                       &error)) {
        fprintf(stderr, "ambx-virtual: %s\n", error->message);
        g_error_free(error);
        g_main_loop_unref(run.loop);
        return status_not_started;
    }

    PassOn passes[] = {{&run, SIGINT}, {&run, SIGTERM}, {&run, SIGHUP}};
    std::vector<GSource *> sources{g_child_watch_source_new(run.pid)};
    g_source_set_callback(sources.back(), G_SOURCE_FUNC(on_command_end), &run, nullptr);
    for (PassOn &pass : passes) {
        sources.push_back(g_unix_signal_source_new(pass.signal));
        g_source_set_callback(sources.back(), on_signal, &pass, nullptr);
    }
    if (timeout_seconds > 0) {
        sources.push_back(g_timeout_source_new(static_cast<guint>(timeout_seconds) * 1000u));
        g_source_set_callback(sources.back(), on_watchdog, &run, nullptr);
    }
    for (GSource *source : sources) g_source_attach(source, nullptr);
    g_main_loop_run(run.loop);

    for (GSource *source : sources) {
        g_source_destroy(source);
        g_source_unref(source);
    }
    g_spawn_close_pid(run.pid);
    g_main_loop_unref(run.loop);
    if (has_terminal) take_terminal(getpgrp());
    if (run.watchdog_fired) {
        fprintf(stderr, "ambx-virtual: watchdog: %s still ran after %d s; killed\n",
                command[0].c_str(), timeout_seconds);
        return status_watchdog;
    }
    return run.status;
}

} // namespace ambx::virt
