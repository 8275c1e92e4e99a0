# Run by cpack after installing into its staging folder: in the .deb the
# programs of bin/ move to games/ (/usr/games), where Debian keeps games,
# without the compiler's notes that the strip of the install leaves in them.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(usr ${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
  if(NOT IS_DIRECTORY ${usr}/bin)
    message(FATAL_ERROR "no bin/ in ${usr}")
  endif()
  file(RENAME ${usr}/bin ${usr}/games)
  file(GLOB programs ${usr}/games/*)
  execute_process(COMMAND ${CPACK_ZYNTAR_STRIP} --remove-section=.comment --remove-section=.note ${programs}
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip failed on ${programs}")
  endif()
endif()
