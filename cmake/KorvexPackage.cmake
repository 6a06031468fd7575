# The Debian package: cpack -G DEB in a build folder makes korvex_VERSION_ARCH.deb of what the install
# rules install, under /usr. Its library dependencies are worked out by dpkg-shlibdeps from the programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvex)
set(CPACK_PACKAGE_VENDOR "The Korvex authors")
set(CPACK_PACKAGE_CONTACT "The Korvex authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy address records from ODBC data sources into an address archive")
set(CPACK_PACKAGE_DESCRIPTION
    "Korvex reads address records from any ODBC data source and writes them into an address archive of a
David communication server, or of the local archive store it keeps on this computer: in its window,
or unattended from a saved definition file, by hand, from a systemd timer or from cron.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The install rules see the package's own prefix (/usr), so the systemd unit names /usr/bin/korvex.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# unixODBC's odbcinst and configuration, the drivers Korvex is tested with, and Qt's own German texts.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "unixodbc, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libsqliteodbc, odbc-postgresql")
include(CPack)
