// The environment a decoding process starts with: made for it, not the game's. The game's
// may name libraries to load first, other places to load them from, the C library's
// character set modules or its allocator's settings, and a decoder must run exactly as it
// was built whatever the player's session holds.
#pragma once

#include <string>
#include <vector>

namespace loader {

// The decoder's own variables, "NAME=value" each: its allocator's tunables and the plain C
// locale, and of the game's only those named for the decoder, and the sanitizers' settings
// in a sanitized build.
std::vector<std::string> decoderEnvironment();

}  // namespace loader
