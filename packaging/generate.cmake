# Makes one of the packaging files from the game's words while the game is built:
#   cmake -DWHAT=manual|description|metainfo|gzip ... -P generate.cmake
#     manual:      -DWORDS=tavelo-words -DVERSION=0.1 -DOUT=tavelo.6.gz
#     description: -DWORDS=tavelo-words -DOUT=description.txt
#     metainfo:    -DWORDS=tavelo-words -DFORMATS=tavelo-formats -DTEMPLATE=in.xml
#                  -DTAVELO_APP_ID=id -DPROJECT_VERSION=0.1 -DOUT=out.xml
#     gzip:        -DIN=changelog -DOUT=changelog.Debian.gz
# Compressed files carry neither a name nor a time, so that every build makes the same bytes.

function(run_words out)
  execute_process(COMMAND ${WORDS} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${WORDS} ${ARGN} failed: ${failed}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(compress in out)
  execute_process(COMMAND gzip -9 -n -c ${in} OUTPUT_FILE ${out} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${in} failed: ${failed}")
  endif()
endfunction()

if(WHAT STREQUAL "manual")
  run_words(page --manual ${VERSION})
  get_filename_component(page_file ${OUT} NAME_WLE)
  get_filename_component(folder ${OUT} DIRECTORY)
  file(WRITE ${folder}/${page_file} "${page}")
  compress(${folder}/${page_file} ${OUT})
elseif(WHAT STREQUAL "description")
  run_words(text --description)
  file(WRITE ${OUT} "${text}")
elseif(WHAT STREQUAL "metainfo")
  run_words(TAVELO_SUMMARY --summary)
  string(STRIP "${TAVELO_SUMMARY}" TAVELO_SUMMARY)
  run_words(TAVELO_DESCRIPTION --metainfo)
  string(STRIP "${TAVELO_DESCRIPTION}" TAVELO_DESCRIPTION)
  string(REPLACE "\n" "\n    " TAVELO_DESCRIPTION "${TAVELO_DESCRIPTION}")
  # The media types of the formats' table, which the menu entry opens pictures of too.
  execute_process(COMMAND ${FORMATS} --media-types OUTPUT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE
                  COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[^;]+" types "${listed}")
  set(TAVELO_MEDIA_TYPES "")
  foreach(type IN LISTS types)
    string(APPEND TAVELO_MEDIA_TYPES "\n    <mediatype>${type}</mediatype>")
  endforeach()
  configure_file(${TEMPLATE} ${OUT} @ONLY)
elseif(WHAT STREQUAL "gzip")
  compress(${IN} ${OUT})
else()
  message(FATAL_ERROR "generate.cmake: nothing to make of WHAT=${WHAT}")
endif()
