// A desktop game's use of the C++ layer, start to finish:
//   1. signs the player in through the loopback redirect receiver (the
//      browser step opens the system browser, or with --auto plays it);
//   2. keeps the player's session, which refreshes the token when it must
//      and hands every new refresh token to the game;
//   3. reads the player's record and friends through a worker while a
//      pretend frame loop keeps ticking;
//   4. submits a score with retries, as the game's server would (with the
//      publisher key from QG_API_KEY; skipped when it is not set);
//   5. signs out, which revokes the tokens.
// Usage: desktop_client --base-url URL [--client-id ID] [--game-id N] [--auto]
// Tokens and keys are never printed.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <quorvel_game_redirect.hpp>
#include <quorvel_game.hpp>
#include <quorvel_game_retry.hpp>
#include <quorvel_game_session.hpp>
#include <quorvel_game_uuid.hpp>
#include <quorvel_game_worker.hpp>

extern "C" {
#include "loopback_browser.h"
}

namespace {

using namespace std::chrono_literals;

struct arguments {
    std::string base_url;
    std::string client_id = "lanternfall-desktop";
    int game_id = 4201;
    bool automatic = false;
};

bool parse(int argc, char** argv, arguments& out) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool has_value = i + 1 < argc;
        if (arg == "--base-url" && has_value) {
            out.base_url = argv[++i];
        } else if (arg == "--client-id" && has_value) {
            out.client_id = argv[++i];
        } else if (arg == "--game-id" && has_value) {
            out.game_id = std::atoi(argv[++i]);
        } else if (arg == "--auto") {
            out.automatic = true;
        } else {
            return false;
        }
    }
    return !out.base_url.empty();
}

int failed(const char* what, const quorvel::result& r) {
    const quorvel::error_info e = r.error();
    std::fprintf(stderr, "FAILED %s: %s, HTTP %d%s%s\n", what, std::string(quorvel::to_string(e.category)).c_str(),
                 e.http_status, e.code ? ", code " : "", e.code ? std::string(*e.code).c_str() : "");
    if (const char* detail = qg_result_detail(r.get())) std::fprintf(stderr, "  (%s)\n", detail);
    return 1;
}

// --auto: what the player's browser does. Open the authorization URL, and
// follow the store's redirect to the receiver.
bool play_browser(const std::string& authorization_url) {
    char location[4096] = {0};
    int status = 0;
    ex_socket s = browser_send_get(authorization_url.c_str());
    if (s == EX_NO_SOCKET || !browser_read_reply(s, &status, location, sizeof location) || status != 302) return false;
    s = browser_send_get(location);
    return s != EX_NO_SOCKET && browser_read_reply(s, &status, location, sizeof location) && status == 200;
}

}  // namespace

int main(int argc, char** argv) {
    arguments args;
    if (!parse(argc, argv, args)) {
        std::fprintf(stderr, "usage: desktop_client --base-url URL [--client-id ID] [--game-id N] [--auto]\n");
        return 2;
    }

    // 1. Sign in: the receiver gives the redirect URI and waits for the callback.
    auto [listening, receiver] = quorvel::redirect_receiver::open();
    if (listening != quorvel::error_category::ok) {
        std::fprintf(stderr, "FAILED: no loopback port for the redirect\n");
        return 1;
    }
    auto [began, login] = quorvel::login::begin(args.base_url, args.client_id, std::string(receiver.redirect_uri()), true);
    if (began != quorvel::error_category::ok) {
        std::fprintf(stderr, "FAILED login begin: %s\n", std::string(quorvel::to_string(began)).c_str());
        return 1;
    }
    std::printf("sign-in: waiting on %s\n", std::string(receiver.redirect_uri()).c_str());
    std::thread browser;
    std::atomic<bool> browser_ok{true};
    if (args.automatic) {
        browser = std::thread([&browser_ok, url = std::string(login.url())] { browser_ok = play_browser(url); });
    } else if (quorvel::open_browser(login.url()) != quorvel::error_category::ok) {
        std::printf("open this address in your browser: %s\n", std::string(login.url()).c_str());
    }
    // Given the login, the receiver refuses callbacks of any other sign-in and waits on.
    const quorvel::received_redirect got = receiver.wait(5min, login.get());
    quorvel::result finished;
    if (got.error == quorvel::error_category::ok) finished = login.finish(got.callback_url);
    if (browser.joinable()) browser.join();
    const auto tokens = finished.tokens();
    if (!tokens || !browser_ok) return failed("sign-in", finished);
    std::printf("sign-in: done, access token for %lld s, refresh token %s\n",
                static_cast<long long>(tokens->expires_in()), tokens->refresh_token() ? "received" : "not issued");

    // 2. The session keeps the token fresh; the game stores each refresh token.
    quorvel::session_settings settings;
    settings.base_url = args.base_url;
    settings.game_id = args.game_id;
    settings.client_id = args.client_id;
    settings.store_refresh_token = [](std::string_view token) {
        std::printf("session: a refresh token of %zu bytes to keep in the credential store\n", token.size());
    };
    settings.sign_in_again = [] { std::printf("session: the store wants a new sign-in\n"); };
    const std::shared_ptr<quorvel::session> session = quorvel::session::start(settings, *tokens);
    if (!session) {
        std::fprintf(stderr, "FAILED session: the library refused the settings\n");
        return 1;
    }

    // 3. Calls on a worker; the frame loop polls and never blocks.
    quorvel::worker worker(2);
    quorvel::pending record = worker.submit([session](const quorvel::call_options* options) {
        return session->call([](const quorvel::player& p, const quorvel::call_options* each) { return p.read(each); },
                             options);
    });
    std::atomic<int> friends_done{0};
    int status = 0;
    worker.submit(
        [session](const quorvel::call_options* options) {
            return session->call(
                [](const quorvel::player& p, const quorvel::call_options* each) { return p.friends(nullptr, each); },
                options);
        },
        [&](quorvel::result r) {  // runs in worker.poll(), on the frame loop's thread
            if (const auto page = r.friends()) {
                std::printf("frame loop: %zu friends on the first page\n", page->friends().size());
            } else {
                status = failed("friends", r);
            }
            friends_done = 1;
        });
    int frames = 0;
    bool record_shown = false;
    const auto loop_started = std::chrono::steady_clock::now();
    while ((!record_shown || friends_done == 0) && std::chrono::steady_clock::now() - loop_started < 30s) {
        ++frames;  // a frame's work would go here
        worker.poll();
        if (!record_shown && record.ready()) {
            const quorvel::result r = record.get();
            if (const auto player = r.player()) {
                std::printf("frame loop: %s, entitled %s, %lld s played\n", std::string(player->subject()).c_str(),
                            player->entitled() ? "yes" : "no", static_cast<long long>(player->total_seconds()));
            } else {
                status = failed("player record", r);
            }
            record_shown = true;
        }
        std::this_thread::sleep_for(16ms);
    }
    std::printf("frame loop: %d frames ticked while the calls ran\n", frames);
    if (!record_shown || friends_done == 0) status = 1;

    // 4. A score with retries; the request id is drawn once, so a repeat is one score.
    if (const char* key = std::getenv("QG_API_KEY")) {
        quorvel::opened<quorvel::publisher> opened = quorvel::publisher::open(args.base_url, args.game_id, key);
        if (opened.error != quorvel::error_category::ok) {
            std::fprintf(stderr, "FAILED publisher open: %s\n", std::string(quorvel::to_string(opened.error)).c_str());
            return 1;
        }
        const quorvel::publisher& publisher = opened.handle;
        const std::string request_id = quorvel::new_uuid();
        const quorvel::result scored = quorvel::with_retries(
            quorvel::retry_policy{}, quorvel::repeat::safe, [&](const quorvel::call_options* options) {
                return publisher.submit_score("ada", "high-score", 4321, request_id, options);
            });
        if (const auto score = scored.score()) {
            std::printf("score: %lld submitted, best %lld\n", static_cast<long long>(score->score()),
                        static_cast<long long>(score->best_score()));
        } else {
            status = failed("score", scored);
        }
    }

    // 5. Sign out: both tokens are revoked.
    const quorvel::result signed_out = session->sign_out();
    if (!signed_out.ok()) return failed("sign-out", signed_out);
    std::printf("sign-out: tokens revoked\n");
    return status;
}
