# Installing the game where a desktop finds it, and the Debian package built from that.
#
#   cmake --install build [--prefix /usr]     the game, its menu entry, icons and metainfo
#   cd build && cpack -G DEB                  tavelo_<version>_<arch>.deb
#
# The desktop id names the menu entry, the icons and the metainfo alike, and is the name the
# running game gives its windows (QApplication::setDesktopFileName).
include(GNUInstallDirs)
set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavelo)

set(TAVELO_APP_ID org.example.tavelo)
set(packaging_dir ${CMAKE_CURRENT_LIST_DIR})
set(made ${CMAKE_BINARY_DIR}/packaging)
# A game's program goes where the system keeps games (/usr/games), on every player's path.
set(TAVELO_GAMES_DIR games)

install(TARGETS tavelo RUNTIME DESTINATION ${TAVELO_GAMES_DIR})
# The game itself, which `tavelo` becomes, and the programs that decode pictures apart from
# it, where they look for each other (../libexec/tavelo/ from the program's own folder).
install(TARGETS tavelo-game tavelo-decoder tavelo-decoder-photo RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tavelo)
# The compiler's and the C library's names and versions, which nothing reads once the
# programs are built, go from the installed programs.
find_program(TAVELO_OBJCOPY NAMES objcopy REQUIRED)
foreach(program ${TAVELO_GAMES_DIR}/tavelo ${CMAKE_INSTALL_LIBEXECDIR}/tavelo/tavelo-game
                ${CMAKE_INSTALL_LIBEXECDIR}/tavelo/tavelo-decoder
                ${CMAKE_INSTALL_LIBEXECDIR}/tavelo/tavelo-decoder-photo)
  install(CODE "execute_process(COMMAND ${TAVELO_OBJCOPY} --remove-section=.comment --remove-section=.note
                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${program}\" COMMAND_ERROR_IS_FATAL ANY)")
endforeach()

# The files made while the game is built: the desktop entry from the formats' table; the
# manual page, the package's description and the metainfo from the game's words (and the
# formats' media types); and the changelog, compressed. The game is packaged by its
# own makers (a native package, version 0.1 with no Debian revision), so the package's
# changelog is the game's: changelog.gz.
set(desktop_entry ${made}/${TAVELO_APP_ID}.desktop)
add_custom_command(OUTPUT ${desktop_entry}
  COMMAND ${CMAKE_COMMAND} -DFORMATS=$<TARGET_FILE:tavelo-formats> -DIN=${packaging_dir}/tavelo.desktop
          -DOUT=${desktop_entry} -DTAVELO_APP_ID=${TAVELO_APP_ID} -P ${packaging_dir}/make_desktop_entry.cmake
  DEPENDS tavelo-formats ${packaging_dir}/tavelo.desktop ${packaging_dir}/make_desktop_entry.cmake
  COMMENT "Making the desktop entry from the formats' table")
add_custom_target(tavelo_desktop_entry ALL DEPENDS ${desktop_entry})
add_custom_command(OUTPUT ${made}/tavelo.6.gz
  COMMAND ${CMAKE_COMMAND} -DWHAT=manual -DWORDS=$<TARGET_FILE:tavelo-words> -DVERSION=${PROJECT_VERSION}
          -DOUT=${made}/tavelo.6.gz -P ${packaging_dir}/generate.cmake
  DEPENDS tavelo-words ${packaging_dir}/generate.cmake VERBATIM)
add_custom_command(OUTPUT ${made}/description.txt
  COMMAND ${CMAKE_COMMAND} -DWHAT=description -DWORDS=$<TARGET_FILE:tavelo-words>
          -DOUT=${made}/description.txt -P ${packaging_dir}/generate.cmake
  DEPENDS tavelo-words ${packaging_dir}/generate.cmake VERBATIM)
add_custom_command(OUTPUT ${made}/${TAVELO_APP_ID}.metainfo.xml
  COMMAND ${CMAKE_COMMAND} -DWHAT=metainfo -DWORDS=$<TARGET_FILE:tavelo-words> -DFORMATS=$<TARGET_FILE:tavelo-formats>
          -DTEMPLATE=${packaging_dir}/tavelo.metainfo.xml
          -DTAVELO_APP_ID=${TAVELO_APP_ID} -DPROJECT_VERSION=${PROJECT_VERSION}
          -DOUT=${made}/${TAVELO_APP_ID}.metainfo.xml -P ${packaging_dir}/generate.cmake
  DEPENDS tavelo-words tavelo-formats ${packaging_dir}/generate.cmake ${packaging_dir}/tavelo.metainfo.xml
  VERBATIM)
add_custom_command(OUTPUT ${made}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DWHAT=gzip -DIN=${packaging_dir}/changelog -DOUT=${made}/changelog.gz
          -P ${packaging_dir}/generate.cmake
  DEPENDS ${packaging_dir}/changelog ${packaging_dir}/generate.cmake VERBATIM)
add_custom_target(packaging_files ALL DEPENDS ${made}/tavelo.6.gz ${made}/description.txt
  ${made}/${TAVELO_APP_ID}.metainfo.xml ${made}/changelog.gz)

install(FILES ${desktop_entry} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${made}/${TAVELO_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${made}/tavelo.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The licence and the changelog, where Debian keeps each package's.
install(FILES ${packaging_dir}/copyright ${made}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(TAVELO_ICON_SIZES 16 32 48 64 128 256)
foreach(size IN LISTS TAVELO_ICON_SIZES)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${TAVELO_APP_ID}.png)
endforeach()

# An install into a scratch folder, checked the way a desktop, a software centre and lintian
# read it. Registered only where the validators are installed (desktop-file-utils,
# appstream, lintian).
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
find_program(LINTIAN lintian)
# What lintian may say of a build that is not the shipped one (see check_lintian.sh).
set(TAVELO_LINTIAN_ACCEPTED "")
if(NOT TAVELO_HARDENING)
  set(TAVELO_LINTIAN_ACCEPTED "hardening-no-bindnow hardening-no-fortify-functions")
elseif(CMAKE_CXX_FLAGS MATCHES "-fsanitize" OR CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(TAVELO_LINTIAN_ACCEPTED "hardening-no-fortify-functions")
endif()
if(DESKTOP_FILE_VALIDATE AND APPSTREAMCLI AND LINTIAN)
  list(JOIN TAVELO_ICON_SIZES " " icon_sizes)
  add_test(NAME desktop_install
    COMMAND ${packaging_dir}/check_install.sh ${CMAKE_BINARY_DIR} ${TAVELO_APP_ID} "${icon_sizes}")
  set_tests_properties(desktop_install PROPERTIES
    ENVIRONMENT "DESKTOP_FILE_VALIDATE=${DESKTOP_FILE_VALIDATE};APPSTREAMCLI=${APPSTREAMCLI};LINTIAN=${LINTIAN};LINTIAN_ACCEPTED=${TAVELO_LINTIAN_ACCEPTED}"
    TIMEOUT 120)
endif()

# The built programs, as they run from the build tree: any library search path they carry
# holds neither an empty entry nor ".".
add_test(NAME built_runpath COMMAND ${packaging_dir}/check_runpath.sh clean
         $<TARGET_FILE:tavelo> $<TARGET_FILE:tavelo-game> $<TARGET_FILE:tavelo-decoder>
         $<TARGET_FILE:tavelo-decoder-photo>)
set_tests_properties(built_runpath PROPERTIES TIMEOUT 60)

# The Debian package. dpkg-shlibdeps (dpkg-dev) works out the libraries the game and its
# decoders link (libjpeg-turbo, libpng and Little CMS; libheif, libwebp, libtiff and libjxl
# for photos, with libheif's HEVC and AV1 decoders among its own dependencies; the decoders'
# filters are made when the game is built, so libseccomp is needed to build them only);
# what it cannot see is named here: Qt's platform plugins, the hand-lettered font, and
# Liberation Sans, in which the buttons' captions fit their buttons (with only DejaVu Sans
# on the system, "ChangePicture" is cut off at both ends). Qt's Wayland plugin lets the game
# run as a native client on a Wayland desktop; without it the game runs through XWayland.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavelo)
set(CPACK_PACKAGE_VENDOR "The Tavelo developers")
set(CPACK_PACKAGE_CONTACT "The Tavelo developers <tavelo@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The synopsis and the description are the game's words, made while it is built and read
# as the package is made (packaging/package_words.cmake): handed to CPack as variables, text
# in quotes would come apart as a list.
set(CPACK_PROJECT_CONFIG_FILE ${made}/package_words.cmake)
configure_file(${packaging_dir}/package_words.cmake ${made}/package_words.cmake @ONLY)
set(CPACK_PACKAGE_HOMEPAGE_URL https://example.org/tavelo)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-comic-neue, fonts-liberation2, qt6-wayland")
include(CPack)

# The package itself, built into a scratch folder and read as apt reads it.
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(DPKG_SHLIBDEPS AND LINTIAN)
  add_test(NAME debian_package COMMAND ${packaging_dir}/check_package.sh ${CMAKE_BINARY_DIR} ${TAVELO_APP_ID})
  set_tests_properties(debian_package PROPERTIES ENVIRONMENT "LINTIAN=${LINTIAN};LINTIAN_ACCEPTED=${TAVELO_LINTIAN_ACCEPTED}" TIMEOUT 180)
endif()
