// The reply buffer: one block when the head declares the length, bounded
// blocks without it, never past the 2 MiB cap; and replies that arrive in
// chunks (no Content-Length) read as they do in one piece, a string left
// out crossing the blocks, at the cap's edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "owners.h"
#include "quorvel_game.h"
#include "raw_server.h"
#include "transport/reply_buffer.h"

namespace {

using qg_test::result_ptr;

// 2 * 1024 * 1024 bytes. The refusal text compared at the end of the chunked test spells out the
// same number, so the two must change together.
constexpr size_t kCap = 2097152;

size_t total(const qg::block_views& views) {
    size_t bytes = 0;
    for (size_t i = 0; i < views.size(); ++i) bytes += views.data()[i].size();
    return bytes;
}

TEST(ReplyBuffer, TakesOneBlockForADeclaredLengthAndBoundedBlocksOtherwise) {
    struct sizing {
        const char* what;
        uint64_t declared;  // 0: none
        std::vector<size_t> pieces;
        size_t blocks;      // expected
    };
    // The pieces of the first case add up to the declared 300000, so one block holds them all.
    // With 100 declared and 150 sent, the last 50 bytes need a second block. The ten undeclared
    // pieces make 163840 bytes, which three 64 KiB blocks could hold; expecting five pins that the
    // early blocks are smaller.
    const sizing cases[] = {
        {"declared, in pieces", 300000, {1, 16384, 16384, 100000, 167231}, 1},
        {"declared at the cap", kCap, {kCap / 2, kCap / 2}, 1},
        {"declared above the cap, sent within it", kCap + 1, {70000, 70000}, 2},
        {"declared shorter than sent", 100, {100, 50}, 2},
        {"none: blocks grow to 64 KiB", 0, {16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384, 16384}, 5},
        {"none: a piece larger than a block", 0, {100, 200000}, 2},
    };
    for (const sizing& c : cases) {
        qg::reply_buffer buffer;
        if (c.declared != 0) buffer.expect(c.declared);
        std::string sent;
        size_t largest = 65536;  // no block is larger, unless the length was declared or one piece is
        // A length above the cap does not raise the bound: for kCap + 1 only the 70000-byte pieces
        // do.
        if (c.declared <= kCap) largest = std::max<size_t>(largest, c.declared);
        for (size_t n : c.pieces) {
            largest = std::max(largest, n);
            // The letter follows from the offset, so neighbouring pieces differ (offsets 0, 1 and
            // 16385 give a, b and f) and a swapped or lost piece shows in the joined text.
            const std::string piece(n, static_cast<char>('a' + sent.size() % 26));
            ASSERT_TRUE(buffer.append(piece.data(), piece.size())) << c.what;
            sent += piece;
        }
        const qg::block_views views = buffer.blocks();
        EXPECT_EQ(views.size(), c.blocks) << c.what;
        std::string joined;
        for (size_t i = 0; i < views.size(); ++i) {
            joined.append(views.data()[i]);
            EXPECT_LE(views.data()[i].size(), largest) << c.what;
        }
        EXPECT_EQ(joined, sent) << c.what;
        EXPECT_EQ(buffer.size(), sent.size()) << c.what;
    }
}

TEST(ReplyBuffer, RefusesABytePastTheCapAndKeepsWhatItHad) {
    qg::reply_buffer buffer;
    const std::string half(kCap / 2, 'x');
    ASSERT_TRUE(buffer.append(half.data(), half.size()));
    // One byte short of the cap, so that the next two single-byte appends fall on either side of
    // the edge.
    ASSERT_TRUE(buffer.append(half.data(), half.size() - 1));
    EXPECT_TRUE(buffer.append("y", 1));  // the cap itself
    EXPECT_FALSE(buffer.append("z", 1));
    EXPECT_EQ(buffer.size(), kCap);
    // Summed from the views, not the buffer's own count, so a refused byte that was stored anyway
    // would show.
    EXPECT_EQ(total(buffer.blocks()), kCap);
}

// A reply in chunks of `chunk` bytes, without Content-Length.
std::string chunked_reply(const std::string& body, size_t chunk) {
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                        "Connection: close\r\n\r\n";
    char size[32];
    // `chunk` must not be 0, or the loop would never advance; the last piece may be shorter.
    for (size_t at = 0; at < body.size(); at += chunk) {
        const std::string piece = body.substr(at, chunk);
        // Chunk sizes are written in hexadecimal: 977 goes out as 3d1.
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        reply += size + piece + "\r\n";
    }
    // A chunk of size zero ends the body, as no length was announced.
    return reply + "0\r\n\r\n";
}

TEST(ReplyBuffer, ChunkedRepliesReadAsWholeOnesUpToTheCap) {
    // Guards `reply`, which the test replaces between calls while the server's handler reads it.
    // Both are declared before the server, so they outlive it.
    std::mutex mutex;
    std::string reply;
    qg_test::raw_server server([&](qg_test::raw_connection& c) {
        qg_test::raw_request request;
        if (!c.read_request(request)) return;
        std::string sending;
        {
            std::lock_guard<std::mutex> lock(mutex);
            sending = reply;
        }
        c.send(sending);
    });
    qg_player* player = nullptr;
    ASSERT_EQ(qg_player_open(server.base_url().c_str(), 42, "token", &player), QG_OK);

    const std::string head = R"({"succeeded":true,"data":{"offerId":"gold","active":true,"notes":")";
    const std::string tail = R"(","asOf":"2026-01-01","validUntil":null}})";
    // Builds a body of exactly `size` bytes, which must be at least the 107 of head and tail, or
    // the subtraction wraps around. For 200000 the padding is 199893 bytes: 19989 units of 10
    // bytes, then 3 dots, so no escape or character is cut short.
    const auto padded = [&](size_t size) {
        const std::string unit = "\\u00e9\xE2\x82\xAC.";  // an escape and UTF-8, across blocks
        const size_t length = size - head.size() - tail.size();
        std::string pad;
        for (size_t i = 0; i < length / unit.size(); ++i) pad += unit;
        pad.append(length % unit.size(), '.');
        return head + pad + tail;
    };
    struct chunked {
        const char* what;
        std::string body;
        size_t chunk;
        qg_error expected;
    };
    // A 977-byte chunk moves each boundary 7 places along the 10-byte unit, so in turn the cuts
    // fall at every position inside the escape and the UTF-8 character.
    const chunked cases[] = {
        {"small chunks", padded(200000), 977, QG_OK},
        {"chunks larger than a block", padded(300000), 100003, QG_OK},
        {"exactly the cap", padded(kCap), 65521, QG_OK},
        {"one byte over the cap", padded(kCap + 1), 65521, QG_PROTOCOL},
    };
    for (const chunked& c : cases) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            reply = chunked_reply(c.body, c.chunk);
        }
        result_ptr r(qg_player_membership(player, nullptr));
        EXPECT_EQ(qg_result_error(r.get()), c.expected) << c.what << ": " << qg_result_detail(r.get());
        if (c.expected == QG_OK) {
            const qg_membership* m = qg_result_membership(r.get());
            ASSERT_NE(m, nullptr) << c.what;
            EXPECT_STREQ(m->offer_id, "gold") << c.what;
            // This member follows the padding, so reading it shows that the long string was
            // skipped to its true end.
            EXPECT_STREQ(m->as_of, "2026-01-01") << c.what;
        } else {
            EXPECT_STREQ(qg_result_detail(r.get()), "the reply is longer than 2097152 bytes") << c.what;
        }
    }
    // One connection per case: the oversized reply is not asked for again.
    EXPECT_EQ(server.connections(), std::size(cases));
    qg_player_close(player);
}

}  // namespace
