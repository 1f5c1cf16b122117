// What a reader reads of a reply, so that the parse builds only that: every
// other byte is still checked as strict JSON, but no member a reader never
// looks at is held in memory. One table of member names per record, kept
// next to the reader of that record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qg {

struct reply_shape;

// A member a record's reader reads; `shape` NULL: a plain value.
struct member_read {
    constexpr member_read(const char* name_, const reply_shape* shape_ = nullptr)
        : name(name_), length(std::char_traits<char>::length(name_)), shape(shape_) {}

    const char* name;
    size_t length;  // of the name, so that most keys are told apart by it
    const reply_shape* shape;
};

enum class shape_kind : uint8_t {
    value,   // a scalar is kept; an object or array becomes an empty one of its kind
    record,  // an object holds only the table's members; else as a value
    list,    // an array holds its elements, each read by `elements`; else as a value
    whole,   // everything is kept
};

struct reply_shape {
    shape_kind kind = shape_kind::value;
    const member_read* members = nullptr;  // record
    size_t member_count = 0;
    const reply_shape* elements = nullptr;  // list; NULL: plain values
    // list: elements past one more than this are left out, so a reader that
    // refuses a longer list still sees it too long.
    size_t most_elements = SIZE_MAX;
    // record: another record whose members this one holds too; may be NULL.
    const reply_shape* also = nullptr;

    // The table entry for `name` (a member's key), NULL when the record has none.
    const member_read* member(std::string_view name) const noexcept {
        for (size_t i = 0; i < member_count; ++i) {
            const member_read& read = members[i];
            if (name.size() == read.length && name[0] == read.name[0] &&
                std::char_traits<char>::compare(name.data(), read.name, read.length) == 0) {
                return &read;
            }
        }
        return also != nullptr ? also->member(name) : nullptr;
    }
};

template <size_t Count>
constexpr reply_shape record_of(const member_read (&members)[Count], const reply_shape* also = nullptr) {
    return reply_shape{shape_kind::record, members, Count, nullptr, SIZE_MAX, also};
}

constexpr reply_shape list_of(const reply_shape* elements, size_t most_elements = SIZE_MAX) {
    return reply_shape{shape_kind::list, nullptr, 0, elements, most_elements};
}

// A list of plain values (ids, texts).
inline constexpr reply_shape kValueList = list_of(nullptr);
// A reply read for its validity alone: nothing of it is built.
inline constexpr reply_shape kNothingRead{shape_kind::value};
// Only the first element of a list, a plain value.
inline constexpr reply_shape kFirstOfList = list_of(nullptr, 0);

}  // namespace qg
