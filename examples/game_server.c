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
 * A call that fails in a way that may pass is tried again as the library's
 * qg_retry_delay says: after the wait it gives, never sooner than the store's
 * Retry-After, and an unlock or a redemption only when the store did not act.
 * Ctrl-C ends a call or a wait at once through the library's cancel object.
 *
 * The API key and the ticket come from the environment, not the command line
 * (where other users of the machine can see them) and never from the source.
 * Prints a transcript and exits 0, or 1 at the first call that failed.
 */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#endif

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
static qg_call_options g_options;

#ifdef _WIN32
/* Windows runs this on a thread of its own, where firing is allowed. */
static BOOL WINAPI on_console_event(DWORD event) {
    (void)event;
    qg_cancel_fire(g_stop);
    return TRUE;
}

static int watch_ctrl_c(void) { return SetConsoleCtrlHandler(on_console_event, TRUE) != 0; }

static void unwatch_ctrl_c(void) { SetConsoleCtrlHandler(on_console_event, FALSE); }
#else
/* qg_cancel_fire takes a lock, which a signal handler must not: a thread
   waits for the signals instead (blocked everywhere else) and fires. */
static sigset_t g_signals;
static pthread_t g_watcher;

static void* watch(void* unused) {
    int signal_number;
    (void)unused;
    if (sigwait(&g_signals, &signal_number) == 0) qg_cancel_fire(g_stop);
    return NULL;
}

static int watch_ctrl_c(void) {
    sigemptyset(&g_signals);
    sigaddset(&g_signals, SIGINT);
    sigaddset(&g_signals, SIGTERM);
    return pthread_sigmask(SIG_BLOCK, &g_signals, NULL) == 0 && pthread_create(&g_watcher, NULL, watch, NULL) == 0;
}

/* The work is done: one more signal ends the watcher's wait. */
static void unwatch_ctrl_c(void) {
    pthread_kill(g_watcher, SIGTERM);
    pthread_join(g_watcher, NULL);
}
#endif

/* One call's attempts. */
typedef struct retry_run {
    const char* call;
    int repeat; /* QG_REPEAT_SAFE, or QG_REPEAT_UNSAFE for writes the store cannot recognise as repeats */
    int attempts;
    time_t start;
    int ok; /* set when the attempts end: 1 when the last one succeeded */
} retry_run;

/*
 * The loop condition of a call with retries: 1 to make the next attempt
 * (the first at once), 0 to keep *result. After a failure that may pass it
 * frees *result and waits; Ctrl-C ends the wait, and the attempt after it
 * returns QG_CANCELLED without sending anything.
 */
static int another_attempt(retry_run* run, qg_result** result) {
    if (run->attempts > 0) {
        const int wait_ms = qg_retry_delay(NULL, run->repeat, *result, run->attempts,
                                           (int)(difftime(time(NULL), run->start) * 1000));
        if (wait_ms < 0) {
            run->ok = ex_succeeded(run->call, *result);
            return 0;
        }
        ex_describe(run->call, *result);
        printf("  trying again in %d ms\n", wait_ms);
        qg_result_free(*result);
        *result = NULL;
        qg_cancel_wait(g_stop, wait_ms);
    } else {
        run->start = time(NULL);
    }
    ++run->attempts;
    return 1;
}

/* Redeems the ticket and keeps the subject of its player in subject. */
static int redeem(qg_publisher* publisher, const char* ticket, char* subject, size_t subject_size) {
    retry_run run = {.call = "qg_publisher_redeem", .repeat = QG_REPEAT_UNSAFE};
    qg_result* result = NULL;

    while (another_attempt(&run, &result)) result = qg_publisher_redeem(publisher, ticket, &g_options);
    if (run.ok) {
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
    return run.ok;
}

static int read_player(qg_publisher* publisher, const char* subject) {
    retry_run run = {.call = "qg_publisher_read", .repeat = QG_REPEAT_SAFE};
    qg_result* result = NULL;

    while (another_attempt(&run, &result)) result = qg_publisher_read(publisher, subject, &g_options);
    if (run.ok) {
        const qg_player_record* record = qg_result_player(result);
        printf("qg_publisher_read %s: entitled %d, banned %d, %lld s played, beta %s\n", record->subject,
               record->entitled, qg_result_player_banned(result), (long long)record->total_seconds,
               record->beta_access.state);
    }
    qg_result_free(result);
    return run.ok;
}

static int submit_score(qg_publisher* publisher, const char* subject, int64_t score) {
    retry_run run = {.call = "qg_publisher_submit_score", .repeat = QG_REPEAT_SAFE};
    char request_id[37];
    qg_result* result = NULL;

    /* One request id per submission: a retry with the same id is counted once. */
    if (!ex_opened("qg_uuid_new", qg_uuid_new(request_id, sizeof request_id))) return 0;
    while (another_attempt(&run, &result)) {
        result = qg_publisher_submit_score(publisher, subject, kRanking, score, request_id, &g_options);
    }
    if (run.ok) {
        const qg_score* answer = qg_result_score(result);
        printf("qg_publisher_submit_score %s %lld for %s: best %lld, improved %d\n", answer->category,
               (long long)answer->score, subject, (long long)answer->best_score, answer->improved);
    }
    qg_result_free(result);
    return run.ok;
}

/* The store cannot tell a repeated unlock from a new one: retried only when it did not act. */
static int unlock(qg_publisher* publisher, int game_id, const char* subject) {
    retry_run run = {.call = "qg_publisher_unlock", .repeat = QG_REPEAT_UNSAFE};
    qg_result* result = NULL;

    while (another_attempt(&run, &result)) {
        result = qg_publisher_unlock(publisher, game_id, subject, kAchievement, &g_options);
    }
    if (run.ok) {
        const qg_award* award = qg_result_award(result);
        printf("qg_publisher_unlock %s for %s: unlocked at %s\n", award->code, subject, award->unlocked_at_utc);
    }
    qg_result_free(result);
    return run.ok;
}

/* The server reports the offender on behalf of the player; the report's id goes into report_id. */
static int file_report(qg_publisher* publisher, const char* reporter, char* report_id, size_t report_id_size) {
    retry_run run = {.call = "qg_publisher_report_player", .repeat = QG_REPEAT_SAFE};
    char request_id[37];
    qg_result* result = NULL;

    if (!ex_opened("qg_uuid_new", qg_uuid_new(request_id, sizeof request_id))) return 0;
    while (another_attempt(&run, &result)) {
        result = qg_publisher_report_player(publisher, request_id, kOffender, QG_REPORT_REASON_CHEATING,
                                            "Position jumps seen by the server.", reporter,
                                            "Match 12: 14 moves faster than the game allows.", &g_options);
    }
    if (run.ok) {
        const qg_conduct_report* report = qg_result_conduct_report(result);
        printf("qg_publisher_report_player %s (reported by %s): report %s, state %s\n", kOffender, reporter,
               report->report_id, report->state);
        snprintf(report_id, report_id_size, "%s", report->report_id);
    }
    qg_result_free(result);
    return run.ok;
}

static int follow_report(qg_publisher* publisher, const char* report_id) {
    retry_run run = {.call = "qg_publisher_report_status", .repeat = QG_REPEAT_SAFE};
    qg_result* result = NULL;

    while (another_attempt(&run, &result)) result = qg_publisher_report_status(publisher, report_id, &g_options);
    if (run.ok) {
        const qg_conduct_report* report = qg_result_conduct_report(result);
        printf("qg_publisher_report_status %s: state %s, outcome %s\n", report->report_id, report->state,
               report->outcome != NULL ? report->outcome : "not decided yet");
    }
    qg_result_free(result);
    return run.ok;
}

static int ban(qg_publisher* publisher, const char* report_id) {
    retry_run run = {.call = "qg_publisher_ban_player", .repeat = QG_REPEAT_SAFE};
    char command_id[37];
    qg_result* result = NULL;

    /* The command id makes the ban safe to send again after a lost reply. */
    if (!ex_opened("qg_uuid_new", qg_uuid_new(command_id, sizeof command_id))) return 0;
    while (another_attempt(&run, &result)) {
        result = qg_publisher_ban_player(publisher, command_id, kOffender, "cheating", "Speed hack, see the report.",
                                         report_id, &g_options);
    }
    if (run.ok) {
        const qg_ban* answer = qg_result_ban(result);
        printf("qg_publisher_ban_player %s: %s, ban %s, state %s, revision %d\n", answer->subject, answer->outcome,
               answer->record.ban_id, answer->record.state, answer->record.revision);
    }
    qg_result_free(result);
    return run.ok;
}

static int read_ban(qg_publisher* publisher) {
    retry_run run = {.call = "qg_publisher_player_ban", .repeat = QG_REPEAT_SAFE};
    qg_result* result = NULL;

    while (another_attempt(&run, &result)) result = qg_publisher_player_ban(publisher, kOffender, &g_options);
    if (run.ok) {
        const qg_player_ban* state = qg_result_player_ban(result);
        printf("qg_publisher_player_ban %s: banned %d", state->subject, state->banned);
        if (state->ban != NULL) {
            printf(", ban %s for %s since %s", state->ban->ban_id, state->ban->reason_code, state->ban->issued_at_utc);
        }
        printf("\n");
    }
    qg_result_free(result);
    return run.ok;
}

/*
 * The server's status over its life: online with a growing number of
 * players, then offline. A new generation for every start of the server
 * (here the start time), a sequence that grows within it.
 */
static int report_status(const server_config* config) {
    static const struct {
        int online;
        int players;
        int capacity;
    } kStatuses[] = {{1, 0, 16}, {1, 3, 16}, {1, 12, 16}, {0, 0, -1}};
    const uint64_t generation = (uint64_t)time(NULL);
    qg_reporter* reporter = NULL;
    size_t i;
    int ok = ex_opened("qg_reporter_open", qg_reporter_open(config->base_url, config->game_id, config->server_id,
                                                            config->api_key, &reporter));

    for (i = 0; ok && i < sizeof kStatuses / sizeof kStatuses[0]; ++i) {
        /* The generation and sequence make a repeated report harmless. */
        retry_run run = {.call = "qg_reporter_report", .repeat = QG_REPEAT_SAFE};
        qg_result* result = NULL;
        if (i > 0 && !config->automatic) qg_cancel_wait(g_stop, 1000);
        while (another_attempt(&run, &result)) {
            result = qg_reporter_report(reporter, generation, (uint64_t)i, kStatuses[i].online, kStatuses[i].players,
                                        kStatuses[i].capacity, &g_options);
        }
        ok = run.ok;
        if (ok) {
            const qg_server_report* receipt = qg_result_server(result);
            printf("qg_reporter_report server %d, generation %llu, sequence %llu: %s, %d players, received at %s\n",
                   receipt->server_id, (unsigned long long)receipt->generation, (unsigned long long)receipt->sequence,
                   kStatuses[i].online ? "online" : "offline", kStatuses[i].players, receipt->received_at_utc);
        }
        qg_result_free(result);
    }
    qg_reporter_close(reporter);
    return ok;
}

int main(int argc, char** argv) {
    server_config config;
    qg_publisher* publisher = NULL;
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

    if (!ex_opened("qg_cancel_create", qg_cancel_create(&g_stop))) return 1;
    g_options.cancel = qg_cancel_function();
    g_options.cancel_context = g_stop;
    if (!watch_ctrl_c()) {
        fprintf(stderr, "FAILED watching for Ctrl-C\n");
        qg_cancel_free(g_stop);
        return 1;
    }

    printf("game_server: store %s, game %d, server %d, API key %s\n", config.base_url, config.game_id,
           config.server_id, ex_mask(config.api_key, masked, sizeof masked));
    ok = ex_opened("qg_publisher_open", qg_publisher_open(config.base_url, config.game_id, config.api_key, &publisher)) &&
         redeem(publisher, config.ticket, subject, sizeof subject) && read_player(publisher, subject) &&
         submit_score(publisher, subject, 15800) && submit_score(publisher, subject, 12000) &&
         unlock(publisher, config.game_id, subject) &&
         file_report(publisher, subject, report_id, sizeof report_id) && follow_report(publisher, report_id) &&
         ban(publisher, report_id) && read_ban(publisher) && report_status(&config);

    qg_publisher_close(publisher);
    interrupted = qg_cancel_fired(g_stop); /* before the watcher is ended, which fires it */
    unwatch_ctrl_c();
    qg_cancel_free(g_stop);
    printf("game_server: %s\n", interrupted ? "stopped by Ctrl-C" : ok ? "done" : "stopped at the first failure");
    return ok ? 0 : 1;
}
