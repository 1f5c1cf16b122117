/*
 * Uses a file's stat fields as a fingerprint of its contents and judges whether that fingerprint
 * is old enough to rely on. The clock has to be noted before the contents are read, so that a
 * rewrite during the read counts as too recent.
 */
#include "transport/file_identity.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>

namespace qg {
namespace {

constexpr std::int64_t kCoarsestTickNs = 2000000000;  // FAT's 2 s

}  // namespace

bool read_file_identity(const std::string& path, file_identity& out) noexcept {
#if defined(_WIN32)
    struct _stat64 status;
    if (_stat64(path.c_str(), &status) != 0) return false;
    out.device = static_cast<std::uint64_t>(status.st_dev);
    out.inode = static_cast<std::uint64_t>(status.st_ino);
    out.size = static_cast<std::int64_t>(status.st_size);
    out.modified_ns = static_cast<std::int64_t>(status.st_mtime) * 1000000000;
    out.changed_ns = static_cast<std::int64_t>(status.st_ctime) * 1000000000;
#else
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return false;
    out.device = static_cast<std::uint64_t>(status.st_dev);
    out.inode = static_cast<std::uint64_t>(status.st_ino);
    out.size = static_cast<std::int64_t>(status.st_size);
    out.modified_ns = static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    out.changed_ns = static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
#endif
    return true;
}

std::int64_t file_clock_now_ns() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool settled_before(const file_identity& identity, std::int64_t read_from_ns) noexcept {
    // The later time decides: a program can set the modification time back, but on POSIX systems
    // doing so updates the change time.
    const std::int64_t newest = std::max(identity.modified_ns, identity.changed_ns);
    // With a newest time of 10 s, a read at 12 s is not settled, as the gap must exceed 2 s; one
    // at 12.1 s is.
    return newest < read_from_ns && read_from_ns - newest > kCoarsestTickNs;
}

}  // namespace qg
