/* The floor of ambx-grab: a bare loop that reads pictures of a fixed size
 * from a stream and, for each, opens the pipe without waiting, writes the
 * picture's first 19 bytes and closes it.
 * Usage: floor-picture-to-fifo BYTES STREAM PIPE */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 4) return 2;
    const size_t size = (size_t)atol(argv[1]);
    unsigned char *picture = malloc(size);
    const int stream = open(argv[2], O_RDONLY);
    if (picture == NULL || size < 19 || stream < 0) return 1;
    for (;;) {
        size_t have = 0;
        while (have < size) {
            const ssize_t n = read(stream, picture + have, size - have);
            if (n <= 0) return 0;
            have += (size_t)n;
        }
        const int pipe = open(argv[3], O_WRONLY | O_NONBLOCK);
        if (pipe < 0) continue;
        if (write(pipe, picture, 19) != 19) return 1;
        close(pipe);
    }
}
