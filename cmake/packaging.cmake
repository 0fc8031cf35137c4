# Installation of what is not a program (man pages, demo songs) and the
# Debian package of both programs: cpack -G DEB in the build folder.
include(GNUInstallDirs)

# Man pages, compressed as Debian keeps them.
find_program(GZIP_PROGRAM gzip)
set(man_pages ${CMAKE_SOURCE_DIR}/data/man/marrowtune.1 ${CMAKE_SOURCE_DIR}/data/man/marrowtune-song.1)
foreach(page ${man_pages})
  get_filename_component(name ${page} NAME)
  if(GZIP_PROGRAM)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${GZIP_PROGRAM} -9nc ${page} > ${CMAKE_BINARY_DIR}/man/${name}.gz
      DEPENDS ${page})
    list(APPEND man_outputs ${CMAKE_BINARY_DIR}/man/${name}.gz)
  else()
    list(APPEND man_outputs ${page})
  endif()
endforeach()
add_custom_target(mt_man_pages ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The demo songs and their album, made at build time from data/demo.
install(DIRECTORY ${CMAKE_BINARY_DIR}/demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/marrowtune/demo
        FILES_MATCHING PATTERN "*.CMS" PATTERN "*.ALB")

set(CPACK_PACKAGE_NAME marrowtune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Marrowtune")
set(CPACK_PACKAGE_CONTACT "Marrowtune developers <marrowtune@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DOS-era text-mode player of CMS songs, with its song tool")
set(CPACK_PACKAGE_DESCRIPTION
    "Marrowtune plays CMS songs and albums in a full-screen text-mode player that runs on an emulated PC of its own. marrowtune-song checks, describes, compiles and imports (from MIDI) its songs.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries' packages, as dpkg-shlibdeps finds them from the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
