#include "program/player/player.h"

namespace player {

// The Directory command (a new path for the catalogue) and the Times
// command (the repeat count). Not built yet: both do nothing.
void Player::DirectoryCommand() {}

void Player::TimesCommand() {}

}  // namespace player
