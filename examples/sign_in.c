/*
 * sign_in: a game client signs its player in, then uses every player service.
 *
 *   sign_in --base-url URL [--client-id ID] [--game-id N] [--auto]
 *
 *  1. listens on 127.0.0.1, on a port the system picks, for the browser's redirect;
 *  2. begins the sign-in with the redirect URI http://127.0.0.1:PORT/callback;
 *  3. opens the authorization URL in the system browser, or with --auto
 *     follows the store's redirect itself as a browser would (for the local
 *     simulator, which approves at once);
 *  4. finishes the sign-in with the callback URL the listener received;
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
#ifdef _WIN32
#include <winsock2.h> /* before windows.h, which would bring the old Winsock */
#include <windows.h>
#include <shellapi.h>
#else
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <quorvel_game.h>

#include "common.h"
#include "loopback_browser.h"
#include "redirect_listener.h"

#define CALLBACK_PATH "/callback"
#define URL_LIMIT 4096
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

#ifdef _WIN32
/* Hands the URL to the system's handler for http(s) addresses: no command line is ever built. */
static int open_in_browser(const char* url) {
    wchar_t wide[URL_LIMIT];
    if (strncmp(url, "http://", 7) != 0 && strncmp(url, "https://", 8) != 0) return 0;
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, url, -1, wide, URL_LIMIT) == 0) return 0;
    /* Values above 32 mean success. */
    return (INT_PTR)ShellExecuteW(NULL, L"open", wide, NULL, NULL, SW_SHOWNORMAL) > 32;
}
#else
/* Starts the system browser with a fixed argument vector: no shell ever sees the URL. */
static int open_in_browser(const char* url) {
#if defined(__APPLE__)
    static const char opener[] = "open";
#else
    static const char opener[] = "xdg-open";
#endif
    char* const argv[] = {(char*)opener, (char*)url, NULL};
    int status = 0;
    const pid_t child = fork();
    if (child < 0) return 0;
    if (child == 0) {
        execvp(opener, argv);
        _exit(127);
    }
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

/*
 * --auto: what the browser would do. Fetch the authorization URL, take the
 * Location of the store's redirect and request it from our own listener.
 */
static int follow_authorization(const char* url, const char* redirect_uri, const redirect_listener* listener,
                                char* callback, size_t callback_size) {
    char location[URL_LIMIT];
    int status = 0;
    int ok;
    ex_socket fd = browser_send_get(url);

    if (fd == EX_NO_SOCKET || !browser_read_reply(fd, &status, location, sizeof location)) {
        fprintf(stderr, "FAILED --auto: no reply from the authorization URL (--auto takes a plain-http loopback store)\n");
        return 0;
    }
    if (status != 302 || location[0] == '\0') {
        fprintf(stderr, "FAILED --auto: the store answered HTTP %d instead of a redirect\n", status);
        return 0;
    }
    /* A browser follows any Location; this one goes only to our own listener. */
    if (strncmp(location, redirect_uri, strlen(redirect_uri)) != 0 || location[strlen(redirect_uri)] != '?') {
        fprintf(stderr, "FAILED --auto: the store redirected somewhere other than %s\n", redirect_uri);
        return 0;
    }
    printf("the store redirected to %s?... (followed, as a browser would)\n", redirect_uri);
    fd = browser_send_get(location);
    if (fd == EX_NO_SOCKET) {
        fprintf(stderr, "FAILED --auto: cannot reach the redirect listener\n");
        return 0;
    }
    ok = redirect_listener_wait(listener, CALLBACK_PATH, 10, callback, callback_size);
    browser_read_reply(fd, &status, location, sizeof location); /* the listener's page */
    return ok;
}

static int receive_callback(const qg_login* login, const char* redirect_uri, const redirect_listener* listener,
                            int automatic, char* callback, size_t callback_size) {
    const char* url = qg_login_url(login);
    if (automatic) return follow_authorization(url, redirect_uri, listener, callback, callback_size);
    if (open_in_browser(url)) {
        printf("sign in with the browser window that opened; waiting up to 3 minutes\n");
    } else {
        printf("open this address in your browser to sign in (waiting up to 3 minutes):\n  %s\n", url);
    }
    if (!redirect_listener_wait(listener, CALLBACK_PATH, 180, callback, callback_size)) {
        fprintf(stderr, "FAILED sign-in: no redirect reached %s\n", redirect_uri);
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
    redirect_listener listener;
    char redirect_uri[64];
    char callback[URL_LIMIT];
    qg_login* login = NULL;
    qg_result* result = NULL;
    int ok = 0;

    if (!redirect_listener_open(&listener)) {
        fprintf(stderr, "FAILED listening on 127.0.0.1\n");
        return 0;
    }
    snprintf(redirect_uri, sizeof redirect_uri, "http://127.0.0.1:%d" CALLBACK_PATH, listener.port);
    printf("listening for the redirect on %s\n", redirect_uri);

    if (ex_opened("qg_login_begin", qg_login_begin(s->base_url, s->client_id, redirect_uri, 1, &login)) &&
        receive_callback(login, redirect_uri, &listener, automatic, callback, sizeof callback)) {
        printf("received the redirect on " CALLBACK_PATH "\n");
        /* The whole callback URL, exactly as received: the library checks the state. */
        result = qg_login_finish(login, callback, NULL);
        ok = ex_succeeded("qg_login_finish", result) && keep_tokens(s, qg_result_tokens(result));
        if (ok) print_tokens("qg_login_finish: signed in", qg_result_tokens(result));
    }
    qg_result_free(result); /* frees the token texts in it */
    qg_login_close(login);
    redirect_listener_close(&listener);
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
