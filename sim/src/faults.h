// Faults that tests inject for a path: a status (with an optional raw body),
// a Retry-After header, a delay, for a number of requests.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

struct fault_rule {
    uint64_t id = 0;
    std::string method;  // empty: any method
    std::string path;    // exact path, or a prefix when `prefix` is set
    bool prefix = false;
    std::optional<int> status;
    std::optional<int> retry_after;
    std::optional<std::string> body;
    std::string error_code;
    int delay_ms = 0;
    int remaining = 1;  // -1: until cleared
};

class fault_list {
public:
    // Adds a rule described by the admin API's JSON; refuses a bad one (422).
    fault_rule add(const nlohmann::json& description);
    // The first rule that matches, with one use taken from it.
    std::optional<fault_rule> take(const std::string& method, const std::string& path);
    nlohmann::json to_json() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<fault_rule> rules_;
    uint64_t next_id_ = 1;
};

nlohmann::json fault_json(const fault_rule& rule);

}  // namespace sim
