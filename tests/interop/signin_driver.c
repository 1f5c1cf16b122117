/*
 * Drives the shared library's sign-in calls for the interoperability suite,
 * one command per line on stdin, one answer per line on stdout:
 *   begin <offline 0|1> <redirect uri>  -> url <authorization url> | refused <error>
 *   finish <callback url>               -> a result line
 *   refresh <refresh token>             -> a result line
 *   revoke <0|1> <token>                -> a result line
 * A result line is "tokens <status> <access> <refresh or -> <expires_in>",
 * "ok <status>" or "error <name> <status> <retry_after> <code or ->".
 * Usage: signin_driver <base url> <client id>
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "quorvel_game.h"

static void print_result(qg_result* result) {
    const qg_tokens* tokens = qg_result_tokens(result);
    const qg_error error = qg_result_error(result);
    if (tokens != NULL) {
        printf("tokens %d %s %s %lld\n", qg_http_status(result), tokens->access_token,
               tokens->refresh_token != NULL ? tokens->refresh_token : "-", (long long)tokens->expires_in);
    } else if (error == QG_OK) {
        printf("ok %d\n", qg_http_status(result));
    } else {
        const char* code = qg_error_code(result);
        printf("error %s %d %d %s\n", qg_error_name(error), qg_http_status(result), qg_retry_after(result),
               code != NULL ? code : "-");
    }
    qg_result_free(result);
}

/* Splits "word rest" in place; returns the rest (empty when none). */
static char* split(char* line) {
    char* space = strchr(line, ' ');
    if (space == NULL) return line + strlen(line);
    *space = '\0';
    return space + 1;
}

int main(int argc, char** argv) {
    static char line[65536];
    qg_login* login = NULL;
    if (argc != 3) {
        fprintf(stderr, "usage: %s <base url> <client id>\n", argv[0]);
        return 2;
    }
    const char* base_url = argv[1];
    const char* client_id = argv[2];
    while (fgets(line, sizeof line, stdin) != NULL) {
        line[strcspn(line, "\n")] = '\0';
        char* argument = split(line);
        if (strcmp(line, "begin") == 0) {
            char* uri = split(argument);
            qg_login_close(login);
            login = NULL;
            const int error = qg_login_begin(base_url, client_id, uri, atoi(argument), &login);
            if (error == QG_OK) {
                printf("url %s\n", qg_login_url(login));
            } else {
                printf("refused %s\n", qg_error_name(error));
            }
        } else if (strcmp(line, "finish") == 0) {
            print_result(qg_login_finish(login, argument, NULL));
        } else if (strcmp(line, "refresh") == 0) {
            print_result(qg_refresh(base_url, client_id, argument, NULL));
        } else if (strcmp(line, "revoke") == 0) {
            char* token = split(argument);
            print_result(qg_revoke(base_url, client_id, token, atoi(argument), NULL));
        } else {
            printf("unknown %s\n", line);
        }
        fflush(stdout);
    }
    qg_login_close(login);
    return 0;
}
