/*
 * Both loops open the path afresh for each pass and read at most 19 bytes; the second adds one
 * fstat, so the difference between their times is the price of that check.
 */
#include "bench/floors/open_read_close.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

long ambx_floor_open_read_close(const char *path, long passes)
{
    unsigned char frame[19];
    long opened = 0;
    for (long pass = 0; pass < passes; ++pass) {
        const int fd = open(path, O_RDONLY);
        if (fd < 0) continue;
        ++opened;
        if (read(fd, frame, sizeof frame) < 0) break;
        close(fd);
    }
    return opened;
}

long ambx_floor_open_check_read_close(const char *path, long passes)
{
    unsigned char frame[19];
    long fifos = 0;
    for (long pass = 0; pass < passes; ++pass) {
        const int fd = open(path, O_RDONLY);
        if (fd < 0) continue;
        struct stat status;
        /* Asks the descriptor rather than the path, so the answer is about the very file this pass
           opened. */
        if (fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) ++fifos;
        if (read(fd, frame, sizeof frame) < 0) break;
        close(fd);
    }
    return fifos;
}
