// Base URL rules and the composition of request paths.
#pragma once

#include <string>
#include <string_view>

namespace qg {

// "https://host[:port]" or "http://" with a loopback host, without a trailing
// '/'; raises failure {invalid_request} (or {transport} when libcurl cannot be
// initialised).
std::string normalise_base_url(const char* text);

// "127.0.0.1", "[::1]" or "localhost": the only hosts plain http may reach.
bool is_loopback_host(std::string_view host);

// Whether a URL built on a normalised base URL names a loopback host.
bool has_loopback_host(std::string_view url);

// RFC 3986 unreserved bytes stay; every other byte becomes %XX (upper case).
std::string percent_encode(std::string_view bytes);
// Appends the encoding of `bytes` to `out`.
void append_percent_encoded(std::string& out, std::string_view bytes);

// "/api/store/game-runtime/v1/" + game id.
std::string runtime_path(int game_id);

// "/api/store/game-access/v1/" + game id + "/players/" + encoded player;
// raises failure {invalid_request} for a NULL, empty, over-long, "." or ".."
// player, named "subject" as every caller calls it.
std::string game_access_player_path(int game_id, const char* player);

}  // namespace qg
