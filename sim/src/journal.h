// The request journal that game developers' tests read back through the
// admin API. It never holds a credential: only the caller's name, the path,
// the query of store resources and their JSON bodies with tickets masked.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

namespace sim {

struct journal_entry {
    uint64_t seq = 0;
    std::string time;
    std::string method;
    std::string path;
    nlohmann::json query;  // the store's own query parameters; null when none
    int status = 0;
    std::string error_code;
    int64_t duration_ms = 0;
    std::string caller;
    bool fault = false;
    nlohmann::json body;  // null when not recorded
};

class request_journal {
public:
    explicit request_journal(size_t capacity = 1000) : capacity_(capacity) {}
    void add(journal_entry entry);
    // Entries with a sequence number above `since`, oldest first.
    nlohmann::json to_json(uint64_t since) const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<journal_entry> entries_;
    uint64_t next_seq_ = 1;
    size_t capacity_;
};

}  // namespace sim
