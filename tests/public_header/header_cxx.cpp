// The public header must compile as C++ too, with C linkage for its functions.
#include "quorvel_game.h"

int qg_header_cxx_probe();
int qg_header_cxx_probe() {
    qg_call_options options{};
    return static_cast<int>(sizeof(qg_redemption)) + options.timeout_ms + QG_TIMEOUT;
}
