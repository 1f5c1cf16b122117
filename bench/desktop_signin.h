// qg_bench signin: what the desktop sign-in costs a frame. How long
// qg_browser_open takes with a stand-in opener that ends at once and with one
// that stays running; what one redirect-receiver wait with limit 0 costs
// while another local user holds many connections to it, and how long the
// browser's callback then takes to be taken by a 60-frames-a-second loop;
// the same against a flood of connections opened and dropped as fast as one
// thread can.
#pragma once

namespace qg_bench {

// 10 x `trials` opens of each opener, and `trials` callbacks under each
// attack; a browser not let in within `give_up_seconds` counts as kept out.
int run_signin(int trials, int give_up_seconds);

}  // namespace qg_bench
