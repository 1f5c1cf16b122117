/*
 * sign_in: a game client signs its player in, then uses every player service.
 *
 *   sign_in --base-url URL [--client-id ID] [--game-id N] [--auto]
 *
 *  1. opens the library's redirect receiver on 127.0.0.1, on a port the
 *     system picks;
 *  2. begins the sign-in with its redirect URI http://127.0.0.1:PORT/callback;
 *  3. opens the authorization URL with the library's browser opener, or with
 *     --auto follows the store's redirect itself as a browser would (for the
 *     local simulator, which approves at once);
 *  4. finishes the sign-in with the callback URL the receiver took;
 *  5. reads the player's record, membership and beta access, every page of
 *     friends, the rankings and one ranking's standings page by page; reports
 *     a play session and another player's conduct;
 *  6. refreshes the tokens and signs out by revoking them.
 *
 * Prints a transcript and exits 0, or 1 at the first call that failed.
 * Tokens are never printed, only a masked form.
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
#define WAIT_MS (3 * 60 * 1000)
#define STANDINGS_PAGE_SIZE 10
#define PAGE_LIMIT 100 /* stop paging a list that never ends */

/* A player of the simulator's demo data whose conduct the signed-in player reports. */
static const char kReportedPlayer[] = "mallory";

typedef struct session {
    const char* base_url;
    const char* client_id;
    int game_id;
    char* access_token;  /* copies: the results that carried them are freed */
    char* refresh_token; /* NULL when the store issued none */
    qg_player* player;   /* opened on access_token */
} session;

static const char kUsage[] =
    "usage: sign_in --base-url URL [--client-id ID] [--game-id N] [--auto]\n"
    "  --base-url URL   the store, e.g. the simulator's http://127.0.0.1:PORT\n"
    "  --client-id ID   the game's OAuth client id (default lanternfall-desktop)\n"
    "  --game-id N      the game's id (default 4201)\n"
    "  --auto           follow the authorization redirect without a browser\n";

/* ---- Signing in -------------------------------------------------------- */

/*
 * --auto: what the browser would do. Fetch the authorization URL, take the
 * Location of the store's redirect and request it from the receiver.
 */
static int follow_authorization(const qg_login* login, qg_receiver* receiver) {
    const char* redirect_uri = qg_receiver_redirect_uri(receiver);
    char location[URL_LIMIT];
    int status = 0;
    int error;
    ex_socket fd = browser_send_get(qg_login_url(login));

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
    fd = browser_send_get(location);
    if (fd == EX_NO_SOCKET) {
        fprintf(stderr, "FAILED --auto: cannot reach the receiver\n");
        return 0;
    }
    error = qg_receiver_wait(receiver, login, 10000, NULL);
    browser_read_reply(fd, &status, location, sizeof location); /* the receiver's page */
    if (error != QG_OK) fprintf(stderr, "FAILED --auto: qg_receiver_wait: %s\n", qg_error_name(error));
    return error == QG_OK;
}

static int receive_callback(const qg_login* login, qg_receiver* receiver, int automatic) {
    int error;
    if (automatic) return follow_authorization(login, receiver);
    if (qg_browser_open(qg_login_url(login)) == QG_OK) {
        printf("sign in with the browser window that opened; waiting up to 3 minutes\n");
    } else {
        printf("open this address in your browser to sign in (waiting up to 3 minutes):\n  %s\n", qg_login_url(login));
    }
    /* Only this sign-in's callback ends the wait; anything else is refused meanwhile. */
    error = qg_receiver_wait(receiver, login, WAIT_MS, NULL);
    if (error != QG_OK) {
        fprintf(stderr, "FAILED sign-in: no redirect reached %s (%s)\n", qg_receiver_redirect_uri(receiver),
                qg_error_name(error));
        return 0;
    }
    return 1;
}

/* Keeps copies of the tokens; the old ones are wiped. */
static int keep_tokens(session* s, const qg_tokens* tokens) {
    char* access = ex_copy(tokens->access_token);
    char* refresh = tokens->refresh_token != NULL ? ex_copy(tokens->refresh_token) : NULL;
    if (access == NULL || (tokens->refresh_token != NULL && refresh == NULL)) {
        ex_forget(access);
        ex_forget(refresh);
        fprintf(stderr, "FAILED keeping the tokens: out of memory\n");
        return 0;
    }
    ex_forget(s->access_token);
    s->access_token = access;
    /* A store that rotates refresh tokens sends a new one: the old one must go at once. */
    if (refresh != NULL) {
        ex_forget(s->refresh_token);
        s->refresh_token = refresh;
    }
    return 1;
}

static void print_tokens(const char* call, const qg_tokens* tokens) {
    char access[64];
    char refresh[64];
    printf("%s: access token %s, expires in %lld s; refresh token %s\n", call,
           ex_mask(tokens->access_token, access, sizeof access), (long long)tokens->expires_in,
           tokens->refresh_token != NULL ? ex_mask(tokens->refresh_token, refresh, sizeof refresh) : "none");
}

/* Handles never change: a new access token needs a new handle. */
static int open_player(session* s) {
    qg_player_close(s->player);
    s->player = NULL;
    return ex_opened("qg_player_open", qg_player_open(s->base_url, s->game_id, s->access_token, &s->player));
}

static int sign_in(session* s, int automatic) {
    qg_receiver* receiver = NULL;
    qg_login* login = NULL;
    qg_result* result = NULL;
    int ok = 0;

    if (!ex_opened("qg_receiver_open", qg_receiver_open(QG_LOOPBACK_IPV4, CALLBACK_PATH, &receiver))) return 0;
    printf("listening for the redirect on %s\n", qg_receiver_redirect_uri(receiver));

    if (ex_opened("qg_login_begin",
                  qg_login_begin(s->base_url, s->client_id, qg_receiver_redirect_uri(receiver), 1, &login)) &&
        receive_callback(login, receiver, automatic)) {
        printf("received the redirect on " CALLBACK_PATH "\n");
        /* The whole callback URL, exactly as received: the library checks it again. */
        result = qg_login_finish(login, qg_receiver_callback_url(receiver), NULL);
        ok = ex_succeeded("qg_login_finish", result) && keep_tokens(s, qg_result_tokens(result));
        if (ok) print_tokens("qg_login_finish: signed in", qg_result_tokens(result));
    }
    qg_result_free(result); /* frees the token texts in it */
    qg_login_close(login);
    qg_receiver_close(receiver);
    return ok && open_player(s);
}

/* ---- Player services --------------------------------------------------- */

static int show_record(qg_player* player) {
    qg_result* result = qg_player_read(player, NULL);
    const qg_player_record* record = qg_result_player(result);
    const int ok = ex_succeeded("qg_player_read", result);
    if (ok) {
        printf("qg_player_read: %s in game %d, entitled %d, banned %d, %lld s played, content ", record->subject,
               record->game_id, record->entitled, qg_result_player_banned(result), (long long)record->total_seconds);
        ex_print_ids(&record->content_game_ids);
        printf(", expansions ");
        ex_print_ids(&record->expansion_game_ids);
        printf("\n");
    }
    qg_result_free(result);
    return ok;
}

static int show_membership(qg_player* player) {
    qg_result* result = qg_player_membership(player, NULL);
    const qg_membership* membership = qg_result_membership(result);
    const int ok = ex_succeeded("qg_player_membership", result);
    if (ok) {
        printf("qg_player_membership: offer %s, active %d, valid until %s\n",
               membership->offer_id != NULL ? membership->offer_id : "none", membership->active,
               membership->valid_until != NULL ? membership->valid_until : "-");
    }
    qg_result_free(result);
    return ok;
}

static int show_beta(qg_player* player) {
    qg_result* result = qg_player_beta(player, NULL);
    const qg_beta_access* beta = qg_result_beta(result);
    const int ok = ex_succeeded("qg_player_beta", result);
    if (ok) {
        printf("qg_player_beta: programme %d, state %s, expires %s\n", beta->program_id, beta->state,
               beta->expires_at_utc != NULL ? beta->expires_at_utc : "never");
    }
    qg_result_free(result);
    return ok;
}

/* Every page of the friends list, passing each page's cursor back for the next. */
static int show_friends(qg_player* player) {
    char* cursor = NULL;
    size_t total = 0;
    int pages = 0;
    int ok = 1;

    do {
        qg_result* result = qg_player_friends(player, cursor, NULL);
        const qg_friends_page* page = qg_result_friends(result);
        free(cursor);
        cursor = NULL;
        ok = ex_succeeded("qg_player_friends", result);
        if (ok) {
            size_t i;
            ++pages;
            total += page->count;
            printf("qg_player_friends: page %d, %zu friends:", pages, page->count);
            for (i = 0; i < page->count && i < 3; ++i) printf(" %s", page->friends[i]);
            printf("%s\n", page->count > 3 ? " ..." : "");
            /* The cursor lives in the result: copy it before freeing. */
            if (page->next_cursor != NULL && (cursor = ex_copy(page->next_cursor)) == NULL) ok = 0;
        }
        qg_result_free(result);
    } while (ok && cursor != NULL && pages < PAGE_LIMIT);
    free(cursor);
    if (ok) printf("  %zu friends on %d pages\n", total, pages);
    return ok;
}

/* Lists the rankings and keeps the code of the first one in code (empty when there are none). */
static int show_rankings(qg_player* player, char* code, size_t code_size) {
    qg_result* result = qg_player_rankings(player, NULL);
    const qg_rankings* rankings = qg_result_rankings(result);
    const int ok = ex_succeeded("qg_player_rankings", result);
    code[0] = '\0';
    if (ok) {
        size_t i;
        printf("qg_player_rankings: %zu rankings\n", rankings->count);
        for (i = 0; i < rankings->count; ++i) {
            const qg_ranking* ranking = &rankings->rankings[i];
            printf("  %s \"%s\", %s, unit %s\n", ranking->code, ranking->title, ranking->order,
                   ranking->unit != NULL ? ranking->unit : "none");
        }
        if (rankings->count > 0) snprintf(code, code_size, "%s", rankings->rankings[0].code);
    }
    qg_result_free(result);
    return ok;
}

static void print_standing(const qg_standing* entry) {
    printf("    #%d %s %lld%s\n", entry->rank, entry->display_name != NULL ? entry->display_name : "(no name)",
           (long long)entry->score, entry->is_viewer ? "  <- you" : "");
}

/* One ranking's standings, page by page: the first entry of each page and the player's own. */
static int show_standings(qg_player* player, const char* code) {
    char* cursor = NULL;
    int pages = 0;
    int ok = 1;

    do {
        qg_result* result = qg_player_standings(player, code, cursor, STANDINGS_PAGE_SIZE, NULL);
        const qg_standings* standings = qg_result_standings(result);
        free(cursor);
        cursor = NULL;
        ok = ex_succeeded("qg_player_standings", result);
        if (ok) {
            size_t i;
            ++pages;
            printf("qg_player_standings %s: page %d, %zu entries\n", code, pages, standings->count);
            for (i = 0; i < standings->count; ++i) {
                if (i == 0 || standings->entries[i].is_viewer) print_standing(&standings->entries[i]);
            }
            if (standings->next_cursor == NULL) {
                printf("  your place: %s", standings->viewer.state);
                if (standings->viewer.rank > 0) {
                    printf(", #%d with %lld", standings->viewer.rank, (long long)standings->viewer.score);
                }
                printf("\n");
            } else if ((cursor = ex_copy(standings->next_cursor)) == NULL) {
                ok = 0;
            }
        }
        qg_result_free(result);
    } while (ok && cursor != NULL && pages < PAGE_LIMIT);
    free(cursor);
    return ok;
}

/*
 * A play session: start, heartbeats, end. A game sends a heartbeat every
 * minute or so while the player plays; here they follow each other at once.
 */
static int report_playtime(qg_player* player) {
    static const struct {
        int kind;
        const char* name;
    } kEvents[] = {
        {QG_PLAY_START, "start"}, {QG_PLAY_HEARTBEAT, "heartbeat"}, {QG_PLAY_HEARTBEAT, "heartbeat"}, {QG_PLAY_END, "end"}};
    char session_id[37];
    size_t i;

    if (!ex_opened("qg_uuid_new", qg_uuid_new(session_id, sizeof session_id))) return 0;
    printf("qg_player_playtime: session %s\n", session_id);
    /* The sequence is 0 for the start and grows by one with every later event. */
    for (i = 0; i < sizeof kEvents / sizeof kEvents[0]; ++i) {
        qg_result* result = qg_player_playtime(player, session_id, kEvents[i].kind, (uint64_t)i, NULL);
        const qg_play_session* play = qg_result_play(result);
        const int ok = ex_succeeded("qg_player_playtime", result);
        if (ok) {
            printf("  %-9s #%u: %lld s played in all, active %d, preview %d\n", kEvents[i].name, (unsigned)i,
                   (long long)play->total_seconds, play->active, play->preview);
        }
        qg_result_free(result);
        if (!ok) return 0;
    }
    return 1;
}

static int report_player(qg_player* player) {
    char request_id[37];
    qg_result* result;
    const qg_conduct_report* report;
    int ok;

    /* The request id makes a retry safe: the store files the report once. */
    if (!ex_opened("qg_uuid_new", qg_uuid_new(request_id, sizeof request_id))) return 0;
    result = qg_player_report_player(player, request_id, kReportedPlayer, QG_REPORT_REASON_CHEATING,
                                     "Walks through walls in the third level.", NULL);
    report = qg_result_conduct_report(result);
    ok = ex_succeeded("qg_player_report_player", result);
    if (ok) {
        printf("qg_player_report_player: reported %s for cheating: report %s, state %s\n", kReportedPlayer,
               report->report_id, report->state);
    }
    qg_result_free(result);
    return ok;
}

/* ---- Refreshing and signing out ---------------------------------------- */

static int refresh_tokens(session* s) {
    qg_result* result;
    int ok;

    if (s->refresh_token == NULL) {
        printf("qg_refresh: skipped, the store issued no refresh token\n");
        return 1;
    }
    result = qg_refresh(s->base_url, s->client_id, s->refresh_token, NULL);
    ok = ex_succeeded("qg_refresh", result) && keep_tokens(s, qg_result_tokens(result));
    if (ok) print_tokens("qg_refresh", qg_result_tokens(result));
    qg_result_free(result);
    return ok && open_player(s) && show_record(s->player);
}

static int revoke(session* s, const char* token, int token_is_refresh) {
    const char* call = token_is_refresh ? "qg_revoke (refresh token)" : "qg_revoke (access token)";
    qg_result* result = qg_revoke(s->base_url, s->client_id, token, token_is_refresh, NULL);
    const int ok = ex_succeeded(call, result);
    if (ok) printf("%s: revoked\n", call);
    qg_result_free(result);
    return ok;
}

static int sign_out(session* s) {
    qg_result* result;

    if (s->refresh_token != NULL && !revoke(s, s->refresh_token, 1)) return 0;
    if (!revoke(s, s->access_token, 0)) return 0;
    ex_forget(s->refresh_token);
    s->refresh_token = NULL;

    /* Not a failure either way: a store may accept an access token until it expires. */
    result = qg_player_read(s->player, NULL);
    if (qg_result_error(result) == QG_OK) {
        printf("after sign-out: the store still takes the access token until it expires\n");
    } else {
        ex_describe("after sign-out, qg_player_read", result);
    }
    qg_result_free(result);
    return 1;
}

/* ---- main -------------------------------------------------------------- */

int main(int argc, char** argv) {
    session s;
    char ranking[128];
    int automatic = 0;
    int ok;
    int i;

    memset(&s, 0, sizeof s);
    s.client_id = "lanternfall-desktop";
    s.game_id = 4201;
    for (i = 1; i < argc; ++i) {
        const char* value = i + 1 < argc ? argv[i + 1] : NULL;
        if (strcmp(argv[i], "--base-url") == 0 && value != NULL) {
            s.base_url = argv[++i];
        } else if (strcmp(argv[i], "--client-id") == 0 && value != NULL) {
            s.client_id = argv[++i];
        } else if (strcmp(argv[i], "--game-id") == 0 && ex_parse_int(value, 1, 2147483647, &s.game_id)) {
            ++i;
        } else if (strcmp(argv[i], "--auto") == 0) {
            automatic = 1;
        } else {
            fputs(kUsage, stderr);
            return 2;
        }
    }
    if (s.base_url == NULL) {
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

    printf("sign_in: store %s, client %s, game %d\n", s.base_url, s.client_id, s.game_id);
    ok = sign_in(&s, automatic) && show_record(s.player) && show_membership(s.player) && show_beta(s.player) &&
         show_friends(s.player) && show_rankings(s.player, ranking, sizeof ranking) &&
         (ranking[0] == '\0' || show_standings(s.player, ranking)) && report_playtime(s.player) &&
         report_player(s.player) && refresh_tokens(&s) && sign_out(&s);

    qg_player_close(s.player);
    ex_forget(s.access_token);
    ex_forget(s.refresh_token);
    printf("sign_in: %s\n", ok ? "done" : "stopped at the first failure");
    return ok ? 0 : 1;
}
