#include "core/open_detail.h"

#include "core/failure.h"
#include "core/result.h"

namespace {

// One line per thread, like a result's detail but outliving no call: a
// trivially destructible buffer, so a thread's exit runs nothing of ours.
thread_local qg::detail_text last_refusal;

}  // namespace

namespace qg {

void keep_open_detail(qg_error category, std::string_view text) noexcept {
    last_refusal = detail_text{};
    last_refusal.append(text.empty() ? category_detail(category) : text);
}

void clear_open_detail() noexcept { last_refusal = detail_text{}; }

}  // namespace qg

extern "C" QG_API const char* QG_CALL qg_open_detail(void) { return last_refusal.c_str(); }
