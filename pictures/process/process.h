// The decoding process: confined before it reads a byte of the picture, it checks and
// decodes the picture it is handed as its standard input and writes its frames
// (protocol.h) to its standard output.
#pragma once

#include "pictures/formats.h"

namespace loader {

// Runs the decoding process as `program` and returns its exit status. The picture decoder
// hands a photo whose decoder it does not link over to the photo decoder.
int decoderMain(Program program);

}  // namespace loader
