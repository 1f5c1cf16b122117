#include "transport/reply_buffer.h"

#include <algorithm>

#include "core/ascii.h"

namespace qg {
namespace {

// Without a declared length, blocks grow with the reply up to this size, so
// that a small reply takes little and a large one wastes at most one block.
constexpr size_t kSmallestBlock = 4096;
constexpr size_t kLargestBlock = 65536;

}  // namespace

std::optional<size_t> declared_length(std::string_view line) noexcept {
    static constexpr std::string_view kName = "content-length:";
    if (line.size() < kName.size() || !ascii::equals_folded(line.substr(0, kName.size()), kName)) return std::nullopt;
    std::string_view value = line.substr(kName.size());
    while (!value.empty() && ascii::is_space(value.front())) value.remove_prefix(1);
    while (!value.empty() && ascii::is_space(value.back())) value.remove_suffix(1);
    if (value.empty()) return std::nullopt;
    size_t length = 0;
    for (char c : value) {
        if (!ascii::is_digit(c)) return std::nullopt;
        length = length * 10 + static_cast<size_t>(c - '0');
        if (length > kReplyCap) return kReplyCap + 1;  // past the cap; its exact size does not matter
    }
    return length;
}

bool reply_buffer::append(const char* data, size_t n) {
    if (n > kReplyCap - size_) return false;
    while (n > 0) {
        if (blocks_.empty() || blocks_.back().value.size() == blocks_.back().value.capacity()) {
            size_t capacity = 0;
            if (blocks_.empty() && expected_ >= n && expected_ <= kReplyCap) {
                capacity = expected_;
            } else {
                capacity = std::max(n, std::clamp(size_, kSmallestBlock, kLargestBlock));
            }
            secret_text block;
            block.value.reserve(std::min(capacity, kReplyCap - size_));
            blocks_.push_back(std::move(block));
        }
        std::string& block = blocks_.back().value;
        const size_t taken = std::min(n, block.capacity() - block.size());
        block.append(data, taken);
        size_ += taken;
        data += taken;
        n -= taken;
    }
    return true;
}

std::vector<std::string_view> reply_buffer::blocks() const {
    std::vector<std::string_view> views;
    views.reserve(blocks_.size());
    for (const secret_text& block : blocks_) views.emplace_back(block.value);
    return views;
}

}  // namespace qg
