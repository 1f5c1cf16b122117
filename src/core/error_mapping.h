// Error categories: their names and the mapping from HTTP statuses. What is
// read out of an error reply (Retry-After, the server's error code) belongs
// to the exchange: transport/error_reply.h.
#pragma once

#include "quorvel_game.h"

namespace qg {

// Category of a status outside 200 to 299.
qg_error error_from_status(int status) noexcept;

}  // namespace qg
