// A range-for over the list of a temporary result must not compile: the
// result would be freed before the loop's first turn. Built with
// QG_KEEP_THE_RESULT, the same loop over a kept result must compile, so
// that the refusal is this one and not another fault of the file.
#include "quorvel_game.hpp"

quorvel::result rankings_of(const quorvel::player& player) { return player.rankings(); }

int title_bytes(const quorvel::player& player) {
    int bytes = 0;
#ifdef QG_KEEP_THE_RESULT
    const quorvel::result kept = rankings_of(player);
    for (auto& ranking : *kept.rankings()) bytes += static_cast<int>(ranking.title().size());
#else
    for (auto& ranking : *rankings_of(player).rankings()) bytes += static_cast<int>(ranking.title().size());
#endif
    return bytes;
}
