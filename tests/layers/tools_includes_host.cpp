// Planted: a tool reaching into the host.
#include "song/song_file.h"
#include "host/launcher_options.h"
