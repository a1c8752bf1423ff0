// tavelo-decoder: decodes one picture apart from the game (see pictures/decoder.h).
#include "pictures/decoder.h"

int main() { return loader::decoderMain(); }
