// JPEG through libjpeg-turbo, baseline and progressive, upright by its Exif orientation.
#pragma once

#include "pictures/formats.h"

namespace loader {

Error checkJpeg(Reader& in, Plan& plan);
Error decodeJpeg(Source& data, const Plan& plan, Size held, Pixels& out);

}  // namespace loader
