/* The public header must stand on its own in strict C99. */
#include "quorvel_game.h"

int qg_header_c99_probe(void);
int qg_header_c99_probe(void) {
    qg_call_options options = {0, 0, 0};
    return (int)sizeof(qg_standings) + options.timeout_ms + QG_PLAY_END + QG_REPORT_REASON_OTHER;
}
