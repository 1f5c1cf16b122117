// Opening, reporting through and closing a server status reporter.
#include "reporter/reporter.h"

#include <cstdint>
#include <string>

#include "queue/start.h"
#include "transport/call_plan.h"
#include "transport/handle_rules.h"
#include "transport/readers.h"

namespace {

constexpr int kMaxPlayers = 1000000;
// Passed by a caller that states no capacity: it goes out as JSON null, and the rule against a
// capacity below the player count skips it.
constexpr int kNoCapacity = -1;
constexpr uint64_t kMaxReportNumber = static_cast<uint64_t>(qg::kMaxSafeInteger);

// A rule of the report table and what breaking it says.
struct report_rule {
    bool broken;
    const char* argument;
    const char* rule;
};

// The report's argument rules, in the order they are tested.
void check_report(uint64_t generation, uint64_t sequence, int online, int players, int capacity) {
    // Every condition is worked out while the array is built, but only the first broken row is
    // reported, so the order decides the message. Offline with 5 players and capacity 3 breaks two
    // rows and is refused for its players. A sequence of 0 passes, a generation of 0 does not.
    const report_rule rules[] = {
        {generation < 1, "generation", "is 0"},
        {generation > kMaxReportNumber, "generation", "is above 2^53 - 1"},
        {sequence > kMaxReportNumber, "sequence", "is above 2^53 - 1"},
        {players < 0, "players", "is negative"},
        {players > kMaxPlayers, "players", "is above 1000000"},
        {online != 0 && online != 1, "online", "is neither 0 nor 1"},
        {online == 0 && players != 0, "players", "is not 0 while offline"},
        {capacity < kNoCapacity, "capacity", "is below -1"},
        {capacity > kMaxPlayers, "capacity", "is above 1000000"},
        {capacity != kNoCapacity && capacity < players, "capacity", "is below players"},
    };
    for (const report_rule& r : rules) {
        if (r.broken) qg::refuse(r.argument, r.rule);
    }
}

// An echoed report number: read as a signed JSON integer, compared as unsigned.
void expect_echo(const nlohmann::json& data, const char* name, uint64_t sent) {
    // The lower bound of 0 means the cast to unsigned below cannot change the value.
    const int64_t echoed = qg::read_int(data, name, 0, qg::kMaxInt64);
    if (static_cast<uint64_t>(echoed) != sent) qg::reject_member(name, "is not the number sent");
}

}  // namespace

namespace {

// Builds the one plan both report forms use. The NULL test comes first because the path and the
// plan are made from the handle's fields.
qg::call_plan report_plan(qg_reporter* reporter, uint64_t generation, uint64_t sequence, int online, int players,
                          int capacity) {
    if (reporter == nullptr) qg::refuse("reporter", "is NULL");
    check_report(generation, sequence, online, players, capacity);
    nlohmann::json body = nlohmann::json::object();
    body["generation"] = generation;
    body["sequence"] = sequence;
    body["online"] = online == 1;
    body["players"] = players;
    body["capacity"] = capacity == kNoCapacity ? nlohmann::json(nullptr) : nlohmann::json(capacity);

    std::string path = "/api/store/server-reports/v1/" + std::to_string(reporter->game_id) + "/" +
                       std::to_string(reporter->server_id);
    // The retry rules let a keyed write be sent again even after a lost reply, since the store
    // knows a repeat by the caller's own ids, here generation and sequence.
    qg::call_plan plan =
        qg::service_plan(*reporter, std::move(path), qg::kApiKeyPrefix, qg::repeat_class::keyed_write, &body);
    // Captures copies, not references or the handle: the reply is read after report_plan has
    // returned and its arguments are gone.
    plan.read = [game = reporter->game_id, server = reporter->server_id, generation, sequence](
                    qg_result& r, qg::owned_json& data) {
        qg::read_game_id(data, game);
        if (qg::read_int(data, "serverId", 1, qg::kMaxId) != server) {
            qg::reject_member("serverId", "is not the server of the call");
        }
        expect_echo(data, "generation", generation);
        expect_echo(data, "sequence", sequence);
        // Filled once the echoes match, so the ids and numbers sent are used here and only the
        // time is taken from the reply.
        qg_server_report& view = r.server;
        view.received_at_utc = qg::keep_string_member(r, data, "receivedAtUtc");
        view.game_id = game;
        view.server_id = server;
        view.generation = generation;
        view.sequence = sequence;
        r.kind = qg::result_kind::server;
    };
    return plan;
}

}  // namespace

extern "C" {

QG_API int QG_CALL qg_reporter_open(const char* base_url, int game_id, int server_id,
                                    const char* api_key, qg_reporter** out_reporter) {
    // A bad server id is refused before init_client_handle looks at the other arguments.
    return qg::run_open_call(out_reporter, QG_TRANSPORT, [&](qg_reporter& reporter) {
        if (server_id < 1) qg::refuse("server_id", "is below 1");
        qg::init_client_handle(reporter, base_url, game_id, api_key, "api_key");
        reporter.server_id = server_id;
    });
}

QG_API qg_result* QG_CALL qg_reporter_report(qg_reporter* reporter, uint64_t generation,
                                             uint64_t sequence, int online, int players,
                                             int capacity, const qg_call_options* options) {
    return qg::run_blocking(options, [&](qg_result&) {
        return report_plan(reporter, generation, sequence, online, players, capacity);
    });
}

// A refused argument still yields a call id: the call finishes at once with the refusal as its
// result. 0 is left for a NULL or busy queue, or memory running out.
QG_API qg_call_id QG_CALL qg_reporter_report_start(qg_queue* queue, qg_reporter* reporter, uint64_t generation,
                                                   uint64_t sequence, int online, int players, int capacity,
                                                   const qg_call_options* options) {
    return qg::start_call(queue, options, [&](qg_result&) {
        return report_plan(reporter, generation, sequence, online, players, capacity);
    });
}

// NULL is accepted, as delete does nothing with it.
QG_API void QG_CALL qg_reporter_close(qg_reporter* reporter) { delete reporter; }

}  // extern "C"
