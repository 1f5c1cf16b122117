// The canned replies the benchmark's server sends, and the identities the
// calls use. Every reply is one the library accepts for these identities.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qg_bench {

constexpr int kGameId = 42;
constexpr int kServerId = 7;
constexpr const char* kToken = "bench-access-token-5f0c2a9e";
constexpr const char* kApiKey = "bench-api-key-93d1c7b4";
constexpr const char* kRankingCode = "high_score";
constexpr int kPageSize = 50;
constexpr uint64_t kGeneration = 3;
constexpr uint64_t kSequence = 1234;
constexpr size_t kReplyCap = 2097152;  // the library's inclusive reply cap

std::string me_path();
std::string standings_path();  // without the query
std::string report_path();
std::string rankings_path();

// Enveloped replies.
std::string player_reply();      // an ordinary access record
std::string standings_reply();   // a full page of 50 entries
std::string report_reply();      // the receipt of kGeneration / kSequence
std::string large_rankings_reply();  // ranking definitions filling the cap
// An access record padded with members no call reads, up to `size` bytes.
std::string large_unknown_reply(size_t size = kReplyCap);
// A full standings page whose texts fill it up to about `size` bytes;
// `kept` becomes the bytes of the texts a reader keeps.
std::string large_standings_reply(size_t size, size_t& kept);

}  // namespace qg_bench
