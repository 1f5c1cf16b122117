/* The C side of the binding's instruction count: reads on the C queue, 16 in
 * flight, each finished call's record looked up and the result freed, the
 * queue run with a wait as FramePump's "calls" mode runs the binding's.
 * Usage: c_queue_calls BASE_URL CALLS   (exit status 0 when every read succeeded) */
#include <stdio.h>
#include <stdlib.h>

#include "quorvel_game.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: c_queue_calls BASE_URL CALLS\n");
        return 2;
    }
    const int calls = atoi(argv[2]);
    qg_queue* queue = NULL;
    qg_player* player = NULL;
    if (qg_queue_create(&queue) != QG_OK || qg_player_open(argv[1], 4201, "demo-token-ada", &player) != QG_OK) {
        fprintf(stderr, "c_queue_calls: no queue or player\n");
        return 1;
    }
    int started = 0, done = 0, failed = 0;
    for (; started < 16 && started < calls; ++started) qg_player_read_start(queue, player, NULL);
    while (done < calls) {
        qg_queue_run(queue, 1000);
        qg_call_id id = 0;
        qg_result* result = NULL;
        while ((result = qg_queue_next(queue, &id)) != NULL) {
            if (qg_result_error(result) != QG_OK || qg_result_player(result) == NULL) ++failed;
            qg_result_free(result);
            ++done;
            if (started < calls) {
                qg_player_read_start(queue, player, NULL);
                ++started;
            }
        }
    }
    qg_player_close(player);
    qg_queue_free(queue);
    printf("c_queue_calls: %d reads, %d failed\n", done, failed);
    return failed == 0 ? 0 : 1;
}
