/* The floor of a frame's latency: a reader that only opens the pipe, reads
 * 19 bytes and closes it, and logs the time after each close. A reader that
 * is back in its open before the writer has closed gets an empty pass, as
 * the daemon does; like the daemon it takes nothing from it.
 * Usage: floor-fifo-reader PIPE LOG FRAMES */
#include "testing/report_log/report_log.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 4) return 2;
    ambx_bench_log *log = ambx_bench_log_open(argv[2]);
    if (log == NULL) return 2;
    const long frames = atol(argv[3]);
    unsigned char frame[19];
    for (long taken = 0; taken < frames;) {
        const int fd = open(argv[1], O_RDONLY);
        if (fd < 0) return 1;
        const ssize_t received = read(fd, frame, sizeof frame);
        close(fd);
        if (received != (ssize_t)sizeof frame) continue;
        ambx_bench_log_append(log, ambx_bench_now_ns(), frame, sizeof frame);
        ++taken;
    }
    return 0;
}
