# SPDX-License-Identifier: GPL-3.0-or-later
# Launchers: bin/NAME is a relative link to the executable in the program
# folder. The program finds its folder through the link, so a copy of the
# whole prefix works anywhere.
file(RELATIVE_PATH vestrane_launcher_target
  /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${VESTRANE_INSTALL_PROGRAM_DIR})
foreach(name vestrane vestrane-cli vestrane-rar)
  install(CODE "
    if(EXISTS \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VESTRANE_INSTALL_PROGRAM_DIR}/${name}\")
      file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
      file(CREATE_LINK \"${vestrane_launcher_target}/${name}\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\" SYMBOLIC)
      message(STATUS \"Launcher: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${name}\")
    endif()")
endforeach()

# The license and the change log, where Debian keeps them (the package
# compresses the change log; see PackageStaging.cmake).
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vestrane)

# The Debian package (scripts/package). It installs under /usr, and marks
# its program folder so that user data goes to the home folder even for root.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vestrane)
set(CPACK_PACKAGE_VENDOR "Vestrane")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Remove preinstalled applications from an unpacked phone firmware")
# Lines of at most 80 characters, as Debian's tools expect.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vestrane trims the firmware of a Symbian phone before it is rebuilt and"
  "flashed: it finds which preinstalled applications an unpacked firmware"
  "folder holds, tells how much removing them frees, deletes them, and backs"
  "each one up and puts it back.")
set(CPACK_PACKAGE_CONTACT "Vestrane maintainers <maintainers@vestrane.invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (standard buttons, the folder chooser) in the chosen language;
# the libraries found by shlibdeps are added to this.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PackageStaging.cmake)
set(CPACK_VESTRANE_PROGRAM_DIR ${VESTRANE_INSTALL_PROGRAM_DIR})
include(CPack)
