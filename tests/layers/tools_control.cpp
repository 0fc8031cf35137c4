// The tools see the platform and themselves.
#include "platform/cms/song.h"
#include "song/song_file.h"
