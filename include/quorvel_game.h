/**
 * @file quorvel_game.h
 * @brief The C interface of the quorvel-game client library.
 *
 * A game client signs its player in and calls player services with the
 * player's access token; a game's own server calls publisher services with
 * the publisher's API key and reports its status.
 *
 * Every service call comes in two forms. The blocking form makes at most one
 * HTTP request on the caller's thread and returns a new qg_result that the
 * caller reads through the accessors below and releases with qg_result_free.
 * The start form (the same name with _start) puts the same call on a
 * qg_queue that the game runs from its frame loop, where it never blocks,
 * and hands the same result out when it has finished (see "Call queue"). Open functions return a qg_error value and
 * hand the new object out through their last parameter, which they set to NULL
 * first; qg_open_detail says why the last one on the thread refused. Texts
 * are NUL-terminated UTF-8. Nothing is logged.
 *
 * Every function takes and returns plain C types and lets no exception
 * through. Handles (qg_player, qg_publisher, qg_reporter) never change after
 * opening and may be used by several threads at once; a qg_result or a
 * qg_login or a qg_queue by one thread at a time. The library starts no
 * threads: queued calls progress on the thread that runs their queue.
 */
#ifndef QUORVEL_GAME_H
#define QUORVEL_GAME_H

#include <stddef.h>
#include <stdint.h>

/**
 * @def QG_API
 * Marks an exported function. While the library itself is built
 * (QG_BUILDING_LIBRARY) it exports the function. On Windows a program that
 * uses the DLL gets __declspec(dllimport); one that links a static build of
 * the library defines QG_STATIC before including this header.
 *
 * @def QG_CALL
 * Calling convention of every exported function: __cdecl on Windows, the
 * platform's default elsewhere.
 */
#if defined(_WIN32)
#  if defined(QG_BUILDING_LIBRARY)
#    define QG_API __declspec(dllexport)
#  elif defined(QG_STATIC)
#    define QG_API
#  else
#    define QG_API __declspec(dllimport)
#  endif
#  define QG_CALL __cdecl
#else
#  if defined(QG_BUILDING_LIBRARY) && defined(__GNUC__)
#    define QG_API __attribute__((visibility("default")))
#  else
#    define QG_API
#  endif
#  define QG_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/**
 * @defgroup errors Errors
 * @{
 */

/**
 * Outcome category of every call. Open functions return it as an int;
 * service calls carry it in their result (qg_result_error). Only QG_OK means
 * success. See qg_http_status, qg_retry_after and qg_error_code for the rest
 * of an error.
 */
typedef enum qg_error {
    QG_OK = 0,              /**< success */
    QG_INVALID_REQUEST = 1, /**< input rejected, locally or by the service (400, 422) */
    QG_UNAUTHENTICATED = 2, /**< the credential was not accepted (401) */
    QG_FORBIDDEN = 3,       /**< the credential lacks the right (403) */
    QG_NOT_FOUND = 4,       /**< the resource does not exist (404) */
    QG_CONFLICT = 5,        /**< conflicts with the resource's state (409) */
    QG_RATE_LIMITED = 6,    /**< too many requests (429); see qg_retry_after */
    QG_SERVER = 7,          /**< the service failed (500 to 599) */
    QG_PROTOCOL = 8,        /**< the service answered with something not accepted */
    QG_TRANSPORT = 9,       /**< no usable HTTP exchange took place */
    QG_CANCELLED = 10,      /**< the caller's cancel function asked to stop */
    QG_TIMEOUT = 11         /**< the call's time budget ran out */
} qg_error;

/**
 * Name of a category: "ok", "invalid_request", ..., "timeout", the lower-case
 * form of the enumerator without QG_.
 * @param error a qg_error value, or any other int
 * @return a static text; "unknown" for a value outside qg_error; never NULL,
 *         never to be freed
 */
QG_API const char* QG_CALL qg_error_name(int error);

/** @} */

/**
 * @defgroup version Library version
 * @{
 */

/**
 * Version of the loaded library as text, "MAJOR.MINOR.PATCH" (for example
 * "0.1.0"). A binding can read it at start-up to tell which library it
 * loaded.
 * @return a static text; never NULL, never to be freed
 */
QG_API const char* QG_CALL qg_version(void);

/**
 * Version of the loaded library as one number, MAJOR * 10000 + MINOR * 100 +
 * PATCH (0.1.0 is 100), for a comparison such as "at least 0.2.0": within one
 * MAJOR, a larger number adds functions and changes none.
 * @return the version number, 0 or more
 */
QG_API int QG_CALL qg_version_number(void);

/** @} */

/**
 * @defgroup options Per-call options
 * @{
 */

/**
 * Cancel function of a call: polled on the calling thread before the request
 * is sent and while it runs; a non-zero return ends the call with
 * QG_CANCELLED. It must be safe to call repeatedly.
 */
typedef int (*qg_cancel_fn)(void* context);

/**
 * Options of one call, the last argument of every function that performs a
 * request. Read once when the call starts; a NULL pointer behaves as all
 * fields zero.
 */
typedef struct qg_call_options {
    int timeout_ms;        /**< whole-call budget in ms; 0 means 20000; negative is QG_INVALID_REQUEST */
    qg_cancel_fn cancel;   /**< optional cancel function, or NULL */
    void* cancel_context;  /**< passed unchanged to cancel */
} qg_call_options;

/** @} */

/**
 * @defgroup cancel Cancel object
 * Cancelling without a function of the caller's own.
 * @{
 */

/**
 * A cancel request that any thread may fire. Pass qg_cancel_function() as the
 * cancel function of qg_call_options and the object as its cancel_context:
 * firing it ends every call given it with QG_CANCELLED at once, and a call
 * given it after it fired sends nothing. It calls nothing of the caller's.
 *
 * @code
 * qg_cancel* stop = NULL;
 * if (qg_cancel_create(&stop) != QG_OK) return;
 * qg_call_options options = {0, qg_cancel_function(), stop};
 * qg_call_id read = qg_player_read_start(queue, player, &options);  // qg_cancel_fire(stop) anywhere ends it
 * ...
 * qg_cancel_free(stop);  // once no call given it is running
 * @endcode
 */
typedef struct qg_cancel qg_cancel;

/**
 * Creates a cancel object, not fired. It holds one descriptor (a pipe on
 * POSIX, a loopback socket on Windows) that its waits watch.
 * @param out_cancel receives the object; set to NULL first
 * @return QG_OK; QG_INVALID_REQUEST when out_cancel is NULL; QG_TRANSPORT when
 *         memory ran out or the system gave no descriptor or socket
 */
QG_API int QG_CALL qg_cancel_create(qg_cancel** out_cancel);

/**
 * Fires the object: every running call given it ends with QG_CANCELLED, and
 * so does every later one until qg_cancel_reset. Any thread; many times.
 * Safe in a signal handler (a C game's SIGINT handler may call it): it sets
 * an atomic flag and writes one byte to the object's wake-up descriptor,
 * takes no lock, allocates nothing and leaves errno as it was.
 * @param cancel the object; NULL is ignored
 */
QG_API void QG_CALL qg_cancel_fire(qg_cancel* cancel);

/**
 * Takes the object back to not fired, for the next calls. A call that has
 * already seen it fired stays cancelled. A fire on another thread at the same
 * moment may be taken back with it. Not from a signal handler.
 * @param cancel the object; NULL is ignored
 */
QG_API void QG_CALL qg_cancel_reset(qg_cancel* cancel);

/**
 * Destroys the object. No call or wait given it may still be running, and
 * no fire may begin after it. A fire already under way is not a use: the
 * thread whose wait or call ended because the object fired may free it at
 * once, even while the firing thread is still inside qg_cancel_fire (this
 * waits, briefly, until that fire has returned).
 * @param cancel the object; NULL is ignored
 */
QG_API void QG_CALL qg_cancel_free(qg_cancel* cancel);

/**
 * The library's own cancel function: 1 when the qg_cancel it is given has
 * fired, else 0. With a NULL context it returns 0: the call is never
 * cancelled.
 * @param cancel a qg_cancel, or NULL
 * @return 1 or 0
 */
QG_API int QG_CALL qg_cancel_fired(void* cancel);

/**
 * The address of qg_cancel_fired, for qg_call_options.cancel; a binding gets
 * it here without looking the symbol up. A call whose cancel function is this
 * one is woken the moment its object fires instead of polling it.
 * @return qg_cancel_fired
 */
QG_API qg_cancel_fn QG_CALL qg_cancel_function(void);

/**
 * Waits until the object fires or timeout_ms has passed, for a pause between
 * calls (a retry's back-off) that must end when the game stops.
 * @param cancel  the object; NULL waits the whole time
 * @param timeout_ms how long to wait at most, in ms; 0 or less does not wait
 * @return 1 when the object has fired, else 0
 */
QG_API int QG_CALL qg_cancel_wait(qg_cancel* cancel, int timeout_ms);

/** @} */

/**
 * @defgroup retries UUIDs and retries
 * @{
 */

/**
 * Writes a new random UUID (version 4, RFC 4122 variant) in lower case, such
 * as "3f1c9a52-7d0e-4b8a-9c61-0a2f5e7d9b34": 36 characters and a NUL. Draw
 * the ids of a write (a ban's command id, a report's or a score's request id,
 * a play session id) once, before its first attempt, and send every repeat
 * with the same ones: that is how the store recognises a repeat.
 * @param buffer receives the text; set to "" first
 * @param size   bytes at buffer, at least 37
 * @return QG_OK; QG_INVALID_REQUEST when buffer is NULL or size is less than
 *         37; QG_PROTOCOL when the cryptographic generator failed (buffer is
 *         then "")
 */
QG_API int QG_CALL qg_uuid_new(char* buffer, size_t size);

/**
 * Whether a repeat of a call is harmless, the second argument of
 * qg_retry_delay.
 */
typedef enum qg_repeat {
    /** Reads, and writes the store recognises as repeats by the ids the
     *  caller chose once (a ban's command id, a report's or a score's
     *  request id, a playtime event's session id and sequence, a server
     *  report's generation and sequence): every retryable failure is
     *  retried. */
    QG_REPEAT_SAFE = 1,
    /** Writes the store cannot recognise as repeats (an achievement unlock, a
     *  ticket redemption): retried only after a failure that says the store
     *  did not act, QG_RATE_LIMITED (429) and QG_SERVER with status 503.
     *  After QG_TRANSPORT, QG_TIMEOUT or another 5xx the request may have
     *  acted, and a repeat could act twice. */
    QG_REPEAT_UNSAFE = 2
} qg_repeat;

/**
 * How often and how long qg_retry_delay lets a call be tried. Each field 0
 * means its default; a negative field makes qg_retry_delay answer -1.
 */
typedef struct qg_retry_policy {
    int max_attempts;  /**< attempts in all, the first included (default 4); 1 never repeats */
    int base_delay_ms; /**< the first back-off's upper bound (default 250) */
    int max_delay_ms;  /**< cap of a back-off drawn by the policy (default 20000); Retry-After may exceed it */
    int budget_ms;     /**< the whole run, attempts and waits, from the first attempt's start (default 60000) */
} qg_retry_policy;

struct qg_result; /* the qg_result of the opaque objects below */

/**
 * How long to wait before the next attempt of a call that failed, or -1 not
 * to try again; the rules a queue with a retry policy follows itself
 * (qg_queue_set_retry). Only QG_RATE_LIMITED, QG_SERVER, QG_TRANSPORT and
 * QG_TIMEOUT are retried, and only as far as repeat allows, and never further
 * than the call that made the result allows, whatever repeat says:
 * - reads, revocations, and writes that carry the caller's own ids (a ban, a
 *   conduct report, a score, a playtime event, a status report): after any
 *   of them;
 * - an achievement unlock, a ticket redemption, a code exchange
 *   (qg_login_finish) and a refresh (qg_refresh): only after QG_RATE_LIMITED
 *   and QG_SERVER with status 503, which say the store did not act. After a
 *   lost reply a refresh may have rotated the token at the store, and its
 *   repeat would replay the spent one, which ends the whole sign-in. The wait is drawn at random
 * between 0 and base_delay_ms * 2^(attempts_made - 1), at most max_delay_ms
 * (full jitter), and is never less than the result's Retry-After. A wait that
 * would leave the next attempt less than 100 ms of the budget is not begun.
 *
 * A call queue with a retry policy (qg_queue_set_retry) repeats its calls
 * itself by these rules. A game that repeats calls itself asks when the
 * failure comes in and starts the repeat once that time has come, in a
 * later frame, never waiting in the frame:
 * @code
 * // a frame in which the unlock's attempt finished with r:
 * int wait_ms = qg_retry_delay(NULL, QG_REPEAT_UNSAFE, r, attempts, now_ms - first_attempt_ms);
 * if (wait_ms >= 0) unlock_again_at_ms = now_ms + wait_ms;  // else r is the call's outcome
 * // a later frame, once now_ms >= unlock_again_at_ms:
 * unlock = qg_publisher_unlock_start(queue, publisher, game_id, subject, "first-light", &options);
 * ++attempts;
 * @endcode
 * A thread that may wait pauses with qg_cancel_wait, which ends at once
 * when the game stops; a call given the same cancel object then finishes
 * QG_CANCELLED without sending.
 * It draws from OpenSSL's generator and has no other effect; any thread.
 * @param policy        the limits; NULL means every default
 * @param repeat        a qg_repeat value; any other value answers -1
 * @param result        the failed attempt's result; NULL or a success answers -1
 * @param attempts_made attempts made so far, 1 or more
 * @param elapsed_ms    time since the first attempt began, 0 or more
 * @return the wait in ms, 0 or more; -1 not to try again: the failure is not
 *         retried under repeat, the attempts or the budget are used up, or an
 *         argument is out of range
 */
QG_API int QG_CALL qg_retry_delay(const qg_retry_policy* policy, int repeat, const struct qg_result* result,
                                  int attempts_made, int elapsed_ms);

/** @} */

/**
 * @defgroup objects Opaque objects
 * @{
 */

typedef struct qg_result qg_result;       /**< outcome of one service call; qg_result_free */
typedef struct qg_player qg_player;       /**< player handle: base URL, game id, access token */
typedef struct qg_publisher qg_publisher; /**< publisher handle: base URL, game id, API key */
typedef struct qg_reporter qg_reporter;   /**< server status reporter: a publisher handle and a server id */
typedef struct qg_login qg_login;         /**< one sign-in attempt */

/** @} */

/**
 * @defgroup views Payload views
 * Texts and lists point into the result and stay valid until
 * qg_result_free; the caller frees nothing in them.
 * @{
 */

/**
 * Tokens issued by the token endpoint (qg_result_tokens). The library keeps
 * no copy; qg_result_free overwrites the texts with zeros before it frees them.
 */
typedef struct qg_tokens {
    const char* access_token;  /**< never NULL, never empty */
    const char* refresh_token; /**< NULL when none was issued */
    int64_t expires_in;        /**< lifetime in seconds, as sent */
} qg_tokens;

/** A list of game ids. */
typedef struct qg_game_id_list {
    const int* ids; /**< the ids in the service's order, each 1 or more; NULL when count is 0 */
    size_t count;   /**< number of ids */
} qg_game_id_list;

/** A player's membership record (qg_result_membership, or inside other records). */
typedef struct qg_membership {
    const char* offer_id;    /**< NULL when the player holds no offer */
    int active;              /**< 1 when the membership is active */
    const char* as_of;       /**< when the service evaluated it, as the service's text */
    const char* valid_until; /**< end of validity, or NULL */
} qg_membership;

/** A player's beta access record for the game (qg_result_beta, or inside other records). */
typedef struct qg_beta_access {
    int game_id;                /**< always the handle's game id */
    int program_id;             /**< the beta programme, or 0 when none */
    const char* state;          /**< the service's beta state text */
    const char* expires_at_utc; /**< when the access ends, or NULL */
} qg_beta_access;

/** A player's access record for the game (qg_result_player; the ban flag is qg_result_player_banned). */
typedef struct qg_player_record {
    int game_id;                        /**< always the handle's game id */
    const char* subject;                /**< the player's subject identifier; never NULL */
    int entitled;                       /**< 1 when the player may play the game */
    qg_game_id_list content_game_ids;   /**< content games the player holds */
    qg_game_id_list expansion_game_ids; /**< expansion games the player holds */
    qg_membership membership;           /**< the player's membership record */
    int64_t total_seconds;              /**< total play time in seconds */
    qg_beta_access beta_access;         /**< the player's beta access record */
} qg_player_record;

/** One page of a friends list (qg_result_friends). */
typedef struct qg_friends_page {
    const char* self;            /**< whose list this is, or NULL */
    const char* const* friends;  /**< friend ids; NULL when count is 0 */
    size_t count;                /**< 0 to 50 */
    const char* next_cursor;     /**< cursor of the next page, or NULL on the last */
} qg_friends_page;

/** A ranking definition. */
typedef struct qg_ranking {
    const char* code;  /**< key used in standings requests */
    const char* title; /**< display title; never NULL */
    const char* order; /**< sort order, as the service's text */
    const char* unit;  /**< unit of the scores, or NULL */
} qg_ranking;

/** The game's ranking definitions (qg_result_rankings). */
typedef struct qg_rankings {
    const qg_ranking* rankings; /**< the definitions in the service's order; NULL when count is 0 */
    size_t count;               /**< number of definitions */
} qg_rankings;

/** One entry of a standings page. */
typedef struct qg_standing {
    int rank;                 /**< 1 or more */
    const char* display_name; /**< may be empty; NULL when the service has none */
    const char* handle;       /**< may be empty; NULL when the service has none */
    int64_t score;            /**< within +/-(2^53 - 1) */
    int is_viewer;            /**< 1 when this is the signed-in player */
} qg_standing;

/** The signed-in player's own place in a ranking. */
typedef struct qg_viewer_standing {
    const char* state; /**< "ranked" when the viewer has a place */
    int rank;          /**< 0 when the viewer has no place */
    int64_t score;     /**< 0 when the viewer has no place */
} qg_viewer_standing;

/** One page of a ranking's standings (qg_result_standings). */
typedef struct qg_standings {
    int game_id;                /**< always the handle's game id */
    qg_ranking category;        /**< the ranking, as the service describes it */
    const qg_standing* entries; /**< NULL when count is 0 */
    size_t count;               /**< 0 to 50 */
    const char* next_cursor;    /**< cursor of the next page, or NULL */
    qg_viewer_standing viewer;  /**< the signed-in player's own place */
} qg_standings;

/** Kinds of playtime event. */
typedef enum qg_play_event {
    QG_PLAY_START = 0,     /**< sequence must be 0 */
    QG_PLAY_HEARTBEAT = 1, /**< sequence 1 or more */
    QG_PLAY_END = 2        /**< sequence 1 or more */
} qg_play_event;

/** The service's view of a play session after an event (qg_result_play). */
typedef struct qg_play_session {
    const char* session_id; /**< in lower case */
    int game_id;            /**< always the handle's game id */
    int64_t total_seconds;  /**< total play time after this event */
    int active;             /**< 1 when the service holds the session as active */
    int preview;            /**< 1 when the service marks the session as a preview session */
} qg_play_session;

/** A redeemed ticket (qg_result_redemption). */
typedef struct qg_redemption {
    int game_id;                        /**< the game the ticket was issued for: the handle's game */
    int build_id;                       /**< the build the ticket was issued for, 1 or more */
    const char* subject;                /**< the player the ticket belongs to; never NULL */
    const char* purpose;                /**< the store's label for the ticket's use; never NULL */
    int preview;                        /**< 1 when the store marks the ticket as a preview */
    qg_game_id_list content_game_ids;   /**< content games the player holds */
    qg_game_id_list expansion_game_ids; /**< expansion games the player holds */
    const qg_membership* membership;    /**< NULL when the reply has none */
    const qg_beta_access* beta_access;  /**< NULL when the reply has none */
} qg_redemption;

/** A ban as the store keeps it. */
typedef struct qg_ban_record {
    const char* ban_id;         /**< "gb_" and 32 lower-case hex digits */
    int game_id;                /**< always the handle's game id */
    const char* reason_code;    /**< the publisher's reason code */
    const char* state;          /**< the store's state text */
    const char* issued_at_utc;  /**< when the ban was issued, as the store's text */
    const char* removed_at_utc; /**< NULL while the ban stands */
    int revision;               /**< the record's revision, 0 or more */
} qg_ban_record;

/** Answer to a ban command (qg_result_ban). */
typedef struct qg_ban {
    qg_ban_record record; /**< the ban record after the command */
    const char* subject;  /**< the banned player */
    const char* outcome;  /**< the store's outcome text for the command */
} qg_ban;

/** A player's ban state (qg_result_player_ban). */
typedef struct qg_player_ban {
    int game_id;              /**< always the handle's game id */
    const char* subject;      /**< the player */
    int banned;               /**< 1 when the player is banned from the game */
    const qg_ban_record* ban; /**< NULL when the player has no ban record */
} qg_player_ban;

/** Reasons of a conduct report. */
typedef enum qg_report_reason {
    QG_REPORT_REASON_HARASSMENT = 0,      /**< sent as "harassment" */
    QG_REPORT_REASON_HATE_SPEECH = 1,     /**< sent as "hate-speech" */
    QG_REPORT_REASON_THREATS = 2,         /**< sent as "threats" */
    QG_REPORT_REASON_SEXUAL_CONTENT = 3,  /**< sent as "sexual-content" */
    QG_REPORT_REASON_SPAM = 4,            /**< sent as "spam" */
    QG_REPORT_REASON_CHEATING = 5,        /**< sent as "cheating" */
    QG_REPORT_REASON_IMPERSONATION = 6,   /**< sent as "impersonation" */
    QG_REPORT_REASON_ILLEGAL_CONTENT = 7, /**< sent as "illegal-content" */
    QG_REPORT_REASON_OTHER = 8            /**< sent as "other"; requires an explanation */
} qg_report_reason;

/** A conduct report and its state (qg_result_conduct_report). */
typedef struct qg_conduct_report {
    const char* report_id; /**< "rp_" and 32 lower-case hex digits */
    const char* state;     /**< the store's state text; never NULL */
    const char* outcome;   /**< NULL until the report is decided */
} qg_conduct_report;

/** Answer to a score submission (qg_result_score). */
typedef struct qg_score {
    int game_id;                  /**< always the handle's game id */
    const char* category;         /**< the ranking category, as the reply names it */
    int64_t score;                /**< the score, as the reply gives it */
    int64_t best_score;           /**< the player's best score in the category */
    int improved;                 /**< 1 when this score improved the player's best */
    const char* submitted_at_utc; /**< when the store took the score, as its text */
} qg_score;

/** Answer to an achievement unlock (qg_result_award). */
typedef struct qg_award {
    int game_id;                 /**< the game_id of the call */
    const char* code;            /**< the achievement code, as the reply names it */
    const char* unlocked_at_utc; /**< when it was unlocked, as the store's text */
} qg_award;

/** Receipt of a server status report (qg_result_server). */
typedef struct qg_server_report {
    int game_id;                 /**< the reporter's game id */
    int server_id;               /**< the reporter's server id */
    uint64_t generation;         /**< the generation sent */
    uint64_t sequence;           /**< the sequence sent */
    const char* received_at_utc; /**< when the store received the report, as its text; never NULL */
} qg_server_report;

/** @} */

/**
 * @defgroup results Results
 * Every accessor accepts NULL.
 * @{
 */

/**
 * The result's category: QG_OK when the call succeeded.
 * @param result a result, or NULL
 * @return the category; QG_TRANSPORT for NULL (a call returns NULL only when
 *         memory ran out)
 */
QG_API qg_error QG_CALL qg_result_error(const qg_result* result);
/**
 * HTTP status of the response received, also for a failed call (a 2xx when
 * the reply itself was refused).
 * @param result a result, or NULL
 * @return the status; 0 when no response arrived or for NULL
 */
QG_API int QG_CALL qg_http_status(const qg_result* result);
/**
 * Seconds from the Retry-After header (delta-seconds form) of an error
 * response (any non-2xx status, also one whose body was over the 2 MiB cap).
 * @param result a result, or NULL
 * @return the seconds; -1 when the response sent none, for every other
 *         result and for NULL
 */
QG_API int QG_CALL qg_retry_after(const qg_result* result);
/**
 * The server's machine-readable error code from an error response of a store
 * service.
 * @param result a result, or NULL
 * @return 1 to 64 of [a-z0-9_], starting with a letter, valid until
 *         qg_result_free; NULL when the response sent none, for token
 *         endpoint errors, for an error body over the 2 MiB cap and for NULL
 */
QG_API const char* QG_CALL qg_error_code(const qg_result* result);
/**
 * What failed, in a short English line for people and logs: the argument and
 * the rule it broke ("timeout_ms is negative"), the transport step that
 * failed ("name lookup failed ..."), the reply member and the rule it broke
 * ("member \"gameId\" is not the game of the call"), or the status the
 * service answered with. Not for parsing: the wording may change in any
 * release; decide with qg_result_error, qg_http_status and qg_error_code.
 * Never holds a token, key, ticket, code, state or a request or reply body.
 * @param result a result of any call, or NULL
 * @return a text valid until qg_result_free, never empty, for an error
 *         result; NULL for a successful result and for NULL
 */
QG_API const char* QG_CALL qg_result_detail(const qg_result* result);
/**
 * What made the last open function called on this thread refuse, in the
 * same form and under the same rules as qg_result_detail ("game_id is below
 * 1"): the open functions return only the category. Kept per thread, like
 * errno, from one open to the next: qg_player_open, qg_publisher_open,
 * qg_reporter_open, qg_login_begin, qg_receiver_open, qg_session_start,
 * qg_session_resume and qg_cancel_create set it when they refuse and clear
 * it when they succeed; no other function touches it.
 * @return a text valid until the next open function on this thread: "" when
 *         the last open succeeded or none was called yet, never NULL
 */
QG_API const char* QG_CALL qg_open_detail(void);
/**
 * Destroys a result and everything its views point to; NULL is ignored.
 * Every pointer obtained from the result becomes invalid. Call it exactly
 * once per result, from one thread.
 * @param result the result to destroy, or NULL
 */
QG_API void QG_CALL qg_result_free(qg_result* result);

/*
 * Payload accessors: the view when the call succeeded with that payload,
 * otherwise NULL (NULL result, error result, or another payload). The view
 * and everything it points to live in the result until qg_result_free.
 */
/**
 * The tokens of a successful qg_login_finish or qg_refresh.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_tokens* QG_CALL qg_result_tokens(const qg_result* result);
/**
 * The player record of a successful qg_player_read or qg_publisher_read.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_player_record* QG_CALL qg_result_player(const qg_result* result);
/**
 * The ban flag of a player record result.
 * @param result a result, or NULL
 * @return 1 when the service reported the player banned, 0 when not (or when
 *         it did not say); -1 for any other result
 */
QG_API int QG_CALL qg_result_player_banned(const qg_result* result);
/**
 * The membership record of a successful qg_player_membership.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_membership* QG_CALL qg_result_membership(const qg_result* result);
/**
 * The beta access record of a successful qg_player_beta.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_beta_access* QG_CALL qg_result_beta(const qg_result* result);
/**
 * The play session of a successful qg_player_playtime.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_play_session* QG_CALL qg_result_play(const qg_result* result);
/**
 * The award of a successful qg_publisher_unlock.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_award* QG_CALL qg_result_award(const qg_result* result);
/**
 * The redemption of a successful qg_publisher_redeem.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_redemption* QG_CALL qg_result_redemption(const qg_result* result);
/**
 * The receipt of a successful qg_reporter_report.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_server_report* QG_CALL qg_result_server(const qg_result* result);
/**
 * The friends page of a successful qg_player_friends or qg_publisher_friends.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_friends_page* QG_CALL qg_result_friends(const qg_result* result);
/**
 * The ranking definitions of a successful qg_player_rankings.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_rankings* QG_CALL qg_result_rankings(const qg_result* result);
/**
 * The standings page of a successful qg_player_standings.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_standings* QG_CALL qg_result_standings(const qg_result* result);
/**
 * The score answer of a successful qg_publisher_submit_score.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_score* QG_CALL qg_result_score(const qg_result* result);
/**
 * The conduct report of a successful qg_player_report_player,
 * qg_publisher_report_player or qg_publisher_report_status.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_conduct_report* QG_CALL qg_result_conduct_report(const qg_result* result);
/**
 * The ban answer of a successful qg_publisher_ban_player.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_ban* QG_CALL qg_result_ban(const qg_result* result);
/**
 * The ban state of a successful qg_publisher_player_ban.
 * @param result a result, or NULL
 * @return the view, or NULL for any other result
 */
QG_API const qg_player_ban* QG_CALL qg_result_player_ban(const qg_result* result);

/** @} */

/**
 * @defgroup handles Client handles
 * @{
 */

/**
 * Opens a player handle for the signed-in player's calls (bearer token).
 * @param base_url     the store's base URL: "https://" and a host with an
 *                     optional port, or "http://" with 127.0.0.1, [::1] or
 *                     localhost; one trailing "/" allowed, no path
 * @param game_id      the game's id, 1 or more
 * @param access_token the player's access token, copied; not empty, no
 *                     control character (bytes below 0x20 and 0x7F)
 * @param out          receives the handle; set to NULL first
 * @return a qg_error: QG_OK, QG_INVALID_REQUEST for any argument fault,
 *         QG_TRANSPORT when the HTTP library cannot start or memory ran out;
 *         *out is NULL unless QG_OK
 */
QG_API int QG_CALL qg_player_open(const char* base_url, int game_id, const char* access_token,
                                  qg_player** out);
/**
 * Opens a publisher handle for a game server's calls (API key). Arguments,
 * checks and results as qg_player_open, with the publisher's API key.
 * @param base_url the store's base URL, as for qg_player_open
 * @param game_id  the game's id, 1 or more
 * @param api_key  the publisher's API key, copied; keep it on the server
 * @param out      receives the handle; set to NULL first
 * @return a qg_error; *out is NULL unless QG_OK
 */
QG_API int QG_CALL qg_publisher_open(const char* base_url, int game_id, const char* api_key,
                                     qg_publisher** out);
/**
 * Releases a player handle. Results obtained through it stay valid. No call
 * may be running on it.
 * @param player the handle to release; NULL is ignored
 */
QG_API void QG_CALL qg_player_close(qg_player* player);
/**
 * Releases a publisher handle, as qg_player_close.
 * @param publisher the handle to release; NULL is ignored
 */
QG_API void QG_CALL qg_publisher_close(qg_publisher* publisher);

/** @} */

/**
 * @defgroup signin Player sign-in
 * OAuth 2.0 authorization code flow with PKCE (S256)
 * @{
 */

/**
 * Starts a sign-in: checks the arguments, draws a fresh code verifier and
 * state, and composes the authorization URL. Touches no network.
 *
 * The callback is later compared with redirect_uri byte for byte, so the URI
 * must already be in the form an authorization server sends the browser
 * back to: "http://" with a loopback host (127.0.0.1, [::1], localhost) and
 * any port, or "https://" with any host in lower case, then a path of at
 * least one character after its "/"; or a private-use scheme of [a-z0-9.+-]
 * holding a "." (not one of the store's own), then anything allowed below.
 * No "?", "#", "@", "*", backslash, space, tab, CR or LF anywhere. Refused as well:
 * the scheme's default port written out (":80" for http, ":443" for https);
 * a "." or ".." path segment (also written with "%2e"); a "%" not followed by
 * two hex digits; and any byte after the scheme and authority outside
 * RFC 3986's path characters: letters, digits, "-._~!$&'()+,;=:/" and "%"
 * escapes (so no "{", "}", "|", "^", backquote, quote, "<", ">", "[", "]", control
 * byte or byte of 0x80 and up; escape them with "%").
 *
 * @param base_url       the store's base URL, as for qg_player_open
 * @param client_id      the game's OAuth client id, not empty
 * @param redirect_uri   where the browser is sent back, as above
 * @param offline_access non-zero asks for a refresh token (scope
 *                       "openid game.player offline_access")
 * @param out_login      receives the sign-in; set to NULL first
 * @return a qg_error: QG_OK, QG_INVALID_REQUEST for any argument fault,
 *         QG_TRANSPORT when the HTTP library cannot be initialised,
 *         QG_PROTOCOL for an internal fault (random generator, digest,
 *         memory); *out_login is NULL unless QG_OK
 */
QG_API int QG_CALL qg_login_begin(const char* base_url, const char* client_id, const char* redirect_uri,
                                  int offline_access, qg_login** out_login);
/**
 * The authorization URL to open in the player's browser: the base URL,
 * "/connect/authorize" and the query with the client id, redirect URI,
 * scope, state and PKCE challenge.
 * @param login a sign-in, or NULL
 * @return the URL, valid until qg_login_close; NULL for NULL
 */
QG_API const char* QG_CALL qg_login_url(const qg_login* login);
/**
 * Destroys a sign-in, finished or not, with its verifier and state.
 * @param login the sign-in to destroy; NULL is ignored
 */
QG_API void QG_CALL qg_login_close(qg_login* login);

/**
 * Finishes a sign-in: checks callback_url (the redirect URI, "?" and the
 * query) against the login and redeems its code at "/connect/token".
 * Success carries qg_tokens. A callback refused before its state matched
 * leaves the login usable; once the state matched the login is finished and
 * a further call is QG_INVALID_REQUEST. An "error" in the callback gives
 * QG_UNAUTHENTICATED.
 *
 * @param login        the sign-in begun by qg_login_begin
 * @param callback_url the full URL the browser was sent to, exactly as received
 * @param options      time limit and cancel function, or NULL
 * @return a new result to free with qg_result_free; NULL only when memory ran out
 */
QG_API qg_result* QG_CALL qg_login_finish(qg_login* login, const char* callback_url,
                                          const qg_call_options* options);
/**
 * Obtains new tokens with a refresh token at "/connect/token". Success
 * carries qg_tokens; the service may issue a new refresh token, which then
 * replaces the old one. A refused refresh token (QG_INVALID_REQUEST with
 * status 400, or QG_UNAUTHENTICATED) means the player signs in again.
 * @param base_url      the store's base URL, as for qg_player_open
 * @param client_id     the game's OAuth client id, not empty
 * @param refresh_token the refresh token from an earlier qg_tokens, not empty
 * @param options       time limit and cancel function, or NULL
 * @return a new result to free with qg_result_free; NULL only when memory ran out
 */
QG_API qg_result* QG_CALL qg_refresh(const char* base_url, const char* client_id, const char* refresh_token,
                                     const qg_call_options* options);
/**
 * Revokes a token at "/connect/revoke", for example when the player signs
 * out. Success carries no payload.
 * @param base_url         the store's base URL, as for qg_player_open
 * @param client_id        the game's OAuth client id, not empty
 * @param token            the token to revoke, not empty
 * @param token_is_refresh 0 for an access token, non-zero for a refresh token
 * @param options          time limit and cancel function, or NULL
 * @return a new result to free with qg_result_free; NULL only when memory ran out
 */
QG_API qg_result* QG_CALL qg_revoke(const char* base_url, const char* client_id, const char* token,
                                    int token_is_refresh, const qg_call_options* options);

/** @} */

/**
 * @defgroup desktop Desktop sign-in
 * Loopback redirect receiver and browser opener
 * @{
 */

/**
 * Receives the browser's redirect at the end of a desktop sign-in, on the
 * loopback interface (RFC 8252, section 7.3), so that a game writes no socket
 * code: open it, begin the sign-in with its redirect URI, open the
 * authorization URL with qg_browser_open, call qg_receiver_wait (with the
 * login, so that only its callback is taken) until it gives QG_OK, and
 * finish the sign-in with qg_receiver_callback_url.
 *
 * @code
 * qg_receiver* receiver = NULL;
 * qg_login* login = NULL;
 * if (qg_receiver_open(QG_LOOPBACK_IPV4, "/callback", &receiver) != QG_OK) return;
 * if (qg_login_begin(base_url, client_id, qg_receiver_redirect_uri(receiver), 1, &login) == QG_OK) {
 *     qg_browser_open(qg_login_url(login));
 *     // A frame loop: a time limit of 0 only looks, and returns at once.
 *     while ((error = qg_receiver_wait(receiver, login, 0, stop)) == QG_TIMEOUT) { draw_frame(); }
 *     if (error == QG_OK) finish = qg_login_finish_start(queue, login, qg_receiver_callback_url(receiver), NULL);
 * }
 * qg_receiver_close(receiver);
 * ...                        // the frames run the queue until the finish is taken
 * qg_login_close(login);
 * @endcode
 *
 * It takes one request per wait: "GET" on its path with a query holding
 * "state" and a non-empty "code", or "state" and "error" (the player
 * declined), and answers it 200 with a page saying it may be closed. Every
 * other request is refused and the wait goes on: another method (405),
 * another path (404; browsers ask for /favicon.ico), a malformed request
 * line, a target that is not visible ASCII or holds "#", a query without
 * those members, or, when the wait is given the login, a state that is not
 * the login's (400), a request head over 8 KiB (431). A connection that sends
 * no whole request head within 10 s is closed. Up to 16 connections are read
 * at once; a new one then pushes out the one heard from least recently, so
 * no program holding connections keeps the browser out. Each wait, the
 * frame loop's with limit 0 included, takes every connection waiting in the
 * system's queue (which holds 1024, or the system's cap if lower) and reads
 * what each has sent, spending at most about 2 ms on new ones: another user
 * holding many connections open cannot keep the browser's from the queue.
 * One opening connections faster than a wait takes them can still crowd
 * it, as any local service can be crowded. Connections still being read
 * when a wait returns are kept for the next wait.
 *
 * It listens on the loopback address only, with a port the system picks; its
 * sockets are never inherited by a child process, and on Windows the port is
 * bound exclusively (when Windows refuses exclusive use, the receiver does
 * not open). Windows gives an accepted connection its no-inherit flag only
 * after accept returns: a process that another thread of the game creates
 * with handle inheritance on (CreateProcess with bInheritHandles TRUE) in
 * that moment could inherit the browser's connection. Start child processes
 * with an explicit handle list (PROC_THREAD_ATTRIBUTE_HANDLE_LIST) or
 * without inheritance while a sign-in waits. Nothing is logged; the callback URL, which holds the
 * authorization code, only goes back to the caller and is wiped from the
 * receiver's memory at the next wait and at close.
 *
 * Known limit of every loopback redirect: the authorization URL, state
 * included, is on the opener's command line, which other users of the same
 * machine may read while it runs; with it they can send the receiver a
 * callback with the right state, which it takes as the callback. With an
 * "error" it ends this sign-in with QG_UNAUTHENTICATED; with a made-up
 * "code" qg_login_finish sends the code, the store refuses it and the
 * sign-in ends with QG_INVALID_REQUEST and HTTP status 400 (invalid_grant).
 * Either way the player signs in again: treat both as "try again", not as a
 * fault of the game. They cannot obtain the real code or the tokens: the
 * code is redeemed only with the PKCE verifier, which never leaves the
 * process.
 *
 * One thread waits on a receiver at a time; qg_receiver_redirect_uri and
 * qg_receiver_callback_url are read on that thread or between waits.
 */
typedef struct qg_receiver qg_receiver;

/** Which loopback address a receiver listens on. */
typedef enum qg_loopback {
    QG_LOOPBACK_IPV4 = 4, /**< 127.0.0.1 */
    QG_LOOPBACK_IPV6 = 6  /**< [::1] */
} qg_loopback;

/**
 * Opens a receiver listening on the loopback address with a port the system
 * picks.
 * @param loopback     QG_LOOPBACK_IPV4 or QG_LOOPBACK_IPV6
 * @param path         the redirect URI's path: "/" and 1 to 255 of
 *                     "A-Z a-z 0-9 - . _ ~ /", for example "/callback"
 * @param out_receiver receives the receiver; set to NULL first
 * @return a qg_error: QG_OK; QG_INVALID_REQUEST for another loopback value or
 *         path, or a NULL out_receiver; QG_TRANSPORT when no socket can
 *         listen or memory ran out; *out_receiver is NULL unless QG_OK
 */
QG_API int QG_CALL qg_receiver_open(int loopback, const char* path, qg_receiver** out_receiver);

/**
 * The redirect URI to begin the sign-in with: "http://127.0.0.1:PORT" (or
 * "http://[::1]:PORT") and the path.
 * @param receiver a receiver, or NULL
 * @return the URI, valid until qg_receiver_close; NULL for NULL
 */
QG_API const char* QG_CALL qg_receiver_redirect_uri(const qg_receiver* receiver);

/**
 * Waits for the sign-in's callback, on the calling thread, for at most
 * timeout_ms. Refused requests are answered and the wait goes on (see
 * qg_receiver).
 * @param receiver   the receiver
 * @param login      the sign-in whose callback is awaited: a callback with
 *                   another state is refused with 400; NULL takes any state
 *                   (qg_login_finish checks it then)
 * @param timeout_ms how long to wait at most, in ms; 0 only takes what
 *                   already arrived and returns at once (a frame loop calls
 *                   it every frame)
 * @param cancel     a cancel object whose firing ends the wait at once, or NULL
 * @return a qg_error: QG_OK when the callback arrived (read it with
 *         qg_receiver_callback_url); QG_TIMEOUT when the time limit passed;
 *         QG_CANCELLED when cancel has fired (also before the wait began);
 *         QG_INVALID_REQUEST for a NULL receiver or a negative timeout_ms;
 *         QG_TRANSPORT when the listening socket failed or memory ran out
 */
QG_API int QG_CALL qg_receiver_wait(qg_receiver* receiver, const qg_login* login, int timeout_ms,
                                    qg_cancel* cancel);

/**
 * The callback the last wait took: the redirect URI's origin and the request
 * target exactly as the browser sent it, "?" and query included, as
 * qg_login_finish wants it.
 * @param receiver a receiver, or NULL
 * @return the URL after a wait that returned QG_OK, valid until the next wait
 *         or qg_receiver_close; NULL otherwise and for NULL
 */
QG_API const char* QG_CALL qg_receiver_callback_url(const qg_receiver* receiver);

/**
 * Stops listening, closes every connection and destroys the receiver. No
 * wait on it may be running.
 * @param receiver the receiver; NULL is ignored
 */
QG_API void QG_CALL qg_receiver_close(qg_receiver* receiver);

/**
 * Opens a URL in the player's default browser; never through a shell. On
 * Windows ShellExecuteExW with the "open" verb; on macOS "open", elsewhere
 * "xdg-open" found in the absolute entries of PATH, started by its full path
 * with the URL as its one argument, null standard input, output and error
 * and no other file or socket of the game's. It returns as soon as the opener
 * has been started (well under a millisecond on Linux), so a frame loop may
 * call it; the opener is never left behind as a zombie process.
 *
 * What it cannot know then: whether the opener goes on to show the page. An
 * opener that starts and later fails (xdg-open finding no browser, exiting
 * non-zero) has been started, and the call answered QG_OK; the sign-in's
 * receiver wait then runs to its limit. Show the URL to the player too, for
 * opening by hand.
 * @param url "http://" or "https://" and then visible ASCII only (no space),
 *            at most 32768 bytes
 * @return a qg_error: QG_OK when the opener started; QG_INVALID_REQUEST for
 *         any other URL or NULL; QG_TRANSPORT when there is no opener or the
 *         system refuses to start it (not executable, a missing interpreter,
 *         no process to be had; on Windows, no program for the URL)
 */
QG_API int QG_CALL qg_browser_open(const char* url);

/** @} */

/**
 * @defgroup session Player session
 * A signed-in player whose access token stays fresh
 * @{
 */

/**
 * A signed-in player: the refresh token, the current access token and its
 * expiry. A call takes a fresh player handle from it (qg_session_player),
 * refreshed first when the token is due; when a call answers
 * QG_UNAUTHENTICATED, qg_session_renew refreshes once for the one repeat.
 * However many threads call, one refresh runs at a time: a store that
 * rotates refresh tokens ends the whole sign-in when one is used twice. The
 * others wait for it and use its token.
 *
 * A token is due this long before its expiry: a quarter of its lifetime, at
 * most 60 s (a token that lives 40 s serves for 30 s, one of an hour for 59
 * minutes). A lifetime below 5 s ("expires_in" 0 included) is taken as
 * unknown, since no refresh could be read within it: such a token is used
 * until a call answers QG_UNAUTHENTICATED or its default lifetime of 3600 s
 * passes (due at 59 minutes).
 *
 * A store may rotate the refresh token when it receives the request, so a
 * reply left unread would lose the new one. A refresh once sent runs to its
 * reply or its own time limit (the caller's, at least 60000 ms) whatever the
 * caller's limit and cancel, which only stop it before it is sent; the
 * thread that sends it may so return later than its own limit. When the
 * reply is lost all the same (later than that limit, the connection cut, a
 * reply that is not a token reply), the client cannot know whether the store
 * acted: the session keeps the token it sent and uses it for the next
 * refresh, which on a store that did rotate ends the whole sign-in
 * (QG_SESSION_SIGN_IN_AGAIN). Only the store can close that gap, by
 * accepting the previous refresh token for a short grace period after it
 * rotated it (answering with the same new tokens).
 *
 * A call that waits for another thread's refresh returns at its own limit or
 * cancel (QG_TIMEOUT, QG_CANCELLED) while that refresh still runs. When it
 * finds the refresh ended, it takes its token (or its failure), even if its
 * limit passed or its cancel fired at the same moment: handing the token out
 * sends nothing.
 *
 * The session hands each new refresh token to the game once, by polling
 * (qg_session_take_refresh_token): nothing calls back into the game. The
 * session keeps using the new token whatever the game does with it.
 *
 * Every function may be called from any number of threads at once, except
 * qg_session_close. The session prints and logs nothing. It wipes its own
 * copies of the tokens (overwrites them with zeros) when it lets go of them,
 * as the library does with the texts of a result, the credential of a
 * handle, and the request bodies and replies of the token calls; libcurl's
 * and OpenSSL's own buffers are beyond its reach (docs/cpp.md lists exactly
 * what is wiped).
 *
 * @code
 * qg_session* session = NULL;
 * if (qg_session_start(base_url, 4201, client_id, qg_result_tokens(signed_in), &session) != QG_OK) return;
 * qg_player* player = NULL;  // a token this fresh is not due: no request
 * if (qg_session_player(session, NULL, &player, NULL) != QG_OK) return;
 * // Its calls on a queue renew the token themselves, when due or refused:
 * qg_call_id read = qg_player_read_start(queue, player, NULL);
 * ...                        // each frame: qg_queue_run(queue, 0), take what finished
 * char token[4096];
 * size_t length = 0;
 * int taken = qg_session_take_refresh_token(session, token, sizeof token, &length);
 * if (taken == QG_INVALID_REQUEST && length > sizeof token) {
 *     // A longer token stays pending: take it with the size asked for.
 *     char* longer = malloc(length);
 *     if (longer != NULL && qg_session_take_refresh_token(session, longer, length, &length) == QG_OK) {
 *         save_in_credential_store(longer, length);  // replaces the stored one
 *     }
 *     free(longer);
 * } else if (taken == QG_OK && length > 0) {
 *     save_in_credential_store(token, length);  // replaces the stored one
 * }
 * qg_player_close(player);  // once its calls have finished
 * @endcode
 */
typedef struct qg_session qg_session;

/** Where a session stands (qg_session_status). */
typedef enum qg_session_state {
    QG_SESSION_SIGNED_IN = 0,     /**< calls get a fresh player handle */
    QG_SESSION_SIGN_IN_AGAIN = 1, /**< the store refused the refresh token: forget the stored one, sign in again */
    QG_SESSION_SIGNED_OUT = 2     /**< qg_session_sign_out was called */
} qg_session_state;

/**
 * Starts a session from a sign-in's or a refresh's tokens. Its refresh
 * token, if any, is pending for the game to take (qg_session_take_refresh_token).
 * Touches no network.
 * @param base_url   the store's base URL, as for qg_player_open
 * @param game_id    the game's id, 1 or more
 * @param client_id  the game's OAuth client id, not empty
 * @param tokens     the tokens (qg_result_tokens of a successful
 *                   qg_login_finish or qg_refresh), copied: the access
 *                   token not empty and without control character, the
 *                   refresh token NULL or empty when there is none, the
 *                   lifetime counted from now
 * @param out_session receives the session; set to NULL first
 * @return a qg_error: QG_OK, QG_INVALID_REQUEST for any argument fault,
 *         QG_TRANSPORT when memory ran out; *out_session is NULL unless QG_OK
 */
QG_API int QG_CALL qg_session_start(const char* base_url, int game_id, const char* client_id,
                                    const qg_tokens* tokens, qg_session** out_session);
/**
 * Resumes a session from a stored refresh token; the first qg_session_player
 * refreshes. Touches no network.
 * @param base_url      the store's base URL, as for qg_player_open
 * @param game_id       the game's id, 1 or more
 * @param client_id     the game's OAuth client id, not empty
 * @param refresh_token the stored refresh token, copied; not empty
 * @param out_session   receives the session; set to NULL first
 * @return a qg_error as qg_session_start; *out_session is NULL unless QG_OK
 */
QG_API int QG_CALL qg_session_resume(const char* base_url, int game_id, const char* client_id,
                                     const char* refresh_token, qg_session** out_session);
/**
 * A new player handle with a fresh access token, for one call: refreshes
 * first when the token is due (or when another thread is refreshing, waits
 * for it). A token not yet expired still serves when a refresh ahead of
 * time failed for a passing reason. Close the handle with qg_player_close.
 * @param session     the session
 * @param options     time limit and cancel function of the wait and of a
 *                    refresh before it is sent, or NULL
 * @param out_player  receives the handle; set to NULL first
 * @param out_failure NULL, or receives (set to NULL first) a result saying
 *                    why there is no handle: the refresh's own result with
 *                    its status, Retry-After and error code, or one made
 *                    here (status 0) for a session that is signed out or
 *                    must sign in again, a wait that ended, or a refresh
 *                    cancelled before it was sent; free it with qg_result_free
 * @return a qg_error: QG_OK with *out_player set; else its category (that of
 *         *out_failure): QG_INVALID_REQUEST for a NULL session or
 *         out_player, and with status 0 when the session is signed out or
 *         must sign in again (the refusal itself: QG_INVALID_REQUEST with
 *         status 400 or QG_UNAUTHENTICATED, and qg_session_status says
 *         QG_SESSION_SIGN_IN_AGAIN); QG_TIMEOUT, QG_CANCELLED; any category
 *         of a failed refresh; QG_TRANSPORT when memory ran out
 */
QG_API int QG_CALL qg_session_player(qg_session* session, const qg_call_options* options,
                                     qg_player** out_player, qg_result** out_failure);

/**
 * A player handle for calls on a queue, at once: touches no network and
 * never waits, so a frame may ask for it even right after qg_session_resume.
 * Its calls on a queue renew the session's token themselves before they are
 * sent (a resumed session's first call refreshes first) and once after a
 * QG_UNAUTHENTICATED answer. A blocking call with it sends the token the
 * session held when the handle was made, which may be none (then it is
 * refused before sending). Close it with qg_player_close.
 * @param session    the session
 * @param out_player receives the handle; set to NULL first
 * @return a qg_error: QG_OK; QG_INVALID_REQUEST for a NULL session or
 *         out_player, or a session that is signed out or must sign in again;
 *         QG_TRANSPORT when memory ran out
 */
QG_API int QG_CALL qg_session_queued_player(qg_session* session, qg_player** out_player);
/**
 * After the call made with `rejected` answered QG_UNAUTHENTICATED: a new
 * handle for the one repeat. Refreshes once, unless another thread already
 * did since that handle was given out (its token is then used).
 * Arguments and return as qg_session_player.
 * @param session     the session
 * @param rejected    the handle the call was made with (from this session)
 * @param options     as for qg_session_player
 * @param out_player  receives the handle; set to NULL first
 * @param out_failure NULL, or receives the failure as for qg_session_player
 * @return a qg_error as qg_session_player; QG_INVALID_REQUEST for a NULL rejected
 */
QG_API int QG_CALL qg_session_renew(qg_session* session, const qg_player* rejected,
                                    const qg_call_options* options, qg_player** out_player,
                                    qg_result** out_failure);
/**
 * Hands the newest refresh token the game has not taken yet, once: store it,
 * replacing the stored one. The session wipes its pending copy once taken.
 * @param session    the session
 * @param buffer     receives the token and a NUL; may be NULL when size is 0
 * @param size       the buffer's size in bytes
 * @param out_length receives (set to 0 first) the token's length without the
 *                   NUL, 0 when there is nothing new (buffer then gets "" if
 *                   size allows); after QG_INVALID_REQUEST for a too small
 *                   buffer, the size needed with the NUL
 * @return a qg_error: QG_OK; QG_INVALID_REQUEST for a NULL session or
 *         out_length, or a buffer too small (the token stays pending)
 */
QG_API int QG_CALL qg_session_take_refresh_token(qg_session* session, char* buffer, size_t size,
                                                 size_t* out_length);
/**
 * Where the session stands.
 * @param session the session, or NULL
 * @return a qg_session_state; QG_SESSION_SIGNED_OUT for NULL
 */
QG_API int QG_CALL qg_session_status(const qg_session* session);
/**
 * Signs the player out: the session forgets both tokens and revokes them at
 * the store, the refresh token first, which ends the whole sign-in. A
 * refresh in flight is awaited first, within the options' limit and cancel,
 * and the tokens it brought are the ones revoked (the store may have rotated
 * those held before). When the limit or cancel ends that wait, nothing is
 * revoked yet: the answer is QG_TIMEOUT or QG_CANCELLED, the session is
 * signed out, and a repeated sign-out once the refresh has ended revokes its
 * tokens. Handles given out keep working until their token is refused.
 * Delete the stored refresh token even when the revocation failed.
 * @param session the session
 * @param options time limit and cancel function of the wait and of each
 *                revocation, or NULL
 * @return a new result to free with qg_result_free: the refresh token's
 *         revocation (the access token's when there was none; QG_OK without
 *         a request when there was neither); QG_TIMEOUT or QG_CANCELLED for
 *         a wait for a refresh that ended first; QG_INVALID_REQUEST for a
 *         NULL session; NULL only when memory ran out
 */
QG_API qg_result* QG_CALL qg_session_sign_out(qg_session* session, const qg_call_options* options);
/**
 * Destroys the session and wipes the tokens it holds, without revoking
 * them. No call on it may be running.
 * @param session the session; NULL is ignored
 */
QG_API void QG_CALL qg_session_close(qg_session* session);


/*
 * Every service call below returns a new result to free with qg_result_free
 * (NULL only when memory ran out); a NULL handle or any argument fault is
 * QG_INVALID_REQUEST, found before anything is sent.
 */

/** @} */

/**
 * @defgroup player Player services
 * @{
 */

/**
 * Reads the signed-in player's access record for the game.
 * @param player  the player handle
 * @param options time limit and cancel function, or NULL
 * @return a new result; payload qg_result_player with qg_result_player_banned
 */
QG_API qg_result* QG_CALL qg_player_read(qg_player* player, const qg_call_options* options);
/**
 * Reads the signed-in player's membership record.
 * @param player  the player handle
 * @param options time limit and cancel function, or NULL
 * @return a new result; payload qg_result_membership
 */
QG_API qg_result* QG_CALL qg_player_membership(qg_player* player,
                                               const qg_call_options* options);
/**
 * Reads the signed-in player's beta access record.
 * @param player  the player handle
 * @param options time limit and cancel function, or NULL
 * @return a new result; payload qg_result_beta
 */
QG_API qg_result* QG_CALL qg_player_beta(qg_player* player, const qg_call_options* options);
/**
 * Reads any player's access record by subject.
 * @param publisher the publisher handle
 * @param subject   the player's subject: 1 to 128 bytes, not "." or ".."
 * @param options   time limit and cancel function, or NULL
 * @return a new result; payload qg_result_player with qg_result_player_banned
 */
QG_API qg_result* QG_CALL qg_publisher_read(qg_publisher* publisher, const char* subject,
                                            const qg_call_options* options);

/**
 * Reads one page of the signed-in player's friends.
 * @param player  the player handle
 * @param cursor  NULL for the first page, else a previous page's next_cursor
 *                (1 to 2048 bytes)
 * @param options time limit and cancel function, or NULL
 * @return a new result; payload qg_result_friends
 */
QG_API qg_result* QG_CALL qg_player_friends(qg_player* player, const char* cursor,
                                            const qg_call_options* options);
/**
 * Reads one page of any player's friends by subject.
 * @param publisher the publisher handle
 * @param subject   the player's subject, as for qg_publisher_read
 * @param cursor    as for qg_player_friends
 * @param options   time limit and cancel function, or NULL
 * @return a new result; payload qg_result_friends
 */
QG_API qg_result* QG_CALL qg_publisher_friends(qg_publisher* publisher, const char* subject,
                                               const char* cursor, const qg_call_options* options);

/**
 * Lists the game's ranking definitions.
 * @param player  the player handle
 * @param options time limit and cancel function, or NULL
 * @return a new result; payload qg_result_rankings
 */
QG_API qg_result* QG_CALL qg_player_rankings(qg_player* player,
                                             const qg_call_options* options);
/**
 * Reads one page of a ranking's standings with the player's own place.
 * @param player    the player handle
 * @param code      the ranking's code: 1 to 64 bytes of [a-z0-9_-]
 * @param cursor    NULL for the first page, else a previous page's next_cursor
 *                  (1 to 2048 bytes)
 * @param page_size 0 for the service's default, else 1 to 50
 * @param options   time limit and cancel function, or NULL
 * @return a new result; payload qg_result_standings
 */
QG_API qg_result* QG_CALL qg_player_standings(qg_player* player, const char* code,
                                              const char* cursor, int page_size,
                                              const qg_call_options* options);

/**
 * Reports one playtime event of a play session.
 * @param player     the player handle
 * @param session_id the play session: a non-nil UUID the game chose (sent in
 *                   lower case)
 * @param kind       a qg_play_event
 * @param sequence   0 for QG_PLAY_START, else 1 to 9007199254740991
 * @param options    time limit and cancel function, or NULL
 * @return a new result; payload qg_result_play
 */
QG_API qg_result* QG_CALL qg_player_playtime(qg_player* player, const char* session_id,
                                             int kind, uint64_t sequence,
                                             const qg_call_options* options);

/** @} */

/**
 * @defgroup publisher Publisher services (API key)
 * @{
 */

/**
 * Redeems a ticket that a player's client handed to the game server. The
 * ticket is sent unchanged and not kept.
 * @param publisher the publisher handle
 * @param ticket    the ticket, not empty
 * @param options   time limit and cancel function, or NULL
 * @return a new result; payload qg_result_redemption; a ticket issued for
 *         another game is QG_FORBIDDEN
 */
QG_API qg_result* QG_CALL qg_publisher_redeem(qg_publisher* publisher, const char* ticket,
                                              const qg_call_options* options);

/**
 * Bans a player from the handle's game.
 * @param publisher   the publisher handle
 * @param command_id  the caller's non-nil UUID for this command (sent in
 *                    lower case)
 * @param subject     the player: 1 to 128 bytes, no control byte
 * @param reason_code the publisher's reason code: 1 to 64 bytes of [a-z0-9_-]
 * @param explanation NULL, or UTF-8 of at most 500 UTF-16 units, not blank
 * @param report_id   NULL, or a conduct report id: "rp_" and 32 lower-case
 *                    hex digits
 * @param options     time limit and cancel function, or NULL
 * @return a new result; payload qg_result_ban
 */
QG_API qg_result* QG_CALL qg_publisher_ban_player(qg_publisher* publisher, const char* command_id,
                                                  const char* subject, const char* reason_code,
                                                  const char* explanation, const char* report_id,
                                                  const qg_call_options* options);

/**
 * Reads a player's ban state for the handle's game.
 * @param publisher the publisher handle
 * @param subject   the player's subject, as for qg_publisher_read
 * @param options   time limit and cancel function, or NULL
 * @return a new result; payload qg_result_player_ban
 */
QG_API qg_result* QG_CALL qg_publisher_player_ban(qg_publisher* publisher, const char* subject,
                                                  const qg_call_options* options);

/**
 * The signed-in player reports another player's conduct.
 * @param player      the player handle
 * @param request_id  the caller's non-nil UUID for this report (sent in lower case)
 * @param subject     the reported player: 1 to 128 bytes, no control byte
 * @param reason      a qg_report_reason
 * @param explanation NULL, or UTF-8 of at most 1000 UTF-16 units, not blank;
 *                    required for QG_REPORT_REASON_OTHER
 * @param options     time limit and cancel function, or NULL
 * @return a new result; payload qg_result_conduct_report
 */
QG_API qg_result* QG_CALL qg_player_report_player(qg_player* player, const char* request_id,
                                                  const char* subject, int reason,
                                                  const char* explanation,
                                                  const qg_call_options* options);

/**
 * The game server reports a player's conduct, as qg_player_report_player,
 * optionally naming the reporting player and adding evidence.
 * @param publisher        the publisher handle
 * @param request_id       as for qg_player_report_player
 * @param subject          as for qg_player_report_player
 * @param reason           as for qg_player_report_player
 * @param explanation      as for qg_player_report_player
 * @param reporter_subject NULL, or the reporting player: 1 to 128 bytes, no
 *                         control byte
 * @param evidence         NULL, or UTF-8 of at most 2000 UTF-16 units, not blank
 * @param options          time limit and cancel function, or NULL
 * @return a new result; payload qg_result_conduct_report
 */
QG_API qg_result* QG_CALL qg_publisher_report_player(qg_publisher* publisher, const char* request_id,
                                                     const char* subject, int reason,
                                                     const char* explanation,
                                                     const char* reporter_subject,
                                                     const char* evidence,
                                                     const qg_call_options* options);

/**
 * Reads the state of a conduct report by its id.
 * @param publisher the publisher handle
 * @param report_id "rp_" and 32 lower-case hex digits
 * @param options   time limit and cancel function, or NULL
 * @return a new result; payload qg_result_conduct_report
 */
QG_API qg_result* QG_CALL qg_publisher_report_status(qg_publisher* publisher, const char* report_id,
                                                     const qg_call_options* options);

/**
 * Submits a player's score in one ranking category of the handle's game.
 * @param publisher  the publisher handle
 * @param subject    the player: 1 to 128 bytes, no control byte
 * @param category   the ranking category: 1 to 64 bytes of [a-z0-9_-]
 * @param score      within +/-(2^53 - 1)
 * @param request_id the caller's non-nil UUID for this submission (sent in
 *                   lower case)
 * @param options    time limit and cancel function, or NULL
 * @return a new result; payload qg_result_score
 */
QG_API qg_result* QG_CALL qg_publisher_submit_score(qg_publisher* publisher, const char* subject,
                                                    const char* category, int64_t score,
                                                    const char* request_id,
                                                    const qg_call_options* options);

/**
 * Unlocks an achievement for a player in game_id, which need not be the
 * handle's game.
 * @param publisher the publisher handle
 * @param game_id   the game of the achievement, 1 or more
 * @param subject   the player, not empty (UTF-8)
 * @param code      the achievement code, not empty (UTF-8)
 * @param options   time limit and cancel function, or NULL
 * @return a new result; payload qg_result_award
 */
QG_API qg_result* QG_CALL qg_publisher_unlock(qg_publisher* publisher, int game_id,
                                              const char* subject, const char* code,
                                              const qg_call_options* options);

/** @} */

/**
 * @defgroup reporter Server status reporter
 * @{
 */

/**
 * Opens a status reporter for one server of a game, with the publisher's API
 * key.
 * @param base_url     the store's base URL, as for qg_player_open
 * @param game_id      the game's id, 1 or more
 * @param server_id    the server's id, 1 or more
 * @param api_key      the publisher's API key, copied, as for qg_publisher_open
 * @param out_reporter receives the reporter; set to NULL first
 * @return a qg_error as for qg_player_open; *out_reporter is NULL unless QG_OK
 */
QG_API int QG_CALL qg_reporter_open(const char* base_url, int game_id, int server_id,
                                    const char* api_key, qg_reporter** out_reporter);

/**
 * Reports the server's status.
 * @param reporter   the reporter
 * @param generation the caller's numbering, 1 to 2^53 - 1
 * @param sequence   the caller's numbering, 0 to 2^53 - 1
 * @param online     1 when the server is online, else 0
 * @param players    0 to 1000000; 0 when offline
 * @param capacity   -1 (not reported), or players to 1000000
 * @param options    time limit and cancel function, or NULL
 * @return a new result; payload qg_result_server
 */
QG_API qg_result* QG_CALL qg_reporter_report(qg_reporter* reporter, uint64_t generation,
                                             uint64_t sequence, int online, int players,
                                             int capacity, const qg_call_options* options);

/**
 * Destroys a reporter.
 * @param reporter the reporter to destroy; NULL is ignored
 */
QG_API void QG_CALL qg_reporter_close(qg_reporter* reporter);

/** @} */

/**
 * @defgroup queue Call queue
 * Calls that never block the game
 * @{
 */

/**
 * A queue of calls that the game drives: every call above that makes a
 * request has a start form (its name plus _start, the queue first, then the
 * same arguments) that puts the call on a queue and returns at once. The
 * calls progress only while the game runs the queue (qg_queue_run): from its
 * frame loop with a limit of 0, which does what is ready and returns at once,
 * or from a thread of its own with a limit, which waits there until a call
 * finishes. The library starts no thread: the calls progress on the thread
 * that runs the queue.
 *
 * A queued call sends the same request and gives the same result as its
 * blocking form (the same qg_result, read with the same accessors, freed with
 * qg_result_free), and its own connection: nothing passes from one call to
 * another. An argument the blocking form refuses makes the call finish at
 * once with that refusal, sending nothing. qg_call_options is read when the
 * call starts: timeout_ms is the limit of each attempt, counted from when it
 * is sent; a cancel function is polled each time the queue runs, and a
 * qg_cancel wakes the run the moment it fires. The cancel context must live
 * until the call has finished.
 *
 * With a retry policy (qg_queue_set_retry) the queue repeats a failed attempt
 * itself, as far as the call may be repeated (see qg_retry_delay), honouring
 * Retry-After, each attempt's limit cut to what is left of the policy's
 * budget; a cancel ends a pause at once. qg_result_attempts tells how many
 * requests were made.
 *
 * A call on a player handle of a session (qg_session_player) renews the
 * session's token itself: when the token is due before the call is sent, and
 * once when the call is answered QG_UNAUTHENTICATED, after which it is sent
 * again with the new token. One refresh runs at a time per session, whatever
 * the number of calls, queues and threads; the new refresh token is pending
 * for the game as with qg_session_renew.
 *
 * A queue is used by one thread at a time, like a result: a second thread
 * that starts, runs or takes while another is inside is refused
 * (QG_INVALID_REQUEST, or 0 for a start form). qg_queue_cancel,
 * qg_queue_cancel_all and qg_queue_wake may be called from any thread.
 *
 * @code
 * qg_queue* queue = NULL;
 * if (qg_queue_create(&queue) != QG_OK) return;
 * qg_call_id read = qg_player_read_start(queue, player, NULL);
 * for (;;) {                       // the game's frame loop
 *     qg_queue_run(queue, 0);      // never waits
 *     qg_call_id done = 0;
 *     qg_result* r = NULL;
 *     while ((r = qg_queue_next(queue, &done)) != NULL) {
 *         if (done == read) show_player(qg_result_player(r));
 *         qg_result_free(r);
 *     }
 *     draw_frame();
 * }
 * qg_queue_free(queue);
 * @endcode
 */
typedef struct qg_queue qg_queue;

/** A call on a queue; 0 is never a call. Unique within its queue. */
typedef uint64_t qg_call_id;

/**
 * Creates an empty queue, making one attempt per call.
 * @param out_queue receives the queue; set to NULL first
 * @return QG_OK; QG_INVALID_REQUEST when out_queue is NULL; QG_TRANSPORT when
 *         memory ran out or libcurl could not be set up
 */
QG_API int QG_CALL qg_queue_create(qg_queue** out_queue);

/**
 * Destroys a queue. Its calls that have not finished are cancelled and freed
 * with their results, except a session's refresh already sent: its reply is
 * waited for (up to its own limit) so that the rotated refresh token is not
 * lost. Results already taken stay the caller's.
 * @param queue the queue; NULL is ignored
 */
QG_API void QG_CALL qg_queue_free(qg_queue* queue);

/**
 * Sets how the queue repeats the calls started after this one. The fields
 * mean what they mean for qg_retry_delay: 0 is the field's default.
 * @param queue  the queue
 * @param policy the policy, copied; NULL makes one attempt per call again
 * @return QG_OK; QG_INVALID_REQUEST for a NULL queue, a negative field, or a
 *         queue in use on another thread
 */
QG_API int QG_CALL qg_queue_set_retry(qg_queue* queue, const qg_retry_policy* policy);

/**
 * Lets the queue's calls progress: sends what is ready, reads what has
 * arrived, finishes calls, starts repeats whose pause is over. Returns once
 * at least one call has finished and waits to be taken (at once, then, while
 * an earlier one still waits: take the results first), once timeout_ms has
 * passed, or once qg_queue_wake was called; with timeout_ms 0 it only does
 * what is ready, in a frame's share of time: such a run sends at most one
 * new HTTPS request, so that the TLS handshakes of calls started together
 * (each a millisecond or more of work) fall in different frames.
 * @param queue      the queue
 * @param timeout_ms how long to wait at most, in ms; 0 never waits
 * @return QG_OK; QG_INVALID_REQUEST for a NULL queue, a negative limit, or a
 *         queue in use on another thread; QG_TRANSPORT when libcurl failed
 *         to wait (the calls keep their state)
 */
QG_API int QG_CALL qg_queue_run(qg_queue* queue, int timeout_ms);

/**
 * Takes the result of the call that finished first among those not yet
 * taken.
 * @param queue    the queue
 * @param out_call receives the call's id, or 0; may be NULL
 * @return the call's result, which the caller frees; NULL when no finished
 *         call waits (or for a NULL queue or one in use on another thread)
 */
QG_API qg_result* QG_CALL qg_queue_next(qg_queue* queue, qg_call_id* out_call);

/**
 * Takes the result of one call once it has finished.
 * @param queue the queue
 * @param call  the call
 * @return the call's result, which the caller frees; NULL while the call has
 *         not finished; a result of QG_INVALID_REQUEST when the call is not
 *         the queue's or its result was taken already, or the queue is NULL
 *         or in use on another thread
 */
QG_API qg_result* QG_CALL qg_queue_take(qg_queue* queue, qg_call_id call);

/**
 * Cancels one call: it finishes with QG_CANCELLED the next time the queue
 * runs, which this wakes, unless it has finished already. A session's
 * refresh already sent still runs to its reply. Any thread.
 * @param queue the queue
 * @param call  the call
 * @return QG_OK, also when the call has finished already or is unknown;
 *         QG_INVALID_REQUEST for a NULL queue
 */
QG_API int QG_CALL qg_queue_cancel(qg_queue* queue, qg_call_id call);

/**
 * Cancels every call of the queue started before this, as qg_queue_cancel.
 * Any thread.
 * @param queue the queue
 * @return QG_OK; QG_INVALID_REQUEST for a NULL queue
 */
QG_API int QG_CALL qg_queue_cancel_all(qg_queue* queue);

/**
 * Ends the wait of a qg_queue_run under way on another thread at once (or the
 * next one's, when none is under way). Any thread; no lock, no allocation.
 * @param queue the queue; NULL is ignored
 */
QG_API void QG_CALL qg_queue_wake(qg_queue* queue);

/**
 * Calls started on the queue whose results have not been taken: 0 when the
 * queue has nothing left to do.
 * @param queue the queue
 * @return the count; 0 for a NULL queue
 */
QG_API size_t QG_CALL qg_queue_pending(const qg_queue* queue);

/**
 * How many requests a call sent or began, repeats and a session's renewed
 * repeat included (a queued sign-out's two revocations count two); 0 when
 * it was refused before sending. A blocking call makes at most 1.
 * @param result a result, or NULL
 * @return the count; 0 for NULL
 */
QG_API int QG_CALL qg_result_attempts(const qg_result* result);

/* The start forms. Each does what the blocking call of the same name without
 * _start does, on the queue, and returns the call's id at once; 0 only for a
 * NULL queue, a queue in use on another thread, or memory run out. */

/** qg_player_read on a queue. @param queue the queue @param player as for qg_player_read
 *  @param options as for qg_player_read @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_player_read_start(qg_queue* queue, qg_player* player, const qg_call_options* options);
/** qg_player_membership on a queue. @param queue the queue @param player as for qg_player_membership
 *  @param options as for qg_player_membership @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_player_membership_start(qg_queue* queue, qg_player* player,
                                                     const qg_call_options* options);
/** qg_player_beta on a queue. @param queue the queue @param player as for qg_player_beta
 *  @param options as for qg_player_beta @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_player_beta_start(qg_queue* queue, qg_player* player, const qg_call_options* options);
/** qg_publisher_read on a queue. @param queue the queue @param publisher as for qg_publisher_read
 *  @param subject as for qg_publisher_read @param options as for qg_publisher_read @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_publisher_read_start(qg_queue* queue, qg_publisher* publisher, const char* subject,
                                                  const qg_call_options* options);
/** qg_player_friends on a queue. @param queue the queue @param player as for qg_player_friends
 *  @param cursor as for qg_player_friends @param options as for qg_player_friends @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_player_friends_start(qg_queue* queue, qg_player* player, const char* cursor,
                                                  const qg_call_options* options);
/** qg_publisher_friends on a queue. @param queue the queue @param publisher as for qg_publisher_friends
 *  @param subject as for qg_publisher_friends @param cursor as for qg_publisher_friends
 *  @param options as for qg_publisher_friends @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_publisher_friends_start(qg_queue* queue, qg_publisher* publisher,
                                                     const char* subject, const char* cursor,
                                                     const qg_call_options* options);
/** qg_player_rankings on a queue. @param queue the queue @param player as for qg_player_rankings
 *  @param options as for qg_player_rankings @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_player_rankings_start(qg_queue* queue, qg_player* player,
                                                   const qg_call_options* options);
/** qg_player_standings on a queue. @param queue the queue @param player as for qg_player_standings
 *  @param code as for qg_player_standings @param cursor as for qg_player_standings
 *  @param page_size as for qg_player_standings @param options as for qg_player_standings
 *  @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_player_standings_start(qg_queue* queue, qg_player* player, const char* code,
                                                    const char* cursor, int page_size,
                                                    const qg_call_options* options);
/** qg_player_playtime on a queue. @param queue the queue @param player as for qg_player_playtime
 *  @param session_id as for qg_player_playtime @param kind as for qg_player_playtime
 *  @param sequence as for qg_player_playtime @param options as for qg_player_playtime
 *  @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_player_playtime_start(qg_queue* queue, qg_player* player, const char* session_id,
                                                   int kind, uint64_t sequence, const qg_call_options* options);
/** qg_publisher_redeem on a queue. @param queue the queue @param publisher as for qg_publisher_redeem
 *  @param ticket as for qg_publisher_redeem @param options as for qg_publisher_redeem @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_publisher_redeem_start(qg_queue* queue, qg_publisher* publisher, const char* ticket,
                                                    const qg_call_options* options);
/** qg_publisher_ban_player on a queue. @param queue the queue @param publisher as for qg_publisher_ban_player
 *  @param command_id as for qg_publisher_ban_player @param subject as for qg_publisher_ban_player
 *  @param reason_code as for qg_publisher_ban_player @param explanation as for qg_publisher_ban_player
 *  @param report_id as for qg_publisher_ban_player @param options as for qg_publisher_ban_player
 *  @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_publisher_ban_player_start(qg_queue* queue, qg_publisher* publisher,
                                                        const char* command_id, const char* subject,
                                                        const char* reason_code, const char* explanation,
                                                        const char* report_id, const qg_call_options* options);
/** qg_publisher_player_ban on a queue. @param queue the queue @param publisher as for qg_publisher_player_ban
 *  @param subject as for qg_publisher_player_ban @param options as for qg_publisher_player_ban
 *  @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_publisher_player_ban_start(qg_queue* queue, qg_publisher* publisher,
                                                        const char* subject, const qg_call_options* options);
/** qg_player_report_player on a queue. @param queue the queue @param player as for qg_player_report_player
 *  @param request_id as for qg_player_report_player @param subject as for qg_player_report_player
 *  @param reason as for qg_player_report_player @param explanation as for qg_player_report_player
 *  @param options as for qg_player_report_player @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_player_report_player_start(qg_queue* queue, qg_player* player, const char* request_id,
                                                        const char* subject, int reason, const char* explanation,
                                                        const qg_call_options* options);
/** qg_publisher_report_player on a queue. @param queue the queue
 *  @param publisher as for qg_publisher_report_player @param request_id as for qg_publisher_report_player
 *  @param subject as for qg_publisher_report_player @param reason as for qg_publisher_report_player
 *  @param explanation as for qg_publisher_report_player
 *  @param reporter_subject as for qg_publisher_report_player @param evidence as for qg_publisher_report_player
 *  @param options as for qg_publisher_report_player @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_publisher_report_player_start(qg_queue* queue, qg_publisher* publisher,
                                                           const char* request_id, const char* subject, int reason,
                                                           const char* explanation, const char* reporter_subject,
                                                           const char* evidence, const qg_call_options* options);
/** qg_publisher_report_status on a queue. @param queue the queue
 *  @param publisher as for qg_publisher_report_status @param report_id as for qg_publisher_report_status
 *  @param options as for qg_publisher_report_status @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_publisher_report_status_start(qg_queue* queue, qg_publisher* publisher,
                                                           const char* report_id, const qg_call_options* options);
/** qg_publisher_submit_score on a queue. @param queue the queue
 *  @param publisher as for qg_publisher_submit_score @param subject as for qg_publisher_submit_score
 *  @param category as for qg_publisher_submit_score @param score as for qg_publisher_submit_score
 *  @param request_id as for qg_publisher_submit_score @param options as for qg_publisher_submit_score
 *  @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_publisher_submit_score_start(qg_queue* queue, qg_publisher* publisher,
                                                          const char* subject, const char* category, int64_t score,
                                                          const char* request_id, const qg_call_options* options);
/** qg_publisher_unlock on a queue. @param queue the queue @param publisher as for qg_publisher_unlock
 *  @param game_id as for qg_publisher_unlock @param subject as for qg_publisher_unlock
 *  @param code as for qg_publisher_unlock @param options as for qg_publisher_unlock @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_publisher_unlock_start(qg_queue* queue, qg_publisher* publisher, int game_id,
                                                    const char* subject, const char* code,
                                                    const qg_call_options* options);
/** qg_reporter_report on a queue. @param queue the queue @param reporter as for qg_reporter_report
 *  @param generation as for qg_reporter_report @param sequence as for qg_reporter_report
 *  @param online as for qg_reporter_report @param players as for qg_reporter_report
 *  @param capacity as for qg_reporter_report @param options as for qg_reporter_report @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_reporter_report_start(qg_queue* queue, qg_reporter* reporter, uint64_t generation,
                                                   uint64_t sequence, int online, int players, int capacity,
                                                   const qg_call_options* options);
/** qg_login_finish on a queue; the login must stay open until the call has finished.
 *  @param queue the queue @param login as for qg_login_finish @param callback_url as for qg_login_finish
 *  @param options as for qg_login_finish @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_login_finish_start(qg_queue* queue, qg_login* login, const char* callback_url,
                                                const qg_call_options* options);
/** qg_refresh on a queue. @param queue the queue @param base_url as for qg_refresh
 *  @param client_id as for qg_refresh @param refresh_token as for qg_refresh (copied)
 *  @param options as for qg_refresh @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_refresh_start(qg_queue* queue, const char* base_url, const char* client_id,
                                           const char* refresh_token, const qg_call_options* options);
/** qg_revoke on a queue. @param queue the queue @param base_url as for qg_revoke
 *  @param client_id as for qg_revoke @param token as for qg_revoke (copied)
 *  @param token_is_refresh as for qg_revoke @param options as for qg_revoke @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_revoke_start(qg_queue* queue, const char* base_url, const char* client_id,
                                          const char* token, int token_is_refresh, const qg_call_options* options);
/** qg_session_sign_out on a queue; the session must stay open until the call has finished.
 *  @param queue the queue @param session as for qg_session_sign_out @param options as for qg_session_sign_out
 *  @return the call, or 0 */
QG_API qg_call_id QG_CALL qg_session_sign_out_start(qg_queue* queue, qg_session* session,
                                                    const qg_call_options* options);

/** @} */

#ifdef __cplusplus
}
#endif

#endif /* QUORVEL_GAME_H */
