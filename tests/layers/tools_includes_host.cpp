// Planted: a tool reaching into the host.
#include "song/format/song_file.h"
#include "host/launcher_options.h"
