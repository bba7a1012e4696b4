/*
 * Keeps a fixed-capacity record array in a shared file mapping, so what one process appends
 * another can read without a system call. Creating sets the capacity in the header, opening reads
 * it back to know how much to map, and closing needs it again to unmap the same length. The count
 * is the one synchronisation point between appender and readers.
 */
#include "testing/report_log/report_log.h"

#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

/* The file holds this record: a header, then the records. The count is
 * advanced only after its record is written, so a reader in another process
 * never sees a half-written record. */
typedef struct header {
    uint32_t count;
    uint32_t capacity;
} header;

struct ambx_bench_log {
    header head;
    ambx_bench_record records[];
};

/* The header takes 8 bytes and a record 16, so a capacity of 100 gives 8 + 1600 = 1608 bytes. */
static size_t file_size(uint32_t capacity)
{
    return sizeof(ambx_bench_log) + (size_t)capacity * sizeof(ambx_bench_record);
}

static ambx_bench_log *map_file(int fd, size_t size)
{
    void *mapped = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    /* A mapping outlives its descriptor, so the descriptor is closed here whether or not mmap
       worked. */
    close(fd);
    return mapped == MAP_FAILED ? NULL : (ambx_bench_log *)mapped;
}

ambx_bench_log *ambx_bench_log_create(const char *path, uint32_t capacity)
{
    const int fd = open(path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return NULL;
    /* Growing the truncated file fills it with zeros, which is what starts the count at 0. */
    if (ftruncate(fd, (off_t)file_size(capacity)) != 0) {
        close(fd);
        return NULL;
    }
    ambx_bench_log *log = map_file(fd, file_size(capacity));
    if (log != NULL) log->head.capacity = capacity;
    return log;
}

ambx_bench_log *ambx_bench_log_open(const char *path)
{
    const int fd = open(path, O_RDWR);
    if (fd < 0) return NULL;
    header head;
    if (pread(fd, &head, sizeof head, 0) != (ssize_t)sizeof head) {
        close(fd);
        return NULL;
    }
    return map_file(fd, file_size(head.capacity));
}

void ambx_bench_log_close(ambx_bench_log *log) { munmap(log, file_size(log->head.capacity)); }

void ambx_bench_log_append(ambx_bench_log *log, int64_t ns, const void *bytes, size_t size)
{
    const uint32_t index = log->head.count;
    if (index < log->head.capacity) {
        ambx_bench_record *record = &log->records[index];
        record->ns = ns;
        memset(record->bytes, 0, sizeof record->bytes);
        memcpy(record->bytes, bytes, size < sizeof record->bytes ? size : sizeof record->bytes);
    }
    /* Release pairs with the acquire in ambx_bench_log_count. With capacity 4, the sixth append
       writes no record but stores 6, so readers must limit their index to the capacity themselves. */
    __atomic_store_n(&log->head.count, index + 1, __ATOMIC_RELEASE);
}

uint32_t ambx_bench_log_count(const ambx_bench_log *log)
{
    return __atomic_load_n(&log->head.count, __ATOMIC_ACQUIRE);
}

const ambx_bench_record *ambx_bench_log_record(const ambx_bench_log *log, uint32_t index)
{
    return &log->records[index];
}

int64_t ambx_bench_now_ns(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}
