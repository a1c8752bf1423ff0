// How many threads a photo decoder may keep busy. The decoding process works it out once,
// from the processors it may run on, before it confines itself; anywhere else (the game's
// own pictures, the tests that decode in their own process) decoders keep to one.
#pragma once

namespace loader {

// The most a picture is decoded with: past four, the libraries' threads gain little on a
// photo, and each holds buffers of its own.
inline constexpr int kMostPictureThreads = 4;

int decoderThreads();
void setDecoderThreads(int n);  // kept within [1, kMostPictureThreads]

// Keeps the calling process to at most kMostPictureThreads of the processors it may run on
// (starting with the one it runs on now, which the system has just found free) and returns
// how many it has. The libraries that count processors themselves then count these.
int boundProcessors();

}  // namespace loader
