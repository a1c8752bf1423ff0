# Installing the game where a desktop finds it, and the Debian package built from that.
#
#   cmake --install build [--prefix /usr]     the game, its menu entry, icons and metainfo
#   cd build && cpack -G DEB                  tavelo_<version>_<arch>.deb
#
# The desktop id names the menu entry, the icons and the metainfo alike, and is the name the
# running game gives its windows (QApplication::setDesktopFileName).
include(GNUInstallDirs)
set(CMAKE_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/tavelo)

set(TAVELO_APP_ID org.example.Tavelo)
set(packaging_dir ${CMAKE_CURRENT_LIST_DIR})

install(TARGETS tavelo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program that decodes pictures apart from the game, where the game looks for it.
install(TARGETS tavelo-decoder tavelo-decoder-photo RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tavelo)

set(desktop_entry ${CMAKE_BINARY_DIR}/packaging/${TAVELO_APP_ID}.desktop)
add_custom_command(OUTPUT ${desktop_entry}
  COMMAND ${CMAKE_COMMAND} -DFORMATS=$<TARGET_FILE:tavelo-formats> -DIN=${packaging_dir}/tavelo.desktop
          -DOUT=${desktop_entry} -DTAVELO_APP_ID=${TAVELO_APP_ID} -P ${packaging_dir}/make_desktop_entry.cmake
  DEPENDS tavelo-formats ${packaging_dir}/tavelo.desktop ${packaging_dir}/make_desktop_entry.cmake
  COMMENT "Making the desktop entry from the formats' table")
add_custom_target(tavelo_desktop_entry ALL DEPENDS ${desktop_entry})
configure_file(${packaging_dir}/tavelo.metainfo.xml ${CMAKE_BINARY_DIR}/packaging/${TAVELO_APP_ID}.metainfo.xml @ONLY)
install(FILES ${desktop_entry}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/${TAVELO_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The licence, where Debian keeps each package's.
install(FILES ${packaging_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(TAVELO_ICON_SIZES 16 32 48 64 128 256)
foreach(size IN LISTS TAVELO_ICON_SIZES)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${TAVELO_APP_ID}.png)
endforeach()

# An install into a scratch folder, checked the way a desktop and a software centre read it.
# Registered only where the validators are installed (desktop-file-utils, appstream).
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
find_program(APPSTREAMCLI appstreamcli)
if(DESKTOP_FILE_VALIDATE AND APPSTREAMCLI)
  list(JOIN TAVELO_ICON_SIZES " " icon_sizes)
  add_test(NAME desktop_install
    COMMAND ${packaging_dir}/check_install.sh ${CMAKE_BINARY_DIR} ${TAVELO_APP_ID} "${icon_sizes}")
  set_tests_properties(desktop_install PROPERTIES
    ENVIRONMENT "DESKTOP_FILE_VALIDATE=${DESKTOP_FILE_VALIDATE};APPSTREAMCLI=${APPSTREAMCLI}" TIMEOUT 60)
endif()

# The built programs, as they run from the build tree: any library search path they carry
# holds neither an empty entry nor ".".
add_test(NAME built_runpath COMMAND ${packaging_dir}/check_runpath.sh clean
         $<TARGET_FILE:tavelo> $<TARGET_FILE:tavelo-decoder> $<TARGET_FILE:tavelo-decoder-photo>)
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
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
  "Slide eight picture tiles around a three-by-three board until the picture is whole again.\nThe game has a picture of its own and opens BMP, JPEG, GIF and PNG pictures from its\npicture chooser, and photos in HEIC, AVIF, WebP, TIFF and JPEG XL as well from the\ncommand line, dropped on its window, or with \"Open With\" in a file manager.")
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
if(DPKG_SHLIBDEPS)
  add_test(NAME debian_package COMMAND ${packaging_dir}/check_package.sh ${CMAKE_BINARY_DIR} ${TAVELO_APP_ID})
  set_tests_properties(debian_package PROPERTIES TIMEOUT 120)
endif()
