// tavelo-decoder-photo: decodes one photo apart from the game, as tavelo-decoder does, with
// the photo formats' libraries (see pictures/photo.h). tavelo-decoder hands photos over to it.
#include "pictures/decoder.h"
#include "pictures/photo.h"

#include <malloc.h>

int main() {
    // The AV1 decoder's threads share the one heap: each of its own would reserve 64 MiB of
    // address space, far past the decoder's cap once there are a few.
    mallopt(M_ARENA_MAX, 1);
    loader::usePhotoDecoders();
    return loader::decoderMain();
}
