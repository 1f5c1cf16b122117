// Sees what this program gives back to the allocator: the global operator
// new and delete of this program keep each block's size, so that while a
// watch lives, every block its thread frees is searched for the watched
// texts. (libcurl's and OpenSSL's own blocks come from malloc and are not
// seen.)
#pragma once

#include <string>
#include <vector>

namespace wipe_test {

class freed_block_watch {
public:
    explicit freed_block_watch(std::vector<std::string> needles);
    ~freed_block_watch();
    freed_block_watch(const freed_block_watch&) = delete;
    freed_block_watch& operator=(const freed_block_watch&) = delete;

    // The watched texts found in blocks freed so far, once per block.
    std::vector<std::string> found() const;
    // How many blocks were freed while watching.
    size_t blocks() const;
};

}  // namespace wipe_test
