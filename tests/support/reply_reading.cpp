/*
 * Puts a reply body through the library's own reader for a chosen call and gives the result as
 * text. reply_handles opens the handles that calls are started on; plan_of starts one call on a
 * queue, without running it, and hands back the plan kept there. read_through then fills a fresh
 * result from the body's blocks under that plan, and describe_result writes out what the result
 * holds. blocks_of cuts a body into the pieces read_through takes. The plan belongs to the queued
 * call, so the queue has to outlive its use.
 */
#include "reply_reading.h"

#include <functional>
#include <memory>
#include <sstream>

#include "core/call_frame.h"
#include "core/result.h"
#include "queue/queue.h"
#include "transport/http_exchange.h"

namespace qg_test {
namespace {

constexpr int kGame = 4021;
constexpr const char* kBase = "http://127.0.0.1:9";  // nothing is sent
constexpr const char* kUuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr const char* kReportId = "rp_0123456789abcdef0123456789abcdef";

using handles = reply_handles;
using start_fn = std::function<qg_call_id(qg_queue*, const handles&)>;

// In the fuzzer's order: a corpus file's first byte, from 'a', picks one.
const std::vector<start_fn>& operations() {
    // The position is what matters: index 7, the standings call, is picked by 'h'. A new operation
    // belongs at the end, or existing corpus files would drive a different call. The last two need
    // no handle, as they take the base URL themselves.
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

// Fields as text, one after the other.
class description {
public:
    // For values that stream as they are. C strings go through `text`, because streaming a null
    // char pointer is undefined.
    template <typename Value>
    description& add(const char* name, const Value& value) {
        out_ << name << '=' << value << ';';
        return *this;
    }
    // The quotes keep a missing string apart from an empty one and from the word itself: NULL, ""
    // and "NULL" all read differently.
    description& text(const char* name, const char* value) {
        out_ << name << '=' << (value != nullptr ? "\"" + std::string(value) + "\"" : std::string("NULL")) << ';';
        return *this;
    }
    // Ids 1 and 2 under the name content give content=[1,2,]; and an empty list gives content=[];
    // without touching the ids pointer.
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

}  // namespace

reply_handles::reply_handles() {
    qg_player_open(kBase, kGame, "token", &player);
    qg_publisher_open(kBase, kGame, "key", &publisher);
    qg_reporter_open(kBase, kGame, 7, "key", &reporter);
}

reply_handles::~reply_handles() {
    qg_player_close(player);
    qg_publisher_close(publisher);
    qg_reporter_close(reporter);
}

// An index given to plan_of must be below this count; it is not checked there.
size_t operation_count() { return operations().size(); }

// The returned pointer is owned by the call inside `queue`: the caller must not free it, nor use
// it once the queue has let the call go. An id with no entry in the queue gives null, to be tested
// before read_through.
qg::call_plan* plan_of(size_t index, qg_queue* queue, const reply_handles& handles) {
    const qg_call_id id = operations()[index](queue, handles);
    const auto found = queue->calls.find(id);
    return found != queue->calls.end() ? found->second->plan.get() : nullptr;
}

std::string read_through(qg::call_plan& plan, const std::vector<std::string_view>& body,
                         const qg::reply_shape* reads) {
    // The result is released by qg_result_free, not by delete, on each way out; the text returned
    // is a copy and does not depend on it.
    std::unique_ptr<qg_result, void (*)(qg_result*)> result(new qg_result(), qg_result_free);
    // No exchange took place to set the status, so 200 is put in by hand to match a body read as a
    // success.
    result->http_status = 200;
    const bool done = qg::run_in_frame(*result, [&](qg_result& r) {
        // The blocks are the pieces of one body in order. They are only views, so the bytes behind
        // them must stay alive during the call.
        qg::read_reply_into(r, plan, qg::read_success_reply(body.data(), body.size(), plan.envelope, plan.allow_empty, reads));
    });
    return done ? describe_result(result.get()) : "out of memory";
}

// Asks each payload accessor in turn and writes a section for those that return one, so an
// unexpected second payload would show as well. Sections come in a fixed order, which makes the
// texts of two results comparable.
std::string describe_result(const qg_result* r) {
    description d;
    d.add("error", qg_result_error(r)).text("detail", qg_result_detail(r)).add("status", qg_http_status(r))
        .add("retry", qg_retry_after(r)).text("code", qg_error_code(r));
    if (const qg_player_record* p = qg_result_player(r)) {
        d.add("player", p->game_id).text("subject", p->subject).add("entitled", p->entitled)
            .ids("content", p->content_game_ids).ids("expansion", p->expansion_game_ids)
            .add("seconds", p->total_seconds).membership(p->membership).beta(p->beta_access)
            .add("banned", qg_result_player_banned(r));
    }
    // The marker membership=1; tells a membership payload from the one printed inside a player
    // record, which has no such marker.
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
        // The viewer's rank and score reuse the names written for the entries; only their place
        // after state sets them apart.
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
        // Optional here, unlike in a player record: a null pointer writes nothing, while a
        // membership without an offer writes offer=NULL;.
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

// The blocks are views into `body`, not copies, so its bytes must outlive them. Block size 4 cuts
// 10 bytes into 4, 4 and 2; size 0 gives the whole body as one block, and an empty body gives no
// blocks at any size.
std::vector<std::string_view> blocks_of(std::string_view body, size_t block) {
    std::vector<std::string_view> blocks;
    if (block == 0 && !body.empty()) blocks.push_back(body);
    // The test for 0 keeps the loop from running forever, as a step of 0 would never reach the
    // end.
    for (size_t at = 0; block != 0 && at < body.size(); at += block) blocks.push_back(body.substr(at, block));
    return blocks;
}

}  // namespace qg_test
