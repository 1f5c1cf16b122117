// The floor: the same HTTP exchanges written by hand with libcurl's easy
// interface and nlohmann::json::parse, as a game developer would without the
// library. One fresh easy handle per call, as the library does; the reply's
// members are read into plain structures with the JSON library's own type
// checks. Every function throws std::runtime_error when the call fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <openssl/x509.h>

namespace qg_bench {

struct baseline_target {
    std::string base_url;
    std::string token;    // "Authorization: Bearer " credential
    std::string api_key;  // "X-Api-Key: " credential
    // NULL keeps libcurl's defaults: it parses its CA file for every HTTPS
    // call. Otherwise the floor of an HTTPS call: this store, parsed once from
    // the same file, is installed in every connection (CURLOPT_CAINFO cleared).
    // One thread only: libcurl writes its flags into the store it finds.
    X509_STORE* parsed_store = nullptr;
};

// Each returns a value taken from the reply, so the reading is not optimised away.
size_t baseline_read(const baseline_target& target);
size_t baseline_standings(const baseline_target& target);
size_t baseline_report(const baseline_target& target);
size_t baseline_rankings(const baseline_target& target);

}  // namespace qg_bench
