// Score submissions and achievement unlocks.
#include <cstdint>
#include <string>

#include "publisher_fixture.h"

namespace publisher_test {
namespace {

// Checks score submissions and achievement unlocks against a scripted store: a test sets the
// reply, makes the call through QG_IN_FORM, then compares the request that went out and the record
// read back. Two kinds of fault table follow the good cases, one of arguments that must be refused
// before anything is sent and one of replies that must end as protocol errors. The reply tables
// start from good_score or kGoodAward and alter one place per entry, so both must stay well
// formed.
constexpr int64_t kMaxSafe = 9007199254740991;  // 2^53 - 1

// The defaults -5 and 12 differ, so a reader that swapped score and bestScore would be noticed.
// The game is kGameId because a submission reply naming another game is a fault.
json good_score(int64_t score = -5, int64_t best = 12) {
    return json{{"gameId", kGameId},    {"category", "time-trial"}, {"score", score},
                {"bestScore", best},    {"improved", false},        {"submittedAtUtc", "2024-05-01T10:00:00Z"}};
}

// Game 7 is deliberately not kGameId: an unlock names its own game, and the reply has to match
// that one.
const json kGoodAward{{"gameId", 7}, {"code", "first-blood"}, {"unlockedAtUtc", "2024-05-02T08:00:00Z"}};

class Scores : public PublisherService {
protected:
    // Varies the score alone, with every other argument good. The result comes back raw, so a
    // direct caller wraps it in own.
    qg_result* submit(int64_t score) {
        return QG_IN_FORM(qg_publisher_submit_score, publisher, "p-1", "time-trial", score, kUuid, nullptr);
    }
};

TEST_P(Scores, SubmissionSendsSortedBodyAndReadsReplyAsSent) {
    // "improved" false with a better best score is taken as the store sent it.
    reply_with(good_score());
    // The id goes in as kUpperUuid while the body below expects lower case, so the call has to
    // normalise it before sending.
    const result_ptr result =
        own(QG_IN_FORM(qg_publisher_submit_score, publisher, "p-1", "time-trial", -5, kUpperUuid, nullptr));
    // No argument carries the 42; it comes from the publisher handle. The body is compared as
    // text, so key order counts too.
    expect_request("POST", "/api/store/rankings/v1/scores",
                   R"({"category":"time-trial","gameId":42,)"
                   R"("requestId":"0f8fad5b-d9cb-469f-a165-70867728950e","score":-5,"subject":"p-1"})");
    const qg_score* view = qg_result_score(result.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->game_id, kGameId);
    EXPECT_STREQ(view->category, "time-trial");
    EXPECT_EQ(view->score, -5);
    EXPECT_EQ(view->best_score, 12);
    EXPECT_EQ(view->improved, 0);
    EXPECT_STREQ(view->submitted_at_utc, "2024-05-01T10:00:00Z");
}

// Booleans of a record are exactly 0 or 1.
TEST_P(Scores, ImprovedIsExactlyZeroOrOne) {
    const struct {
        bool sent;
        int read;
    } cases[] = {{false, 0}, {true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        // Built afresh on each pass, so a changed field does not carry over to the next case.
        json reply = good_score();
        reply["improved"] = c.sent;
        reply_with(reply);
        const result_ptr result = own(submit(-5));
        const qg_score* view = qg_result_score(result.get());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->improved, c.read);
    }
}

TEST_P(Scores, ScoresUpToTwoToTheFiftyThreeLessOneTravelExactly) {
    // Up to 2^53 - 1 a double holds each integer exactly, but 2^53 + 1 would round to 2^53. Both
    // ends and zero show that nothing is lost in either direction.
    for (const int64_t score : {kMaxSafe, -kMaxSafe, int64_t{0}}) {
        SCOPED_TRACE(score);
        // Without this the count of 1 below would fail from the second pass on.
        server.clear_requests();
        reply_with(good_score(score, score));
        const result_ptr result = own(submit(score));
        const qg_score* view = qg_result_score(result.get());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->score, score);
        EXPECT_EQ(view->best_score, score);
        ASSERT_EQ(server.request_count(), 1u);
        // The comma closes the number: a search for "score":0 alone would also match a longer
        // number that starts with 0, such as 0.5. It is there because "subject" sorts after
        // "score".
        EXPECT_NE(server.last_request().body.find("\"score\":" + std::to_string(score) + ","),
                  std::string::npos);
    }
}

TEST_P(Scores, SubmissionArgumentFaultsAreRefusedUnsent) {
    const std::string subject_300(300, 's');
    // The inner lambda copies the pointers, not the text, so subject_300 must live until
    // expect_refused has run each entry.
    const auto with = [this](const char* subject, const char* category, const char* request_id) {
        return
            [=] { return QG_IN_FORM(qg_publisher_submit_score, publisher, subject, category, 1, request_id, nullptr); };
    };
    // The first score refused on each side is one past kMaxSafe, 9007199254740992 and its
    // negative. INT64_MIN has no positive counterpart, so a range check that negated the score
    // would overflow on it.
    const argument_fault faults[] = {
        {"NULL handle",
         [this] { return QG_IN_FORM(qg_publisher_submit_score, nullptr, "p-1", "c", 1, kUuid, nullptr); }},
        {"score 2^53", [this] { return submit(kMaxSafe + 1); }},
        {"score -2^53", [this] { return submit(-kMaxSafe - 1); }},
        {"score INT64_MIN", [this] { return submit(INT64_MIN); }},
        {"NULL category", with("p-1", nullptr, kUuid)},
        {"category with upper case", with("p-1", "Time", kUuid)},
        {"NULL subject", with(nullptr, "c", kUuid)},
        {"subject of 300 bytes", with(subject_300.c_str(), "c", kUuid)},
        {"subject with control byte", with("p\x01", "c", kUuid)},
        {"NULL request id", with("p-1", "c", nullptr)},
        {"nil request id", with("p-1", "c", "00000000-0000-0000-0000-000000000000")},
    };
    expect_refused(faults, std::size(faults));
}

TEST_P(Scores, SubmissionReplyFaultsAreProtocol) {
    // Each entry gives a JSON pointer and the value put there; nullopt drops the member and an
    // empty pointer replaces the whole record. The entries 5.0 for a score and 1 for improved show
    // that the JSON type is judged, not just the value.
    const reply_fault faults[] = {
        {"gameId of another game", "/gameId", 7},
        {"gameId missing", "/gameId", std::nullopt},
        {"category empty", "/category", ""},
        {"score above 2^53 - 1", "/score", kMaxSafe + 1},
        {"score below -(2^53 - 1)", "/score", -kMaxSafe - 1},
        {"score a fraction", "/score", 5.5},
        {"score a whole fraction", "/score", 5.0},
        {"score as text", "/score", "5"},
        {"bestScore above 2^53 - 1", "/bestScore", kMaxSafe + 1},
        {"bestScore missing", "/bestScore", std::nullopt},
        {"improved as 1", "/improved", 1},
        {"submittedAtUtc missing", "/submittedAtUtc", std::nullopt},
        {"data an array", "", json::array()},
    };
    expect_protocol(good_score(), faults, std::size(faults), [this] { return submit(-5); }, qg_result_score);
}

TEST_P(Scores, UnlockSendsTheCallersGameNotTheHandles) {
    // Submission refuses a subject of this same length, so the two calls must not share one length
    // check.
    const std::string subject(300, 's');  // longer than any subject the other calls allow
    reply_with(kGoodAward);
    const result_ptr result =
        own(QG_IN_FORM(qg_publisher_unlock, publisher, 7, subject.c_str(), "first-blood", nullptr));
    // The game is the 7 passed in, not the handle's 42, and an unlock carries no request id.
    expect_request("POST", "/api/store/achievements/v1/unlocks",
                   R"({"code":"first-blood","gameId":7,"subject":")" + subject + R"("})");
    const qg_award* view = qg_result_award(result.get());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->game_id, 7);
    EXPECT_STREQ(view->code, "first-blood");
    EXPECT_STREQ(view->unlocked_at_utc, "2024-05-02T08:00:00Z");
}

TEST_P(Scores, UnlockArgumentFaultsAreRefusedUnsent) {
    // Game ids must be positive, so both 0 and -1 are tried. The byte 0xFF occurs nowhere in valid
    // UTF-8.
    const argument_fault faults[] = {
        {"NULL handle", [this] { return QG_IN_FORM(qg_publisher_unlock, nullptr, 7, "p-1", "c", nullptr); }},
        {"game 0", [this] { return QG_IN_FORM(qg_publisher_unlock, publisher, 0, "p-1", "c", nullptr); }},
        {"game -1", [this] { return QG_IN_FORM(qg_publisher_unlock, publisher, -1, "p-1", "c", nullptr); }},
        {"NULL subject", [this] { return QG_IN_FORM(qg_publisher_unlock, publisher, 7, nullptr, "c", nullptr); }},
        {"empty subject", [this] { return QG_IN_FORM(qg_publisher_unlock, publisher, 7, "", "c", nullptr); }},
        {"NULL code", [this] { return QG_IN_FORM(qg_publisher_unlock, publisher, 7, "p-1", nullptr, nullptr); }},
        {"empty code", [this] { return QG_IN_FORM(qg_publisher_unlock, publisher, 7, "p-1", "", nullptr); }},
        {"code not UTF-8", [this] { return QG_IN_FORM(qg_publisher_unlock, publisher, 7, "p-1", "\xFF", nullptr); }},
    };
    expect_refused(faults, std::size(faults));
}

TEST_P(Scores, UnlockReplyFaultsAreProtocol) {
    // The call is for game 7, so a reply naming the handle's 42 is a fault: the check goes by the
    // argument. A null time counts as a fault just as a missing one does.
    const reply_fault faults[] = {
        {"gameId of the handle, not the call", "/gameId", kGameId},
        {"gameId missing", "/gameId", std::nullopt},
        {"gameId 0", "/gameId", 0},
        {"code empty", "/code", ""},
        {"unlockedAtUtc missing", "/unlockedAtUtc", std::nullopt},
        {"unlockedAtUtc null", "/unlockedAtUtc", nullptr},
        {"data null", "", nullptr},
    };
    expect_protocol(
        kGoodAward, faults, std::size(faults),
        [this] { return QG_IN_FORM(qg_publisher_unlock, publisher, 7, "p-1", "first-blood", nullptr); },
        qg_result_award);
}

QG_IN_BOTH_FORMS(Scores);

}  // namespace
}  // namespace publisher_test
