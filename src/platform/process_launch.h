// Hands a web URL to the desktop's browser opener. The URL has been checked
// by the caller (http or https, visible ASCII); it is never part of a
// command line a shell reads.
#pragma once

#include <string>

namespace qg::platform {

// How long the opener has to report a failure before it counts as started.
constexpr int kOpenerReportMs = 5000;

// Windows: ShellExecuteW with the "open" verb, COM initialised around it.
// Elsewhere: the desktop's opener ("open" on macOS, "xdg-open" found in the
// absolute entries of PATH) started by its full path with the URL as its one
// argument, null standard streams and no other descriptor of this process.
// It runs as a grandchild of this process whose parent ends at once, so it is
// never left a zombie here. Returns a qg_error: ok when the opener exits with
// 0 or is still running after kOpenerReportMs, transport when it is missing,
// cannot start or fails by then.
int launch_browser(const std::string& url) noexcept;

}  // namespace qg::platform
