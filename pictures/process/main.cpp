// tavelo-decoder: decodes one picture apart from the game (see process.h), and hands a
// photo over to tavelo-decoder-photo.
#include "pictures/process/process.h"

int main() { return loader::decoderMain(loader::Program::Pictures); }
