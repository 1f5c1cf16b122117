// Every case of the player suites (access, friends, rankings, playtime) runs
// blocking and queued.
#include "player_fixture.h"

namespace player_test {

QG_IN_BOTH_FORMS(PlayerService);

}  // namespace player_test
