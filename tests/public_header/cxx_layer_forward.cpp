// Every header of the C++ layer compiles with every warning, in this order and
// in the reverse one (cxx_layer_reverse.cpp): on Windows their system headers
// (windows.h, winsock2.h) must not clash whichever comes first.
#include "quorvel_game.hpp"
#include "quorvel_game_cancel.hpp"
#include "quorvel_game_redirect.hpp"
#include "quorvel_game_session.hpp"
#include "quorvel_game_uuid.hpp"
