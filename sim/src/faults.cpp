/*
 * Keeps fault rules in the order they were added and hands them out one use at a time. add()
 * checks the whole description before it locks the list, so a refused one leaves no trace. take()
 * searches from the oldest rule and removes a counted rule with its last use. One mutex guards the
 * rules and the id counter, and callers get copies, which stay valid after a rule is erased.
 */
#include "faults.h"

#include "field_rules.h"
#include "json_body.h"
#include "reply.h"

namespace sim {

fault_rule fault_list::add(const nlohmann::json& description) {
    check_members(description, {"path", "method", "status", "retryAfter", "delayMs", "count", "errorCode", "body"}, {"path"});
    fault_rule rule;
    rule.path = member_string(description, "path");
    if (!rule.path.empty() && rule.path.back() == '*') {
        rule.prefix = true;
        rule.path.pop_back();
    }
    // Runs after the star is removed, so a lone "*" has become empty and is refused here.
    if (rule.path.empty() || rule.path[0] != '/' || rule.path.compare(0, 6, "/_sim/") == 0) {
        refuse_member("path", "must be a store path beginning with '/', optionally ending in '*'");
    }
    if (const auto method = member_nullable_string(description, "method")) {
        if (*method != "GET" && *method != "POST") refuse_member("method", "must be GET, POST or null");
        rule.method = *method;
    }
    if (const auto status = member_nullable_int(description, "status", 200, 599)) rule.status = static_cast<int>(*status);
    if (const auto retry_after = member_nullable_int(description, "retryAfter", 0, 2147483647)) {
        rule.retry_after = static_cast<int>(*retry_after);
    }
    rule.delay_ms = static_cast<int>(member_nullable_int(description, "delayMs", 0, 600000).value_or(0));
    rule.remaining = static_cast<int>(member_nullable_int(description, "count", -1, 1000000).value_or(1));
    // The range above lets 0 through, but take() counts down only from positive numbers, so a rule
    // with 0 would never run out.
    if (rule.remaining == 0) refuse_member("count", "must be -1 (until cleared) or at least 1");
    rule.body = member_nullable_string(description, "body");
    if (const auto code = member_nullable_string(description, "errorCode")) {
        if (!is_error_code(*code)) refuse_member("errorCode", "must be 1 to 64 of a-z, 0-9 and '_', from a letter");
        rule.error_code = *code;
    }
    // A retryAfter, errorCode or body alone is not enough to make a fault.
    if (!rule.status && rule.delay_ms == 0) refuse(422, "empty_fault", "a fault needs a status or a delay");
    if (rule.status && *rule.status < 300 && !rule.body) {
        refuse_member("body", "is required for a success status");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // clear() leaves the counter alone, so an id is not given out again after the list is emptied.
    rule.id = next_id_++;
    rules_.push_back(rule);
    return rule;
}

std::optional<fault_rule> fault_list::take(const std::string& method, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
        const bool path_matches = it->prefix ? path.compare(0, it->path.size(), it->path) == 0 : path == it->path;
        if (!path_matches || (!it->method.empty() && it->method != method)) continue;
        // Copied before the count drops, since the erase below would destroy the rule. With a
        // count of 2, the first call returns 2 and leaves 1; the second returns 1 and removes the
        // rule. A count of -1 is not changed.
        fault_rule hit = *it;
        if (it->remaining > 0 && --it->remaining == 0) rules_.erase(it);
        return hit;
    }
    return std::nullopt;
}

nlohmann::json fault_json(const fault_rule& rule) {
    using nlohmann::json;
    return json{{"id", rule.id},
                {"path", rule.path + (rule.prefix ? "*" : "")},
                {"method", rule.method.empty() ? json(nullptr) : json(rule.method)},
                {"status", rule.status ? json(*rule.status) : json(nullptr)},
                {"retryAfter", rule.retry_after ? json(*rule.retry_after) : json(nullptr)},
                {"delayMs", rule.delay_ms},
                {"count", rule.remaining},
                {"errorCode", rule.error_code.empty() ? json(nullptr) : json(rule.error_code)},
                {"body", rule.body ? json(*rule.body) : json(nullptr)}};
}

nlohmann::json fault_list::to_json() const {
    std::lock_guard<std::mutex> lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    // fault_json takes no lock, so it can be called while the mutex is held.
    for (const auto& rule : rules_) list.push_back(fault_json(rule));
    return list;
}

void fault_list::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    rules_.clear();
}

}  // namespace sim
