// Credentials the library copies are overwritten before their memory goes
// back: no block freed by the library's own code holds a token, whether it
// was a request body, a reply, a result's text, a handle's credential or a
// session's token, or the redirect receiver's request head. A loopback
// server plays the store and records what it was sent. Outside the library's reach, and so not checked here: libcurl's
// and OpenSSL's buffers, and the JSON parser's scratch text.
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "freed_block_watch.h"
#include "owners.h"
#include "quorvel_game.h"
#include "raw_client.h"
#include "raw_server.h"

namespace {

using qg_test::raw_connection;
using qg_test::raw_request;
using qg_test::result_ptr;
using wipe_test::freed_block_watch;
using Strings = std::vector<std::string>;

// Long enough to live in a heap block of their own, never inline.
const std::string kSentRefresh = "rt-sent-6f1d0c9a2b7e4f3895d1c0a7b6e5f4d3";
const std::string kIssuedAccess = "at-issued-0a1b2c3d4e5f60718293a4b5c6d7e8f9";
const std::string kIssuedRefresh = "rt-issued-9f8e7d6c5b4a39281706f5e4d3c2b1a0";

// Built from the two constants above, which must stay declared before it, since globals in one
// file are initialised in order. The raw literals end just inside the quotes around each token, so
// the pieces join into one JSON object.
const std::string kTokenReply = R"({"token_type":"Bearer","access_token":")" + kIssuedAccess +
                                R"(","expires_in":3600,"refresh_token":")" + kIssuedRefresh + "\"}";

// The store: every request recorded, each answered by `answer`.
class store {
public:
    // The handler runs for a connection and serves one request: read, record, answer.
    explicit store(std::function<std::string(const raw_request&)> answer)
        : answer_(std::move(answer)), server_([this](raw_connection& c) {
              raw_request request;
              // A request that cannot be read is neither recorded nor answered.
              if (!c.read_request(request)) return;
              {
                  // Recorded before the reply is sent, so a client that has its answer can rely on
                  // seen() including that request. The lock is released before answering.
                  std::lock_guard<std::mutex> lock(mutex_);
                  // Headers are left out, so a credential sent in one does not show. With an empty
                  // body the entry ends in a space, as in "GET /api/store/game-runtime/v1/7/me ".
                  seen_.push_back(request.method + " " + request.target + " " + request.body);
              }
              c.send(answer_(request));
          }) {}

    std::string url() const { return server_.base_url(); }
    Strings seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    std::function<std::string(const raw_request&)> answer_;
    std::mutex mutex_;
    Strings seen_;
    // Declared last so that it is built after, and destroyed before, the members its handler uses.
    qg_test::raw_server server_;
};

std::string token_reply(const raw_request&) { return qg_test::http_reply(200, kTokenReply); }

// Each case runs against its own store, with the watch covering only what follows begin() on the
// calling thread. Code in that stretch must not free a std::string of its own holding a needle, or
// the test would report itself; the cases pass pointers into the global constants instead.
TEST(Wipe, NoFreedBlockOfTheLibraryHoldsAToken) {
    struct wiped {
        const char* what;
        std::function<std::string(const raw_request&)> answer;
        Strings needles;              // what no freed block may hold
        // Runs the case; the watch starts when it calls begin().
        std::function<void(const std::string& url, const std::function<void()>& begin)> run;
        // Compared whole and in order, so an extra, missing or reordered request fails the case.
        Strings wire;                 // what the store was sent
    };
    const std::string refresh_form =
        "grant_type=refresh_token&client_id=game-client&refresh_token=" + kSentRefresh;
    const wiped cases[] = {
        {"the form body of a refresh", token_reply, {kSentRefresh},
         [](const std::string& url, const std::function<void()>& begin) {
             begin();
             result_ptr(qg_refresh(url.c_str(), "game-client", kSentRefresh.c_str(), nullptr));
         },
         {"POST /connect/token " + refresh_form}},
        {"the texts of a tokens result", token_reply, {kIssuedAccess, kIssuedRefresh},
         [](const std::string& url, const std::function<void()>& begin) {
             qg_result* r = qg_refresh(url.c_str(), "game-client", kSentRefresh.c_str(), nullptr);
             // Proves the token really was in the result, so that finding none in the freed blocks
             // means something.
             ASSERT_STREQ(qg_result_tokens(r)->access_token, kIssuedAccess.c_str());
             // Started only now, so that just the freeing of the result is watched.
             begin();
             qg_result_free(r);
         },
         {"POST /connect/token " + refresh_form}},
        {"a token call's reply, grown in pieces",
         [](const raw_request&) { return qg_test::http_reply(400, kTokenReply + std::string(200000, ' ')); },
         {kIssuedAccess},
         [](const std::string& url, const std::function<void()>& begin) {
             // The 200000 spaces follow the tokens in the body, so a buffer outgrown while the
             // reply arrives would already hold the access token at its front.
             begin();
             result_ptr(qg_refresh(url.c_str(), "game-client", kSentRefresh.c_str(), nullptr));
         },
         {"POST /connect/token " + refresh_form}},
        {"a player handle and its call's header",
         [](const raw_request&) { return qg_test::http_reply(401, "{}"); },
         {kIssuedAccess},
         [](const std::string& url, const std::function<void()>& begin) {
             // Started before the handle exists, so that blocks freed while opening it, calling
             // with it and closing it are all searched.
             begin();
             qg_player* player = nullptr;
             ASSERT_EQ(qg_player_open(url.c_str(), 7, kIssuedAccess.c_str(), &player), QG_OK);
             result_ptr(qg_player_read(player, nullptr));
             qg_player_close(player);
         },
         {"GET /api/store/game-runtime/v1/7/me "}},
        {"a session signed out, and its handle",
         [](const raw_request&) { return qg_test::http_reply(200, ""); },
         {kIssuedAccess, kIssuedRefresh},
         [](const std::string& url, const std::function<void()>& begin) {
             begin();
             // The struct only points into the global strings. With 3600 seconds left the session
             // hands out a player without a refresh, which is why the expected requests are just
             // the two revocations, refresh token first.
             const qg_tokens tokens{kIssuedAccess.c_str(), kIssuedRefresh.c_str(), 3600};
             qg_session* session = nullptr;
             ASSERT_EQ(qg_session_start(url.c_str(), 7, "game-client", &tokens, &session), QG_OK);
             qg_player* player = nullptr;
             EXPECT_EQ(qg_session_player(session, nullptr, &player, nullptr), QG_OK);
             qg_player_close(player);
             result_ptr out(qg_session_sign_out(session, nullptr));
             EXPECT_EQ(qg_result_error(out.get()), QG_OK);
             qg_session_close(session);
         },
         {"POST /connect/revoke client_id=game-client&token=" + kIssuedRefresh + "&token_type_hint=refresh_token",
          "POST /connect/revoke client_id=game-client&token=" + kIssuedAccess + "&token_type_hint=access_token"}},
        {"a session closed with its rotated token untaken", token_reply, {kSentRefresh, kIssuedAccess, kIssuedRefresh},
         [](const std::string& url, const std::function<void()>& begin) {
             qg_session* session = nullptr;
             ASSERT_EQ(qg_session_resume(url.c_str(), 7, "game-client", kSentRefresh.c_str(), &session), QG_OK);
             qg_player* player = nullptr;
             EXPECT_EQ(qg_session_player(session, nullptr, &player, nullptr), QG_OK);
             // By now the session has traded the sent refresh token for the issued pair, the
             // single request expected below. Only the two closes are watched, for the old token
             // as well as both new ones.
             begin();
             qg_player_close(player);
             qg_session_close(session);
         },
         {"POST /connect/token " + refresh_form}},
    };
    for (const wiped& c : cases) {
        SCOPED_TRACE(c.what);
        store fake(c.answer);
        std::unique_ptr<freed_block_watch> watch;
        // The watch is made inside the callback, so each case picks its own starting moment, and
        // it outlives run() to be read below.
        c.run(fake.url(), [&] { watch = std::make_unique<freed_block_watch>(c.needles); });
        // A failed ASSERT inside run() leaves only that lambda, possibly before begin(), so the
        // watch may still be null here.
        ASSERT_TRUE(watch);
        EXPECT_EQ(watch->found(), Strings{});
        // Without a freed block the empty result above would prove nothing.
        EXPECT_GT(watch->blocks(), 0u);
        // Ends the watch before seen() copies recorded requests, which hold tokens themselves.
        watch.reset();
        EXPECT_EQ(fake.seen(), c.wire);
    }
}

// The redirect receiver's request heads: one that arrives in two pieces, and
// one longer than a single read (a browser with many cookies for 127.0.0.1),
// are put together without leaving a copy of the code in a freed block. The
// browser is this thread's own socket, so every block the receiver frees is
// seen.
TEST(Wipe, NoFreedBlockOfTheReceiverHoldsTheCodeOfAHeadReadInPieces) {
    const std::string code = "code-5e0c7b1a9d2f4e6b8a3c1d0e9f7a6b5c";
    struct head_case {
        const char* what;
        std::string cookies;  // a Cookie header's value, or empty
        size_t first_piece;   // bytes sent before the receiver's first look
    };
    const head_case cases[] = {
        {"a head in two pieces", "", 60},  // the first holds the whole code
        {"a head over 2,048 bytes", std::string(6000, 'c'), 0},
        {"a head over 2,048 bytes in two pieces", std::string(6000, 'c'), 3000},
    };
    for (const head_case& c : cases) {
        SCOPED_TRACE(c.what);
        qg_receiver* receiver = nullptr;
        ASSERT_EQ(qg_receiver_open(QG_LOOPBACK_IPV4, "/callback", &receiver), QG_OK);
        const std::string uri = qg_receiver_redirect_uri(receiver);
        const int port = std::stoi(uri.substr(uri.rfind(':') + 1));
        std::string head = "GET /callback?code=" + code + "&state=s-1 HTTP/1.1\r\nHost: 127.0.0.1:" +
                           std::to_string(port) + "\r\n";
        if (!c.cookies.empty()) head += "Cookie: theme=" + c.cookies + "\r\n";
        head += "\r\n";
        const std::string_view pieces[] = {std::string_view(head).substr(0, c.first_piece),
                                           std::string_view(head).substr(c.first_piece)};
        qg_test::raw_client browser(port);
        ASSERT_TRUE(browser.connected());

        // The test's own copies of the code are made before the watch and freed after it.
        const Strings needles{code};
        auto watch = std::make_unique<freed_block_watch>(needles);
        if (!pieces[0].empty()) {
            ASSERT_TRUE(browser.send(pieces[0]));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(qg_receiver_wait(receiver, nullptr, 0, nullptr), QG_TIMEOUT);
        }
        ASSERT_TRUE(browser.send(pieces[1]));
        EXPECT_EQ(qg_receiver_wait(receiver, nullptr, 5000, nullptr), QG_OK);
        EXPECT_NE(std::strstr(qg_receiver_callback_url(receiver), code.c_str()), nullptr);
        qg_receiver_close(receiver);
        const Strings found = watch->found();
        const size_t blocks = watch->blocks();
        watch.reset();
        EXPECT_EQ(found, Strings{});
        EXPECT_GT(blocks, 0u);
        EXPECT_EQ(browser.read_all().rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    }
}

}  // namespace
