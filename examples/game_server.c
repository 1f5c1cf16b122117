/*
 * game_server: a game's own server, using the publisher's API key.
 *
 *   QG_API_KEY=... QG_TICKET=... game_server --base-url URL [--game-id N] [--server-id N] [--auto]
 *
 *  1. redeems the ticket that a player's client handed over and reads that player;
 *  2. submits two scores and unlocks an achievement for the player;
 *  3. files a conduct report about another player, follows its status, bans
 *     that player and reads the ban back;
 *  4. reports the server's status a few times through a reporter, one second
 *     apart (--auto: without pausing).
 *
 * The calls go through a call queue that repeats a failed attempt itself,
 * as far as the call may be repeated: a read or a write carrying the ids it
 * was given (drawn once, before the call starts) after any failure that may
 * pass, an unlock or a redemption only when the store did not act, never
 * sooner than the store's Retry-After. Calls that do not wait for each other
 * are in flight together. Ctrl-C fires the library's cancel object from a
 * plain signal handler, which ends every call and every wait at once.
 *
 * The API key and the ticket come from the environment, not the command line
 * (where other users of the machine can see them) and never from the source.
 * Prints a transcript and exits 0, or 1 at the first call that failed.
 */
#define _POSIX_C_SOURCE 200809L

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <quorvel_game.h>

#include "common.h"

/* Names from the simulator's demo data. */
static const char kRanking[] = "high-score";
static const char kAchievement[] = "first-light";
static const char kOffender[] = "mallory";

static const char kUsage[] =
    "usage: QG_API_KEY=KEY QG_TICKET=TICKET game_server --base-url URL [--game-id N] [--server-id N] [--auto]\n"
    "  --base-url URL   the store, e.g. the simulator's http://127.0.0.1:PORT\n"
    "  --game-id N      the game's id (default 4201)\n"
    "  --server-id N    this server's id (default 1)\n"
    "  --auto           report the status without pausing in between\n"
    "  QG_API_KEY       the publisher's API key (the simulator's demo key: demo-publisher-key)\n"
    "  QG_TICKET        a ticket from a player's client (the simulator's: demo-ticket-ada)\n";

typedef struct server_config {
    const char* base_url;
    const char* api_key;
    const char* ticket;
    int game_id;
    int server_id;
    int automatic;
} server_config;

/* Fired on Ctrl-C; every call and every wait is given it. */
static qg_cancel* g_stop;

/* Firing is an atomic flag and one byte written: allowed in a signal handler. */
static void on_stop_signal(int signal_number) {
    (void)signal_number;
    qg_cancel_fire(g_stop);
}

typedef struct server {
    const server_config* config;
    qg_queue* queue;
    qg_publisher* publisher;
    qg_call_options options; /* g_stop */
} server;

/* The server has no frame to keep: it waits in the queue until the call is done. */
static qg_result* finished(const server* s, qg_call_id call) {
    qg_result* result;
    while ((result = qg_queue_take(s->queue, call)) == NULL) qg_queue_run(s->queue, 1000);
    return result;
}

/* Redeems the ticket and keeps the subject of its player in subject. */
static int redeem(const server* s, char* subject, size_t subject_size) {
    qg_result* result = finished(s, qg_publisher_redeem_start(s->queue, s->publisher, s->config->ticket, &s->options));
    const int ok = ex_succeeded("qg_publisher_redeem", result);
    if (ok) {
        const qg_redemption* redemption = qg_result_redemption(result);
        printf("qg_publisher_redeem: ticket of %s for build %d, purpose %s, preview %d, content ", redemption->subject,
               redemption->build_id, redemption->purpose, redemption->preview);
        ex_print_ids(&redemption->content_game_ids);
        printf(", membership %s\n", redemption->membership == NULL ? "none"
                                    : redemption->membership->active ? "active"
                                                                     : "inactive");
        snprintf(subject, subject_size, "%s", redemption->subject);
    }
    qg_result_free(result);
    return ok;
}

static int show_player(qg_result* result) {
    const int ok = ex_succeeded("qg_publisher_read", result);
    if (ok) {
        const qg_player_record* record = qg_result_player(result);
        printf("qg_publisher_read %s: entitled %d, banned %d, %lld s played, beta %s\n", record->subject,
               record->entitled, qg_result_player_banned(result), (long long)record->total_seconds,
               record->beta_access.state);
    }
    qg_result_free(result);
    return ok;
}

static int show_score(qg_result* result, const char* subject) {
    const int ok = ex_succeeded("qg_publisher_submit_score", result);
    if (ok) {
        const qg_score* answer = qg_result_score(result);
        printf("qg_publisher_submit_score %s %lld for %s: best %lld, improved %d\n", answer->category,
               (long long)answer->score, subject, (long long)answer->best_score, answer->improved);
    }
    qg_result_free(result);
    return ok;
}

static int show_award(qg_result* result, const char* subject) {
    const int ok = ex_succeeded("qg_publisher_unlock", result);
    if (ok) {
        const qg_award* award = qg_result_award(result);
        printf("qg_publisher_unlock %s for %s: unlocked at %s\n", award->code, subject, award->unlocked_at_utc);
    }
    qg_result_free(result);
    return ok;
}

/* A report filed or followed; its id goes into report_id when that is not NULL. */
static int show_report(const char* call, qg_result* result, char* report_id, size_t report_id_size) {
    const int ok = ex_succeeded(call, result);
    if (ok) {
        const qg_conduct_report* report = qg_result_conduct_report(result);
        printf("%s %s: report %s, state %s, outcome %s\n", call, kOffender, report->report_id, report->state,
               report->outcome != NULL ? report->outcome : "not decided yet");
        if (report_id != NULL) snprintf(report_id, report_id_size, "%s", report->report_id);
    }
    qg_result_free(result);
    return ok;
}

/*
 * What the server does for the player, all in flight at once: reads the
 * player, submits two scores, unlocks an achievement and reports the
 * offender on the player's behalf. Each write's ids are drawn once, before
 * it starts: the queue sends every repeat with the same ones, so the store
 * counts it once.
 */
static int serve_player(const server* s, const char* subject, char* report_id, size_t report_id_size) {
    char score_ids[2][37];
    char report_request_id[37];
    qg_call_id read, scores[2], unlock, report;

    if (!ex_opened("qg_uuid_new", qg_uuid_new(score_ids[0], sizeof score_ids[0])) ||
        !ex_opened("qg_uuid_new", qg_uuid_new(score_ids[1], sizeof score_ids[1])) ||
        !ex_opened("qg_uuid_new", qg_uuid_new(report_request_id, sizeof report_request_id))) {
        return 0;
    }
    read = qg_publisher_read_start(s->queue, s->publisher, subject, &s->options);
    scores[0] = qg_publisher_submit_score_start(s->queue, s->publisher, subject, kRanking, 15800, score_ids[0],
                                                &s->options);
    scores[1] = qg_publisher_submit_score_start(s->queue, s->publisher, subject, kRanking, 12000, score_ids[1],
                                                &s->options);
    unlock = qg_publisher_unlock_start(s->queue, s->publisher, s->config->game_id, subject, kAchievement,
                                       &s->options);
    report = qg_publisher_report_player_start(s->queue, s->publisher, report_request_id, kOffender,
                                              QG_REPORT_REASON_CHEATING, "Position jumps seen by the server.",
                                              subject, "Match 12: 14 moves faster than the game allows.",
                                              &s->options);
    /* Shown in this order, whichever finished first; calls left behind by a failure go with the queue. */
    return show_player(finished(s, read)) && show_score(finished(s, scores[0]), subject) &&
           show_score(finished(s, scores[1]), subject) && show_award(finished(s, unlock), subject) &&
           show_report("qg_publisher_report_player", finished(s, report), report_id, report_id_size);
}

/* Follows the report and bans the offender, both at once, then reads the ban back. */
static int ban(const server* s, const char* report_id) {
    char command_id[37];
    qg_call_id status, banned;
    qg_result* result;
    int ok;

    /* The command id makes the ban safe to send again after a lost reply. */
    if (!ex_opened("qg_uuid_new", qg_uuid_new(command_id, sizeof command_id))) return 0;
    status = qg_publisher_report_status_start(s->queue, s->publisher, report_id, &s->options);
    banned = qg_publisher_ban_player_start(s->queue, s->publisher, command_id, kOffender, "cheating",
                                           "Speed hack, see the report.", report_id, &s->options);
    if (!show_report("qg_publisher_report_status", finished(s, status), NULL, 0)) return 0;
    result = finished(s, banned);
    ok = ex_succeeded("qg_publisher_ban_player", result);
    if (ok) {
        const qg_ban* answer = qg_result_ban(result);
        printf("qg_publisher_ban_player %s: %s, ban %s, state %s, revision %d\n", answer->subject, answer->outcome,
               answer->record.ban_id, answer->record.state, answer->record.revision);
    }
    qg_result_free(result);
    if (!ok) return 0;

    result = finished(s, qg_publisher_player_ban_start(s->queue, s->publisher, kOffender, &s->options));
    ok = ex_succeeded("qg_publisher_player_ban", result);
    if (ok) {
        const qg_player_ban* state = qg_result_player_ban(result);
        printf("qg_publisher_player_ban %s: banned %d", state->subject, state->banned);
        if (state->ban != NULL) {
            printf(", ban %s for %s since %s", state->ban->ban_id, state->ban->reason_code, state->ban->issued_at_utc);
        }
        printf("\n");
    }
    qg_result_free(result);
    return ok;
}

/*
 * The server's status over its life: online with a growing number of
 * players, then offline. A new generation for every start of the server
 * (here the start time), a sequence that grows within it.
 */
static int report_status(const server* s) {
    static const struct {
        int online;
        int players;
        int capacity;
    } kStatuses[] = {{1, 0, 16}, {1, 3, 16}, {1, 12, 16}, {0, 0, -1}};
    const server_config* config = s->config;
    const uint64_t generation = (uint64_t)time(NULL);
    qg_reporter* reporter = NULL;
    size_t i;
    int ok = ex_opened("qg_reporter_open", qg_reporter_open(config->base_url, config->game_id, config->server_id,
                                                            config->api_key, &reporter));

    for (i = 0; ok && i < sizeof kStatuses / sizeof kStatuses[0]; ++i) {
        /* The generation and sequence make a repeated report harmless. */
        qg_result* result;
        if (i > 0 && !config->automatic) qg_cancel_wait(g_stop, 1000);
        result = finished(s, qg_reporter_report_start(s->queue, reporter, generation, (uint64_t)i, kStatuses[i].online,
                                                      kStatuses[i].players, kStatuses[i].capacity, &s->options));
        ok = ex_succeeded("qg_reporter_report", result);
        if (ok) {
            const qg_server_report* receipt = qg_result_server(result);
            printf("qg_reporter_report server %d, generation %llu, sequence %llu: %s, %d players, received at %s\n",
                   receipt->server_id, (unsigned long long)receipt->generation, (unsigned long long)receipt->sequence,
                   kStatuses[i].online ? "online" : "offline", kStatuses[i].players, receipt->received_at_utc);
        }
        qg_result_free(result);
    }
    qg_reporter_close(reporter); /* no call of it is left on the queue */
    return ok;
}

int main(int argc, char** argv) {
    server_config config;
    server s;
    qg_retry_policy policy;
    char subject[256];
    char report_id[64];
    char masked[64];
    int ok;
    int interrupted;
    int i;

    memset(&config, 0, sizeof config);
    config.game_id = 4201;
    config.server_id = 1;
    for (i = 1; i < argc; ++i) {
        const char* value = i + 1 < argc ? argv[i + 1] : NULL;
        if (strcmp(argv[i], "--base-url") == 0 && value != NULL) {
            config.base_url = argv[++i];
        } else if (strcmp(argv[i], "--game-id") == 0 && ex_parse_int(value, 1, 2147483647, &config.game_id)) {
            ++i;
        } else if (strcmp(argv[i], "--server-id") == 0 && ex_parse_int(value, 1, 2147483647, &config.server_id)) {
            ++i;
        } else if (strcmp(argv[i], "--auto") == 0) {
            config.automatic = 1;
        } else {
            fputs(kUsage, stderr);
            return 2;
        }
    }
    config.api_key = getenv("QG_API_KEY");
    config.ticket = getenv("QG_TICKET");
    if (config.base_url == NULL || config.api_key == NULL || config.ticket == NULL) {
        fputs(kUsage, stderr);
        return 2;
    }
#ifdef _WIN32
    setvbuf(stdout, NULL, _IONBF, 0); /* the Windows C runtime has no line buffering */
#else
    setvbuf(stdout, NULL, _IOLBF, 0);
#endif

    memset(&s, 0, sizeof s);
    s.config = &config;
    if (!ex_opened("qg_cancel_create", qg_cancel_create(&g_stop))) return 1;
    s.options.cancel = qg_cancel_function();
    s.options.cancel_context = g_stop;
    signal(SIGINT, on_stop_signal);
    signal(SIGTERM, on_stop_signal);
    memset(&policy, 0, sizeof policy); /* every field 0: the defaults, 4 attempts within 60 s */

    printf("game_server: store %s, game %d, server %d, API key %s\n", config.base_url, config.game_id,
           config.server_id, ex_mask(config.api_key, masked, sizeof masked));
    ok = ex_opened("qg_queue_create", qg_queue_create(&s.queue)) &&
         ex_opened("qg_queue_set_retry", qg_queue_set_retry(s.queue, &policy)) &&
         ex_opened("qg_publisher_open", qg_publisher_open(config.base_url, config.game_id, config.api_key, &s.publisher)) &&
         redeem(&s, subject, sizeof subject) && serve_player(&s, subject, report_id, sizeof report_id) &&
         ban(&s, report_id) && report_status(&s);

    qg_queue_free(s.queue); /* cancels what a failure left on it */
    qg_publisher_close(s.publisher);
    signal(SIGINT, SIG_DFL); /* no fire may begin once the object is freed */
    signal(SIGTERM, SIG_DFL);
    interrupted = qg_cancel_fired(g_stop);
    qg_cancel_free(g_stop);
    printf("game_server: %s\n", interrupted ? "stopped by Ctrl-C" : ok ? "done" : "stopped at the first failure");
    return ok ? 0 : 1;
}
