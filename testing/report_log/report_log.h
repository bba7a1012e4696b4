/* A log of timestamped records in a file that several processes map at once:
 * the USB stand-in appends one record per report, a floor program one per
 * pass, and the bench reads them while they run. Plain C, so that the floor
 * programs stay bare C. */
#ifndef AMBX_BENCH_REPORT_LOG_H
#define AMBX_BENCH_REPORT_LOG_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ambx_bench_record {
    int64_t ns;       /* CLOCK_MONOTONIC, comparable across processes */
    uint8_t bytes[8]; /* the start of the report, or nothing */
} ambx_bench_record;

typedef struct ambx_bench_log ambx_bench_log;

/* Creates (or empties) the file with room for `capacity` records. */
ambx_bench_log *ambx_bench_log_create(const char *path, uint32_t capacity);
/* Maps a file that ambx_bench_log_create made; NULL when it cannot. */
ambx_bench_log *ambx_bench_log_open(const char *path);
void ambx_bench_log_close(ambx_bench_log *log);

/* Records past the capacity are counted but not kept. */
void ambx_bench_log_append(ambx_bench_log *log, int64_t ns, const void *bytes, size_t size);
uint32_t ambx_bench_log_count(const ambx_bench_log *log);
const ambx_bench_record *ambx_bench_log_record(const ambx_bench_log *log, uint32_t index);

int64_t ambx_bench_now_ns(void);

#ifdef __cplusplus
}
#endif

#endif
