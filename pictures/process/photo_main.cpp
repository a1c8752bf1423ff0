// tavelo-decoder-photo: decodes one photo apart from the game, as tavelo-decoder does, with
// the photo formats' libraries linked in. tavelo-decoder hands photos over to it.
#include "pictures/process/process.h"

#include <malloc.h>

int main() {
    // The AV1 decoder's threads share the one heap: each of its own would reserve 64 MiB of
    // address space, far past the decoder's cap once there are a few.
    mallopt(M_ARENA_MAX, 1);
    return loader::decoderMain(loader::Program::Photos);
}
