// A desktop game's use of the C++ layer, start to finish, from its frame
// loop on one call queue:
//   1. signs the player in through the loopback redirect receiver (the
//      browser step opens the system browser, or with --auto plays it),
//      the receiver looked at and the token exchange run once a frame;
//   2. keeps the player's session: its queued calls renew the token when
//      they must, and every new refresh token goes to the game;
//   3. reads the player's record and friends while the frame loop ticks;
//   4. submits a score that the queue retries, as the game's server would
//      (with the publisher key from QG_API_KEY; skipped when it is not set);
//   5. signs out, which revokes the tokens.
// The program starts no thread: the calls progress in queue.run(), which
// never waits. Usage: desktop_client --base-url URL [--client-id ID]
// [--game-id N] [--auto]. Tokens and keys are never printed.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include <quorvel_game.hpp>
#include <quorvel_game_redirect.hpp>
#include <quorvel_game_session.hpp>
#include <quorvel_game_uuid.hpp>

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
    if (!e.detail.empty()) std::fprintf(stderr, "  (%s)\n", std::string(e.detail).c_str());
    return 1;
}

// --auto: what the player's browser does. Open the authorization URL and
// follow the store's redirect to the receiver; the receiver's page is read
// once the frame loop has let the receiver answer.
ex_socket play_browser(const std::string& authorization_url) {
    char location[4096] = {0};
    int status = 0;
    const ex_socket s = browser_send_get(authorization_url.c_str());
    if (s == EX_NO_SOCKET || !browser_read_reply(s, &status, location, sizeof location) || status != 302) {
        return EX_NO_SOCKET;
    }
    return browser_send_get(location);
}

// The game's frame loop until `done()`: a frame's own work would go where
// the queue runs. False when it took more than five minutes.
template <class Done>
bool frames_until(quorvel::queue& queue, int& frames, Done&& done) {
    const auto started = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - started > 5min) return false;
        ++frames;
        queue.run();                          // never waits
        std::this_thread::sleep_for(16ms);  // the rest of the frame
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    arguments args;
    if (!parse(argc, argv, args)) {
        std::fprintf(stderr, "usage: desktop_client --base-url URL [--client-id ID] [--game-id N] [--auto]\n");
        return 2;
    }
    quorvel::opened<quorvel::queue> created = quorvel::queue::create();
    if (created.error != quorvel::error_category::ok) return 1;
    quorvel::queue& queue = created.handle;
    queue.set_retry(quorvel::retry_policy{});  // each call repeated as far as the library allows
    int frames = 0;

    // 1. Sign in: the receiver gives the redirect URI; each frame looks for the callback.
    quorvel::opened<quorvel::redirect_receiver> listening = quorvel::redirect_receiver::open();
    quorvel::redirect_receiver& receiver = listening.handle;
    if (listening.error != quorvel::error_category::ok) {
        std::fprintf(stderr, "FAILED: no loopback port for the redirect\n");
        return 1;
    }
    quorvel::opened<quorvel::login> began =
        quorvel::login::begin(args.base_url, args.client_id, std::string(receiver.redirect_uri()), true);
    quorvel::login& login = began.handle;
    if (began.error != quorvel::error_category::ok) {
        std::fprintf(stderr, "FAILED login begin: %s\n", std::string(quorvel::to_string(began.error)).c_str());
        return 1;
    }
    std::printf("sign-in: waiting on %s\n", std::string(receiver.redirect_uri()).c_str());
    ex_socket browser = EX_NO_SOCKET;
    if (args.automatic) {
        browser = play_browser(std::string(login.url()));
        if (browser == EX_NO_SOCKET) return 1;
    } else if (quorvel::open_browser(login.url()) != quorvel::error_category::ok) {
        std::printf("open this address in your browser: %s\n", std::string(login.url()).c_str());
    }
    quorvel::call finishing;
    frames_until(queue, frames, [&] {
        if (finishing.valid()) return finishing.ready();
        // Given the login, the receiver refuses callbacks of any other sign-in and looks on.
        const quorvel::received_redirect got = receiver.wait(0ms, login.get());
        if (got.error == quorvel::error_category::ok) finishing = login.finish(queue, got.callback_url);
        return got.error != quorvel::error_category::ok && got.error != quorvel::error_category::timeout;
    });
    if (browser != EX_NO_SOCKET) {
        char location[16] = {0};
        int status = 0;
        if (!browser_read_reply(browser, &status, location, sizeof location) || status != 200) return 1;
    }
    const quorvel::result finished = finishing.take().value_or(quorvel::result());
    const auto tokens = finished.tokens();
    if (!tokens) return failed("sign-in", finished);
    std::printf("sign-in: done, access token for %lld s, refresh token %s\n",
                static_cast<long long>(tokens->expires_in()), tokens->refresh_token() ? "received" : "not issued");

    // 2. The session: its calls renew the token; the game stores each refresh token.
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

    // 3. Calls on the queue; the frame loop takes each result when it is ready.
    quorvel::call record = session->call(queue, [](const quorvel::player& p, quorvel::queue& q) { return p.read(q); });
    quorvel::call friends =
        session->call(queue, [](const quorvel::player& p, quorvel::queue& q) { return p.friends(q); });
    int status = 0;
    const int frames_before = frames;
    frames_until(queue, frames, [&] { return record.ready() && friends.ready(); });
    std::printf("frame loop: %d frames ticked while the calls ran\n", frames - frames_before);
    const quorvel::result read = record.take().value_or(quorvel::result());
    if (const auto player = read.player()) {
        std::printf("frame loop: %s, entitled %s, %lld s played\n", std::string(player->subject()).c_str(),
                    player->entitled() ? "yes" : "no", static_cast<long long>(player->total_seconds()));
    } else {
        status = failed("player record", read);
    }
    const quorvel::result page = friends.take().value_or(quorvel::result());
    if (const auto first = page.friends()) {
        std::printf("frame loop: %zu friends on the first page\n", first->friends().size());
    } else {
        status = failed("friends", page);
    }

    // 4. A score the queue retries; the request id is drawn once, so a repeat is one score.
    if (const char* key = std::getenv("QG_API_KEY")) {
        auto [opened, publisher] = quorvel::publisher::open(args.base_url, args.game_id, key);
        if (opened != quorvel::error_category::ok) {
            std::fprintf(stderr, "FAILED publisher open: %s\n", std::string(quorvel::to_string(opened)).c_str());
            return 1;
        }
        quorvel::call scoring = publisher.submit_score(queue, "ada", "high-score", 4321, quorvel::new_uuid());
        frames_until(queue, frames, [&] { return scoring.ready(); });
        const quorvel::result scored = scoring.take().value_or(quorvel::result());
        if (const auto score = scored.score()) {
            std::printf("score: %lld submitted, best %lld\n", static_cast<long long>(score->score()),
                        static_cast<long long>(score->best_score()));
        } else {
            status = failed("score", scored);
        }
    }

    // 5. Sign out: both tokens are revoked.
    quorvel::call signing_out = session->sign_out(queue);
    frames_until(queue, frames, [&] { return signing_out.ready(); });
    const quorvel::result signed_out = signing_out.take().value_or(quorvel::result());
    if (!signed_out.ok()) return failed("sign-out", signed_out);
    std::printf("sign-out: tokens revoked\n");
    return status;
}
