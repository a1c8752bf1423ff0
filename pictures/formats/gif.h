// GIF: our own reader of the first frame.
#pragma once

#include "pictures/formats.h"

namespace loader {

Error checkGif(Reader& in, Plan& plan);
Error decodeGif(Source& data, const Plan& plan, Size held, Pixels& out);

}  // namespace loader
