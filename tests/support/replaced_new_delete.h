// For a test program that replaces the global allocator: the unaligned forms
// of operator new and delete (replaced_new_delete.cpp, added to the program)
// call the program's own pair, defined once in the program.
#pragma once

#include <cstddef>

namespace qg_test {

// A block of at least `size` bytes; throws std::bad_alloc.
void* replaced_allocate(std::size_t size);
// Gives back a block of replaced_allocate (NULL allowed).
void replaced_release(void* pointer) noexcept;

}  // namespace qg_test
