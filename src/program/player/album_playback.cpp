#include "program/player/player.h"

namespace player {

// Album playback: plays the songs an album file lists, one after another.
// Not built yet: the command does nothing.
void Player::PlayAlbum(int16_t index) { (void)index; }

}  // namespace player
