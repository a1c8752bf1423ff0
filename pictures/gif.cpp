// Gif: the check and the decoder.
#include "pictures/formats.h"

namespace loader {

Error checkGif(Reader& in, Plan& plan) {
    (void)in;
    plan.format = Format::Gif;
    return Error::Damaged;  // to be written
}

Error decodeGif(Source& data, const Plan& plan, Size held, Pixels& out) {
    (void)data, (void)plan, (void)held, (void)out;
    return Error::Damaged;  // to be written
}

}  // namespace loader
