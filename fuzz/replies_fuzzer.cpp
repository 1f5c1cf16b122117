// Every reply reader, through its operation: the first input byte picks the
// operation, the rest is the body that a loopback server (started once per
// process) answers with status 200. The call must return a result; when it
// succeeds, every text and list of its payload is walked (AddressSanitizer
// catches a pointer that leads nowhere) and what the request fixed (game,
// server, echoed numbers) must hold.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "fuzz_check.h"
#include "quorvel_game.h"
#include "raw_server.h"

namespace {

// The handles are opened with these ids, and the walkers compare the payloads with them.
constexpr int kGame = 4021;
constexpr int kServer = 7;
// Already in lower case, the form in which the library sends it, so the echoed session id can be
// compared byte for byte.
constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
// "rp_" and 32 lower-case hex digits: another form would be refused before a request went out, and
// the body would never be read.
constexpr const char* kReportId = "rp_0123456789abcdef0123456789abcdef";

// Guards current_body, which the fuzz target writes before a call and the server's handler reads
// while that call waits.
std::mutex body_mutex;
std::string current_body;

// NULL passes, as this overload serves optional members. strlen reads up to the NUL, so a dangling
// or unterminated text shows up; the bound is 4194304 bytes.
void walk(const char* text) {
    if (text != nullptr) FUZZ_CHECK(std::strlen(text) < (1u << 22));
}

// For members that a successful reply must have: NULL breaks the invariant here.
void walk_required(const char* text) {
    FUZZ_CHECK(text != nullptr);
    walk(text);
}

// An empty list may have NULL ids. Otherwise each id is read, so a count larger than the array is
// caught as well.
void walk(const qg_game_id_list& list) {
    FUZZ_CHECK(list.count == 0 || list.ids != nullptr);
    for (size_t i = 0; i < list.count; ++i) FUZZ_CHECK(list.ids[i] >= 1);
}

// offer_id and valid_until may be NULL: a player may hold no offer, and a membership may have no
// end.
void walk(const qg_membership& m) {
    walk(m.offer_id);
    walk_required(m.as_of);
    walk(m.valid_until);
    FUZZ_CHECK(m.active == 0 || m.active == 1);
}

void walk(const qg_beta_access& b) {
    FUZZ_CHECK(b.game_id == kGame);
    walk_required(b.state);
    walk(b.expires_at_utc);
}

// The length 35 is 3 for "gb_" and 32 for the digits, whose own range is not checked here.
// removed_at_utc is NULL while the ban stands.
void walk(const qg_ban_record& b) {
    walk_required(b.ban_id);
    FUZZ_CHECK(std::strlen(b.ban_id) == 35 && std::strncmp(b.ban_id, "gb_", 3) == 0);
    FUZZ_CHECK(b.game_id == kGame);
    walk_required(b.reason_code);
    walk_required(b.state);
    walk_required(b.issued_at_utc);
    walk(b.removed_at_utc);
    FUZZ_CHECK(b.revision >= 0);
}

void walk(const qg_ranking& r) {
    walk_required(r.code);
    walk_required(r.title);
    walk_required(r.order);
    walk(r.unit);
}

// Walks the record of both the player's and the publisher's read. The ban flag has its own
// accessor, whose -1 would mean that the result holds no player record.
void walk_player(const qg_result* r) {
    const qg_player_record* p = qg_result_player(r);
    FUZZ_CHECK(p != nullptr && p->game_id == kGame);
    walk_required(p->subject);
    walk(p->content_game_ids);
    walk(p->expansion_game_ids);
    walk(p->membership);
    walk(p->beta_access);
    FUZZ_CHECK(qg_result_player_banned(r) == 0 || qg_result_player_banned(r) == 1);
}

// The count and the array pointer are checked before the loop reads through them. A page holds at
// most 50 friends, and no entry may be NULL, while self and next_cursor may.
void walk_friends(const qg_result* r) {
    const qg_friends_page* f = qg_result_friends(r);
    FUZZ_CHECK(f != nullptr && f->count <= 50 && (f->count == 0 || f->friends != nullptr));
    walk(f->self);
    for (size_t i = 0; i < f->count; ++i) walk_required(f->friends[i]);
    walk(f->next_cursor);
}

void walk_tokens(const qg_result* r) {
    const qg_tokens* t = qg_result_tokens(r);
    FUZZ_CHECK(t != nullptr && t->expires_in >= 0);
    walk_required(t->access_token);
    // Comes after walk_required, which has ruled out NULL, so the first byte can be read. An empty
    // access token must not count as success.
    FUZZ_CHECK(t->access_token[0] != '\0');
    walk(t->refresh_token);
}

// Shared by the two report calls and the status read, which give the same payload. outcome is NULL
// until the report is decided.
void walk_conduct_report(const qg_result* r) {
    const qg_conduct_report* c = qg_result_conduct_report(r);
    FUZZ_CHECK(c != nullptr);
    walk_required(c->report_id);
    walk_required(c->state);
    walk(c->outcome);
}

// What the operations need, opened once and used for every input. base_url is kept beside the
// handles because qg_refresh and qg_revoke take a URL instead of a handle.
struct handles {
    qg_player* player = nullptr;
    qg_publisher* publisher = nullptr;
    qg_reporter* reporter = nullptr;
    std::string base_url;
};

using operation = void (*)(const handles&, const qg_call_options*);

// Runs a call; when it succeeded, `check` walks its payload.
template <typename Check>
void run(qg_result* r, Check check) {
    FUZZ_CHECK(r != nullptr);  // memory does not run out here
    // An error is a proper answer to an arbitrary body, so only a success is checked further. The
    // result is freed after the check because the payload views point into it.
    if (qg_result_error(r) == QG_OK) check(r);
    qg_result_free(r);
}

// The position in this table decides which first byte selects an operation, so a new entry belongs
// at the end: one in the middle would give existing seeds another operation. The arguments are
// fixed and within the documented rules, so that the calls get as far as reading the reply.
const operation kOperations[] = {
    [](const handles& h, const qg_call_options* o) { run(qg_player_read(h.player, o), walk_player); },
    [](const handles& h, const qg_call_options* o) {
        run(qg_player_membership(h.player, o), [](const qg_result* r) {
            FUZZ_CHECK(qg_result_membership(r) != nullptr);
            walk(*qg_result_membership(r));
        });
    },
    [](const handles& h, const qg_call_options* o) {
        run(qg_player_beta(h.player, o), [](const qg_result* r) {
            FUZZ_CHECK(qg_result_beta(r) != nullptr);
            walk(*qg_result_beta(r));
        });
    },
    [](const handles& h, const qg_call_options* o) { run(qg_publisher_read(h.publisher, "p-1", o), walk_player); },
    [](const handles& h, const qg_call_options* o) { run(qg_player_friends(h.player, "c-1", o), walk_friends); },
    [](const handles& h, const qg_call_options* o) {
        run(qg_publisher_friends(h.publisher, "p-1", nullptr, o), walk_friends);
    },
    [](const handles& h, const qg_call_options* o) {
        run(qg_player_rankings(h.player, o), [](const qg_result* r) {
            const qg_rankings* list = qg_result_rankings(r);
            FUZZ_CHECK(list != nullptr && (list->count == 0 || list->rankings != nullptr));
            for (size_t i = 0; i < list->count; ++i) walk(list->rankings[i]);
        });
    },
    [](const handles& h, const qg_call_options* o) {
        // The call asks for 10 entries, but the check below allows 50, the documented limit of a
        // page, not the size asked for.
        run(qg_player_standings(h.player, "high_score", nullptr, 10, o), [](const qg_result* r) {
            const qg_standings* s = qg_result_standings(r);
            FUZZ_CHECK(s != nullptr && s->game_id == kGame && s->count <= 50);
            FUZZ_CHECK(s->count == 0 || s->entries != nullptr);
            walk(s->category);
            for (size_t i = 0; i < s->count; ++i) {
                FUZZ_CHECK(s->entries[i].rank >= 1);
                walk(s->entries[i].display_name);
                walk(s->entries[i].handle);
            }
            walk(s->next_cursor);
            walk_required(s->viewer.state);
        });
    },
    [](const handles& h, const qg_call_options* o) {
        // A heartbeat needs a sequence of 1 or more; 0 is reserved for the start event.
        run(qg_player_playtime(h.player, kUuid, QG_PLAY_HEARTBEAT, 3, o), [](const qg_result* r) {
            const qg_play_session* p = qg_result_play(r);
            FUZZ_CHECK(p != nullptr && p->game_id == kGame);
            walk_required(p->session_id);
            FUZZ_CHECK(std::strcmp(p->session_id, kUuid) == 0);
        });
    },
    [](const handles& h, const qg_call_options* o) {
        run(qg_publisher_redeem(h.publisher, "ticket", o), [](const qg_result* r) {
            const qg_redemption* d = qg_result_redemption(r);
            FUZZ_CHECK(d != nullptr && d->game_id == kGame && d->build_id >= 1);
            walk_required(d->subject);
            walk_required(d->purpose);
            walk(d->content_game_ids);
            walk(d->expansion_game_ids);
            // Here membership and beta access are pointers, NULL when the reply has none; in the
            // player record they are embedded and always walked.
            if (d->membership != nullptr) walk(*d->membership);
            if (d->beta_access != nullptr) walk(*d->beta_access);
        });
    },
    [](const handles& h, const qg_call_options* o) {
        run(qg_publisher_ban_player(h.publisher, kUuid, "p-1", "cheat", nullptr, nullptr, o),
            [](const qg_result* r) {
                const qg_ban* b = qg_result_ban(r);
                FUZZ_CHECK(b != nullptr);
                walk(b->record);
                walk_required(b->subject);
                walk_required(b->outcome);
            });
    },
    [](const handles& h, const qg_call_options* o) {
        run(qg_publisher_player_ban(h.publisher, "p-1", o), [](const qg_result* r) {
            const qg_player_ban* b = qg_result_player_ban(r);
            FUZZ_CHECK(b != nullptr && b->game_id == kGame);
            walk_required(b->subject);
            if (b->ban != nullptr) walk(*b->ban);
        });
    },
    [](const handles& h, const qg_call_options* o) {
        // Spam needs no explanation, so nullptr is accepted; QG_REPORT_REASON_OTHER would be
        // refused without one.
        run(qg_player_report_player(h.player, kUuid, "p-2", QG_REPORT_REASON_SPAM, nullptr, o), walk_conduct_report);
    },
    [](const handles& h, const qg_call_options* o) {
        run(qg_publisher_report_player(h.publisher, kUuid, "p-2", QG_REPORT_REASON_SPAM, nullptr, nullptr, nullptr, o),
            walk_conduct_report);
    },
    [](const handles& h, const qg_call_options* o) {
        run(qg_publisher_report_status(h.publisher, kReportId, o), walk_conduct_report);
    },
    [](const handles& h, const qg_call_options* o) {
        // A negative score is valid, since the range is symmetric around 0.
        run(qg_publisher_submit_score(h.publisher, "p-1", "time-trial", -5, kUuid, o), [](const qg_result* r) {
            const qg_score* s = qg_result_score(r);
            FUZZ_CHECK(s != nullptr && s->game_id == kGame);
            walk_required(s->category);
            walk_required(s->submitted_at_utc);
        });
    },
    [](const handles& h, const qg_call_options* o) {
        // Game 7 differs from the handle's 4021 on purpose: the award must name the game of the
        // call, not that of the handle.
        run(qg_publisher_unlock(h.publisher, 7, "p-1", "first-blood", o), [](const qg_result* r) {
            const qg_award* a = qg_result_award(r);
            FUZZ_CHECK(a != nullptr && a->game_id == 7);
            walk_required(a->code);
            walk_required(a->unlocked_at_utc);
        });
    },
    [](const handles& h, const qg_call_options* o) {
        // Generation 5, sequence 9, online, 3 players, capacity 10: the capacity must not be below
        // the players. The receipt has to repeat the first two numbers.
        run(qg_reporter_report(h.reporter, 5, 9, 1, 3, 10, o), [](const qg_result* r) {
            const qg_server_report* s = qg_result_server(r);
            FUZZ_CHECK(s != nullptr && s->game_id == kGame && s->server_id == kServer);
            FUZZ_CHECK(s->generation == 5 && s->sequence == 9);
            walk_required(s->received_at_utc);
        });
    },
    [](const handles& h, const qg_call_options* o) {
        run(qg_refresh(h.base_url.c_str(), "client", "rt-1", o), walk_tokens);
    },
    [](const handles& h, const qg_call_options* o) {
        run(qg_revoke(h.base_url.c_str(), "client", "at-1", 1, o), [](const qg_result* r) {
            // A revocation succeeds without a payload, so even the token accessor must give NULL.
            FUZZ_CHECK(qg_result_tokens(r) == nullptr);
        });
    },
};

// Divides the first byte into the table. With 20 entries 'c' gives 2, the third operation; a zero
// byte gives 159 after the cast to uint8_t, and 159 % 20 = 19, the last.
constexpr size_t kOperationCount = sizeof kOperations / sizeof kOperations[0];

// The server and the handles live for the whole fuzzing process.
const handles& shared() {
    // Started by the first call of shared(). The handler has static storage only to rely on, so it
    // needs no capture and reads the body afresh for each request.
    static qg_test::raw_server server([](qg_test::raw_connection& c) {
        qg_test::raw_request request;
        if (!c.read_request(request)) return;
        std::string body;
        {
            // The body is copied under the lock and sent after it is released, so a slow send does
            // not hold up the fuzz target.
            std::lock_guard<std::mutex> lock(body_mutex);
            body = current_body;
        }
        // The status is 200 for every body, so the readers of successful replies are reached
        // rather than the error path.
        c.send(qg_test::http_reply(200, body));
    });
    // Has to follow the server, whose base URL it reads. A failed open stops the process, since no
    // operation could work without its handle.
    static const handles h = [] {
        handles made;
        made.base_url = server.base_url();
        FUZZ_CHECK(qg_player_open(made.base_url.c_str(), kGame, "token", &made.player) == QG_OK);
        FUZZ_CHECK(qg_publisher_open(made.base_url.c_str(), kGame, "key", &made.publisher) == QG_OK);
        FUZZ_CHECK(qg_reporter_open(made.base_url.c_str(), kGame, kServer, "key", &made.reporter) == QG_OK);
        return made;
    }();
    return h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An empty input has no byte to pick an operation with, and size - 1 below would wrap around.
    if (size == 0) return 0;
    const handles& h = shared();
    {
        // The lock must end before the call starts: the handler takes the same mutex to answer,
        // and holding it here would leave the call waiting until its timeout.
        std::lock_guard<std::mutex> lock(body_mutex);
        current_body.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    qg_call_options options{};
    // Keeps a call that gets no complete reply from stalling the run for longer than 5 s.
    options.timeout_ms = 5000;
    // Seeds start with 'a' for the first operation, 'b' for the second, ...
    kOperations[static_cast<uint8_t>(data[0] - 'a') % kOperationCount](h, &options);
    return 0;
}
