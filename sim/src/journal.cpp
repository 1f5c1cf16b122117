/*
 * Keeps the latest requests in a bounded queue under one mutex, numbered so that a reader can ask
 * for what is new.
 */
#include "journal.h"

namespace sim {

void request_journal::add(journal_entry entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Numbered under the lock, so queue order and number order agree; a number set by the caller
    // is overwritten.
    entry.seq = next_seq_++;
    // The oldest entries go first once the limit is passed, so a reader who falls behind sees a
    // gap in the numbers.
    entries_.push_back(std::move(entry));
    while (entries_.size() > capacity_) entries_.pop_front();
}

nlohmann::json request_journal::to_json(uint64_t since) const {
    std::lock_guard<std::mutex> lock(mutex_);
    nlohmann::json list = nlohmann::json::array();
    for (const auto& entry : entries_) {
        if (entry.seq <= since) continue;
        list.push_back({{"seq", entry.seq},
                        {"time", entry.time},
                        {"method", entry.method},
                        {"path", entry.path},
                        {"query", entry.query},
                        {"status", entry.status},
                        {"errorCode", entry.error_code.empty() ? nlohmann::json() : nlohmann::json(entry.error_code)},
                        {"durationMs", entry.duration_ms},
                        {"caller", entry.caller.empty() ? nlohmann::json() : nlohmann::json(entry.caller)},
                        {"fault", entry.fault},
                        {"body", entry.body}});
    }
    return list;
}

// The numbering continues after a clear, so a since value read earlier still works.
void request_journal::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

}  // namespace sim
