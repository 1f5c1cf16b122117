/*
 * Makes each benchmarked request by hand with libcurl and nlohmann::json and reads the reply into
 * plain structures. The four public functions build a URL and one credential header and pass them
 * to exchange, which runs the transfer on a handle of its own, checks the transport, the HTTP
 * status and the envelope's success flag, and returns the parsed payload. The payload is then read
 * with throwing accessors, so a required member that is missing or has the wrong type ends the
 * call with an exception.
 */
#include "baseline.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <openssl/ssl.h>

#include "replies.h"

namespace qg_bench {
namespace {

using nlohmann::json;

// Has to return the full byte count, because libcurl takes any other number as a write error and
// aborts the transfer. A body can arrive in several pieces, hence the append.
size_t append_body(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// SSL_CTX_set1_cert_store takes a reference of its own, so when libcurl frees the context the
// caller's store stays alive for the next call.
CURLcode install_store(CURL*, void* ssl_ctx, void* store) {
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(ssl_ctx), static_cast<X509_STORE*>(store));
    return CURLE_OK;
}

// One request; returns the envelope's "data".
json exchange(const baseline_target& target, const std::string& url, const std::string& auth_header,
              const std::string* body) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) throw std::runtime_error("curl_easy_init");
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    headers = curl_slist_append(headers, auth_header.c_str());
    if (body != nullptr) headers = curl_slist_append(headers, "Content-Type: application/json");
    std::string reply;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Keeps libcurl from using signals for its timeouts, which would act on the whole process.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 20000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &append_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    if (target.parsed_store != nullptr) {
        // curl_easy_setopt is variadic, so the null needs a real pointer type. Clearing the path
        // keeps libcurl from parsing its own CA file before the callback installs the store.
        curl_easy_setopt(curl, CURLOPT_CAINFO, static_cast<const char*>(nullptr));
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &install_store);
        curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, static_cast<void*>(target.parsed_store));
    }
    // Setting the post fields turns the request into a POST; with a null body it stays a GET.
    // libcurl keeps the pointer without copying, so the body must outlive curl_easy_perform.
    if (body != nullptr) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    }
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // Must be read before the cleanup destroys the handle. It stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // The handle refers to this list, so the list is freed second. The check below throws only
    // after both are released.
    curl_slist_free_all(headers);
    // libcurl does not follow redirects by default, so a 302 fails here just as a 500 does.
    if (code != CURLE_OK || status < 200 || status > 299) throw std::runtime_error("request failed");

    json parsed = json::parse(reply);
    if (!parsed.at("succeeded").get<bool>()) throw std::runtime_error("not succeeded");
    // at() returns a reference, so the move takes the subtree out of the envelope; without it the
    // whole payload would be copied.
    return std::move(parsed.at("data"));
}

std::string bearer(const baseline_target& target) { return "Authorization: Bearer " + target.token; }

// A null member gives an empty optional, but an absent one makes at() throw.
std::optional<std::string> optional_text(const json& object, const char* name) {
    const json& value = object.at(name);
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

struct membership {
    std::optional<std::string> offer_id;
    bool active = false;
    std::string as_of;
    std::optional<std::string> valid_until;
};

struct beta_access {
    int game_id = 0;
    int program_id = 0;
    std::string state;
    std::optional<std::string> expires_at;
};

struct player_record {
    int game_id = 0;
    std::string subject;
    bool entitled = false;
    std::vector<int> content_ids;
    std::vector<int> expansion_ids;
    int64_t total_seconds = 0;
    membership member;
    beta_access beta;
    bool banned = false;
};

struct ranking {
    std::string code;
    std::string title;
    std::string order;
    std::optional<std::string> unit;
};

struct standing {
    int rank = 0;
    std::optional<std::string> display_name;
    std::optional<std::string> handle;
    int64_t score = 0;
    bool is_viewer = false;
};

struct standings_page {
    int game_id = 0;
    ranking category;
    std::vector<standing> entries;
    std::optional<std::string> next_cursor;
    std::string viewer_state;
    int viewer_rank = 0;
    int64_t viewer_score = 0;
};

ranking read_ranking(const json& object) {
    // Filled by position, so the order here must follow the field order of ranking.
    return ranking{object.at("code").get<std::string>(), object.at("title").get<std::string>(),
                   object.at("order").get<std::string>(), optional_text(object, "unit")};
}

}  // namespace

size_t baseline_read(const baseline_target& target) {
    const json data = exchange(target, target.base_url + me_path(), bearer(target), nullptr);
    player_record record;
    record.game_id = data.at("gameId").get<int>();
    record.subject = data.at("subject").get<std::string>();
    record.entitled = data.at("entitled").get<bool>();
    record.content_ids = data.at("contentGameIds").get<std::vector<int>>();
    record.expansion_ids = data.at("expansionGameIds").get<std::vector<int>>();
    record.total_seconds = data.at("totalSeconds").get<int64_t>();
    const json& member = data.at("membership");
    record.member.offer_id = optional_text(member, "offerId");
    record.member.active = member.at("active").get<bool>();
    record.member.as_of = member.at("asOf").get<std::string>();
    record.member.valid_until = optional_text(member, "validUntil");
    const json& beta = data.at("betaAccess");
    record.beta.game_id = beta.at("gameId").get<int>();
    // A null programId is stored as 0, the same as the field's default.
    record.beta.program_id = beta.at("programId").is_null() ? 0 : beta.at("programId").get<int>();
    record.beta.state = beta.at("state").get<std::string>();
    record.beta.expires_at = optional_text(beta, "expiresAtUtc");
    // Unlike the members above, this one may be absent and then counts as false.
    record.banned = data.value("banned", false);
    // Mixes a string, a list and a number from the reply: a subject of 36 characters, 3 content
    // ids and game 42 give 81.
    return record.subject.size() + record.content_ids.size() + static_cast<size_t>(record.game_id);
}

size_t baseline_standings(const baseline_target& target) {
    const std::string url = target.base_url + standings_path() + "?pageSize=" + std::to_string(kPageSize);
    const json data = exchange(target, url, bearer(target), nullptr);
    standings_page page;
    page.game_id = data.at("gameId").get<int>();
    page.category = read_ranking(data.at("category"));
    const json& entries = data.at("entries");
    page.entries.reserve(entries.size());
    for (const json& entry : entries) {
        page.entries.push_back(standing{entry.at("rank").get<int>(), optional_text(entry, "displayName"),
                                        optional_text(entry, "handle"), entry.at("score").get<int64_t>(),
                                        entry.at("isViewer").get<bool>()});
    }
    page.next_cursor = optional_text(data, "nextCursor");
    const json& viewer = data.at("viewer");
    page.viewer_state = viewer.at("state").get<std::string>();
    // With a null rank both fields keep their 0 and the viewer's score is not read at all.
    if (!viewer.at("rank").is_null()) {
        page.viewer_rank = viewer.at("rank").get<int>();
        page.viewer_score = viewer.at("score").get<int64_t>();
    }
    return page.entries.size() + static_cast<size_t>(page.viewer_rank);
}

size_t baseline_report(const baseline_target& target) {
    // A braced list made up of pairs that each start with a string becomes a JSON object, not an
    // array.
    const json body = {{"generation", kGeneration}, {"sequence", kSequence}, {"online", true},
                       {"players", 12},             {"capacity", 64}};
    const std::string text = body.dump();
    const std::string url = target.base_url + report_path();
    // Authenticates with the API key instead of the bearer token. The text is a local that lives
    // past the transfer, as exchange needs.
    const json data = exchange(target, url, "X-Api-Key: " + target.api_key, &text);
    const int game_id = data.at("gameId").get<int>();
    const int server_id = data.at("serverId").get<int>();
    const auto generation = data.at("generation").get<uint64_t>();
    const auto sequence = data.at("sequence").get<uint64_t>();
    const std::string received_at = data.at("receivedAtUtc").get<std::string>();
    return static_cast<size_t>(game_id + server_id) + generation + sequence + received_at.size();
}

size_t baseline_rankings(const baseline_target& target) {
    const json data = exchange(target, target.base_url + rankings_path(), bearer(target), nullptr);
    std::vector<ranking> rankings;
    rankings.reserve(data.size());
    // Here the payload is itself the array, with no object around it.
    for (const json& element : data) rankings.push_back(read_ranking(element));
    return rankings.size();
}

}  // namespace qg_bench
