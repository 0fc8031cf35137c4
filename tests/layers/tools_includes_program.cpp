// Planted: a tool reaching into the program.
#include "song/format/song_file.h"
#include "program/player/program.h"
