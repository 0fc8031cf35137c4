// The tools see the platform, the shared base, themselves and the player's
// texts.
#include "platform/cms/song.h"
#include "base/message_text.h"
#include "program/player/texts.h"
#include "song/format/song_file.h"
