// BMP: our own reader of Windows and OS/2 bitmaps.
#pragma once

#include "pictures/formats.h"

namespace loader {

Error checkBmp(Reader& in, Plan& plan);
Error decodeBmp(Source& data, const Plan& plan, Size held, Pixels& out);

}  // namespace loader
