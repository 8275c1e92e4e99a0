# Installing zyntar94 and its packages.
#
# `cmake --install` puts the programs in bin/ (setup's terminal build as
# zyntar94-setup), the DOS SETUP.EXE in share/zyntar94/, the libretro core
# where RetroArch finds cores, and the desktop
# entry, icon, AppStream metadata, manual pages and documents where a
# desktop finds them. `cpack` in a Linux build makes a .deb (dependencies
# from dpkg-shlibdeps) and a .tar.gz; in a Windows build a .zip with the
# programs, DOS setup, a short README and the licence texts of what is
# linked in.
include(GNUInstallDirs)

# The version: the project's own once project() carries one.
if(PROJECT_VERSION)
  set(ZYNTAR_VERSION ${PROJECT_VERSION})
else()
  set(ZYNTAR_VERSION 0.1.0)
endif()
# The AppStream component (also the desktop entry's name) and the pages where
# the project lives, which the metadata's screenshot is published under.
set(ZYNTAR_APP_ID "org.example.zyntar94" CACHE STRING "AppStream id and desktop entry name")
set(ZYNTAR_HOMEPAGE "https://zyntar94.example.org/" CACHE STRING "project home page, ending with /")
set(ZYNTAR_MAINTAINER "zyntar94 developers <zyntar94@example.org>" CACHE STRING "package maintainer")

set(pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(pkg_out ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg_out})
set(CPACK_PACKAGE_NAME zyntar94)
set(CPACK_PACKAGE_VERSION ${ZYNTAR_VERSION})
set(CPACK_PACKAGE_VENDOR "zyntar94 developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "1994 DOS arcade game Zyntar '94 on an emulated PC")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  # The .zip: one folder with the program, setup for the Windows console
  # (setup.exe) and, in dos\, SETUP.EXE for DOS (one folder cannot hold both:
  # Windows does not tell the names apart).
  install(TARGETS zyntar94 RUNTIME DESTINATION .)
  if(TARGET setup)
    install(TARGETS setup RUNTIME DESTINATION .)
  endif()
  if(TARGET setup_dos)
    install(FILES ${PROJECT_BINARY_DIR}/setup/SETUP.EXE DESTINATION dos)
  endif()
  install(FILES ${pkg_src}/windows/README.txt DESTINATION .)
  # The libretro core and its info file, for RetroArch's cores folder.
  install(TARGETS zyntar94_libretro LIBRARY DESTINATION libretro RUNTIME DESTINATION libretro)
  install(FILES ${PROJECT_BINARY_DIR}/zyntar94_libretro.info DESTINATION libretro)
  # The licence texts of what is linked into the programs: SDL2, SDL2_image
  # (with the image code it carries) and Capstone, built from Debian's source
  # packages, and the MinGW-w64 run-time and GCC's support libraries, as
  # Debian gives them for the same sources.
  set(licenses
    SDL2.txt ${ZYNTAR_WIN_DEPS}/share/licenses/SDL2/LICENSE.txt
    SDL2_image.txt ${ZYNTAR_WIN_DEPS}/share/licenses/SDL2_image/LICENSE.txt
    SDL2-debian-copyright.txt /usr/share/doc/libsdl2-2.0-0/copyright
    SDL2_image-debian-copyright.txt /usr/share/doc/libsdl2-image-2.0-0/copyright
    Capstone-debian-copyright.txt /usr/share/doc/libcapstone4/copyright
    MinGW-w64-debian-copyright.txt /usr/share/doc/mingw-w64-common/copyright
    GCC-runtime-debian-copyright.txt /usr/share/doc/gcc-mingw-w64-base/copyright)
  while(licenses)
    list(POP_FRONT licenses name file)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "the licence text ${file} for the Windows package is missing")
    endif()
    install(FILES ${file} DESTINATION licenses RENAME ${name})
  endwhile()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME zyntar94-${ZYNTAR_VERSION}-windows-x86_64)
  include(CPack)
  return()
endif()

# The installed programs bind all their symbols at start-up, so that the
# relocation table can be read-only as a whole while they run.
install(TARGETS zyntar94 RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
target_link_options(zyntar94 PRIVATE -Wl,-z,now)
if(TARGET setup)
  target_link_options(setup PRIVATE -Wl,-z,now)
  target_compile_definitions(setup PRIVATE $<$<CONFIG:Release>:_FORTIFY_SOURCE=2>)
  install(TARGETS setup RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_BINARY_DIR}/setup/SETUP.EXE DESTINATION ${CMAKE_INSTALL_DATADIR}/zyntar94)
endif()

# The libretro core and its info file where RetroArch looks for them (Debian's
# RetroArch: /usr/lib/<multiarch>/libretro/ and /usr/share/libretro/info/).
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(ZYNTAR_LIBRETRO_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/libretro)
else()
  set(ZYNTAR_LIBRETRO_DIR ${CMAKE_INSTALL_LIBDIR}/libretro)
endif()
install(TARGETS zyntar94_libretro LIBRARY DESTINATION ${ZYNTAR_LIBRETRO_DIR})
target_link_options(zyntar94_libretro PRIVATE -Wl,-z,now)
install(FILES ${PROJECT_BINARY_DIR}/zyntar94_libretro.info DESTINATION ${CMAKE_INSTALL_DATADIR}/libretro/info)

install(FILES ${pkg_src}/zyntar94.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
  RENAME ${ZYNTAR_APP_ID}.desktop)
install(FILES ${pkg_src}/zyntar94.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${pkg_src}/zyntar94.metainfo.xml.in ${pkg_out}/${ZYNTAR_APP_ID}.metainfo.xml @ONLY)
install(FILES ${pkg_out}/${ZYNTAR_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${pkg_src}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Made at build time: the icon in pixel sizes (for desktops that take no SVG),
# the manual pages and the changelog compressed as Debian has them (gzip -n:
# no name or time inside, so the same sources give the same bytes).
set(pkg_built)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  foreach(size 32 48 64 128 256)
    set(png ${pkg_out}/icons/${size}x${size}/apps/zyntar94.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${pkg_out}/icons/${size}x${size}/apps
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${pkg_src}/zyntar94.svg
      DEPENDS ${pkg_src}/zyntar94.svg VERBATIM)
    list(APPEND pkg_built ${png})
  endforeach()
  install(DIRECTORY ${pkg_out}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
endif()
# The Debian changelog, written from the metadata's release history.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
zyntar_changelog(${pkg_src}/zyntar94.metainfo.xml.in ${pkg_out}/changelog ${ZYNTAR_MAINTAINER})
foreach(page zyntar94.6 zyntar94-setup.6 changelog)
  set(in ${pkg_src}/${page})
  if(page STREQUAL changelog)
    set(in ${pkg_out}/changelog)
  endif()
  add_custom_command(OUTPUT ${pkg_out}/${page}.gz
    COMMAND sh -c "gzip -9n -c \"$1\" > \"$2\"" sh ${in} ${pkg_out}/${page}.gz
    DEPENDS ${in} VERBATIM)
  list(APPEND pkg_built ${pkg_out}/${page}.gz)
endforeach()
add_custom_target(zyntar94_packaging ALL DEPENDS ${pkg_built})
install(FILES ${pkg_out}/zyntar94.6.gz ${pkg_out}/zyntar94-setup.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${pkg_out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB TGZ)
set(CPACK_PACKAGE_FILE_NAME zyntar94-${ZYNTAR_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${ZYNTAR_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ZYNTAR_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The package's long description (CPack puts the summary above it).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "zyntar94 runs the DOS game Zyntar '94 in a window: it loads the game's own
ZYNTAR.EXE into an emulated real-mode PC (DOS and BIOS services, VGA, PC
speaker and a digital sound card) and runs its code, translated ahead of
time or through a built-in executor.
.
The game is not included: put ZYNTAR.EXE and its data files in
~/.local/share/VEXA/Zyntar94/data/. The package also holds the game's
configuration program, zyntar94-setup for a terminal and SETUP.EXE for DOS,
and zyntar94 as a libretro core for RetroArch.")
# Debian keeps the programs of a game in /usr/games (the package alone: the
# .tar.gz and cmake --install keep bin/).
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_games.cmake)
set(CPACK_ZYNTAR_STRIP ${CMAKE_STRIP})
include(CPack)
