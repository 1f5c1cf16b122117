// The bytes of one reply as they arrive, at most kReplyCap of them. A reply
// that says its length (Content-Length) gets one block of that size, taken
// once; one that does not gets blocks of a bounded size, appended without
// moving what came before. A reply may hold a token, so every block is wiped
// before it goes back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/wipe.h"

namespace qg {

constexpr size_t kReplyCap = 2097152;  // 2 MiB, inclusive

// Views of a reply's blocks; a few of them without allocating.
class block_views {
public:
    const std::string_view* data() const noexcept { return many_.empty() ? few_ : many_.data(); }
    size_t size() const noexcept { return count_; }
    bool empty() const noexcept { return count_ == 0; }

private:
    friend class reply_buffer;
    std::string_view few_[4];
    std::vector<std::string_view> many_;
    size_t count_ = 0;
};

class reply_buffer {
public:
    // The length the reply's head declared (Content-Length); sizes the first
    // block when it comes, if it is within the cap.
    void expect(uint64_t length) noexcept { expected_ = length; }
    // False when the reply would pass the cap (nothing is stored then);
    // raises std::bad_alloc when memory runs out.
    bool append(const char* data, size_t n);

    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // The bytes, block by block.
    block_views blocks() const;

private:
    // The last block (full or not); NULL before the first.
    secret_text* last_block() noexcept;

    secret_text first_;  // most replies need no other block
    std::vector<secret_text> more_;
    size_t size_ = 0;
    uint64_t expected_ = 0;
};

}  // namespace qg
