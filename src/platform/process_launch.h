// Hands a web URL to the desktop's browser opener. The URL has been checked
// by the caller (http or https, visible ASCII); it is never part of a
// command line a shell reads.
#pragma once

#include <string>

namespace qg::platform {

// Windows: ShellExecuteExW with the "open" verb, COM initialised around it,
// allowed to finish the launch on the shell's own thread.
// Elsewhere: the desktop's opener ("open" on macOS, "xdg-open" found in the
// absolute entries of PATH) started with posix_spawn by its full path with
// the URL as its one argument, null standard streams and no other descriptor
// of this process. It runs as a grandchild of this process whose parent (a
// vfork child, which copies nothing) ends as soon as the opener is started,
// so it is never left a zombie here. Returns at once, without waiting for the
// opener to run: a qg_error, ok when the opener started, transport when it is
// missing or the system could not start it.
int launch_browser(const std::string& url) noexcept;

}  // namespace qg::platform
