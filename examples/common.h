/*
 * Small helpers shared by the examples: checking a call and printing why it
 * failed, masking secrets for the transcript.
 */
#ifndef EXAMPLES_COMMON_H
#define EXAMPLES_COMMON_H

#include <stddef.h>

#include <quorvel_game.h>

/*
 * 1 when the call succeeded. Otherwise prints on standard error
 * "FAILED <call>: <category> (HTTP <status>, code <code>)" and returns 0.
 * A call that took more than one request (a repeat, a renewal, a sign-out's
 * two revocations) says how many. A NULL
 * result means the library ran out of memory.
 */
int ex_succeeded(const char* call, const qg_result* result);

/* As ex_succeeded, for the qg_error that an open function or qg_uuid_new returns. */
int ex_opened(const char* call, int error);

/* Prints "<call>: <category> (HTTP <status>, code <code>)" on standard output. */
void ex_describe(const char* call, const qg_result* result);

/*
 * A secret as the transcript may show it: its first three characters and its
 * length ("at_... (35 chars)"), or only its length when it is short. Never
 * print a token, key or ticket in full.
 */
const char* ex_mask(const char* secret, char* buffer, size_t size);

/* A copy of text on the heap, for texts that must outlive their result; NULL when out of memory. */
char* ex_copy(const char* text);

/* Overwrites a secret copied with ex_copy and frees it; NULL is ignored. */
void ex_forget(char* secret);

/* Parses a decimal int within [min, max]; 0 when text is not one. */
int ex_parse_int(const char* text, int min, int max, int* out);

/* A steady clock in milliseconds, for timing a frame's work. */
double ex_now_ms(void);

/* Prints a list of game ids as "[4211 4212]". */
void ex_print_ids(const qg_game_id_list* list);

#endif /* EXAMPLES_COMMON_H */
