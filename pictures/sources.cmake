# The picture reader's sources by what they are, for the game's build (CMakeLists.txt) and
# the fuzzer's (tests/fuzz), which build the same files. A format is what its own files in
# formats/ are: the check and, for a picture format, the decoder in <format>.cpp; a photo
# format's decoder, on the photo libraries, in <format>_decoder.cpp.
set(TAVELO_PICTURES_DIR ${CMAKE_CURRENT_LIST_DIR})

# The ground every format stands on, and the choice of a format by its table.
set(TAVELO_PICTURES_GROUND
  ${TAVELO_PICTURES_DIR}/error.h ${TAVELO_PICTURES_DIR}/budget.h ${TAVELO_PICTURES_DIR}/budget.cpp
  ${TAVELO_PICTURES_DIR}/source.h ${TAVELO_PICTURES_DIR}/source.cpp
  ${TAVELO_PICTURES_DIR}/shrink.h ${TAVELO_PICTURES_DIR}/shrink.cpp
  ${TAVELO_PICTURES_DIR}/progress.h ${TAVELO_PICTURES_DIR}/progress.cpp
  ${TAVELO_PICTURES_DIR}/threads.h ${TAVELO_PICTURES_DIR}/threads.cpp
  ${TAVELO_PICTURES_DIR}/exif.h ${TAVELO_PICTURES_DIR}/colour.h ${TAVELO_PICTURES_DIR}/colour.cpp
  ${TAVELO_PICTURES_DIR}/formats.h
  ${TAVELO_PICTURES_DIR}/decode.h ${TAVELO_PICTURES_DIR}/decode.cpp)

file(GLOB TAVELO_FORMAT_SOURCES CONFIGURE_DEPENDS
  ${TAVELO_PICTURES_DIR}/formats/*.h ${TAVELO_PICTURES_DIR}/formats/*.cpp)
set(TAVELO_PHOTO_DECODER_SOURCES ${TAVELO_FORMAT_SOURCES})
list(FILTER TAVELO_PHOTO_DECODER_SOURCES INCLUDE REGEX "_decoder\\.cpp$")
list(FILTER TAVELO_FORMAT_SOURCES EXCLUDE REGEX "_decoder\\.cpp$")

# The libraries the photo decoders link, only into the photo decoder.
set(TAVELO_PHOTO_MODULES libheif libde265 dav1d libwebp libwebpdemux libtiff-4 libjxl libjxl_threads)

# Turning the held pixels into sRGB with Little CMS: linked into the decoding programs (and
# the tests and the fuzzer), never into the game, whose own pictures are sRGB.
set(TAVELO_COLOUR_SOURCES ${TAVELO_PICTURES_DIR}/colour_convert.cpp)
set(TAVELO_COLOUR_MODULES lcms2)
