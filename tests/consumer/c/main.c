/*
 * A game's first call, built against an installed quorvel_game found with
 * pkg-config: open a player handle, read the player's access record, print
 * it. Usage: consumer_c BASE_URL (a store or the simulator with its demo
 * data). Exit status 0 when the demo player's record came back.
 */
#include <stdio.h>
#include <string.h>

#include <quorvel_game.h>

int main(int argc, char** argv) {
    qg_player* player = NULL;
    qg_result* result = NULL;
    const qg_player_record* record = NULL;
    int error = QG_OK;
    int status = 1;

    if (argc != 2) {
        fprintf(stderr, "usage: %s BASE_URL\n", argv[0]);
        return 2;
    }
    error = qg_player_open(argv[1], 4201, "demo-token-ada", &player);
    if (error != QG_OK) {
        fprintf(stderr, "qg_player_open: %s\n", qg_error_name(error));
        return 1;
    }

    result = qg_player_read(player, NULL);
    record = qg_result_player(result);
    if (record != NULL) {
        printf("c: %s in game %d, entitled %d, %lld s played, %u content games\n", record->subject,
               record->game_id, record->entitled, (long long)record->total_seconds,
               (unsigned)record->content_game_ids.count);
        status = (strcmp(record->subject, "ada") == 0 && record->entitled == 1) ? 0 : 1;
    } else {
        const char* code = qg_error_code(result);
        fprintf(stderr, "qg_player_read: %s, HTTP %d, code %s\n", qg_error_name(qg_result_error(result)),
                qg_http_status(result), code != NULL ? code : "(none)");
    }

    qg_result_free(result);
    qg_player_close(player);
    return status;
}
