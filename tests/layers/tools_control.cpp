// The tools see the platform, the shared base and themselves.
#include "platform/cms/song.h"
#include "base/message_text.h"
#include "song/song_file.h"
