/*
 * Builds the request paths and the JSON bodies served for them from the same constants, so that
 * identities in path, call and reply agree. The ordinary replies are plain joins of text. The
 * large ones are grown towards a size, either by padding the texts of a page or by adding records
 * until the next would pass the limit. Nothing is escaped, so inserted text must not contain
 * quotes or backslashes.
 */
#include "replies.h"

#include <cstdio>
#include <cstring>

namespace qg_bench {
namespace {

// `data` goes in as it is and must be a complete JSON value.
std::string envelope(const std::string& data) { return "{\"succeeded\":true,\"data\":" + data + "}"; }

std::string runtime_root() { return "/api/store/game-runtime/v1/" + std::to_string(kGameId); }

// The members of an access record, without the braces.
std::string player_members() {
    // Callers add the braces, which lets large_unknown_reply append members to the same object.
    return "\"gameId\":" + std::to_string(kGameId) +
           ",\"subject\":\"player-6f1c2d3e4a5b4c7d\",\"entitled\":true,"
           "\"contentGameIds\":[101,102,103],\"expansionGameIds\":[201],"
           "\"totalSeconds\":123456,"
           "\"membership\":{\"offerId\":\"offer-gold-annual\",\"active\":true,"
           "\"asOf\":\"2024-05-01T12:00:00Z\",\"validUntil\":\"2024-12-31T23:59:59Z\"},"
           "\"betaAccess\":{\"gameId\":" + std::to_string(kGameId) +
           ",\"programId\":3,\"state\":\"enrolled\",\"expiresAtUtc\":null},"
           "\"banned\":false";
}

// Every fourth definition has a null unit, so a reader meets both forms: n = 4 gives null, n = 5
// gives "seconds". With six-digit numbers the text is at most 96 bytes; one that outgrew the
// buffer would be cut and no longer be valid JSON.
std::string ranking_definition(int n) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "{\"code\":\"lap_%06d\",\"title\":\"Fastest lap on track %06d\","
                  "\"order\":\"ascending\",\"unit\":%s}",
                  n, n, n % 4 == 0 ? "null" : "\"seconds\"");
    return text;
}

}  // namespace

std::string me_path() { return runtime_root() + "/me"; }
std::string standings_path() { return runtime_root() + "/rankings/" + kRankingCode + "/standings"; }
std::string rankings_path() { return runtime_root() + "/rankings"; }
std::string report_path() {
    return "/api/store/server-reports/v1/" + std::to_string(kGameId) + "/" + std::to_string(kServerId);
}

std::string player_reply() { return envelope("{" + player_members() + "}"); }

namespace {

// A page of kPageSize entries; `pad` more bytes in each display name and
// half as many in each handle. `kept`: the bytes of every text read.
std::string standings_page(size_t pad, size_t& kept) {
    std::string entries;
    // The texts outside the entries, 61 bytes in all. They must stay equal to the literals in the
    // envelope below, or `kept` is wrong.
    kept = std::strlen(kRankingCode) + std::strlen("High score") + std::strlen("descending") + std::strlen("points") +
           std::strlen("c2Vjb25kLXBhZ2UtNTA") + std::strlen("ranked");
    for (int i = 1; i <= kPageSize; ++i) {
        char number[8];
        // The fixed width gives every entry texts of equal length: 17 + 9 = 26 bytes unpadded, so
        // a plain page keeps 61 + 50 * 26 = 1361.
        std::snprintf(number, sizeof number, "%03d", i);
        const std::string name = "Player Number " + std::string(number) + std::string(pad, 'n');
        const std::string handle = "player" + std::string(number) + std::string(pad / 2, 'h');
        kept += name.size() + handle.size();
        char fields[120];
        // Scores fall by 37 a rank, which keeps the descending order. Entry 17 is the viewer with
        // 100000 - 629 = 99371, and the viewer object below must repeat that rank and score.
        std::snprintf(fields, sizeof fields, "\"score\":%d,\"isViewer\":%s}", 100000 - 37 * i,
                      i == 17 ? "true" : "false");
        entries += (i == 1 ? "{\"rank\":" : ",{\"rank\":") + std::to_string(i) + ",\"displayName\":\"" + name +
                   "\",\"handle\":\"" + handle + "\"," + fields;
    }
    return envelope("{\"gameId\":" + std::to_string(kGameId) +
                    ",\"category\":{\"code\":\"" + kRankingCode +
                    "\",\"title\":\"High score\",\"order\":\"descending\",\"unit\":\"points\"},"
                    "\"entries\":[" + entries + "],\"nextCursor\":\"c2Vjb25kLXBhZ2UtNTA\","
                    "\"viewer\":{\"state\":\"ranked\",\"rank\":17,\"score\":" +
                    std::to_string(100000 - 37 * 17) + "}}");
}

}  // namespace

std::string standings_reply() {
    size_t kept = 0;
    return standings_page(0, kept);
}

// Measures the unpadded page first, then shares the missing bytes among the entries. A pad of p
// adds p + p / 2 bytes, hence the two thirds: 1000 per entry gives p = 666 and 666 + 333 = 999
// bytes. A size below the plain page adds no padding, and the second pass overwrites `kept`.
std::string large_standings_reply(size_t size, size_t& kept) {
    const size_t small = standings_page(0, kept).size();
    const size_t per_entry = size > small ? (size - small) / kPageSize : 0;
    return standings_page(per_entry * 2 / 3, kept);
}

std::string report_reply() {
    // Repeats the generation and sequence that the report calls send.
    return envelope("{\"gameId\":" + std::to_string(kGameId) + ",\"serverId\":" + std::to_string(kServerId) +
                    ",\"generation\":" + std::to_string(kGeneration) + ",\"sequence\":" +
                    std::to_string(kSequence) + ",\"receivedAtUtc\":\"2024-05-01T12:00:00.123Z\"}");
}

std::string large_rankings_reply() {
    const std::string head = "{\"succeeded\":true,\"data\":[";
    const std::string tail = "]}";
    std::string reply = head;
    for (int n = 1;; ++n) {
        const std::string next = (n == 1 ? "" : ",") + ranking_definition(n);
        // Counts the closing text too, so the reply never passes the cap; landing exactly on it is
        // allowed. The result ends fewer than 97 bytes short of it.
        if (reply.size() + next.size() + tail.size() > kReplyCap) break;
        reply += next;
    }
    return reply + tail;
}

// A quarter of the bytes in one long text, the rest in match records of small
// members: the shapes a service's newer fields take.
std::string large_unknown_reply(size_t size) {
    std::string head = "{\"succeeded\":true,\"data\":{" + player_members() + ",\"notes\":\"";
    // For the default size this text is 524288 bytes.
    head.append(size / 4, 'n');
    head += "\",\"matches\":[";
    const std::string tail = "]}}";
    std::string reply = head;
    for (int n = 1;; ++n) {
        char match[160];
        std::snprintf(match, sizeof match,
                      "%s{\"matchId\":\"m-%07d\",\"map\":\"harbour\",\"result\":\"%s\",\"kills\":%d,\"deaths\":%d}",
                      n == 1 ? "" : ",", n, n % 3 == 0 ? "loss" : "win", n % 17, n % 5);
        // Stops before `size` is passed. If the fixed parts alone exceed it, the array stays empty
        // and the reply is longer than `size`.
        if (reply.size() + std::char_traits<char>::length(match) + tail.size() > size) break;
        reply += match;
    }
    return reply + tail;
}

}  // namespace qg_bench
