# The Debian package, built by `make package` (cpack -G DEB): the program, its
# command interpreter and the manual page under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kalventor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen editor for the start-up files of a DOS PC")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "KALVENTOR edits CONFIG.SYS, AUTOEXEC.BAT and other small batch files of DOS
machines, emulator disk images and DOS drive folders, on the 80 x 25 colour
text screen of a PC shown in a terminal. It offers a backup before a start-up
file is changed, saves atomically and rescues unsaved edits on hang-up.")
set(CPACK_PACKAGE_CONTACT "KALVENTOR maintainers <maintainers@kalventor.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The library dependencies are read from the binaries (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Disk-image drives, the usual drive of an emulated PC, are reached through
# mtools, and images in the emulators' own formats (qcow2, dynamic VHD, VDI,
# VMDK) through qemu-nbd and nbdfuse on FUSE; printing goes to lp by default,
# which few need.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "mtools, qemu-utils, libnbd-bin, fuse3")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-bsd")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
