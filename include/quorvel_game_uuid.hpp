/*
 * quorvel_game_uuid.hpp: new ids for the calls that take a caller's id (a
 * ban's command id, a report's or a score's request id, a play session id),
 * from the library's qg_uuid_new (OpenSSL's generator).
 */
#ifndef QUORVEL_GAME_UUID_HPP
#define QUORVEL_GAME_UUID_HPP

#include "quorvel_game.h"

#include <string>

namespace quorvel {

/// A new random UUID (version 4) in lower case, 36 characters, such as
/// "3f1c9a52-7d0e-4b8a-9c61-0a2f5e7d9b34"; empty in the unlikely case that
/// the generator fails (the library then refuses the empty id).
inline std::string new_uuid() {
    char text[37];
    if (qg_uuid_new(text, sizeof text) != QG_OK) return std::string();
    return std::string(text);
}

}  // namespace quorvel

#endif /* QUORVEL_GAME_UUID_HPP */
