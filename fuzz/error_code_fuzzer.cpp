// The server's error code in an error body: either none, or the first element
// of the body's "errors" array, 1 to 64 bytes of [a-z0-9_] starting with a letter.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "transport/error_reply.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const std::string code = qg::read_error_code(body);
    if (code.empty()) return 0;
    FUZZ_CHECK(code.size() <= 64 && code[0] >= 'a' && code[0] <= 'z');
    FUZZ_CHECK(code.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_") == std::string::npos);
    const auto parsed = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    FUZZ_CHECK(parsed.is_object() && parsed.contains("errors") && parsed["errors"].is_array());
    FUZZ_CHECK(!parsed["errors"].empty() && parsed["errors"][0] == code);
    return 0;
}
