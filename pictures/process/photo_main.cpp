// tavelo-decoder-photo: decodes one photo apart from the game, as tavelo-decoder does, with
// the photo formats' libraries linked in. tavelo-decoder hands photos over to it.
#include "pictures/process/process.h"

#include <malloc.h>
#include <pthread.h>

int main() {
    // The decoders' threads share the one heap: each of its own would reserve 64 MiB of
    // address space, far past the decoder's cap once there are a few.
    mallopt(M_ARENA_MAX, 1);
    // Each thread reserves its stack in the capped address space: 2 MiB, not the 8 MiB the
    // system's stack limit would give every one of the decoders' threads.
    pthread_attr_t small;
    if (pthread_attr_init(&small) == 0) {
        pthread_attr_setstacksize(&small, 2u << 20);
        pthread_setattr_default_np(&small);
        pthread_attr_destroy(&small);
    }
    return loader::decoderMain(loader::Program::Photos);
}
