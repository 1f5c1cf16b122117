#include "transport/readers.h"

#include "core/failure.h"
#include "core/result.h"
#include "transport/checks.h"

namespace qg {
namespace {

const std::string& string_member(const json& object, const char* name) {
    return object.at(name).get_ref<const std::string&>();
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

std::string_view read_string(const json& object, const char* name) {
    const std::string& text = string_member(object, name);
    if (text.empty() || has_nul(text)) fail(QG_PROTOCOL);
    return text;
}

std::optional<std::string_view> read_optional_string(const json& object, const char* name) {
    if (object.at(name).is_null()) return std::nullopt;
    return read_string(object, name);
}

const char* read_nullable_text(qg_result& result, const json& object, const char* name) {
    const json& value = object.at(name);
    if (value.is_null()) return nullptr;
    const std::string& text = value.get_ref<const std::string&>();
    if (has_nul(text)) fail(QG_PROTOCOL);
    return keep_string(result, text);
}

int64_t read_int(const json& object, const char* name, int64_t min, int64_t max) {
    return read_int_value(object.at(name), min, max);
}

int64_t read_int_value(const json& value, int64_t min, int64_t max) {
    int64_t number = 0;
    if (value.is_number_unsigned()) {
        const auto unsigned_value = value.get<uint64_t>();
        if (unsigned_value > static_cast<uint64_t>(INT64_MAX)) fail(QG_PROTOCOL);
        number = static_cast<int64_t>(unsigned_value);
    } else if (value.is_number_integer()) {
        number = value.get<int64_t>();
    } else {
        fail(QG_PROTOCOL);
    }
    if (number < min || number > max) fail(QG_PROTOCOL);
    return number;
}

const json& read_object(const json& object, const char* name) {
    const json& value = object.at(name);
    if (!value.is_object()) fail(QG_PROTOCOL);
    return value;
}

bool read_bool(const json& object, const char* name) { return object.at(name).get<bool>(); }

const char* read_prefixed_id(qg_result& result, const json& object, const char* name,
                             std::string_view prefix) {
    const std::string_view text = read_string(object, name);
    if (!is_prefixed_id(text, prefix)) fail(QG_PROTOCOL);
    return keep_string(result, std::string(text));
}

int read_game_id(const json& object, int expected_game_id, qg_error mismatch) {
    const auto game_id = static_cast<int>(read_int(object, "gameId", 1, kMaxId));
    if (game_id != expected_game_id) fail(mismatch);
    return game_id;
}

bool has_member(const json& value, const char* name) noexcept {
    return value.is_object() && value.find(name) != value.end();
}

const char* keep_string(qg_result& result, std::string text) {
    result.strings.push_back(std::move(text));
    return result.strings.back().c_str();
}

const char* keep_string_member(qg_result& result, const json& object, const char* name) {
    return keep_string(result, std::string(read_string(object, name)));
}

const char* keep_optional_member(qg_result& result, const json& object, const char* name) {
    const auto text = read_optional_string(object, name);
    return text ? keep_string(result, std::string(*text)) : nullptr;
}

}  // namespace qg
