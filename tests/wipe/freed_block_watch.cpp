#include "freed_block_watch.h"

#include "replaced_new_delete.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace wipe_test {
namespace {

// Each block starts with its size, in a header that keeps the alignment of
// what operator new must return.
constexpr std::size_t kHeader = alignof(std::max_align_t) < sizeof(std::size_t) ? sizeof(std::size_t)
                                                                                 : alignof(std::max_align_t);

struct watch_state {
    bool on = false;
    const std::vector<std::string>* needles = nullptr;
    std::vector<std::string>* found = nullptr;
    std::size_t blocks = 0;
};
thread_local watch_state watching;

void* allocate(std::size_t size) {
    void* raw = std::malloc(kHeader + (size == 0 ? 1 : size));
    if (raw == nullptr) throw std::bad_alloc();
    std::memcpy(raw, &size, sizeof size);
    // Zeroed, so that a block holds only what was written into it since:
    // never a leftover of memory that libcurl gave back unwiped.
    std::memset(static_cast<char*>(raw) + kHeader, 0, size == 0 ? 1 : size);
    return static_cast<char*>(raw) + kHeader;
}

bool contains(const char* block, std::size_t size, const std::string& needle) {
    if (needle.empty() || needle.size() > size) return false;
    for (std::size_t at = 0; at + needle.size() <= size; ++at) {
        if (block[at] == needle[0] && std::memcmp(block + at, needle.data(), needle.size()) == 0) return true;
    }
    return false;
}

void release(void* pointer) noexcept {
    if (pointer == nullptr) return;
    char* raw = static_cast<char*>(pointer) - kHeader;
    if (watching.on) {
        std::size_t size = 0;
        std::memcpy(&size, raw, sizeof size);
        watching.on = false;  // recording allocates
        ++watching.blocks;
        for (const std::string& needle : *watching.needles) {
            if (contains(static_cast<const char*>(pointer), size, needle)) {
                try {
                    watching.found->push_back(needle);
                } catch (...) {
                }
            }
        }
        watching.on = true;
    }
    std::free(raw);
}

}  // namespace

freed_block_watch::freed_block_watch(std::vector<std::string> needles) {
    watching.needles = new std::vector<std::string>(std::move(needles));
    watching.found = new std::vector<std::string>();
    watching.blocks = 0;
    watching.on = true;
}

freed_block_watch::~freed_block_watch() {
    watching.on = false;
    delete watching.needles;
    delete watching.found;
    watching.needles = nullptr;
    watching.found = nullptr;
}

std::vector<std::string> freed_block_watch::found() const {
    watching.on = false;
    std::vector<std::string> copy = *watching.found;
    watching.on = true;
    return copy;
}

size_t freed_block_watch::blocks() const { return watching.blocks; }

}  // namespace wipe_test

// The global operator new and delete come from replaced_new_delete.cpp.
void* qg_test::replaced_allocate(std::size_t size) { return wipe_test::allocate(size); }
void qg_test::replaced_release(void* pointer) noexcept { wipe_test::release(pointer); }
