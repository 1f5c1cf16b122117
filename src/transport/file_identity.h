// What one stat of a file says about its contents: if none of these changed,
// the file was neither rewritten nor replaced.
#pragma once

#include <cstdint>
#include <string>

namespace qg {

struct file_identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;  // 0 where the platform has none
    std::int64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;  // inode change time; creation time on Windows

    bool operator==(const file_identity& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified_ns == other.modified_ns && changed_ns == other.changed_ns;
    }
    bool operator!=(const file_identity& other) const { return !(*this == other); }
};

// One stat of `path` (links followed); false when it cannot be read.
bool read_file_identity(const std::string& path, file_identity& out) noexcept;

// The wall clock file times are written in, in ns since 1970.
std::int64_t file_clock_now_ns() noexcept;

// A file's timestamps are only as fine as the clock tick the file system
// stamps them with (a jiffy on Linux before 6.13, 2 s on FAT), so a rewrite
// within one tick can leave every field above as it was. Contents read at
// `read_from_ns` are known to match the identity only when both timestamps
// are older than that by more than the coarsest such tick (the "racy
// timestamp" rule); otherwise a later rewrite could go unseen.
bool settled_before(const file_identity& identity, std::int64_t read_from_ns) noexcept;

}  // namespace qg
