// Reading only what a call reads gives the very result of reading the whole
// reply: every reply of the fuzz corpus, and the cases below that aim at the
// parts left out, go through each operation's reader twice, once on the whole
// document and once on the document its table builds (the body in one block
// and cut into small blocks), and every field of the two results must match.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "quorvel_game.h"
#include "reply_reading.h"

namespace {

using qg_test::blocks_of;
using qg_test::read_through;

class ReplyShapes : public ::testing::Test {
protected:
    // Both ways, the body whole and in blocks; returns the whole document's result.
    std::string expect_same(size_t operation, const std::string& body, const std::string& name) {
        qg::call_plan* plan = qg_test::plan_of(operation, queue_.get(), handles_);
        if (plan == nullptr) {
            ADD_FAILURE() << "operation " << operation << " did not start";
            return {};
        }
        const std::string whole = read_through(*plan, blocks_of(body, 0), nullptr);
        for (size_t block : {0, 1, 3, 7}) {
            EXPECT_EQ(read_through(*plan, blocks_of(body, block), plan->reads), whole)
                << name << " (operation " << operation << ", blocks of " << block << ")";
        }
        return whole;
    }

    struct queue_deleter {
        void operator()(qg_queue* q) const { qg_queue_free(q); }
    };
    std::unique_ptr<qg_queue, queue_deleter> queue_{[] {
        qg_queue* q = nullptr;
        qg_queue_create(&q);
        return q;
    }()};
    qg_test::reply_handles handles_;
};

TEST_F(ReplyShapes, EveryCorpusReplyReadsAlikeWholeAndShaped) {
    const std::filesystem::path corpus(QG_REPLY_CORPUS);
    std::error_code error;
    // A build run elsewhere (under Wine) may not see the source tree.
    if (!std::filesystem::is_directory(corpus, error)) GTEST_SKIP() << "no corpus at " << QG_REPLY_CORPUS;
    int files = 0, successes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string input((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (input.empty()) continue;
        const size_t operation = static_cast<uint8_t>(input[0] - 'a') % qg_test::operation_count();
        ++files;
        const std::string name = entry.path().filename().string();
        if (expect_same(operation, input.substr(1), name).rfind("error=0;", 0) == 0) ++successes;
    }
    EXPECT_GE(files, 20);
    EXPECT_GE(successes, 20);  // the seeds are good replies: the readers themselves ran
}

// Replies whose left-out parts are where they could differ: strings the
// lexer would refuse, duplicate keys, a read member holding a container,
// lists past a page, nesting, a record that is not an object.
TEST_F(ReplyShapes, LeftOutPartsAreCheckedAndReadAlike) {
    const std::string player = R"("gameId":4021,"subject":"p-1","entitled":true,"contentGameIds":[1,2],)"
                               R"("expansionGameIds":[],"totalSeconds":5,"membership":{"offerId":null,)"
                               R"("active":false,"asOf":"2026","validUntil":null},"betaAccess":{"gameId":4021,)"
                               R"("programId":null,"state":"none","expiresAtUtc":null})";
    const auto record = [&](const std::string& extra) {
        return R"({"succeeded":true,"data":{)" + player + extra + "}}";
    };
    const std::string friends = R"({"succeeded":true,"data":{"self":"me","nextCursor":null,"friends":)";
    std::string many;
    for (int i = 0; i < 60; ++i) many += std::string(i == 0 ? "" : ",") + "\"f" + std::to_string(i) + "\"";
    struct reply_case {
        const char* what;
        size_t operation;
        std::string body;
        bool succeeds;
    };
    const reply_case cases[] = {
        {"escapes and every UTF-8 length", 0,
         record(R"(,"notes":"a\"b\\c\/\b\f\n\r\t\u00e9\ud83d\ude00 é € 😀 \u0000")"), true},
        {"a byte sequence that is not UTF-8", 0, record(",\"notes\":\"\xC0\xAF\""), false},
        {"a surrogate encoded in UTF-8", 0, record(",\"notes\":\"\xED\xA0\x80\""), false},
        {"beyond U+10FFFF", 0, record(",\"notes\":\"\xF4\x90\x80\x80\""), false},
        {"a sequence cut short", 0, record(",\"notes\":\"\xE2\x82\""), false},
        {"a lone low surrogate", 0, record(R"(,"notes":"\udc00")"), false},
        {"a high surrogate without its low one", 0, record(R"(,"notes":"\ud800x")"), false},
        {"a high surrogate before a non-surrogate", 0, record(R"(,"notes":"\ud800\u0041")"), false},
        {"a control byte", 0, record(",\"notes\":\"a\tb\""), false},
        {"an unknown escape", 0, record(R"(,"notes":"\x")"), false},
        {"short hex digits", 0, record(R"(,"notes":"\u12g4")"), false},
        {"a string without its end", 0, record(",\"notes\":\"abc"), false},
        {"a string inside left-out nesting", 0, record(R"(,"m":[{"k":["\u00e9",{"\"":"x"}]}])"), true},
        {"bad UTF-8 inside left-out nesting", 0, record(",\"m\":[{\"k\":[\"\xFF\"]}]"), false},
        {"a key inside left-out nesting that is not UTF-8", 0, record(",\"m\":{\"\xFE\":1}"), false},
        {"a number followed by a quote", 0, record(R"(,"n":1"x":2)"), false},
        {"a number out of range", 0, record(R"(,"n":1e999)"), false},
        {"left-out literals and numbers", 0, record(R"(,"n":[true,false,null,-0.5e+3,18446744073709551616])"), true},
        {"a read member given twice, the last kept", 0, record(R"(,"subject":"p-2")"), true},
        {"a left-out member given twice", 0, record(R"(,"x":{"a":1},"x":"y")"), true},
        {"a read text that is an object", 0, record(R"(,"subject":{"a":"b"})"), false},
        {"a list element that is an array", 0, record(R"(,"contentGameIds":[1,[2,3]])"), false},
        {"a record that is an array", 0, record(R"(,"membership":["x"])"), false},
        {"the ban flag as a record", 0, record(R"(,"banned":{"x":1})"), false},
        {"the envelope's own extras", 0,
         R"({"trace":{"id":"x"},"succeeded":true,"data":{)" + player + R"(},"more":[1]})", true},
        {"trailing bytes after the reply", 0, record("") + " x", false},
        {"a page of 50", 4, friends + "[" + many.substr(0, many.find("\"f50\"") - 1) + "]}}", true},
        {"a page of 60", 4, friends + "[" + many + "]}}", false},
        {"a page of 60 whose tail is broken", 4, friends + "[" + many + ",\"\xFF\"]}}", false},
        {"a page of 60 whose tail holds containers", 4, friends + "[" + many + R"(,{"a":[1]},[]]}})", false},
        {"a friend id that is an object", 4, friends + R"(["a",{"b":"c"}]}})", false},
        {"standings entries with extras", 7,
         R"({"succeeded":true,"data":{"gameId":4021,"category":{"code":"c","title":"t","order":"o","unit":null,)"
         R"("x":[1]},"entries":[{"rank":1,"displayName":null,"handle":"h","score":3,"isViewer":false,"y":"z"}],)"
         R"("nextCursor":null,"viewer":{"state":"unranked","rank":null,"score":null,"w":{}}}})",
         true},
        {"rankings with extras", 6,
         R"({"succeeded":true,"data":[{"code":"c","title":"t","order":"o","unit":"u","x":"\ud83d\ude00"},7]})",
         false},
        {"a token reply with extras", 18,
         R"({"token_type":"bearer","access_token":"at","expires_in":5,"id_token":"x.y.z","scope":["a"]})", true},
        {"a revocation answered with an object", 19, R"({"a":[1,{"b":"\u00e9"}]})", true},
        {"a revocation answered with broken JSON", 19, "{\"a\":\"\xFF\"}", false},
    };
    for (const reply_case& c : cases) {
        const std::string whole = expect_same(c.operation, c.body, c.what);
        EXPECT_EQ(whole.rfind("error=0;", 0) == 0, c.succeeds) << c.what << ": " << whole;
    }
}

// A left-out member nested half a million deep is read through and let go.
TEST_F(ReplyShapes, DeepLeftOutNestingIsReadThrough) {
    const size_t depth = 500000;
    const std::string head = R"({"succeeded":true,"data":{"offerId":null,"active":true,"asOf":"2026",)"
                             R"("validUntil":null,"deep":)";
    const std::string good = head + std::string(depth, '[') + std::string(depth, ']') + "}}";
    const std::string cut = head + std::string(depth, '[') + std::string(depth - 1, ']') + "}}";
    EXPECT_EQ(expect_same(1, good, "deep").rfind("error=0;", 0), 0u);
    EXPECT_NE(expect_same(1, cut, "deep, one bracket short").rfind("error=0;", 0), 0u);
}

}  // namespace
