// Failures of the kernel that a test cannot otherwise bring about (a
// sigaction or an epoll_ctl refused) made by a seccomp filter. The filter
// stays for the rest of the process and its children: install it only in a
// death test's child.
#pragma once

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>

#include <cstddef>
#include <cstdint>

namespace ambx::test {

#if defined(__x86_64__)
constexpr uint32_t filtered_architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t filtered_architecture = AUDIT_ARCH_AARCH64;
#else
// Elsewhere (the cross build, whose tests run under an emulator that the
// filter would judge instead) the tests that need it are skipped.
constexpr uint32_t filtered_architecture = 0;
#endif
constexpr bool system_calls_can_be_refused = filtered_architecture != 0;

// From now on the system call `number` fails with `error` when the low 32
// bits of its argument number `argument` (from 0) are `value`; every other
// call goes on. (Both architectures are little-endian: an argument's low
// half is its first word.)
inline bool refuse_system_call(long number, int argument, uint32_t value, int error)
{
    constexpr uint32_t allow = SECCOMP_RET_ALLOW;
    const uint32_t refuse = SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA);
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, filtered_architecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, allow),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(number), 1, 0),
        BPF_STMT(BPF_RET | BPF_K, allow),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS,
                 static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * argument)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, allow),
        BPF_STMT(BPF_RET | BPF_K, refuse),
    };
    const sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]),
                            program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

} // namespace ambx::test
