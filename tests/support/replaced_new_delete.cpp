/*
 * Sends the plain, array, sized and nothrow forms of global new and delete to a single allocate
 * and release pair, so a block from one of these forms is always released by the matching
 * function; the size given to a sized delete is dropped.
 */
#include "replaced_new_delete.h"

#include <new>

void* operator new(std::size_t size) { return qg_test::replaced_allocate(size); }
void* operator new[](std::size_t size) { return qg_test::replaced_allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    // An exception leaving a noexcept function would end the program, so failure becomes the null
    // that nothrow callers test for.
    try {
        return qg_test::replaced_allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return qg_test::replaced_allocate(size);
    } catch (...) {
        return nullptr;
    }
}

void operator delete(void* pointer) noexcept { qg_test::replaced_release(pointer); }
void operator delete[](void* pointer) noexcept { qg_test::replaced_release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { qg_test::replaced_release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { qg_test::replaced_release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { qg_test::replaced_release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { qg_test::replaced_release(pointer); }
