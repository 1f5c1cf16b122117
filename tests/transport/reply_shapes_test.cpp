// Reading only what a call reads gives the very result of reading the whole
// reply: every reply of the fuzz corpus, and the cases below that aim at the
// parts left out, go through each operation's reader twice, once on the whole
// document and once on the document its table builds (the body in one block
// and cut into small blocks), and every field of the two results must match.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/call_frame.h"
#include "queue/queue.h"
#include "quorvel_game.h"
#include "transport/call_plan.h"
#include "transport/http_exchange.h"

namespace {

constexpr int kGame = 4021;
constexpr const char* kBase = "http://127.0.0.1:9";  // nothing is sent
constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kReportId = "rp_0123456789abcdef0123456789abcdef";

struct handles {
    qg_player* player = nullptr;
    qg_publisher* publisher = nullptr;
    qg_reporter* reporter = nullptr;
    handles() {
        EXPECT_EQ(qg_player_open(kBase, kGame, "token", &player), QG_OK);
        EXPECT_EQ(qg_publisher_open(kBase, kGame, "key", &publisher), QG_OK);
        EXPECT_EQ(qg_reporter_open(kBase, kGame, 7, "key", &reporter), QG_OK);
    }
    ~handles() {
        qg_player_close(player);
        qg_publisher_close(publisher);
        qg_reporter_close(reporter);
    }
};

using start_fn = std::function<qg_call_id(qg_queue*, const handles&)>;

// In the fuzzer's order: a corpus file's first byte, from 'a', picks one.
const std::vector<start_fn>& operations() {
    static const std::vector<start_fn> all = {
        [](qg_queue* q, const handles& h) { return qg_player_read_start(q, h.player, nullptr); },
        [](qg_queue* q, const handles& h) { return qg_player_membership_start(q, h.player, nullptr); },
        [](qg_queue* q, const handles& h) { return qg_player_beta_start(q, h.player, nullptr); },
        [](qg_queue* q, const handles& h) { return qg_publisher_read_start(q, h.publisher, "p-1", nullptr); },
        [](qg_queue* q, const handles& h) { return qg_player_friends_start(q, h.player, "c-1", nullptr); },
        [](qg_queue* q, const handles& h) { return qg_publisher_friends_start(q, h.publisher, "p-1", nullptr, nullptr); },
        [](qg_queue* q, const handles& h) { return qg_player_rankings_start(q, h.player, nullptr); },
        [](qg_queue* q, const handles& h) {
            return qg_player_standings_start(q, h.player, "high_score", nullptr, 10, nullptr);
        },
        [](qg_queue* q, const handles& h) {
            return qg_player_playtime_start(q, h.player, kUuid, QG_PLAY_HEARTBEAT, 3, nullptr);
        },
        [](qg_queue* q, const handles& h) { return qg_publisher_redeem_start(q, h.publisher, "ticket", nullptr); },
        [](qg_queue* q, const handles& h) {
            return qg_publisher_ban_player_start(q, h.publisher, kUuid, "p-1", "cheat", nullptr, nullptr, nullptr);
        },
        [](qg_queue* q, const handles& h) { return qg_publisher_player_ban_start(q, h.publisher, "p-1", nullptr); },
        [](qg_queue* q, const handles& h) {
            return qg_player_report_player_start(q, h.player, kUuid, "p-2", QG_REPORT_REASON_SPAM, nullptr, nullptr);
        },
        [](qg_queue* q, const handles& h) {
            return qg_publisher_report_player_start(q, h.publisher, kUuid, "p-2", QG_REPORT_REASON_SPAM, nullptr,
                                                    nullptr, nullptr, nullptr);
        },
        [](qg_queue* q, const handles& h) { return qg_publisher_report_status_start(q, h.publisher, kReportId, nullptr); },
        [](qg_queue* q, const handles& h) {
            return qg_publisher_submit_score_start(q, h.publisher, "p-1", "time-trial", -5, kUuid, nullptr);
        },
        [](qg_queue* q, const handles& h) {
            return qg_publisher_unlock_start(q, h.publisher, 7, "p-1", "first-blood", nullptr);
        },
        [](qg_queue* q, const handles& h) { return qg_reporter_report_start(q, h.reporter, 5, 9, 1, 3, 10, nullptr); },
        [](qg_queue* q, const handles&) { return qg_refresh_start(q, kBase, "client", "rt-1", nullptr); },
        [](qg_queue* q, const handles&) { return qg_revoke_start(q, kBase, "client", "at-1", 1, nullptr); },
    };
    return all;
}

// Every field of a result, as text.
class description {
public:
    template <typename Value>
    description& add(const char* name, const Value& value) {
        out_ << name << '=' << value << ';';
        return *this;
    }
    description& text(const char* name, const char* value) {
        out_ << name << '=' << (value != nullptr ? "\"" + std::string(value) + "\"" : std::string("NULL")) << ';';
        return *this;
    }
    description& ids(const char* name, const qg_game_id_list& list) {
        out_ << name << "=[";
        for (size_t i = 0; i < list.count; ++i) out_ << list.ids[i] << ',';
        out_ << "];";
        return *this;
    }
    description& membership(const qg_membership& m) {
        return text("offer", m.offer_id).add("active", m.active).text("as_of", m.as_of).text("until", m.valid_until);
    }
    description& beta(const qg_beta_access& b) {
        return add("beta_game", b.game_id).add("program", b.program_id).text("state", b.state).text("expires",
                                                                                                    b.expires_at_utc);
    }
    description& ranking(const qg_ranking& r) {
        return text("code", r.code).text("title", r.title).text("order", r.order).text("unit", r.unit);
    }
    description& ban_record(const qg_ban_record& b) {
        return text("ban", b.ban_id).add("game", b.game_id).text("reason", b.reason_code).text("state", b.state)
            .text("issued", b.issued_at_utc).text("removed", b.removed_at_utc).add("revision", b.revision);
    }
    std::string str() const { return out_.str(); }

private:
    std::ostringstream out_;
};

std::string describe(const qg_result* r) {
    description d;
    d.add("error", qg_result_error(r)).text("detail", qg_result_detail(r)).add("status", qg_http_status(r))
        .add("retry", qg_retry_after(r)).text("code", qg_error_code(r));
    if (const qg_player_record* p = qg_result_player(r)) {
        d.add("player", p->game_id).text("subject", p->subject).add("entitled", p->entitled)
            .ids("content", p->content_game_ids).ids("expansion", p->expansion_game_ids)
            .add("seconds", p->total_seconds).membership(p->membership).beta(p->beta_access)
            .add("banned", qg_result_player_banned(r));
    }
    if (const qg_membership* m = qg_result_membership(r)) d.add("membership", 1).membership(*m);
    if (const qg_beta_access* b = qg_result_beta(r)) d.add("beta", 1).beta(*b);
    if (const qg_friends_page* f = qg_result_friends(r)) {
        d.text("self", f->self).text("next", f->next_cursor).add("friends", f->count);
        for (size_t i = 0; i < f->count; ++i) d.text("friend", f->friends[i]);
    }
    if (const qg_rankings* list = qg_result_rankings(r)) {
        d.add("rankings", list->count);
        for (size_t i = 0; i < list->count; ++i) d.ranking(list->rankings[i]);
    }
    if (const qg_standings* s = qg_result_standings(r)) {
        d.add("standings", s->game_id).ranking(s->category).text("next", s->next_cursor).add("count", s->count);
        for (size_t i = 0; i < s->count; ++i) {
            const qg_standing& e = s->entries[i];
            d.add("rank", e.rank).text("name", e.display_name).text("handle", e.handle).add("score", e.score)
                .add("viewer", e.is_viewer);
        }
        d.text("state", s->viewer.state).add("rank", s->viewer.rank).add("score", s->viewer.score);
    }
    if (const qg_play_session* p = qg_result_play(r)) {
        d.add("play", p->game_id).text("session", p->session_id).add("seconds", p->total_seconds)
            .add("active", p->active).add("preview", p->preview);
    }
    if (const qg_redemption* x = qg_result_redemption(r)) {
        d.add("redemption", x->game_id).add("build", x->build_id).text("subject", x->subject)
            .text("purpose", x->purpose).add("preview", x->preview).ids("content", x->content_game_ids)
            .ids("expansion", x->expansion_game_ids);
        if (x->membership != nullptr) d.membership(*x->membership);
        if (x->beta_access != nullptr) d.beta(*x->beta_access);
    }
    if (const qg_ban* b = qg_result_ban(r)) d.ban_record(b->record).text("subject", b->subject).text("outcome", b->outcome);
    if (const qg_player_ban* b = qg_result_player_ban(r)) {
        d.add("player_ban", b->game_id).text("subject", b->subject).add("banned", b->banned);
        if (b->ban != nullptr) d.ban_record(*b->ban);
    }
    if (const qg_conduct_report* c = qg_result_conduct_report(r)) {
        d.text("report", c->report_id).text("state", c->state).text("outcome", c->outcome);
    }
    if (const qg_score* s = qg_result_score(r)) {
        d.add("score", s->game_id).text("category", s->category).add("value", s->score).add("best", s->best_score)
            .add("improved", s->improved).text("at", s->submitted_at_utc);
    }
    if (const qg_award* a = qg_result_award(r)) d.add("award", a->game_id).text("code", a->code).text("at", a->unlocked_at_utc);
    if (const qg_server_report* s = qg_result_server(r)) {
        d.add("server", s->server_id).add("game", s->game_id).add("generation", s->generation)
            .add("sequence", s->sequence).text("at", s->received_at_utc);
    }
    if (const qg_tokens* t = qg_result_tokens(r)) {
        d.text("access", t->access_token).text("refresh", t->refresh_token).add("expires", t->expires_in);
    }
    return d.str();
}

// The body cut into blocks of `block` bytes (0: one block).
std::vector<std::string_view> blocks_of(std::string_view body, size_t block) {
    std::vector<std::string_view> blocks;
    if (block == 0 && !body.empty()) blocks.push_back(body);
    for (size_t at = 0; block != 0 && at < body.size(); at += block) blocks.push_back(body.substr(at, block));
    return blocks;
}

class ReplyShapes : public ::testing::Test {
protected:
    // The plan of the operation's call, taken from a queue it was started on.
    qg::call_plan& plan_of(size_t operation) {
        const qg_call_id id = operations()[operation](queue_.get(), handles_);
        EXPECT_NE(id, 0u);
        return *queue_->calls.at(id)->plan;
    }

    // The result of a 200 reply read through the plan, with `reads` (NULL: the whole reply).
    static std::string read(qg::call_plan& plan, const std::vector<std::string_view>& body,
                            const qg::reply_shape* reads) {
        std::unique_ptr<qg_result, void (*)(qg_result*)> result(new qg_result(), qg_result_free);
        result->http_status = 200;
        EXPECT_TRUE(qg::run_in_frame(*result, [&](qg_result& r) {
            qg::read_reply_into(r, plan, qg::read_success_reply(body, plan.envelope, plan.allow_empty, reads));
        }));
        return describe(result.get());
    }

    // Both ways, the body whole and in blocks; returns the whole document's result.
    std::string expect_same(size_t operation, const std::string& body, const std::string& name) {
        qg::call_plan& plan = plan_of(operation);
        const std::string whole = read(plan, blocks_of(body, 0), nullptr);
        for (size_t block : {0, 1, 3, 7}) {
            EXPECT_EQ(read(plan, blocks_of(body, block), plan.reads), whole)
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
    handles handles_;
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
        const size_t operation = static_cast<uint8_t>(input[0] - 'a') % operations().size();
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
