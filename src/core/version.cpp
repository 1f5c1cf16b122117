// The version the build was made as; QG_VERSION_* come from the project's
// version in CMakeLists.txt, the one place it is written.
#include "quorvel_game.h"

namespace {

#define QG_TEXT(x) #x
#define QG_JOIN(major, minor, patch) QG_TEXT(major) "." QG_TEXT(minor) "." QG_TEXT(patch)

constexpr const char kVersionText[] = QG_JOIN(QG_VERSION_MAJOR, QG_VERSION_MINOR, QG_VERSION_PATCH);
static_assert(QG_VERSION_MINOR < 100 && QG_VERSION_PATCH < 100, "the version number has two digits each");

}  // namespace

extern "C" QG_API const char* QG_CALL qg_version(void) { return kVersionText; }

extern "C" QG_API int QG_CALL qg_version_number(void) {
    return QG_VERSION_MAJOR * 10000 + QG_VERSION_MINOR * 100 + QG_VERSION_PATCH;
}
