// A game server's first calls through the C++ layer, built against an
// installed quorvel_game found with find_package: read a player's record,
// walk the player's friends, read the error of an unknown player, submit
// a score on a queue that retries it, with a new request id; and a
// desktop sign-in begun on the installed loopback redirect receiver.
// Usage: consumer_cpp BASE_URL (the simulator with its demo data).
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include <quorvel_game.hpp>
#include <quorvel_game_uuid.hpp>
#include <quorvel_game_redirect.hpp>

namespace {

int fail(const char* what, const quorvel::result& r) {
    const quorvel::error_info e = r.error();
    const std::string code(e.code.value_or("(none)"));
    std::fprintf(stderr, "%s: %s, HTTP %d, code %s\n", what, std::string(quorvel::to_string(e.category)).c_str(),
                 e.http_status, code.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s BASE_URL\n", argv[0]);
        return 2;
    }
    auto [error, publisher] = quorvel::publisher::open(argv[1], 4201, "demo-publisher-key");
    if (error != quorvel::error_category::ok) {
        std::fprintf(stderr, "open: %s\n", std::string(quorvel::to_string(error)).c_str());
        return 1;
    }

    const quorvel::result read = publisher.read("ada");
    const auto record = read.player();
    if (!record) return fail("read", read);
    if (record->subject() != "ada" || !record->entitled()) return 1;

    // Every page of the player's friends, following the cursor.
    size_t friends = 0;
    int pages = 0;
    std::string cursor;
    do {
        const quorvel::result page = publisher.friends("ada", cursor.empty() ? nullptr : cursor.c_str());
        const auto view = page.friends();
        if (!view) return fail("friends", page);
        friends += view->friends().size();
        ++pages;
        cursor = std::string(view->next_cursor().value_or(""));
    } while (!cursor.empty());

    // An error reads as category, status and the server's code.
    const quorvel::result missing = publisher.read("nobody-here");
    const quorvel::error_info e = missing.error();
    if (e.category != quorvel::error_category::not_found || e.http_status != 404 || !e.code) {
        return fail("unknown player", missing);
    }

    // A sign-in's redirect URI from the receiver; nobody answers, so cancel.
    auto [listening, receiver] = quorvel::redirect_receiver::open();
    if (listening != quorvel::error_category::ok) return 1;
    auto [began, login] =
        quorvel::login::begin(argv[1], "lanternfall-desktop", std::string(receiver.redirect_uri()), true);
    if (began != quorvel::error_category::ok || login.url().empty()) return 1;
    receiver.cancel();
    if (receiver.wait(std::chrono::seconds(5)).error != quorvel::error_category::cancelled) return 1;

    // A queued call that the queue retries, its request id drawn once.
    auto [created, queue] = quorvel::queue::create();
    if (created != quorvel::error_category::ok) return 1;
    queue.set_retry(quorvel::retry_policy{});
    quorvel::call scoring = publisher.submit_score(queue, "ada", "high-score", 4321, quorvel::new_uuid());
    while (!scoring.ready()) queue.run(std::chrono::milliseconds(100));
    const quorvel::result submitted = std::move(*scoring.take());
    const auto score = submitted.score();
    if (!score) return fail("score", submitted);

    std::printf("c++: %s entitled, %zu friends on %d pages; unknown player: %s (%s); score %lld through the queue\n",
                std::string(record->subject()).c_str(), friends, pages,
                std::string(quorvel::to_string(e.category)).c_str(), std::string(*e.code).c_str(),
                static_cast<long long>(score->score()));
    return friends > 0 ? 0 : 1;
}
