#include "owned_json.h"

#include <iterator>

namespace qg {
namespace {

// Replies this deep are not payloads of any service; below this depth the
// rest is left to the JSON library's own destructor.
constexpr int kMaxTakeApartDepth = 128;

// Removes the children bottom-up: each one is empty or a scalar when it is
// destroyed, and removing the last element of a vector or a map allocates
// nothing.
void take_apart(nlohmann::json& value, int depth) noexcept {
    if (depth >= kMaxTakeApartDepth) return;
    if (auto* array = value.get_ptr<nlohmann::json::array_t*>()) {
        while (!array->empty()) {
            take_apart(array->back(), depth + 1);
            array->pop_back();
        }
    } else if (auto* object = value.get_ptr<nlohmann::json::object_t*>()) {
        while (!object->empty()) {
            const auto last = std::prev(object->end());
            take_apart(last->second, depth + 1);
            object->erase(last);
        }
    }
}

}  // namespace

owned_json::~owned_json() { take_apart(*this, 0); }

owned_json parse_json(std::string_view text) {
    owned_json value;
    nlohmann::detail::json_sax_dom_parser<nlohmann::json> builder(value, /*allow_exceptions=*/true);
    nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    return value;
}

bool parse_json_lenient(std::string_view text, owned_json& value) {
    nlohmann::detail::json_sax_dom_parser<nlohmann::json> builder(value, /*allow_exceptions=*/false);
    return nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
}

}  // namespace qg
