/* Helpers for example programs: they report how a call went, mask, copy and wipe secrets, parse
   bounded integers, print id lists and read a steady clock. ex_succeeded and ex_describe share one
   failure format and differ in the stream it goes to. The macro must precede the first include, or
   a strict C mode may leave clock_gettime undeclared. */
#define _POSIX_C_SOURCE 200809L

#include "common.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#ifdef _WIN32
#include <windows.h>
#endif

static void print_failure(FILE* out, const char* prefix, const char* call, const qg_result* result) {
    const char* code = qg_error_code(result);
    fprintf(out, "%s%s: %s (HTTP %d, code %s", prefix, call, qg_error_name(qg_result_error(result)),
            qg_http_status(result), code != NULL ? code : "none");
    /* A negative value means there is no delay to show. */
    if (qg_retry_after(result) >= 0) fprintf(out, ", retry after %d s", qg_retry_after(result));
    if (qg_result_attempts(result) > 1) fprintf(out, ", after %d requests", qg_result_attempts(result));
    fputs(")\n", out);
}

int ex_succeeded(const char* call, const qg_result* result) {
    /* Tested first, since a null result holds no error to ask for. */
    if (result == NULL) {
        fprintf(stderr, "FAILED %s: out of memory\n", call);
        return 0;
    }
    if (qg_result_error(result) == QG_OK) {
        if (qg_result_attempts(result) > 1) printf("%s: answered after %d requests\n", call, qg_result_attempts(result));
        return 1;
    }
    print_failure(stderr, "FAILED ", call, result);
    return 0;
}

int ex_opened(const char* call, int error) {
    if (error == QG_OK) return 1;
    fprintf(stderr, "FAILED %s: %s\n", call, qg_error_name(error));
    return 0;
}

void ex_describe(const char* call, const qg_result* result) { print_failure(stdout, "", call, result); }

const char* ex_mask(const char* secret, char* buffer, size_t size) {
    const size_t length = secret != NULL ? strlen(secret) : 0;
    /* Three characters of a long secret say which kind it is and give nothing away. */
    if (length >= 16) {
        /* An 18-character secret starting with "abc" shows as "abc... (18 chars)"; a null one
           takes the other branch as "(0 chars)". */
        snprintf(buffer, size, "%.3s... (%zu chars)", secret, length);
    } else {
        snprintf(buffer, size, "(%zu chars)", length);
    }
    return buffer;
}

/* `text` must not be null. The caller owns the copy, which is null when memory runs out. */
char* ex_copy(const char* text) {
    const size_t size = strlen(text) + 1;
    char* copy = malloc(size);
    if (copy != NULL) memcpy(copy, text, size);
    return copy;
}

/* Takes a malloc'ed, terminated string, such as one from ex_copy; null is ignored. */
void ex_forget(char* secret) {
    /* Written through a volatile pointer so that the compiler keeps the wipe before free. */
    volatile char* p = secret;
    if (secret == NULL) return;
    while (*p != '\0') *p++ = '\0';
    free(secret);
}

/* Writes *out only on success. For 1 to 100, "42" passes, while "42x", "101" and an empty text
   return 0. */
int ex_parse_int(const char* text, int min, int max, int* out) {
    char* end = NULL;
    long value;
    if (text == NULL || *text == '\0') return 0;
    /* strtol reports overflow through errno and does not clear it on success. */
    errno = 0;
    value = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < min || value > max) return 0;
    *out = (int)value;
    return 1;
}

void ex_print_ids(const qg_game_id_list* list) {
    size_t i;
    putchar('[');
    /* Only later ids get a leading space: [101 102 103], or [] when empty. */
    for (i = 0; i < list->count; ++i) printf(i == 0 ? "%d" : " %d", list->ids[i]);
    putchar(']');
}

/* The starting point is arbitrary, so only differences between two calls have a meaning. */
double ex_now_ms(void) {
#ifdef _WIN32
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return (double)now.QuadPart * 1000.0 / (double)frequency.QuadPart;
#else
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
#endif
}
