// The C++ layer's headers in the reverse order of cxx_layer_forward.cpp.
#include "quorvel_game_uuid.hpp"
#include "quorvel_game_session.hpp"
#include "quorvel_game_redirect.hpp"
#include "quorvel_game_cancel.hpp"
#include "quorvel_game.hpp"
