# Makes the desktop entry when the game is built: the formats' table (tavelo-formats) gives
# the media types the game is offered for.
#   cmake -DFORMATS=<tavelo-formats> -DIN=<tavelo.desktop> -DOUT=<id.desktop> -DTAVELO_APP_ID=<id> -P make_desktop_entry.cmake
execute_process(COMMAND ${FORMATS} --media-types OUTPUT_VARIABLE TAVELO_MEDIA_TYPES
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
configure_file(${IN} ${OUT} @ONLY)
