/*
 * Starts one request at a time on a call queue, runs the queue until that request's result can be
 * taken, and reduces the reply to a small number. The three requests each exist twice, through the
 * C functions and through the C++ classes, with matching arguments so that both paths do the same
 * work. open_queues must have filled the handles before a request is made, and close_queues
 * releases them. A failed run, an error result or an unexpected reply surfaces as
 * std::runtime_error.
 */
#include "queue_calls.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "replies.h"

namespace qg_bench {
namespace {

// Limits one run of the queue, not the whole call: both finish loops run again until the result is
// there.
constexpr int kRunLimitMs = 1000;

// Frees the result even when a later check throws.
struct result_deleter {
    void operator()(qg_result* result) const { qg_result_free(result); }
};
using result_ptr = std::unique_ptr<qg_result, result_deleter>;

void check(int error, int http_status, const char* call) {
    if (error != QG_OK) {
        throw std::runtime_error(std::string(call) + ": " + qg_error_name(error) + ", HTTP " +
                                 std::to_string(http_status));
    }
}

// Runs the C queue until the call's result can be taken.
result_ptr c_finish(qg_queue* queue, qg_call_id id, const char* call) {
    // An id of 0 stands for a call that never started, so the loop below would have nothing to
    // wait for.
    if (id == 0) throw std::runtime_error(std::string(call) + ": not started");
    qg_result* result = nullptr;
    // The take comes before the run, so a result that is already there costs no extra pass.
    while ((result = qg_queue_take(queue, id)) == nullptr) {
        if (qg_queue_run(queue, kRunLimitMs) != QG_OK) throw std::runtime_error(std::string(call) + ": run failed");
    }
    // Ownership moves here before check, which may throw; the raw pointer stays usable while
    // `owned` lives.
    result_ptr owned(result);
    check(qg_result_error(result), qg_http_status(result), call);
    return owned;
}

quorvel::result cpp_finish(quorvel::queue& queue, quorvel::call call, const char* name) {
    while (!call.ready()) {
        if (queue.run(std::chrono::milliseconds(kRunLimitMs)) != quorvel::error_category::ok) {
            throw std::runtime_error(std::string(name) + ": run failed");
        }
    }
    // The dereference relies on the loop above having seen ready() return true.
    quorvel::result result = std::move(*call.take());
    // The cast relies on the C++ categories having the same numbers as the C error codes.
    check(static_cast<int>(result.category()), result.http_status(), name);
    return result;
}

}  // namespace

void open_queues(const char* base_url, queue_handles& handles) {
    // The first C open that fails stops the chain; the C++ side is still opened, and both are
    // judged together below.
    const bool c_side = qg_queue_create(&handles.c_queue) == QG_OK &&
                        qg_player_open(base_url, kGameId, kToken, &handles.c_player) == QG_OK &&
                        qg_reporter_open(base_url, kGameId, kServerId, kApiKey, &handles.c_reporter) == QG_OK;
    handles.queue = quorvel::queue::create().handle;
    handles.player = quorvel::player::open(base_url, kGameId, kToken).handle;
    handles.reporter = quorvel::reporter::open(base_url, kGameId, kServerId, kApiKey).handle;
    if (!c_side || !handles.queue || !handles.player || !handles.reporter) {
        // Releases whatever did open, so the caller has nothing to close after the throw.
        close_queues(handles);
        throw std::runtime_error("cannot open the queues and their handles");
    }
}

void close_queues(queue_handles& handles) {
    qg_player_close(handles.c_player);
    qg_reporter_close(handles.c_reporter);
    qg_queue_free(handles.c_queue);
    // Clears the C pointers, so that no closed handle stays behind in the struct.
    handles = queue_handles{};
}

// With player_reply() the value is a subject of 23 bytes plus 3 content ids, 26.
size_t c_queue_read(queue_handles& handles) {
    const auto result = c_finish(handles.c_queue, qg_player_read_start(handles.c_queue, handles.c_player, nullptr),
                                 "qg_player_read_start");
    const qg_player_record* record = qg_result_player(result.get());
    if (record->game_id != kGameId) throw std::runtime_error("qg_player_read_start: wrong record");
    return std::strlen(record->subject) + record->content_game_ids.count;
}

// With standings_reply() the value is 50 entries plus the viewer's rank 17, 67.
size_t c_queue_standings(queue_handles& handles) {
    const auto result = c_finish(
        handles.c_queue,
        qg_player_standings_start(handles.c_queue, handles.c_player, kRankingCode, nullptr, kPageSize, nullptr),
        "qg_player_standings_start");
    const qg_standings* page = qg_result_standings(result.get());
    if (page->count != static_cast<size_t>(kPageSize)) throw std::runtime_error("qg_player_standings_start: short page");
    return page->count + static_cast<size_t>(page->viewer.rank);
}

// With report_reply() the value is a time text of 24 bytes plus sequence 1234, 1258.
size_t c_queue_report(queue_handles& handles) {
    const auto result = c_finish(
        handles.c_queue,
        qg_reporter_report_start(handles.c_queue, handles.c_reporter, kGeneration, kSequence, 1, 12, 64, nullptr),
        "qg_reporter_report_start");
    const qg_server_report* receipt = qg_result_server(result.get());
    return std::strlen(receipt->received_at_utc) + static_cast<size_t>(receipt->sequence);
}

size_t cpp_queue_read(queue_handles& handles) {
    const quorvel::result result = cpp_finish(handles.queue, handles.player.read(handles.queue), "player.read");
    const auto record = result.player();
    if (record->game_id() != kGameId) throw std::runtime_error("player.read: wrong record");
    return record->subject().size() + record->content_game_ids().size();
}

size_t cpp_queue_standings(queue_handles& handles) {
    const quorvel::result result = cpp_finish(
        handles.queue, handles.player.standings(handles.queue, kRankingCode, nullptr, kPageSize), "player.standings");
    const auto page = result.standings();
    if (page->entries().size() != static_cast<size_t>(kPageSize)) throw std::runtime_error("player.standings: short page");
    return page->entries().size() + static_cast<size_t>(page->viewer().rank());
}

size_t cpp_queue_report(queue_handles& handles) {
    const quorvel::result result = cpp_finish(
        handles.queue, handles.reporter.report(handles.queue, kGeneration, kSequence, true, 12, 64), "reporter.report");
    const auto receipt = result.server();
    return receipt->received_at_utc().size() + static_cast<size_t>(receipt->sequence());
}

}  // namespace qg_bench
