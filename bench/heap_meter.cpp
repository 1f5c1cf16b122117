// Wraps glibc's allocator for the whole process (libcurl and OpenSSL
// included) and counts, per thread, the usable size of every block that
// thread allocates and frees. The server's threads count on their own.
#include "heap_meter.h"

#include <malloc.h>

#include <cerrno>
#include <cstddef>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

thread_local long long t_held = 0;
thread_local long long t_peak = 0;
thread_local long long t_mark = 0;

void* counted(void* block) {
    if (block != nullptr) {
        t_held += static_cast<long long>(malloc_usable_size(block));
        if (t_held > t_peak) t_peak = t_held;
    }
    return block;
}

void uncount(void* block) {
    if (block != nullptr) t_held -= static_cast<long long>(malloc_usable_size(block));
}

}  // namespace

extern "C" {

void* malloc(size_t size) { return counted(__libc_malloc(size)); }
void* calloc(size_t count, size_t size) { return counted(__libc_calloc(count, size)); }
void free(void* block) {
    uncount(block);
    __libc_free(block);
}
void* realloc(void* block, size_t size) {
    const long long before = block != nullptr ? static_cast<long long>(malloc_usable_size(block)) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved == nullptr && size != 0) return nullptr;  // the old block stays
    t_held -= before;
    return counted(moved);
}
void* memalign(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }
void* aligned_alloc(size_t alignment, size_t size) { return counted(__libc_memalign(alignment, size)); }
int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = counted(block);
    return 0;
}
void* valloc(size_t size) { return counted(__libc_memalign(4096, size)); }

}  // extern "C"

namespace qg_bench {

bool heap_counted() { return true; }
void heap_mark() {
    t_mark = t_held;
    t_peak = t_held;
}
long long heap_peak_since_mark() { return t_peak - t_mark; }
long long heap_held_since_mark() { return t_held - t_mark; }

}  // namespace qg_bench
