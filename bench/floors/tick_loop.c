/* The floor of the fader's idle cost: each tick makes only the calls a tick
 * must make (nice, a clock read, a timed wait to a deadline 12.5 ms on) and
 * nothing else. Usage: floor-tick-loop TICKS (0: until killed) */
#include <pthread.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t never_signalled = PTHREAD_COND_INITIALIZER;

static struct timespec tick_deadline(void)
{
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += 12500000;
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_nsec -= 1000000000;
        ++deadline.tv_sec;
    }
    return deadline;
}

/* Its own function, so that callgrind can count only the ticks. */
void run_ticks(long ticks);
void run_ticks(long ticks)
{
    for (long tick = 0; ticks == 0 || tick < ticks; ++tick) {
        if (nice(10) == -1) { /* the result is not looked at, as in the fader */
        }
        const struct timespec deadline = tick_deadline();
        pthread_mutex_lock(&lock);
        pthread_cond_timedwait(&never_signalled, &lock, &deadline);
        pthread_mutex_unlock(&lock);
    }
}

int main(int argc, char **argv)
{
    if (argc != 2) return 2;
    run_ticks(atol(argv[1]));
    return 0;
}
