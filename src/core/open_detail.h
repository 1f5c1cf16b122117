// What the last refused open on this thread said (qg_open_detail): kept by
// run_open_call, cleared by a successful open.
#pragma once

#include <string_view>

#include "quorvel_game.h"

namespace qg {

// Keeps `text` (or, when empty, the line naming `category`) as this thread's
// last open refusal. Never allocates.
void keep_open_detail(qg_error category, std::string_view text) noexcept;

// This thread's last open succeeded.
void clear_open_detail() noexcept;

}  // namespace qg
