/* The least a pass of the pipe loop can do: open, read 19 bytes, close;
 * and the same with the check of what was opened. */
#ifndef AMBX_BENCH_OPEN_READ_CLOSE_H
#define AMBX_BENCH_OPEN_READ_CLOSE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Returns the number of passes whose open succeeded. */
long ambx_floor_open_read_close(const char *path, long passes);

/* The same with the check of a pass that must not spin on what is not a
 * FIFO: an fstat of each opening. Returns the number of FIFOs opened. */
long ambx_floor_open_check_read_close(const char *path, long passes);

#ifdef __cplusplus
}
#endif

#endif
