#include "library_calls.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "replies.h"

namespace qg_bench {
namespace {

struct result_deleter {
    void operator()(qg_result* result) const { qg_result_free(result); }
};
using result_ptr = std::unique_ptr<qg_result, result_deleter>;

result_ptr checked(qg_result* result, const char* call) {
    // Ownership is taken before the check, so the throw below frees the result, yet only after the
    // message has been built from it.
    result_ptr owned(result);
    if (qg_result_error(result) != QG_OK) {
        throw std::runtime_error(std::string(call) + ": " + qg_error_name(qg_result_error(result)) +
                                 ", HTTP " + std::to_string(qg_http_status(result)));
    }
    return owned;
}

// Runs the queue until `call` has finished; its result.
qg_result* awaited(qg_queue* queue, qg_call_id call) {
    qg_result* result = nullptr;
    while ((result = qg_queue_take(queue, call)) == nullptr) {
        if (qg_queue_run(queue, 1000) != QG_OK) throw std::runtime_error("qg_queue_run failed");
    }
    return result;
}

size_t read_value(const result_ptr& result) {
    const qg_player_record* record = qg_result_player(result.get());
    if (record->game_id != kGameId) throw std::runtime_error("qg_player_read: wrong record");
    return std::strlen(record->subject) + record->content_game_ids.count;
}

size_t standings_value(const result_ptr& result) {
    const qg_standings* page = qg_result_standings(result.get());
    if (page->count != static_cast<size_t>(kPageSize)) throw std::runtime_error("qg_player_standings: short page");
    return page->count + static_cast<size_t>(page->viewer.rank);
}

size_t report_value(const result_ptr& result) {
    const qg_server_report* receipt = qg_result_server(result.get());
    return std::strlen(receipt->received_at_utc) + static_cast<size_t>(receipt->sequence);
}

}  // namespace

library_handles open_library(const char* base_url) {
    library_handles handles;
    if (qg_player_open(base_url, kGameId, kToken, &handles.player) != QG_OK ||
        qg_reporter_open(base_url, kGameId, kServerId, kApiKey, &handles.reporter) != QG_OK ||
        qg_queue_create(&handles.queue) != QG_OK) {
        close_library(handles);
        throw std::runtime_error("cannot open the library's handles");
    }
    return handles;
}

void close_library(library_handles& handles) {
    qg_player_close(handles.player);
    qg_reporter_close(handles.reporter);
    qg_queue_free(handles.queue);
    handles = library_handles{};
}

size_t library_read(const library_handles& handles) {
    return read_value(checked(qg_player_read(handles.player, nullptr), "qg_player_read"));
}

size_t library_standings(const library_handles& handles) {
    return standings_value(checked(qg_player_standings(handles.player, kRankingCode, nullptr, kPageSize, nullptr),
                                   "qg_player_standings"));
}

size_t library_report(const library_handles& handles) {
    return report_value(checked(qg_reporter_report(handles.reporter, kGeneration, kSequence, 1, 12, 64, nullptr),
                                "qg_reporter_report"));
}

size_t library_rankings(const library_handles& handles) {
    const auto result = checked(qg_player_rankings(handles.player, nullptr), "qg_player_rankings");
    return qg_result_rankings(result.get())->count;
}

size_t queued_read(const library_handles& handles) {
    return read_value(checked(awaited(handles.queue, qg_player_read_start(handles.queue, handles.player, nullptr)),
                              "qg_player_read_start"));
}

size_t queued_standings(const library_handles& handles) {
    const qg_call_id call =
        qg_player_standings_start(handles.queue, handles.player, kRankingCode, nullptr, kPageSize, nullptr);
    return standings_value(checked(awaited(handles.queue, call), "qg_player_standings_start"));
}

size_t queued_report(const library_handles& handles) {
    const qg_call_id call =
        qg_reporter_report_start(handles.queue, handles.reporter, kGeneration, kSequence, 1, 12, 64, nullptr);
    return report_value(checked(awaited(handles.queue, call), "qg_reporter_report_start"));
}

size_t read_value_of(qg_result* result) { return read_value(checked(result, "qg_player_read_start")); }

}  // namespace qg_bench
