# The Debian package, built by `make package` (cpack -G DEB): the program, the
# manual page, the copyright and the changelog under /usr, the command
# interpreter in /usr/libexec/kalventor. `make install` installs the same
# files under its prefix.
set(debian ${CMAKE_CURRENT_LIST_DIR}/debian)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian}/changelog ${PROJECT_SOURCE_DIR}/LICENSE)

# The package's version is its changelog's top entry, which must be the
# program's: the project builds its own package (a native package, with no
# Debian revision), so the log is the package's and the program's at once.
file(STRINGS ${debian}/changelog top_entry LIMIT_COUNT 1)
if(NOT top_entry MATCHES "^kalventor \\(([^)]+)\\) ")
  message(FATAL_ERROR "${debian}/changelog: the first line names no version: ${top_entry}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "${debian}/changelog: its top entry is version ${CMAKE_MATCH_1}, "
                      "the program's is ${PROJECT_VERSION}: give the new version an entry")
endif()

# The machine-readable copyright file, its licence text taken from LICENSE
# (the paragraphs after the copyright line, indented, a blank line as " .").
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(FIND "${licence}" "Permission is hereby granted" permission_start)
string(SUBSTRING "${licence}" ${permission_start} -1 permission)
string(STRIP "${permission}" permission)
string(REPLACE "\n\n" "\n.\n" permission "${permission}")
string(REPLACE "\n" "\n " KALVENTOR_LICENCE_TEXT " ${permission}")
configure_file(${debian}/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)

# The changelog compressed as Debian keeps a native package's, changelog.gz
# (-9; -n: no name or time stamp, so the same log gives the same bytes).
set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
add_custom_command(OUTPUT ${changelog}
  COMMAND gzip -9 -n -c ${debian}/changelog > ${changelog}
  DEPENDS ${debian}/changelog
  COMMENT "Compressing the Debian changelog")
add_custom_target(debian_changelog ALL DEPENDS ${changelog})
install(FILES ${CMAKE_BINARY_DIR}/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalventor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen editor for the start-up files of a DOS PC")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "KALVENTOR edits CONFIG.SYS, AUTOEXEC.BAT and other small batch files
of DOS machines on the 80 x 25 colour text screen of a PC, shown in a
terminal and driven from the keyboard: a menu bar with pull-down lists, a
line editor, save, print, delete, restore from backup and help.
.
The DOS drives are host directories, such as the drive folders of an
emulator, or FAT12, FAT16 and FAT32 disk images, whole hard disks with a
partition table or floppies, edited in place through mtools without
starting DOS or mounting anything.
.
It offers a backup before a start-up file is changed, saves atomically,
never writes over an image that an emulator is running, and rescues unsaved
edits when the terminal is closed.")
set(CPACK_PACKAGE_CONTACT "KALVENTOR maintainers <maintainers@kalventor.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The library dependencies are read from the binaries (dpkg-shlibdeps). The
# C library that reads packed relocations (DT_RELR, see src/CMakeLists.txt)
# is named by a version with no symbol, which dpkg-shlibdeps does not see.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(KALVENTOR_PACKED_RELOCATIONS)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36)")
endif()
# Only some drives need these: disk images are reached through mtools, and
# the image formats of emulators through qemu-img, qemu-nbd, nbdfuse and
# FUSE. Printing goes to lp by default, which few need.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mtools, qemu-utils, libnbd-bin, fuse3")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-bsd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
