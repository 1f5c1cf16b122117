// Retry-After header lines, checked against a second, plainly written reading
// of the same rule: "retry-after:" in any case, white space around, an
// optional '-', digits, and a value from 0 to 2147483647; anything else
// leaves the earlier value.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transport/error_reply.h"
#include "fuzz_check.h"

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

int reference(std::string_view line, int earlier) {
    const std::string_view name = "retry-after:";
    if (line.size() < name.size()) return earlier;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != name[i]) return earlier;
    }
    std::string_view value = line.substr(name.size());
    while (!value.empty() && space(value.front())) value.remove_prefix(1);
    while (!value.empty() && space(value.back())) value.remove_suffix(1);
    const bool negative = !value.empty() && value.front() == '-';
    if (negative) value.remove_prefix(1);
    if (value.empty()) return earlier;
    long long number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return earlier;
        number = number * 10 + (c - '0');
        if (number > INT_MAX) return earlier;
    }
    if (negative && number != 0) return earlier;
    return static_cast<int>(number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    int seconds = 4242;
    qg::parse_retry_after(line, seconds);
    FUZZ_CHECK(seconds == reference(line, 4242));
    return 0;
}
