#include "program/player/player.h"

namespace player {

// The help screen: the help file in the text browser. Not built yet: the
// command does nothing.
void Player::ShowHelp(std::string helpPath) { (void)helpPath; }

}  // namespace player
