/*
 * Collects a reply's bytes into a first block plus a vector of further ones, and hands them out as
 * views. A block is filled only up to the capacity reserved for it, so appending never reallocates
 * its text. Take the views after the last append.
 */
#include "transport/reply_buffer.h"

#include <algorithm>
#include <iterator>

namespace qg {
namespace {

// Without a declared length, blocks grow with the reply up to this size, so
// that a small reply takes little and a large one wastes at most one block.
constexpr size_t kSmallestBlock = 4096;
constexpr size_t kLargestBlock = 65536;

}  // namespace

secret_text* reply_buffer::last_block() noexcept {
    if (!more_.empty()) return &more_.back();
    return size_ > 0 ? &first_ : nullptr;
}

bool reply_buffer::append(const char* data, size_t n) {
    // Subtracting avoids the overflow that size_ + n could have; size_ never exceeds the cap.
    if (n > kReplyCap - size_) return false;
    while (n > 0) {
        secret_text* last = last_block();
        if (last == nullptr || last->value.size() == last->value.capacity()) {
            size_t capacity = 0;
            // A declared length smaller than the first chunk, or the default 0, is ignored.
            if (last == nullptr && expected_ >= n && expected_ <= kReplyCap) {
                capacity = static_cast<size_t>(expected_);
            } else {
                // With 10000 bytes held and 500 arriving, the new block gets 10000.
                capacity = std::max(n, std::clamp(size_, kSmallestBlock, kLargestBlock));
            }
            if (last != nullptr) {
                more_.emplace_back();
                last = &more_.back();
            } else {
                last = &first_;
            }
            last->value.reserve(std::min(capacity, kReplyCap - size_));
        }
        std::string& block = last->value;
        // With 96 bytes free and 200 arriving, 96 go here and the loop puts 104 in a new block.
        const size_t taken = std::min(n, block.capacity() - block.size());
        block.append(data, taken);
        size_ += taken;
        data += taken;
        n -= taken;
    }
    return true;
}

block_views reply_buffer::blocks() const {
    block_views views;
    if (size_ == 0) return views;
    views.count_ = 1 + more_.size();
    // many_ stays empty for up to four blocks, which is how data() knows to use few_.
    if (views.count_ > std::size(views.few_)) {
        views.many_.reserve(views.count_);
        views.many_.emplace_back(first_.value);
        for (const secret_text& block : more_) views.many_.emplace_back(block.value);
    } else {
        views.few_[0] = first_.value;
        for (size_t i = 0; i < more_.size(); ++i) views.few_[i + 1] = more_[i].value;
    }
    return views;
}

}  // namespace qg
