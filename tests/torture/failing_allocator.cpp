/*
 * Puts C++ allocations and libcurl's allocations through one thread-local counter, so that a
 * chosen one can be made to fail. arm() starts a fresh count, fail_now() advances it ahead of each
 * request, and disarm() stops it while leaving the tally readable. An injected failure looks like
 * a real one to the caller: the throwing operators throw std::bad_alloc, while the nothrow forms
 * and the libcurl hooks return null. The libcurl hooks go in during static initialisation, and
 * each release function must match the C runtime call that produced the block.
 */
#include "failing_allocator.h"

#include "replaced_new_delete.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <curl/curl.h>

#ifdef _WIN32
#include <malloc.h>
#endif

namespace torture {
namespace {

// Plain thread-local state: reading it allocates nothing.
struct arming {
    // While this is false fail_now() returns before touching count, so the last tally survives
    // disarm().
    bool armed;
    bool hit;
    // One-based, because count is raised before it is compared. With a target of 0 the first
    // comparison is 1 against 0, so nothing fails and the run merely counts.
    std::size_t target;
    std::size_t count;
};
thread_local arming state = {false, false, 0, 0};

// True when this allocation is the one to fail.
bool fail_now() {
    if (!state.armed) return false;
    // Equality makes a single allocation fail: with target 3, counts 1 and 2 pass, 3 fails, and 4
    // onwards pass again, so error handling can still allocate.
    if (++state.count != state.target) return false;
    state.hit = true;
    return true;
}

void* counted_malloc(std::size_t size) { return fail_now() ? nullptr : std::malloc(size); }

void* counted_calloc(std::size_t count, std::size_t size) {
    return fail_now() ? nullptr : std::calloc(count, size);
}

void* counted_realloc(void* pointer, std::size_t size) {
    // As with a real realloc failure, the old block stays valid and still belongs to the caller.
    return fail_now() ? nullptr : std::realloc(pointer, size);
}

char* counted_strdup(const char* text) {
    if (fail_now()) return nullptr;
    const std::size_t size = std::strlen(text) + 1;
    // Calls std::malloc directly because fail_now() has already counted this request;
    // counted_malloc would count one strdup twice.
    auto* copy = static_cast<char*>(std::malloc(size));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

void plain_free(void* pointer) { std::free(pointer); }

void* allocate(std::size_t size) {
    if (fail_now()) throw std::bad_alloc();
    // operator new must not return null even for size 0, but malloc(0) may, and that would be
    // mistaken for exhaustion here.
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) throw std::bad_alloc();
    return pointer;
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
    if (fail_now()) throw std::bad_alloc();
    void* pointer = nullptr;
    const std::size_t align = static_cast<std::size_t>(alignment);
#ifdef _WIN32
    // The Windows CRT has no posix_memalign; its aligned blocks need _aligned_free.
    pointer = ::_aligned_malloc(size == 0 ? 1 : size, align);
    if (pointer == nullptr) throw std::bad_alloc();
#else
    // posix_memalign rejects alignments smaller than a pointer, so with 8-byte pointers a request
    // for 4 is raised to 8. It reports failure through its return value.
    if (::posix_memalign(&pointer, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) != 0) {
        throw std::bad_alloc();
    }
#endif
    return pointer;
}

void release_aligned(void* pointer) {
#ifdef _WIN32
    ::_aligned_free(pointer);
#else
    std::free(pointer);
#endif
}

// libcurl takes its allocators before any other use of it in this program,
// so the library's own one-time initialisation only adds a reference.
const bool curl_ready = [] {
    if (curl_global_init_mem(CURL_GLOBAL_ALL, counted_malloc, plain_free, counted_realloc, counted_strdup,
                             counted_calloc) != CURLE_OK) {
        // Carrying on would leave libcurl's allocations outside the count.
        std::abort();
    }
    return true;
}();

}  // namespace

// Replacing the whole struct also clears hit and count, so an earlier run cannot make the next
// disarm() return true.
void arm(std::size_t nth) { state = {true, false, nth, 0}; }

bool disarm() {
    state.armed = false;
    return state.hit;
}

std::size_t counted() { return state.count; }

}  // namespace torture

// The unaligned forms come from replaced_new_delete.cpp.
void* qg_test::replaced_allocate(std::size_t size) { return torture::allocate(size); }
void qg_test::replaced_release(void* pointer) noexcept { std::free(pointer); }

void* operator new(std::size_t size, std::align_val_t alignment) { return torture::allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return torture::allocate_aligned(size, alignment);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    // The function is noexcept, so a bad_alloc that escaped, injected or real, would end the
    // program; it becomes null instead.
    try {
        return torture::allocate_aligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    try {
        return torture::allocate_aligned(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* pointer, std::align_val_t) noexcept { torture::release_aligned(pointer); }
void operator delete[](void* pointer, std::align_val_t) noexcept { torture::release_aligned(pointer); }
void operator delete(void* pointer, std::size_t, std::align_val_t) noexcept { torture::release_aligned(pointer); }
void operator delete[](void* pointer, std::size_t, std::align_val_t) noexcept {
    torture::release_aligned(pointer);
}
void operator delete(void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    torture::release_aligned(pointer);
}
void operator delete[](void* pointer, std::align_val_t, const std::nothrow_t&) noexcept {
    torture::release_aligned(pointer);
}
