// How many threads a photo decoder may keep busy. The decoding process works it out once,
// from the processors it may run on, before it confines itself; anywhere else (the game's
// own pictures, the tests that decode in their own process) decoders keep to one.
#pragma once

#include <sched.h>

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

// A process starts on the processor of the one that started it, and the system takes several
// milliseconds to notice that the two then share it while another processor stands idle: a
// decoder started as the game starts had the game's libraries loading at half speed beside
// it. Called first thing, this moves the calling process to another of the processors it
// may run on when it finds itself on its parent's, and then lets it run on any of them
// again: a running process stays where it is while the work is balanced.
void moveOffParentsProcessor();
// Where it moves to: true, with the processors it may run on but the one it runs on, when it
// runs on its parent's and may run elsewhere.
bool processorsApart(const cpu_set_t& allowed, int here, int parents, cpu_set_t& elsewhere);

}  // namespace loader
