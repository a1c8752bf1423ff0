// tavelo-decoder-photo: decodes one photo apart from the game, as tavelo-decoder does, with
// the photo formats' libraries (see pictures/photo.h). tavelo-decoder hands photos over to it.
#include "pictures/decoder.h"
#include "pictures/photo.h"

int main() {
    loader::usePhotoDecoders();
    return loader::decoderMain();
}
