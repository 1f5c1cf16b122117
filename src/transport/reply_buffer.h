// The bytes of one reply as they arrive, at most kReplyCap of them. A reply
// that says its length (Content-Length) gets one block of that size, taken
// once; one that does not gets blocks of a bounded size, appended without
// moving what came before. A reply may hold a token, so every block is wiped
// before it goes back.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/wipe.h"

namespace qg {

constexpr size_t kReplyCap = 2097152;  // 2 MiB, inclusive

// The length a header line declares ("Content-Length: N", any case), if it
// is one and the number reads cleanly.
std::optional<size_t> declared_length(std::string_view header_line) noexcept;

class reply_buffer {
public:
    // The length the reply's head declared; sizes the first block when it
    // comes, if it is within the cap.
    void expect(size_t length) noexcept { expected_ = length; }
    // False when the reply would pass the cap (nothing is stored then);
    // raises std::bad_alloc when memory runs out.
    bool append(const char* data, size_t n);

    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    // The bytes, block by block.
    std::vector<std::string_view> blocks() const;

private:
    std::vector<secret_text> blocks_;
    size_t size_ = 0;
    size_t expected_ = 0;
};

}  // namespace qg
