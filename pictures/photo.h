// The photo formats' decoders (HEIF and AVIF through libheif, WebP through libwebp, TIFF
// through libtiff, JPEG XL through libjxl), linked only into the second decoding program,
// tavelo-decoder-photo, and into the tests and the fuzzer.
#pragma once

#include "pictures/formats.h"

namespace loader {

Error decodeHeif(Source& data, const Plan& plan, Size held, Pixels& out);
Error decodeWebp(Source& data, const Plan& plan, Size held, Pixels& out);
Error decodeTiff(Source& data, const Plan& plan, Size held, Pixels& out);
Error decodeJxl(Source& data, const Plan& plan, Size held, Pixels& out);

// Makes decode() take the photo formats.
inline void usePhotoDecoders() { setPhotoDecoders({decodeHeif, decodeWebp, decodeTiff, decodeJxl}); }

}  // namespace loader
