// Many threads share one player handle, one publisher handle and one reporter
// and call through them against one loopback server, while other threads
// begin, finish and close logins. Every result is checked; ThreadSanitizer
// (scripts/sanitizers.sh) checks the rest. The same over HTTPS has every
// call verify against the process-wide trust store, parsed by one of the
// first calls while the others load the file themselves. QG_STRESS_THREADS,
// QG_STRESS_CALLS and QG_STRESS_TLS_CALLS change the size of the runs.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "output_capture.h"
#include "quorvel_game.h"
#include "raw_server.h"
#ifdef QG_TEST_HTTPS
#include "tls_front.h"
#include "trusted_localhost.h"
#endif

namespace {

using json = nlohmann::json;

constexpr int kGame = 9;
constexpr int kServer = 3;
constexpr int kLoginThreads = 2;
constexpr const char* kRedirect = "com.example.game:/signed-in";

// atoi gives 0 for text that is no number, so an unset, non-numeric, zero or negative setting ends
// at the fallback: QG_STRESS_THREADS=0 runs with 8 threads.
int setting(const char* name, int fallback) {
    const char* text = std::getenv(name);
    const int value = text != nullptr ? std::atoi(text) : 0;
    return value > 0 ? value : fallback;
}

std::string envelope(const json& data) { return json{{"succeeded", true}, {"data", data}}.dump(); }

// The store: one reply per route; the reporter's receipt echoes the report.
std::string answer(const qg_test::raw_request& request) {
    // The target may carry a query or a trailing id, so such routes are matched by prefix:
    // rfind(x, 0) can only match at position 0.
    const std::string& target = request.target;
    const std::string runtime = "/api/store/game-runtime/v1/" + std::to_string(kGame);
    const json membership{{"offerId", nullptr}, {"active", false}, {"asOf", "2026-01-01T00:00:00Z"},
                          {"validUntil", nullptr}};
    const json beta{{"gameId", kGame}, {"programId", nullptr}, {"state", "none"}, {"expiresAtUtc", nullptr}};
    // service_call relies on these values: subject p-1, game kGame and exactly two content ids.
    // The empty list needs json::array(), because bare braces do not make an array.
    const json record{{"gameId", kGame},        {"subject", "p-1"},          {"entitled", true},
                      {"contentGameIds", {1, 2}}, {"expansionGameIds", json::array()}, {"totalSeconds", 60},
                      {"membership", membership}, {"betaAccess", beta}};
    if (target == runtime + "/me" || target.rfind("/api/store/game-access/v1/", 0) == 0) {
        return qg_test::http_reply(200, envelope(record));
    }
    if (target.rfind(runtime + "/rankings/wins/standings", 0) == 0) {
        const json category{{"code", "wins"}, {"title", "Wins"}, {"order", "descending"}, {"unit", nullptr}};
        const json entries = json::array({json{{"rank", 1}, {"displayName", "A"}, {"handle", "a"}, {"score", 7},
                                               {"isViewer", true}}});
        return qg_test::http_reply(200, envelope({{"gameId", kGame}, {"category", category}, {"entries", entries},
                                                  {"nextCursor", nullptr},
                                                  {"viewer", {{"state", "ranked"}, {"rank", 1}, {"score", 7}}}}));
    }
    if (target == "/api/store/tickets/v1/redeem") {
        return qg_test::http_reply(200, envelope({{"gameId", kGame}, {"buildId", 4}, {"subject", "p-1"},
                                                  {"purpose", "join"}, {"preview", false},
                                                  {"contentGameIds", json::array()},
                                                  {"expansionGameIds", json::array()}}));
    }
    if (target.rfind("/api/store/server-reports/v1/", 0) == 0) {
        // With exceptions off, a body that does not parse gives a discarded value, which is not an
        // object, so it gets a 400 instead of throwing out of the server's script.
        const json sent = json::parse(request.body, nullptr, false);
        if (!sent.is_object()) return qg_test::http_reply(400, "{}");
        // Generation and sequence come back from the request, or null when absent, so a receipt
        // that reached the wrong caller shows up as a mismatch in service_call.
        return qg_test::http_reply(200, envelope({{"gameId", kGame}, {"serverId", kServer},
                                                  {"generation", sent.value("generation", json())},
                                                  {"sequence", sent.value("sequence", json())},
                                                  {"receivedAtUtc", "2026-01-01T00:00:00Z"}}));
    }
    if (target == "/connect/token") {
        return qg_test::http_reply(
            200, R"({"token_type":"bearer","access_token":"at-1","expires_in":60,"refresh_token":"rt-1"})");
    }
    return qg_test::http_reply(404, R"({"errors":["no_route"]})");
}

// One call through a shared handle; true when it succeeded with the payload.
bool service_call(qg_player* player, qg_publisher* publisher, qg_reporter* reporter, int thread, int i) {
    qg_result* r = nullptr;
    bool whole = false;
    // Cases 0 and 1 use the player handle, 2 and 3 the publisher, the rest the reporter. Every
    // caller counts i from 0, so threads tend to meet on the same handle; 250 calls make 50 of
    // each kind.
    switch (i % 5) {
        case 0:
            r = qg_player_read(player, nullptr);
            whole = qg_result_player(r) != nullptr && std::strcmp(qg_result_player(r)->subject, "p-1") == 0 &&
                    qg_result_player(r)->content_game_ids.count == 2;
            break;
        case 1:
            r = qg_player_standings(player, "wins", nullptr, 10, nullptr);
            whole = qg_result_standings(r) != nullptr && qg_result_standings(r)->count == 1 &&
                    qg_result_standings(r)->entries[0].score == 7;
            break;
        case 2:
            r = qg_publisher_read(publisher, "p-1", nullptr);
            whole = qg_result_player(r) != nullptr && qg_result_player(r)->game_id == kGame;
            break;
        case 3:
            r = qg_publisher_redeem(publisher, "ticket", nullptr);
            whole = qg_result_redemption(r) != nullptr && qg_result_redemption(r)->build_id == 4;
            break;
        default: {
            // Each thread reports under its own generation, starting at 1, with i as the sequence:
            // thread 2 sends generation 3 with sequences 4, 9, 14. No two reports of a run carry
            // the same pair.
            const uint64_t generation = static_cast<uint64_t>(thread) + 1;
            r = qg_reporter_report(reporter, generation, static_cast<uint64_t>(i), 1, 5, 10, nullptr);
            whole = qg_result_server(r) != nullptr && qg_result_server(r)->generation == generation &&
                    qg_result_server(r)->sequence == static_cast<uint64_t>(i);
            break;
        }
    }
    // Freed only now, because the checks above read memory that belongs to the result.
    qg_result_free(r);
    return whole;
}

// Begins a login; every other one is finished with its right callback.
bool login_round(const std::string& base_url, int i) {
    qg_login* login = nullptr;
    if (qg_login_begin(base_url.c_str(), "client-1", kRedirect, i % 2, &login) != QG_OK) return false;
    bool ok = true;
    if (i % 2 == 0) {
        const std::string url = qg_login_url(login);
        // "&state=" is 7 characters, so `at` is where the value starts. The value runs to the next
        // '&'; when there is none, the npos-based length is clipped to the end of the URL. The
        // search needs state to follow another parameter.
        const size_t at = url.find("&state=") + 7;
        const std::string callback =
            std::string(kRedirect) + "?code=c&state=" + url.substr(at, url.find('&', at) - at);
        qg_result* r = qg_login_finish(login, callback.c_str(), nullptr);
        ok = qg_result_tokens(r) != nullptr && std::strcmp(qg_result_tokens(r)->access_token, "at-1") == 0;
        qg_result_free(r);
    }
    qg_login_close(login);
    return ok;
}

// Serves one request per connection, as returning ends it. The lambda captures nothing, so the
// server's workers can run it side by side.
qg_test::connection_script store_script() {
    return [](qg_test::raw_connection& c) {
        qg_test::raw_request request;
        if (c.read_request(request)) c.send(answer(request));
    };
}

// The run itself, against `base_url` (which ends up at `server`).
void run_stress(const std::string& base_url, const qg_test::raw_server& server, int threads, int calls) {
    qg_player* player = nullptr;
    qg_publisher* publisher = nullptr;
    qg_reporter* reporter = nullptr;
    ASSERT_EQ(qg_player_open(base_url.c_str(), kGame, "token", &player), QG_OK);
    ASSERT_EQ(qg_publisher_open(base_url.c_str(), kGame, "key", &publisher), QG_OK);
    ASSERT_EQ(qg_reporter_open(base_url.c_str(), kGame, kServer, "key", &reporter), QG_OK);

    std::atomic<int> failed_calls{0};
    std::atomic<int> failed_logins{0};
    std::atomic<int> logins{0};
    // Set to the full count before any thread exists, so a login thread that starts first cannot
    // read 0 and stop early.
    std::atomic<int> callers_left{threads};
    qg_test::output_capture capture;
    {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            // `t` is copied because the loop goes on changing it; the rest is shared by reference
            // and outlives the threads, which are joined below.
            pool.emplace_back([&, t] {
                for (int i = 0; i < calls; ++i) {
                    if (!service_call(player, publisher, reporter, t, i)) failed_calls.fetch_add(1);
                }
                callers_left.fetch_sub(1);
            });
        }
        for (int t = 0; t < kLoginThreads; ++t) {
            // Each login thread does rounds 0 to 3 even when the callers are already through, so
            // the two threads give at least 8 logins, 4 of them finished.
            pool.emplace_back([&] {
                // At least a few rounds, then as long as the callers run.
                for (int i = 0; i < 4 || callers_left.load() > 0; ++i) {
                    if (!login_round(base_url, i)) failed_logins.fetch_add(1);
                    logins.fetch_add(1);
                }
            });
        }
        for (auto& thread : pool) thread.join();
    }
    // Output is restored before the expectations and the summary line, whose own text would
    // otherwise be captured too.
    const std::string printed = capture.finish();
    qg_player_close(player);
    qg_publisher_close(publisher);
    qg_reporter_close(reporter);

    EXPECT_EQ(failed_calls.load(), 0);
    EXPECT_EQ(failed_logins.load(), 0);
    EXPECT_EQ(printed, "");
    // Widened before multiplying, so the product is a size_t: 8 threads x 250 calls = 2000. The
    // server may count more, since finished logins fetch their tokens from it too.
    const size_t expected_requests = static_cast<size_t>(threads) * calls;
    EXPECT_GE(server.requests(), expected_requests);
    std::printf("stress: %s, %d caller threads x %d calls = %zu calls on 3 shared handles, %d login threads with %d "
                "logins, %zu requests served\n",
                base_url.substr(0, base_url.find(':')).c_str(), threads, calls, expected_requests, kLoginThreads,
                logins.load(), server.requests());
}

TEST(SharedHandles, ManyThreadsOneHandleEachWhileLoginsComeAndGo) {
    const int threads = setting("QG_STRESS_THREADS", 8);
    // One worker per caller thread; the login threads come on top, so at times a connection waits
    // for a free worker.
    qg_test::raw_server server(store_script(), threads);
    run_stress(server.base_url(), server, threads, setting("QG_STRESS_CALLS", 250));
}

#ifdef QG_TEST_HTTPS
TEST(SharedHandles, ManyThreadsOneHandleEachOverHttps) {
    const int threads = setting("QG_STRESS_THREADS", 8);
    // Set up before the first HTTPS call, since the trust store is shared by the whole process,
    // and declared first so that it outlives the server and the front.
    const tls_test::trusted_localhost trusted("Stress Authority");

    qg_test::raw_server server(store_script(), threads);
    {
        qg_test::tls_front front(trusted.cert(), trusted.key(), server.port(), threads);
        run_stress(front.base_url(), server, threads, setting("QG_STRESS_TLS_CALLS", 40));
        // Each connection carries one request, so there must be at least one handshake per request
        // served. Checked here while the front still exists.
        EXPECT_GE(front.handshakes(), server.requests());
    }
}
#endif

}  // namespace
