// Allocation-failure torture: for one representative call of each subsystem,
// blocking and then queued, fail the first allocation of the call, then the
// second, and so on, until a run completes without reaching the failing
// allocation. Every run must end
// in a NULL result (out of memory) or an error result, or (where the failure
// was absorbed) in a success whose payload is whole; the handle or login used
// must be as it was, and nothing may be printed. Leaks are LeakSanitizer's
// part: scripts/sanitizers.sh runs this program under it.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <gtest/gtest.h>

#include "core/client_handle.h"
#include "failing_allocator.h"
#include "output_capture.h"
#include "quorvel_game.h"
#include "raw_server.h"
#include "reporter/reporter.h"
#include "signin/login.h"

namespace {

constexpr int kGame = 31;
constexpr int kServer = 5;
constexpr const char* kToken = "player-token-1";
constexpr const char* kKey = "publisher-key-1";
constexpr const char* kRedirect = "http://127.0.0.1:9/cb";
constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kReportId = "rp_0123456789abcdef0123456789abcdef";
constexpr size_t kGiveUp = 100000;  // a call needing more allocations than this is a fault in itself

// The replies, keyed by the start of the request target.
struct canned_reply {
    // Only the start of the target has to match, so a query string after it makes no difference.
    // None of the prefixes begins another, so the order of the entries is free.
    const char* target_prefix;
    const char* body;
};

// The _whole functions below compare results with these literals field by field, so a value
// changed here must be changed there too.
const canned_reply kReplies[] = {
    {"/api/store/game-runtime/v1/31/me",
     R"({"succeeded":true,"data":{"gameId":31,"subject":"player-sub-1","entitled":true,)"
     R"("contentGameIds":[5,7,9],"expansionGameIds":[11],"totalSeconds":123456,"banned":true,)"
     R"("membership":{"offerId":"offer-gold","active":true,"asOf":"2026-01-01T00:00:00Z","validUntil":null},)"
     R"("betaAccess":{"gameId":31,"programId":12,"state":"enrolled","expiresAtUtc":"2026-02-01T00:00:00Z"}}})"},
    {"/api/store/game-runtime/v1/31/rankings/high_score/standings",
     R"({"succeeded":true,"data":{"gameId":31,)"
     R"("category":{"code":"high_score","title":"High score","order":"descending","unit":"points"},)"
     R"("entries":[{"rank":1,"displayName":"Ann","handle":"ann","score":990,"isViewer":false},)"
     R"({"rank":2,"displayName":"","handle":null,"score":-4,"isViewer":true}],)"
     R"("nextCursor":"page-2","viewer":{"state":"ranked","rank":2,"score":-4}}})"},
    {"/connect/token", R"({"token_type":"Bearer","access_token":"at-1","expires_in":3600,"refresh_token":"rt-1"})"},
    {"/api/store/tickets/v1/redeem",
     R"({"succeeded":true,"data":{"gameId":31,"buildId":9001,"subject":"p-1","purpose":"join-server",)"
     R"("preview":true,"contentGameIds":[43,44],"expansionGameIds":[45],)"
     R"("membership":{"offerId":"gold","active":true,"asOf":"2024-05-01T10:00:00Z","validUntil":null},)"
     R"("betaAccess":{"gameId":31,"programId":3,"state":"granted","expiresAtUtc":null}}})"},
    {"/api/moderation/game-reports/v1/31",
     R"({"succeeded":true,"data":{"reportId":"rp_0123456789abcdef0123456789abcdef","state":"open","outcome":null}})"},
    {"/api/store/server-reports/v1/31/5",
     R"({"succeeded":true,"data":{"gameId":31,"serverId":5,"generation":3,"sequence":8,)"
     R"("receivedAtUtc":"2024-05-01T10:00:00Z"}})"},
};

// rfind with position 0 can match only at the start, which makes this a prefix test. An unlisted
// target gets a 404 without a payload.
std::string reply_for(const std::string& target) {
    for (const auto& reply : kReplies) {
        if (target.rfind(reply.target_prefix, 0) == 0) return qg_test::http_reply(200, reply.body);
    }
    return qg_test::http_reply(404, R"({"errors":["no_route"]})");
}

// Null equals only null. The standings reply needs the difference: its second entry has an empty
// displayName but a null handle. same(nullptr, "") is therefore false, and strcmp never receives a
// null pointer.
bool same(const char* text, const char* expected) {
    if (text == nullptr || expected == nullptr) return text == expected;
    return std::strcmp(text, expected) == 0;
}

// The count is compared first, so the loop cannot read past the end of the list. Order matters as
// well: 5, 9, 7 does not match {5, 7, 9}.
bool same_ids(const qg_game_id_list& list, std::initializer_list<int> expected) {
    if (list.count != expected.size()) return false;
    size_t i = 0;
    for (int id : expected) {
        if (list.ids[i++] != id) return false;
    }
    return true;
}

// Whole-payload checks of each call: a success must carry exactly this.
bool player_whole(const qg_result* r) {
    // The null check must stay first in the chain, because && stops there before a field is read.
    // The ban flag is read from the result through its own accessor, not from the record.
    const qg_player_record* p = qg_result_player(r);
    return p != nullptr && qg_result_player_banned(r) == 1 && p->game_id == kGame && same(p->subject, "player-sub-1") &&
           p->entitled == 1 && same_ids(p->content_game_ids, {5, 7, 9}) && same_ids(p->expansion_game_ids, {11}) &&
           p->total_seconds == 123456 && same(p->membership.offer_id, "offer-gold") && p->membership.active == 1 &&
           same(p->membership.as_of, "2026-01-01T00:00:00Z") && p->membership.valid_until == nullptr &&
           p->beta_access.game_id == kGame && p->beta_access.program_id == 12 &&
           same(p->beta_access.state, "enrolled") && same(p->beta_access.expires_at_utc, "2026-02-01T00:00:00Z");
}

bool standings_whole(const qg_result* r) {
    const qg_standings* s = qg_result_standings(r);
    // count == 2 has to come before the entries, since a shorter list would otherwise be indexed
    // past its end. JSON true and false are expected as 1 and 0.
    return s != nullptr && s->game_id == kGame && same(s->category.code, "high_score") &&
           same(s->category.title, "High score") && same(s->category.order, "descending") &&
           same(s->category.unit, "points") && s->count == 2 && s->entries[0].rank == 1 &&
           same(s->entries[0].display_name, "Ann") && same(s->entries[0].handle, "ann") &&
           s->entries[0].score == 990 && s->entries[0].is_viewer == 0 && s->entries[1].rank == 2 &&
           same(s->entries[1].display_name, "") && s->entries[1].handle == nullptr && s->entries[1].score == -4 &&
           s->entries[1].is_viewer == 1 && same(s->next_cursor, "page-2") && same(s->viewer.state, "ranked") &&
           s->viewer.rank == 2 && s->viewer.score == -4;
}

bool tokens_whole(const qg_result* r) {
    const qg_tokens* t = qg_result_tokens(r);
    return t != nullptr && same(t->access_token, "at-1") && same(t->refresh_token, "rt-1") && t->expires_in == 3600;
}

bool redemption_whole(const qg_result* r) {
    const qg_redemption* d = qg_result_redemption(r);
    // Here membership and beta_access are pointers, unlike in the player record, so each is tested
    // for null before its fields are read.
    return d != nullptr && d->game_id == kGame && d->build_id == 9001 && same(d->subject, "p-1") &&
           same(d->purpose, "join-server") && d->preview == 1 && same_ids(d->content_game_ids, {43, 44}) &&
           same_ids(d->expansion_game_ids, {45}) && d->membership != nullptr &&
           same(d->membership->offer_id, "gold") && d->membership->active == 1 &&
           same(d->membership->as_of, "2024-05-01T10:00:00Z") && d->membership->valid_until == nullptr &&
           d->beta_access != nullptr && d->beta_access->game_id == kGame && d->beta_access->program_id == 3 &&
           same(d->beta_access->state, "granted") && d->beta_access->expires_at_utc == nullptr;
}

bool conduct_report_whole(const qg_result* r) {
    const qg_conduct_report* c = qg_result_conduct_report(r);
    return c != nullptr && same(c->report_id, kReportId) && same(c->state, "open") && c->outcome == nullptr;
}

// The 3 and 8 come from the fixed reply, not from the arguments of the call in ReporterReport, so
// changing those arguments alone does not affect this check.
bool server_report_whole(const qg_result* r) {
    const qg_server_report* s = qg_result_server(r);
    return s != nullptr && s->game_id == kGame && s->server_id == kServer && s->generation == 3 && s->sequence == 8 &&
           same(s->received_at_utc, "2024-05-01T10:00:00Z");
}

// Everything a handle holds, to show that a failed call changed nothing.
std::string snapshot(const qg::client_handle& h) {
    // The newlines keep neighbouring fields apart, so text that moved from one field to the next
    // would still change the result. A reporter's server_id is not included, which is why
    // ReporterReport checks it separately.
    return h.base_url + '\n' + std::to_string(h.game_id) + '\n' + h.credential;
}
// The finished flag is not part of the text. SignInFinish reads it on its own to decide whether a
// login can be tried again.
std::string snapshot(const qg_login& l) {
    return l.base_url + '\n' + l.client_id + '\n' + l.redirect_uri + '\n' + l.code_verifier + '\n' + l.state + '\n' +
           l.authorization_url;
}

// After a completed sweep the three outcome counts add up to points. If the sweep gives up, points
// stays 0 while the others have grown.
struct tally {
    size_t points = 0;     // allocation points failed
    size_t null_results = 0;
    size_t error_results = 0;
    size_t absorbed = 0;   // failures after which the call still succeeded, payload whole
};

class AllocationTorture : public ::testing::Test {
protected:
    void SetUp() override {
        // Opening runs unarmed, so its allocations are not among those failed. If an ASSERT fails
        // here, GoogleTest skips the test body, which can therefore use the handles without
        // checking them.
        ASSERT_EQ(qg_player_open(server.base_url().c_str(), kGame, kToken, &player), QG_OK);
        ASSERT_EQ(qg_publisher_open(server.base_url().c_str(), kGame, kKey, &publisher), QG_OK);
        ASSERT_EQ(qg_reporter_open(server.base_url().c_str(), kGame, kServer, kKey, &reporter), QG_OK);
    }
    void TearDown() override {
        qg_player_close(player);
        qg_publisher_close(publisher);
        qg_reporter_close(reporter);
    }

    // Runs `call` with the 1st, 2nd, ... allocation failing until a run does
    // not reach the failure; then the same for `start`, the call's start
    // form, on a queue made before each run and freed after it, with every
    // allocation from the start to the result taken counted (the queue's
    // runs and libcurl's multi handle included). `prepare` runs unarmed
    // before each run, `whole` judges a success, `unchanged` the handle or
    // login after a failed run.
    struct torture_case {
        const char* name;
        std::function<qg_result*()> call;
        std::function<qg_call_id(qg_queue*)> start;
        std::function<bool(const qg_result*)> whole;
        std::function<bool()> unchanged;
        std::function<void()> prepare = [] {};
    };

    void torture(const torture_case& c) {
        run_torture(c, c.name, c.call, [] {});
        qg_queue* queue = nullptr;
        const auto make_queue = [&] {
            c.prepare();
            ASSERT_EQ(qg_queue_create(&queue), QG_OK);
        };
        const auto queued = [&]() -> qg_result* {
            const qg_call_id call = c.start(queue);
            if (call == 0) return nullptr;  // out of memory at the start
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < give_up) {
                if (qg_result* r = qg_queue_take(queue, call)) return r;
                qg_queue_run(queue, 20);  // QG_TRANSPORT when memory ran out between attempts: run again
            }
            ADD_FAILURE() << c.name << ": a queued call never finished";
            return nullptr;
        };
        const auto free_queue = [&] {
            qg_queue_free(queue);
            queue = nullptr;
        };
        run_torture({c.name, nullptr, nullptr, c.whole, c.unchanged, make_queue}, c.name + std::string(", queued"),
                    queued, free_queue);
    }

    tally run_torture(const torture_case& c, const std::string& name, const std::function<qg_result*()>& call,
                      const std::function<void()>& after) {
        tally t;
        qg_test::output_capture capture;
        for (size_t nth = 1; nth < kGiveUp; ++nth) {
            c.prepare();
            torture::arm(nth);
            qg_result* r = call();
            const bool hit = torture::disarm();
            after();
            if (!hit) {
                EXPECT_EQ(qg_result_error(r), QG_OK) << name << ": the run without a failure";
                EXPECT_TRUE(c.whole(r)) << name << ": the run without a failure";
                qg_result_free(r);
                t.points = nth - 1;
                break;
            }
            if (r == nullptr) {
                ++t.null_results;
            } else if (qg_result_error(r) != QG_OK) {
                ++t.error_results;
            } else {
                EXPECT_TRUE(c.whole(r)) << name << ": success with a broken payload after failing allocation " << nth;
                ++t.absorbed;
            }
            qg_result_free(r);
            EXPECT_TRUE(c.unchanged()) << name << ": changed by the run failing allocation " << nth;
        }
        EXPECT_EQ(capture.finish(), "") << name;
        EXPECT_GT(t.points, 0u) << name << ": never completed";
        std::printf("torture %-24s %5zu allocation points failed: %zu NULL, %zu error, %zu absorbed\n", name.c_str(),
                    t.points, t.null_results, t.error_results, t.absorbed);
        return t;
    }

    // A handle's own check: it holds what it held when the test began.
    template <typename Handle>
    std::function<bool()> kept(const Handle* handle) {
        // The text is taken when the case is built, before the first arming, and copied into the
        // closure. The handle is kept as a pointer and read afresh on each check, so it must stay
        // open until torture returns.
        const std::string before = snapshot(*handle);
        return [handle, before] { return snapshot(*handle) == before; };
    }

    // Built with the fixture, so it exists before SetUp asks for its base_url. A connection whose
    // request cannot be read gets no reply.
    qg_test::raw_server server{[](qg_test::raw_connection& c) {
        qg_test::raw_request request;
        if (c.read_request(request)) c.send(reply_for(request.target));
    }};
    qg_player* player = nullptr;
    qg_publisher* publisher = nullptr;
    qg_reporter* reporter = nullptr;
};

TEST_F(AllocationTorture, PlayerRead) {
    torture({"player read", [&] { return qg_player_read(player, nullptr); },
             [&](qg_queue* q) { return qg_player_read_start(q, player, nullptr); }, player_whole, kept(player)});
}

TEST_F(AllocationTorture, StandingsPage) {
    torture({"standings page", [&] { return qg_player_standings(player, "high_score", "c-1", 10, nullptr); },
             [&](qg_queue* q) { return qg_player_standings_start(q, player, "high_score", "c-1", 10, nullptr); },
             standings_whole, kept(player)});
}

TEST_F(AllocationTorture, Redemption) {
    torture({"redemption", [&] { return qg_publisher_redeem(publisher, "tkt.A/b+c=", nullptr); },
             [&](qg_queue* q) { return qg_publisher_redeem_start(q, publisher, "tkt.A/b+c=", nullptr); },
             redemption_whole, kept(publisher)});
}

TEST_F(AllocationTorture, ConductReport) {
    torture({"conduct report",
             [&] { return qg_player_report_player(player, kUuid, "p-2", QG_REPORT_REASON_SPAM, "spam links", nullptr); },
             [&](qg_queue* q) {
                 return qg_player_report_player_start(q, player, kUuid, "p-2", QG_REPORT_REASON_SPAM, "spam links",
                                                      nullptr);
             },
             conduct_report_whole, kept(player)});
}

TEST_F(AllocationTorture, ReporterReport) {
    const int server_id = reporter->server_id;
    const auto handle_kept = kept(reporter);
    torture({"reporter report", [&] { return qg_reporter_report(reporter, 3, 8, 1, 10, 64, nullptr); },
             [&](qg_queue* q) { return qg_reporter_report_start(q, reporter, 3, 8, 1, 10, 64, nullptr); },
             server_report_whole, [&] { return handle_kept() && reporter->server_id == server_id; }});
}

// Each run gets a fresh login, begun before arming. After a failed run the
// login holds what it held, and if it is still unfinished (the failure came
// before its state matched) it can still be finished.
TEST_F(AllocationTorture, SignInFinish) {
    qg_login* login = nullptr;
    std::string callback;
    std::string before;
    size_t reusable = 0;
    const auto begin = [&] {
        qg_login_close(login);
        login = nullptr;
        ASSERT_EQ(qg_login_begin(server.base_url().c_str(), "client-1", kRedirect, 1, &login), QG_OK);
        const std::string url = qg_login_url(login);
        const size_t at = url.find("&state=") + 7;
        callback = std::string(kRedirect) + "?code=c-1&state=" + url.substr(at, url.find('&', at) - at);
        before = snapshot(*login);
    };
    const auto unchanged = [&] {
        if (!login->finished) {
            qg_result* retry = qg_login_finish(login, callback.c_str(), nullptr);
            EXPECT_TRUE(tokens_whole(retry)) << "a login left unfinished could not be finished";
            qg_result_free(retry);
            ++reusable;
        }
        return snapshot(*login) == before;
    };
    torture({"sign-in finish", [&] { return qg_login_finish(login, callback.c_str(), nullptr); },
             [&](qg_queue* q) { return qg_login_finish_start(q, login, callback.c_str(), nullptr); }, tokens_whole,
             unchanged, begin});
    qg_login_close(login);
    std::printf("torture %-24s %5zu failed runs left the login unfinished, and each still finished\n",
                "sign-in finish", reusable);
}

}  // namespace
