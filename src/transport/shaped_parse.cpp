#include "transport/shaped_parse.h"

#include <string>
#include <utility>
#include <vector>

namespace qg {
namespace {

using json = nlohmann::json;
using int_type = std::char_traits<char>::int_type;

// A position in a text made of blocks.
struct cursor {
    const char* at = nullptr;
    const char* end = nullptr;
    const std::string_view* next_block = nullptr;  // the block after the current one
    const std::string_view* last_block = nullptr;  // one past the last

    // The next byte, or -1 at the end of the text.
    int next() noexcept {
        while (at == end) {
            if (next_block == last_block) return -1;
            at = next_block->data();
            end = at + next_block->size();
            ++next_block;
        }
        return static_cast<unsigned char>(*at++);
    }
};

// Four hex digits of a \u escape as a number; -1 when they are not.
int code_unit(cursor& c) noexcept {
    int unit = 0;
    for (int i = 0; i < 4; ++i) {
        const int b = c.next();
        int digit = -1;
        if (b >= '0' && b <= '9') digit = b - '0';
        if (b >= 'a' && b <= 'f') digit = b - 'a' + 10;
        if (b >= 'A' && b <= 'F') digit = b - 'A' + 10;
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

// After a backslash: an escape the JSON library accepts, a surrogate only
// as a high-low pair.
bool pass_escape(cursor& c) noexcept {
    switch (c.next()) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            return true;
        case 'u': {
            const int unit = code_unit(c);
            if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
            if (unit < 0xD800 || unit > 0xDBFF) return true;
            if (c.next() != '\\' || c.next() != 'u') return false;
            const int low = code_unit(c);
            return low >= 0xDC00 && low <= 0xDFFF;
        }
        default:
            return false;
    }
}

bool in(int b, int low, int high) noexcept { return b >= low && b <= high; }

// The well-formed UTF-8 sequences of RFC 3629 (no overlong form, no
// surrogate, nothing above U+10FFFF), by lead byte: the range of the second
// byte and how many continuation bytes follow it.
struct sequence_form {
    int lead_low, lead_high, second_low, second_high, more;
};
constexpr sequence_form kSequences[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 0}, {0xE0, 0xE0, 0xA0, 0xBF, 1}, {0xE1, 0xEC, 0x80, 0xBF, 1},
    {0xED, 0xED, 0x80, 0x9F, 1}, {0xEE, 0xEF, 0x80, 0xBF, 1}, {0xF0, 0xF0, 0x90, 0xBF, 2},
    {0xF1, 0xF3, 0x80, 0xBF, 2}, {0xF4, 0xF4, 0x80, 0x8F, 2},
};

// The rest of a UTF-8 sequence after its lead byte.
bool pass_sequence(cursor& c, int lead) noexcept {
    for (const sequence_form& form : kSequences) {
        if (!in(lead, form.lead_low, form.lead_high)) continue;
        if (!in(c.next(), form.second_low, form.second_high)) return false;
        for (int i = 0; i < form.more; ++i) {
            if (!in(c.next(), 0x80, 0xBF)) return false;
        }
        return true;
    }
    return false;
}

// After an opening quote: true, with `c` past the closing quote, for a
// string the JSON library's lexer accepts.
bool pass_string(cursor& c) noexcept {
    for (;;) {
        const int b = c.next();
        if (b == '"') return true;
        if (b < 0x20) return false;  // the end of the text too
        if (b == '\\') {
            if (!pass_escape(c)) return false;
        } else if (b >= 0x80 && !pass_sequence(c, b)) {
            return false;
        }
    }
}

// The lexer's input. While the builder leaves a value out (`in_place`), a
// string is checked here, in the reply's own bytes, and the lexer sees ""
// instead: it then copies nothing. A string that fails the check is handed
// over as it is, so the lexer fails it as it always does. Outside left-out
// values every byte takes the short path; inside them, the window is empty
// and every byte takes the long one.
class block_input {
public:
    using char_type = char;

    // `*where` follows the input to wherever the parser moves it.
    block_input(const std::string_view* blocks, size_t count, block_input** where) noexcept : where_(where) {
        rest_.next_block = blocks;
        rest_.last_block = blocks + count;
        *where_ = this;
    }
    block_input(block_input&& other) noexcept
        : at_(other.at_), end_(other.end_), block_end_(other.block_end_), rest_(other.rest_),
          in_place_(other.in_place_), quote_next_(other.quote_next_), where_(other.where_) {
        *where_ = this;
    }
    block_input& operator=(block_input&&) = delete;

    int_type get_character() noexcept {
        if (at_ != end_) return std::char_traits<char>::to_int_type(*at_++);
        return next_slowly();
    }

    void set_in_place(bool in_place) noexcept {
        in_place_ = in_place;
        open_window();
    }

private:
    void open_window() noexcept { end_ = in_place_ || quote_next_ ? at_ : block_end_; }

    __attribute__((noinline)) int_type next_slowly() noexcept {
        if (quote_next_) {  // the end of a string left out
            quote_next_ = false;
            open_window();
            return '"';
        }
        if (at_ == block_end_) {
            rest_.at = at_;
            rest_.end = block_end_;
            if (rest_.next() < 0) return std::char_traits<char>::eof();
            at_ = rest_.at - 1;  // next() took the byte; it is taken below
            block_end_ = rest_.end;
        }
        const char c = *at_++;
        if (c == '"' && in_place_) pass_over_string();
        open_window();
        return std::char_traits<char>::to_int_type(c);
    }

    void pass_over_string() noexcept {
        cursor probe = rest_;
        probe.at = at_;
        probe.end = block_end_;
        if (!pass_string(probe)) return;
        at_ = probe.at;
        block_end_ = probe.end;
        rest_ = probe;
        quote_next_ = true;
    }

    const char* at_ = nullptr;
    const char* end_ = nullptr;  // of the window of the short path
    const char* block_end_ = nullptr;
    cursor rest_;  // the blocks after the current one
    bool in_place_ = false;
    bool quote_next_ = false;  // a string was left out: its closing quote comes next
    block_input** where_;
};

constexpr reply_shape kWhole{shape_kind::whole};
constexpr reply_shape kPlainValue{shape_kind::value};

// Builds the value as the JSON library's own DOM builder does (the same
// types, the last of two equal keys kept), but only where the shape reads.
class shaped_builder {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    shaped_builder(json& root, const reply_shape* shape, bool allow_exceptions)
        : root_(root), root_shape_(shape != nullptr ? shape : &kWhole), allow_exceptions_(allow_exceptions) {
        frames_.reserve(8);  // deeper than any record read
    }

    block_input* input = nullptr;  // told when a value is being left out, to check its strings itself

    bool null() { return scalar(nullptr); }
    bool boolean(bool value) { return scalar(value); }
    bool number_integer(number_integer_t value) { return scalar(value); }
    bool number_unsigned(number_unsigned_t value) { return scalar(value); }
    bool number_float(number_float_t value, const string_t&) { return scalar(value); }
    bool string(string_t& value) { return scalar(value); }
    bool binary(binary_t& value) { return scalar(std::move(value)); }

    bool start_object(std::size_t) { return open(json::value_t::object); }
    bool start_array(std::size_t) { return open(json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& name) {
        if (left_out_depth_ > 0) return true;
        const frame& top = frames_.back();
        const reply_shape* shape = top.shape;
        if (shape->kind != shape_kind::whole) {
            const member_read* read = shape->member(name);
            if (read == nullptr) {
                skip_next_ = true;
                settle();
                return true;
            }
            shape = read->shape != nullptr ? read->shape : &kPlainValue;
        }
        member_ = &top.value->get_ref<json::object_t&>()[name];
        member_shape_ = shape;
        return true;
    }

    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& error) {
        if (allow_exceptions_) throw error;
        return false;
    }

private:
    struct frame {
        json* value;
        const reply_shape* shape;  // record, list or whole
        size_t elements;           // a list's, so far
    };

    // Stores the next value where it belongs and gives its shape; NULL when
    // it is left out.
    template <typename Value>
    json* put(Value&& value, const reply_shape*& shape) {
        if (frames_.empty()) {
            root_ = json(std::forward<Value>(value));
            shape = root_shape_;
            return &root_;
        }
        frame& top = frames_.back();
        if (auto* array = top.value->get_ptr<json::array_t*>()) {
            shape = top.shape;
            if (shape->kind == shape_kind::list) {
                if (top.elements > shape->most_elements) return nullptr;
                shape = shape->elements != nullptr ? shape->elements : &kPlainValue;
            }
            ++top.elements;
            array->emplace_back(std::forward<Value>(value));
            return &array->back();
        }
        if (skip_next_) {
            skip_next_ = false;
            return nullptr;
        }
        *member_ = json(std::forward<Value>(value));
        shape = member_shape_;
        return member_;
    }

    template <typename Value>
    bool scalar(Value&& value) {
        if (left_out_depth_ > 0) return true;
        const reply_shape* shape = nullptr;
        put(std::forward<Value>(value), shape);
        if (in_place_ || tail_possible_) settle();
        return true;
    }

    bool open(json::value_t type) {
        if (left_out_depth_ > 0) {
            ++left_out_depth_;
            return true;
        }
        const reply_shape* shape = nullptr;
        json* value = put(type, shape);
        const bool built = value != nullptr &&
                           (shape->kind == shape_kind::whole ||
                            (shape->kind == shape_kind::record && type == json::value_t::object) ||
                            (shape->kind == shape_kind::list && type == json::value_t::array));
        if (built) {
            frames_.push_back(frame{value, shape, 0});
            tail_possible_ = tail_possible_ || shape->most_elements != SIZE_MAX;
        } else {
            left_out_depth_ = 1;  // an empty value of its kind stays where one was read
        }
        settle();
        return true;
    }

    bool close() {
        if (left_out_depth_ > 0) {
            --left_out_depth_;
        } else {
            frames_.pop_back();
        }
        settle();
        return true;
    }

    void settle() noexcept {
        bool tail = false;  // the elements of a list past the ones it keeps
        if (!frames_.empty()) {
            const frame& top = frames_.back();
            tail = top.shape->kind == shape_kind::list && top.elements > top.shape->most_elements;
        }
        const bool in_place = left_out_depth_ > 0 || skip_next_ || tail;
        if (in_place != in_place_) {
            in_place_ = in_place;
            input->set_in_place(in_place);
        }
    }

    json& root_;
    const reply_shape* root_shape_;
    bool allow_exceptions_;
    std::vector<frame> frames_;
    size_t left_out_depth_ = 0;  // > 0: inside a value left out, this deep
    bool skip_next_ = false;     // the value of the last key is left out
    bool in_place_ = false;      // as the input was last told
    bool tail_possible_ = false; // a list with a limit was opened: a scalar may end its kept elements
    json* member_ = nullptr;     // where the value of the last key goes
    const reply_shape* member_shape_ = nullptr;
};

// The JSON text parser alone (see owned_json.cpp for why not json::sax_parse).
template <typename Builder>
bool parse_into(const std::string_view* blocks, size_t count, block_input*& input, Builder& builder) {
    nlohmann::detail::parser<json, block_input> parser(block_input(blocks, count, &input));
    return parser.sax_parse(&builder, /*strict=*/true);
}

// One parser in this unit: a second one would cost the lexer's inlining
// (see owned_json.cpp). The whole of a reply in one block is the JSON
// library's own build, through parse_json.
bool parse(const std::string_view* blocks, size_t count, const reply_shape* shape, owned_json& value,
           bool allow_exceptions) {
    shaped_builder builder(value, shape, allow_exceptions);
    return parse_into(blocks, count, builder.input, builder);
}

}  // namespace

owned_json parse_shaped(const std::string_view* blocks, size_t count, const reply_shape* shape) {
    if (shape == nullptr && count <= 1) return parse_json(count == 1 ? blocks[0] : std::string_view());
    owned_json value;
    parse(blocks, count, shape, value, /*allow_exceptions=*/true);
    return value;
}

bool parse_shaped_lenient(const std::string_view* blocks, size_t count, const reply_shape* shape,
                          owned_json& value) {
    if (shape == nullptr && count <= 1) return parse_json_lenient(count == 1 ? blocks[0] : std::string_view(), value);
    return parse(blocks, count, shape, value, /*allow_exceptions=*/false);
}

}  // namespace qg
