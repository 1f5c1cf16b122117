#include "transport/file_identity.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace qg {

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

}  // namespace qg
