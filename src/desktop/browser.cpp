// The browser opener: a web URL handed to the desktop's opener, nothing else.
#include <string>
#include <string_view>

#include "core/ascii.h"
#include "core/failure.h"
#include "platform/process_launch.h"
#include "transport/checks.h"
#include "quorvel_game.h"

namespace qg::desktop {
namespace {

constexpr size_t kMostUrlBytes = 32768;

// "http://" or "https://" and then visible ASCII only: no space, control byte
// or byte above ASCII that an opener could read as a second argument or an
// option, and no other scheme (file:, javascript:) the desktop would run.
bool is_web_url(std::string_view url) {
    const bool web = (url.substr(0, 7) == "http://" && url.size() > 7) || (url.substr(0, 8) == "https://" && url.size() > 8);
    if (!web) return false;
    for (const char c : url) {
        if (!ascii::is_printable(c) || c == ' ') return false;
    }
    return true;
}

}  // namespace
}  // namespace qg::desktop

extern "C" {

QG_API int QG_CALL qg_browser_open(const char* url) {
    try {
        const std::string_view text = qg::check_length(url, qg::desktop::kMostUrlBytes, "url");
        if (!qg::desktop::is_web_url(text)) return QG_INVALID_REQUEST;
        return qg::platform::launch_browser(std::string(text));
    } catch (const qg::failure& f) {
        return f.category;
    } catch (...) {
        return QG_TRANSPORT;  // out of memory
    }
}

}  // extern "C"
