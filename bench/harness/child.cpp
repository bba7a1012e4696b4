/*
 * Starts programs with posix_spawnp, measures them through /proc and collects their exit status
 * with waitpid. A Child holds its pid from a successful start until wait has reaped the process;
 * stop sends SIGTERM and leaves the rest to wait, and the destructor stops what still runs. The
 * functions that take a bare pid also serve processes that no Child started, such as one found by
 * first_child_of.
 */
#include "bench/harness/child.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <thread>

extern char **environ;

namespace ambx::bench {
namespace {

// The pointers lead into the strings themselves, so the vector must stay alive and unchanged while
// they are used. The null at the end is how the started program's argument and environment lists
// are terminated.
std::vector<char *> as_argv(std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    for (std::string &s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string proc_path(pid_t pid, const char *leaf)
{
    return "/proc/" + std::to_string(pid) + "/" + leaf;
}

// Calls `visit` with the /proc folder of each of the process's threads.
template <typename Visit> void for_each_thread(pid_t pid, Visit visit)
{
    const std::string tasks = proc_path(pid, "task");
    DIR *dir = opendir(tasks.c_str());
    if (dir == nullptr) return;
    while (const dirent *entry = readdir(dir)) {
        // Skips "." and ".."; the other entries are named by thread number.
        if (entry->d_name[0] == '.') continue;
        visit(tasks + "/" + entry->d_name);
    }
    closedir(dir);
}

// Follows the shell's convention for a death by signal: SIGKILL, 9, gives 137 and SIGTERM, 15,
// gives 143.
int status_of(int wait_status)
{
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    return 128 + WTERMSIG(wait_status);
}

} // namespace

Child::Child(const std::vector<std::string> &argv, const std::vector<std::string> &environment)
{
    // Copied because posix_spawnp takes pointers to writable characters, which the const arguments
    // cannot give.
    std::vector<std::string> args = argv;
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char *> arg_pointers = as_argv(args);
    std::vector<char *> env_pointers = as_argv(env);
    pid_t pid = -1;
    // Returns an error number rather than -1. After a failure pid_ stays -1, so running() is false
    // and stop and wait return at once.
    if (posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, arg_pointers.data(),
                     env_pointers.data()) == 0)
        pid_ = pid;
    else
        fprintf(stderr, "ambx-bench: cannot start %s\n", args[0].c_str());
    posix_spawn_file_actions_destroy(&actions);
}

Child::~Child()
{
    if (running()) stop();
}

int64_t Child::cpu_ns() const
{
    int64_t total = 0;
    for_each_thread(pid_, [&](const std::string &task) {
        std::ifstream schedstat(task + "/schedstat");
        int64_t on_cpu = 0;
        // The first field of schedstat is the thread's time on the CPU in nanoseconds. A thread
        // that ended while the folder was being read fails the extraction and adds nothing.
        if (schedstat >> on_cpu) total += on_cpu;
    });
    return total;
}

long peak_rss_kib_of(pid_t pid)
{
    std::ifstream status(proc_path(pid, "status"));
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

long private_kib_of(pid_t pid)
{
    // The kernel's sums over all mappings, in KiB. The result stays 0 when the file cannot be
    // read.
    std::ifstream rollup(proc_path(pid, "smaps_rollup"));
    std::string line;
    long total = 0;
    while (std::getline(rollup, line))
        if (line.rfind("Private_Clean:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0)
            total += std::stol(line.substr(line.find(':') + 1));
    return total;
}

pid_t first_child_of(pid_t parent)
{
    std::ifstream children(
        proc_path(parent, ("task/" + std::to_string(parent) + "/children").c_str()));
    pid_t child = -1;
    // A missing or empty list leaves the value at -1, since the extraction fails before it stores
    // anything.
    children >> child;
    return child;
}

int Child::thread_count() const
{
    int count = 0;
    for_each_thread(pid_, [&](const std::string &) { ++count; });
    return count;
}

// Polls every 2 ms, since waitpid has no time limit of its own. Returns -1 when nothing is
// running, so a second call does no harm.
int Child::wait(std::chrono::milliseconds bound)
{
    if (!running()) return -1;
    const auto give_up = std::chrono::steady_clock::now() + bound;
    int wait_status = 0;
    while (waitpid(pid_, &wait_status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > give_up) {
            kill(pid_, SIGKILL);
            // Waits without a limit, as SIGKILL cannot be ignored, and reaps the process so that
            // no zombie stays behind.
            waitpid(pid_, &wait_status, 0);
            break;
        }
        sleep_for(std::chrono::milliseconds{2});
    }
    // Once reaped, the number may be given to another process, so it must not be signalled or
    // measured again.
    pid_ = -1;
    return status_of(wait_status);
}

int Child::stop(std::chrono::milliseconds bound)
{
    if (!running()) return -1;
    kill(pid_, SIGTERM);
    return wait(bound);
}

void sleep_for(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

} // namespace ambx::bench
