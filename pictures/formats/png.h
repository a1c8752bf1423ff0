// PNG: its chunks read by libpng, its rows by our own reader (png_rows.h).
#pragma once

#include "pictures/formats.h"

namespace loader {

Error checkPng(Reader& in, Plan& plan);
Error decodePng(Source& data, const Plan& plan, Size held, Pixels& out);

}  // namespace loader
