// Turning a picture file into the pixels the game holds, in the process that calls it.
// Pictures from outside the game are decoded in a process of their own (see client/decoder.h);
// this is what that process runs, and what the game runs for its own built-in pictures.
#pragma once

#include "pictures/budget.h"
#include "pictures/formats.h"
#include "pictures/shrink.h"
#include "pictures/source.h"

namespace loader {

// Works out the format from the content and checks the file against the limits; on
// Error::None `plan` says what its decoder needs. Reads only headers and what lies
// between the parts it skips.
Error check(Source& source, Plan& plan);

// Checks and decodes a picture, and shrinks it to the size it is held at.
Decoded decode(Source& source);
// Decodes a picture that has passed its check with `plan`, and shrinks it.
Decoded decodePlanned(Source& source, const Plan& plan);

// Gives what the decoders freed back to the system, rather than leaving it with a program
// that goes on running after decoding in its own process.
void giveBackFreedMemory();

// Turns `image` upright from an Exif orientation (1 to 8).
Image upright(Image image, int orientation);

}  // namespace loader
