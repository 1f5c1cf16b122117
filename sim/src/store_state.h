// The simulated store's whole state: seeded from the data file, changed by
// the calls, guarded by one mutex. Secrets (tokens, codes, keys, tickets)
// are filed under their digest (secret_key), never as themselves.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "reply.h"

namespace sim {

using steady_time = std::chrono::steady_clock::time_point;

struct sim_settings {
    int64_t access_token_seconds = 3600;
    int64_t authorization_code_seconds = 300;
    int64_t heartbeat_seconds = 60;
    size_t friends_page_size = 50;
    size_t standings_page_size = 10;
};

// A reply kept for an idempotency key, with the content it answered.
struct stored_reply {
    std::string fingerprint;
    sim_reply reply;
};

struct membership_record {
    std::optional<std::string> offer_id;
    bool active = false;
    std::optional<std::string> valid_until;
};

// What the store knows about one player and one game.
struct player_game {
    bool entitled = false;
    std::vector<int> content_game_ids;
    std::vector<int> expansion_game_ids;
    int64_t total_seconds = 0;
    std::optional<membership_record> membership;
};

struct player_record {
    std::string subject;
    std::optional<std::string> display_name;
    std::optional<std::string> handle;
    std::vector<std::string> friends;
    std::map<int, player_game> games;
};

struct client_app {
    std::string client_id;
    int game_id = 0;
    std::vector<std::string> redirect_uris;
    std::string default_subject;
};

struct ranking_score {
    std::string subject;
    int64_t score = 0;
    std::string submitted_at;
    uint64_t arrival = 0;  // earlier submissions win ties
    std::optional<std::string> display_name;
    std::optional<std::string> handle;
};

struct ranking_board {
    std::string code;
    std::string title;
    std::string order;  // "descending" (higher is better) or "ascending"
    std::optional<std::string> unit;
    std::map<std::string, ranking_score> scores;  // by subject: the best score

    bool lower_is_better() const { return order == "ascending"; }
    bool better(int64_t candidate, int64_t current) const {
        return lower_is_better() ? candidate < current : candidate > current;
    }
};

struct beta_membership {
    int program_id = 0;
    std::string state;
    std::optional<std::string> expires_at;
};

struct ban_record {
    std::string ban_id;
    std::string subject;
    std::string reason_code;
    std::string state;
    std::string issued_at;
    std::optional<std::string> removed_at;
    std::optional<std::string> explanation;
    std::optional<std::string> report_id;
    int revision = 1;
};

struct conduct_report {
    std::string report_id;
    std::string subject;
    std::string reason_code;
    std::string state;
    std::optional<std::string> outcome;
    std::string filed_at;
    std::string filed_by;  // "player" or "server"
    std::optional<std::string> reporter_subject;
    std::optional<std::string> explanation;
    std::optional<std::string> evidence;
};

struct server_status {
    uint64_t generation = 0;
    uint64_t sequence = 0;
    bool online = false;
    int players = 0;
    std::optional<int> capacity;
    std::string received_at;
    std::map<std::string, stored_reply> receipts;  // by "generation/sequence"
};

struct game_record {
    int game_id = 0;
    std::string title;
    std::vector<ranking_board> rankings;
    std::set<std::string> achievements;
    std::map<std::string, beta_membership> beta;  // by subject
    std::map<std::string, ban_record> bans;       // by subject
    std::map<std::string, conduct_report> reports;  // by report id
    std::map<std::string, stored_reply> ban_commands;     // by command id
    std::map<std::string, stored_reply> report_requests;  // by request id
    std::map<int, server_status> servers;
    std::map<std::string, std::map<std::string, std::string>> unlocks;  // subject -> code -> time

    ranking_board* find_ranking(const std::string& code);
    bool banned(const std::string& subject) const;
};

struct publisher_account {
    std::string name;
    std::set<int> game_ids;
};

struct ticket_record {
    int game_id = 0;
    int build_id = 0;
    std::string subject;
    std::string purpose;
    bool preview = false;
    bool single_use = false;
    bool redeemed = false;
};

struct access_token {
    std::string subject;
    std::string client_id;
    std::string grant_id;
    std::optional<steady_time> expires_at;  // seeded tokens never expire
    bool revoked = false;
};

struct refresh_token {
    std::string subject;
    std::string client_id;
    std::string grant_id;
    std::string scope;
    bool rotated = false;  // already exchanged once
};

struct authorization_code {
    std::string client_id;
    std::string redirect_uri;
    std::string code_challenge;
    std::string scope;
    std::string subject;
    std::string grant_id;
    steady_time expires_at;
    bool used = false;
};

struct play_session {
    std::string subject;
    int game_id = 0;
    bool active = true;
    bool preview = false;
    uint64_t last_sequence = 0;
    std::map<uint64_t, stored_reply> events;  // by sequence
};

struct store_state {
    sim_settings settings;
    std::map<int, game_record> games;
    std::map<std::string, player_record> players;
    std::map<std::string, client_app> clients;
    std::vector<publisher_account> publishers;
    std::map<std::string, size_t> api_keys;  // secret_key -> publisher index
    std::map<std::string, ticket_record> tickets;
    std::map<std::string, access_token> access_tokens;
    std::map<std::string, refresh_token> refresh_tokens;
    std::map<std::string, authorization_code> codes;
    std::set<std::string> revoked_grants;
    std::map<std::string, stored_reply> score_requests;  // by request id
    std::map<std::string, play_session> sessions;        // by lower-case session id
    uint64_t next_arrival = 0;

    game_record* find_game(int game_id);
    player_record* find_player(const std::string& subject);
};

// Builds the state from the data file's JSON; throws std::runtime_error
// naming what is wrong with the data.
store_state load_store_state(const nlohmann::json& seed);

// The state together with its seed and its lock. Routes hold the lock for
// the whole of their work on the state and never while sleeping.
struct locked_state {
    std::unique_lock<std::mutex> lock;
    store_state& state;
};

class store {
public:
    explicit store(nlohmann::json seed);
    std::mutex mutex;
    store_state state;
    locked_state open() { return locked_state{std::unique_lock<std::mutex>(mutex), state}; }
    void reset();  // back to the seed; caller holds the lock

private:
    nlohmann::json seed_;
};

}  // namespace sim
