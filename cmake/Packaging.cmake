# The Debian package (cpack -G DEB): what cmake --install puts in place, under /usr, with the
# libraries it needs worked out by dpkg-shlibdeps.
set(CPACK_PACKAGE_NAME velorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Brannoch <brannoch@velorin.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "four palette demos of the DOS PC on an emulated PC")
list(GET VELORIN_PROGRAMS 0 first)
list(GET VELORIN_PROGRAMS -1 last)
set(CPACK_PACKAGE_DESCRIPTION "${first} to ${last} show a 320 x 200 picture with 256 colours, as a DOS PC
with a VGA card showed it: outlines of centred rectangles from a bouncing
corner, which add their value to the pixels under them, under a palette that
turns 70 times a second. They run on an emulated PC in a window, in a
terminal (over SSH too), or headless, writing their frames as PNG files; any
run can be recorded as an animation.")
# Debian's games section is for what goes in /usr/games; these install beside other programs.
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Its settings files make the programs screensavers there.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS xscreensaver)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
include(CPack)
