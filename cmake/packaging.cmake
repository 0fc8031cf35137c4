# Installation of what is not a program (man pages, demo songs, the
# package's copyright and changelog) and the Debian package of both
# programs: cpack -G DEB in the build folder.
include(GNUInstallDirs)

# Man pages, compressed as Debian keeps them.
find_program(GZIP_PROGRAM gzip REQUIRED)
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

# The copyright file (its head, then LICENSE) and the changelog, where
# Debian keeps them for a package.
set(package_dir ${CMAKE_SOURCE_DIR}/data/package)
set(doc_outputs ${CMAKE_BINARY_DIR}/doc/copyright ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/copyright
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${CMAKE_COMMAND} -E cat ${package_dir}/copyright ${CMAKE_SOURCE_DIR}/LICENSE > ${CMAKE_BINARY_DIR}/doc/copyright
  DEPENDS ${package_dir}/copyright ${CMAKE_SOURCE_DIR}/LICENSE)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
  COMMAND ${GZIP_PROGRAM} -9nc ${package_dir}/changelog > ${CMAKE_BINARY_DIR}/doc/changelog.gz
  DEPENDS ${package_dir}/changelog)
add_custom_target(mt_package_docs ALL DEPENDS ${doc_outputs})
install(FILES ${doc_outputs} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The demo songs and their album, made at build time from data/demo.
install(DIRECTORY ${CMAKE_BINARY_DIR}/demo/ DESTINATION ${CMAKE_INSTALL_DATADIR}/marrowtune/demo
        FILES_MATCHING PATTERN "*.CMS" PATTERN "*.ALB")

set(CPACK_PACKAGE_NAME marrowtune)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Marrowtune")
set(CPACK_PACKAGE_CONTACT "Marrowtune <noreply@marrowtune.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "DOS-era text-mode player of CMS songs, with its song tool")
# Lines of at most 80 characters, as the control file wants them.
set(CPACK_PACKAGE_DESCRIPTION [=[
Marrowtune plays CMS songs and albums in a full-screen text-mode player
from the DOS era, in a terminal, with sound through the desktop's sound
server (PulseAudio, or PipeWire) or SDL2. The program runs on a small
emulated PC of its own: memory, BIOS, DOS over host folders, a mouse
driver and the CMS sound driver with its two sound chips.
.
marrowtune-song checks, describes, compiles and imports (from MIDI) the
songs, and writes albums of them.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
# The libraries' packages, as dpkg-shlibdeps finds them from the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
