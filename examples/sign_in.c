/*
 * sign_in: a desktop game signs its player in and uses every player service,
 * all from its frame loop (60 frames a second), with no thread of its own.
 *
 *   sign_in --base-url URL [--client-id ID] [--game-id N] [--auto]
 *
 *  1. opens the library's redirect receiver on 127.0.0.1, on a port the
 *     system picks;
 *  2. begins the sign-in with its redirect URI http://127.0.0.1:PORT/callback;
 *  3. opens the authorization URL with the library's browser opener, or with
 *     --auto follows the store's redirect itself as a browser would (for the
 *     local simulator, which approves at once);
 *  4. every frame looks for the callback without waiting, and finishes the
 *     sign-in with it on the call queue;
 *  5. starts a session with the tokens and, on its player handle, reads the
 *     player's record, membership and beta access, every page of friends,
 *     the rankings and one ranking's standings page by page, reports a play
 *     session and another player's conduct, all on the queue: the handle's
 *     calls renew the token themselves when it is due;
 *  6. signs out, which revokes the tokens.
 *
 * Each frame runs the queue with a limit of 0, which never waits, and hands
 * every finished call to the function the game started it with. Prints a
 * transcript and exits 0, or 1 at the first call that failed. Tokens are
 * never printed, only a masked form.
 */
#define _POSIX_C_SOURCE 200809L

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <quorvel_game.h>

#include "common.h"
#include "loopback_browser.h"

#define CALLBACK_PATH "/callback"
#define URL_LIMIT 4096
#define FRAME_MS 16
#define SIGN_IN_FRAMES (3 * 60 * 60) /* three minutes of frames for the player to sign in */
#define STANDINGS_PAGE_SIZE 10
#define PAGE_LIMIT 100 /* stop paging a list that never ends */
#define MOST_CALLS 16

/* A player of the simulator's demo data whose conduct the signed-in player reports. */
static const char kReportedPlayer[] = "mallory";

static const char kUsage[] =
    "usage: sign_in --base-url URL [--client-id ID] [--game-id N] [--auto]\n"
    "  --base-url URL   the store, e.g. the simulator's http://127.0.0.1:PORT\n"
    "  --client-id ID   the game's OAuth client id (default lanternfall-desktop)\n"
    "  --game-id N      the game's id (default 4201)\n"
    "  --auto           follow the authorization redirect without a browser\n";

typedef enum stage { SIGNING_IN, PLAYING, SIGNING_OUT, DONE } stage;

struct game;
/* What the game does with a call's result once it succeeded; 0 stops the game. */
typedef int (*on_result)(struct game* g, const qg_result* result);

typedef struct started_call {
    qg_call_id id;
    const char* name;
    on_result done;
} started_call;

typedef struct game {
    const char* base_url;
    const char* client_id;
    int game_id;
    stage stage;
    int failed;
    qg_queue* queue;
    started_call calls[MOST_CALLS]; /* the calls in flight */
    size_t call_count;
    qg_receiver* receiver; /* until the callback arrived */
    qg_login* login;       /* until the sign-in finished */
    ex_socket browser;     /* --auto: the pretend browser's request to the receiver */
    long frames;
    qg_session* session;
    qg_player* player; /* the session's: its calls renew the token themselves */
    int friends_pages;
    int standings_pages;
    char ranking[128];
    char play_session[37];
    uint64_t play_sequence;
} game;

/* ---- The calls in flight ------------------------------------------------ */

/* Remembers a call just started and what to do with its result. */
static void started(game* g, const char* name, qg_call_id id, on_result done) {
    if (id == 0 || g->call_count == MOST_CALLS) {
        fprintf(stderr, "FAILED %s: not started (out of memory)\n", name);
        g->failed = 1;
        return;
    }
    g->calls[g->call_count].id = id;
    g->calls[g->call_count].name = name;
    g->calls[g->call_count].done = done;
    ++g->call_count;
}

/* Hands a finished call's result to the function it was started with. */
static void take(game* g, qg_call_id id, qg_result* result) {
    size_t i;
    for (i = 0; i < g->call_count && g->calls[i].id != id; ++i) continue;
    if (i < g->call_count) {
        const started_call call = g->calls[i];
        g->calls[i] = g->calls[--g->call_count];
        if (!ex_succeeded(call.name, result) || !call.done(g, result)) g->failed = 1;
    }
    qg_result_free(result);
}

/* ---- Signing in --------------------------------------------------------- */

/*
 * --auto: what the browser would do. Fetch the authorization URL, take the
 * Location of the store's redirect and request it from the receiver; the
 * frames take it from there.
 */
static int follow_authorization(game* g) {
    const char* redirect_uri = qg_receiver_redirect_uri(g->receiver);
    char location[URL_LIMIT];
    int status = 0;
    ex_socket fd = browser_send_get(qg_login_url(g->login));

    if (fd == EX_NO_SOCKET || !browser_read_reply(fd, &status, location, sizeof location)) {
        fprintf(stderr, "FAILED --auto: no reply from the authorization URL (--auto takes a plain-http loopback store)\n");
        return 0;
    }
    if (status != 302 || location[0] == '\0') {
        fprintf(stderr, "FAILED --auto: the store answered HTTP %d instead of a redirect\n", status);
        return 0;
    }
    /* A browser follows any Location; this one goes only to the receiver. */
    if (strncmp(location, redirect_uri, strlen(redirect_uri)) != 0 || location[strlen(redirect_uri)] != '?') {
        fprintf(stderr, "FAILED --auto: the store redirected somewhere other than %s\n", redirect_uri);
        return 0;
    }
    printf("the store redirected to %s?... (followed, as a browser would)\n", redirect_uri);
    g->browser = browser_send_get(location);
    if (g->browser == EX_NO_SOCKET) fprintf(stderr, "FAILED --auto: cannot reach the receiver\n");
    return g->browser != EX_NO_SOCKET;
}

static int begin_sign_in(game* g, int automatic) {
    if (!ex_opened("qg_receiver_open", qg_receiver_open(QG_LOOPBACK_IPV4, CALLBACK_PATH, &g->receiver)) ||
        !ex_opened("qg_login_begin",
                   qg_login_begin(g->base_url, g->client_id, qg_receiver_redirect_uri(g->receiver), 1, &g->login))) {
        return 0;
    }
    printf("listening for the redirect on %s\n", qg_receiver_redirect_uri(g->receiver));
    if (automatic) return follow_authorization(g);
    if (qg_browser_open(qg_login_url(g->login)) == QG_OK) {
        printf("sign in with the browser window that opened; waiting up to 3 minutes\n");
    } else {
        printf("open this address in your browser to sign in (waiting up to 3 minutes):\n  %s\n", qg_login_url(g->login));
    }
    return 1;
}

static void start_playing(game* g);

static int signed_in(game* g, const qg_result* result) {
    const qg_tokens* tokens = qg_result_tokens(result);
    char access[64];
    char refresh[64];

    printf("qg_login_finish: signed in; access token %s, expires in %lld s; refresh token %s\n",
           ex_mask(tokens->access_token, access, sizeof access), (long long)tokens->expires_in,
           tokens->refresh_token != NULL ? ex_mask(tokens->refresh_token, refresh, sizeof refresh) : "none");
    qg_login_close(g->login);
    g->login = NULL;
    /* The session copies the tokens; a token this fresh is not due, so the handle takes no request. */
    if (!ex_opened("qg_session_start", qg_session_start(g->base_url, g->game_id, g->client_id, tokens, &g->session)) ||
        !ex_opened("qg_session_player", qg_session_player(g->session, NULL, &g->player, NULL))) {
        return 0;
    }
    start_playing(g);
    return 1;
}

/* A frame while signing in: takes the callback if it has arrived, never waits. */
static void look_for_callback(game* g) {
    /* Only this sign-in's callback is taken; anything else is refused meanwhile. */
    const int error = qg_receiver_wait(g->receiver, g->login, 0, NULL);
    if (error == QG_TIMEOUT && g->frames < SIGN_IN_FRAMES) return;
    if (g->browser != EX_NO_SOCKET) { /* --auto: the pretend browser reads the receiver's page */
        int status = 0;
        char location[URL_LIMIT];
        browser_read_reply(g->browser, &status, location, sizeof location);
        g->browser = EX_NO_SOCKET;
    }
    if (error != QG_OK) {
        fprintf(stderr, "FAILED sign-in: no redirect reached %s (%s)\n", qg_receiver_redirect_uri(g->receiver),
                qg_error_name(error));
        g->failed = 1;
        return;
    }
    printf("received the redirect on " CALLBACK_PATH " in frame %ld\n", g->frames);
    /* The whole callback URL, exactly as received: the library checks it again. */
    started(g, "qg_login_finish",
            qg_login_finish_start(g->queue, g->login, qg_receiver_callback_url(g->receiver), NULL), signed_in);
    qg_receiver_close(g->receiver);
    g->receiver = NULL;
}

/* ---- Player services ---------------------------------------------------- */

static int show_record(game* g, const qg_result* result) {
    const qg_player_record* record = qg_result_player(result);
    (void)g;
    printf("qg_player_read: %s in game %d, entitled %d, banned %d, %lld s played, content ", record->subject,
           record->game_id, record->entitled, qg_result_player_banned(result), (long long)record->total_seconds);
    ex_print_ids(&record->content_game_ids);
    printf(", expansions ");
    ex_print_ids(&record->expansion_game_ids);
    printf("\n");
    return 1;
}

static int show_membership(game* g, const qg_result* result) {
    const qg_membership* membership = qg_result_membership(result);
    (void)g;
    printf("qg_player_membership: offer %s, active %d, valid until %s\n",
           membership->offer_id != NULL ? membership->offer_id : "none", membership->active,
           membership->valid_until != NULL ? membership->valid_until : "-");
    return 1;
}

static int show_beta(game* g, const qg_result* result) {
    const qg_beta_access* beta = qg_result_beta(result);
    (void)g;
    printf("qg_player_beta: programme %d, state %s, expires %s\n", beta->program_id, beta->state,
           beta->expires_at_utc != NULL ? beta->expires_at_utc : "never");
    return 1;
}

/* Every page of the friends list: each page's cursor starts the call for the next (the call copies it). */
static int show_friends(game* g, const qg_result* result) {
    const qg_friends_page* page = qg_result_friends(result);
    size_t i;
    ++g->friends_pages;
    printf("qg_player_friends: page %d, %zu friends:", g->friends_pages, page->count);
    for (i = 0; i < page->count && i < 3; ++i) printf(" %s", page->friends[i]);
    printf("%s\n", page->count > 3 ? " ..." : "");
    if (page->next_cursor != NULL && g->friends_pages < PAGE_LIMIT) {
        started(g, "qg_player_friends", qg_player_friends_start(g->queue, g->player, page->next_cursor, NULL),
                show_friends);
    }
    return 1;
}

static void print_standing(const qg_standing* entry) {
    printf("    #%d %s %lld%s\n", entry->rank, entry->display_name != NULL ? entry->display_name : "(no name)",
           (long long)entry->score, entry->is_viewer ? "  <- you" : "");
}

/* One ranking's standings, page by page: the first entry of each page and the player's own. */
static int show_standings(game* g, const qg_result* result) {
    const qg_standings* standings = qg_result_standings(result);
    size_t i;
    ++g->standings_pages;
    printf("qg_player_standings %s: page %d, %zu entries\n", g->ranking, g->standings_pages, standings->count);
    for (i = 0; i < standings->count; ++i) {
        if (i == 0 || standings->entries[i].is_viewer) print_standing(&standings->entries[i]);
    }
    if (standings->next_cursor != NULL && g->standings_pages < PAGE_LIMIT) {
        started(g, "qg_player_standings",
                qg_player_standings_start(g->queue, g->player, g->ranking, standings->next_cursor,
                                          STANDINGS_PAGE_SIZE, NULL),
                show_standings);
    } else {
        printf("  your place: %s", standings->viewer.state);
        if (standings->viewer.rank > 0) {
            printf(", #%d with %lld", standings->viewer.rank, (long long)standings->viewer.score);
        }
        printf("\n");
    }
    return 1;
}

/* Lists the rankings and pages through the first one's standings. */
static int show_rankings(game* g, const qg_result* result) {
    const qg_rankings* rankings = qg_result_rankings(result);
    size_t i;
    printf("qg_player_rankings: %zu rankings\n", rankings->count);
    for (i = 0; i < rankings->count; ++i) {
        const qg_ranking* ranking = &rankings->rankings[i];
        printf("  %s \"%s\", %s, unit %s\n", ranking->code, ranking->title, ranking->order,
               ranking->unit != NULL ? ranking->unit : "none");
    }
    if (rankings->count > 0) {
        snprintf(g->ranking, sizeof g->ranking, "%s", rankings->rankings[0].code);
        started(g, "qg_player_standings",
                qg_player_standings_start(g->queue, g->player, g->ranking, NULL, STANDINGS_PAGE_SIZE, NULL),
                show_standings);
    }
    return 1;
}

/*
 * A play session: start, heartbeats, end, one after the other. A game sends
 * a heartbeat every minute or so while the player plays; here each follows
 * the answer to the one before. The sequence is 0 for the start and grows
 * by one with every later event.
 */
static const struct {
    int kind;
    const char* name;
} kPlayEvents[] = {
    {QG_PLAY_START, "start"}, {QG_PLAY_HEARTBEAT, "heartbeat"}, {QG_PLAY_HEARTBEAT, "heartbeat"}, {QG_PLAY_END, "end"}};

static int show_playtime(game* g, const qg_result* result);

static void send_play_event(game* g) {
    started(g, "qg_player_playtime",
            qg_player_playtime_start(g->queue, g->player, g->play_session, kPlayEvents[g->play_sequence].kind,
                                     g->play_sequence, NULL),
            show_playtime);
}

static int show_playtime(game* g, const qg_result* result) {
    const qg_play_session* play = qg_result_play(result);
    printf("qg_player_playtime %-9s #%u: %lld s played in all, active %d, preview %d\n",
           kPlayEvents[g->play_sequence].name, (unsigned)g->play_sequence, (long long)play->total_seconds,
           play->active, play->preview);
    if (++g->play_sequence < sizeof kPlayEvents / sizeof kPlayEvents[0]) send_play_event(g);
    return 1;
}

static int show_report(game* g, const qg_result* result) {
    const qg_conduct_report* report = qg_result_conduct_report(result);
    (void)g;
    printf("qg_player_report_player: reported %s for cheating: report %s, state %s\n", kReportedPlayer,
           report->report_id, report->state);
    return 1;
}

/* Everything the player's screens want, in flight at once. */
static void start_playing(game* g) {
    char request_id[37];

    g->stage = PLAYING;
    started(g, "qg_player_read", qg_player_read_start(g->queue, g->player, NULL), show_record);
    started(g, "qg_player_membership", qg_player_membership_start(g->queue, g->player, NULL), show_membership);
    started(g, "qg_player_beta", qg_player_beta_start(g->queue, g->player, NULL), show_beta);
    started(g, "qg_player_friends", qg_player_friends_start(g->queue, g->player, NULL, NULL), show_friends);
    started(g, "qg_player_rankings", qg_player_rankings_start(g->queue, g->player, NULL), show_rankings);
    /* Ids drawn once: the store recognises a repeat by them. */
    if (!ex_opened("qg_uuid_new", qg_uuid_new(g->play_session, sizeof g->play_session)) ||
        !ex_opened("qg_uuid_new", qg_uuid_new(request_id, sizeof request_id))) {
        g->failed = 1;
        return;
    }
    printf("qg_player_playtime: session %s\n", g->play_session);
    send_play_event(g);
    started(g, "qg_player_report_player",
            qg_player_report_player_start(g->queue, g->player, request_id, kReportedPlayer, QG_REPORT_REASON_CHEATING,
                                          "Walks through walls in the third level.", NULL),
            show_report);
}

/* ---- Signing out -------------------------------------------------------- */

static int signed_out(game* g, const qg_result* result) {
    (void)result;
    printf("qg_session_sign_out: both tokens revoked\n");
    g->stage = DONE;
    return 1;
}

/* A new refresh token goes to the game's credential store at once (here: only its length is shown). */
static void store_refresh_token(game* g) {
    char token[4096];
    size_t length = 0;
    if (g->session != NULL && qg_session_take_refresh_token(g->session, token, sizeof token, &length) == QG_OK &&
        length > 0) {
        printf("refresh token to store: %zu chars\n", length);
        memset(token, 0, sizeof token);
    }
}

/* ---- The frame loop ----------------------------------------------------- */

/* One frame's work: none of it waits. */
static void frame(game* g) {
    qg_call_id id = 0;
    qg_result* result;

    if (g->receiver != NULL) look_for_callback(g);
    qg_queue_run(g->queue, 0);
    while (!g->failed && (result = qg_queue_next(g->queue, &id)) != NULL) take(g, id, result);
    store_refresh_token(g);
    if (!g->failed && g->stage == PLAYING && g->call_count == 0) {
        g->stage = SIGNING_OUT;
        started(g, "qg_session_sign_out", qg_session_sign_out_start(g->queue, g->session, NULL), signed_out);
    }
}

int main(int argc, char** argv) {
    game g;
    double longest_ms = 0;
    int automatic = 0;
    int i;

    memset(&g, 0, sizeof g);
    g.client_id = "lanternfall-desktop";
    g.game_id = 4201;
    g.browser = EX_NO_SOCKET;
    for (i = 1; i < argc; ++i) {
        const char* value = i + 1 < argc ? argv[i + 1] : NULL;
        if (strcmp(argv[i], "--base-url") == 0 && value != NULL) {
            g.base_url = argv[++i];
        } else if (strcmp(argv[i], "--client-id") == 0 && value != NULL) {
            g.client_id = argv[++i];
        } else if (strcmp(argv[i], "--game-id") == 0 && ex_parse_int(value, 1, 2147483647, &g.game_id)) {
            ++i;
        } else if (strcmp(argv[i], "--auto") == 0) {
            automatic = 1;
        } else {
            fputs(kUsage, stderr);
            return 2;
        }
    }
    if (g.base_url == NULL) {
        fputs(kUsage, stderr);
        return 2;
    }
#ifdef SIGPIPE
    signal(SIGPIPE, SIG_IGN); /* a browser that hangs up must not end the game */
#endif
#ifdef _WIN32
    setvbuf(stdout, NULL, _IONBF, 0); /* the Windows C runtime has no line buffering */
#else
    setvbuf(stdout, NULL, _IOLBF, 0);
#endif

    printf("sign_in: store %s, client %s, game %d\n", g.base_url, g.client_id, g.game_id);
    g.failed = !ex_opened("qg_queue_create", qg_queue_create(&g.queue)) || !begin_sign_in(&g, automatic);
    while (!g.failed && g.stage != DONE) {
        const double began = ex_now_ms();
        double took;
        frame(&g);
        took = ex_now_ms() - began;
        if (took > longest_ms) longest_ms = took;
        ++g.frames;
        qg_cancel_wait(NULL, FRAME_MS); /* stands for drawing the frame and waiting for the display */
    }
    printf("%ld frames; the longest frame's work took %.2f ms\n", g.frames, longest_ms);

    qg_queue_free(g.queue); /* cancels what a failure left on it */
    qg_player_close(g.player);
    qg_session_close(g.session);
    qg_login_close(g.login);
    qg_receiver_close(g.receiver);
    if (g.browser != EX_NO_SOCKET) ex_close_socket(g.browser);
    printf("sign_in: %s\n", g.failed ? "stopped at the first failure" : "done");
    return g.failed ? 1 : 0;
}
