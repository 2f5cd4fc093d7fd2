// The movie module (FFmpeg): its maker, also linked straight into the programs that decode movies
// on their own (the fuzz target, the baker).
#pragma once
#include <string>

#include "host/movie/MovieCodec.h"

extern "C" host::MovieCodec* stormspear_make_movie_codec(std::string* error);
