#include "transport/owned_json.h"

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

// The JSON text parser alone. json::sax_parse would also instantiate the
// readers of every binary format, and in a unit that large the compiler no
// longer inlines the lexer's per-character work: a string-heavy reply then
// parses a sixth slower.
bool parse_into(std::string_view text, nlohmann::detail::json_sax_dom_parser<nlohmann::json>& builder) {
    using adapter = nlohmann::detail::iterator_input_adapter<const char*>;
    nlohmann::detail::parser<nlohmann::json, adapter> parser(adapter(text.data(), text.data() + text.size()));
    return parser.sax_parse(&builder, /*strict=*/true);
}

}  // namespace

owned_json::~owned_json() { take_apart(*this, 0); }

owned_json parse_json(std::string_view text) {
    owned_json value;
    nlohmann::detail::json_sax_dom_parser<nlohmann::json> builder(value, /*allow_exceptions=*/true);
    parse_into(text, builder);
    return value;
}

bool parse_json_lenient(std::string_view text, owned_json& value) {
    nlohmann::detail::json_sax_dom_parser<nlohmann::json> builder(value, /*allow_exceptions=*/false);
    return parse_into(text, builder);
}

}  // namespace qg
