# Where an install puts things, relative to its prefix. The runner finds the app
# library from its own folder through CORVANTIX_INSTALL_APPDIR, so an install into
# any prefix (and DESTDIR) works without a wrapper or an RPATH.
include(GNUInstallDirs)
set(CORVANTIX_INSTALL_APPDIR "lib/corvantix-authenticator")
file(RELATIVE_PATH CORVANTIX_APPDIR_FROM_BINDIR
    "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${CORVANTIX_INSTALL_APPDIR}")
# The program that installs a downloaded update as root, by its installed path:
# pkexec and the polkit action name it whole.
set(CORVANTIX_INSTALL_HELPER_PATH "${CMAKE_INSTALL_PREFIX}/${CORVANTIX_INSTALL_APPDIR}/corvantix-install-helper")
set(CORVANTIX_APP_ID "com.corvantix.Authenticator")
# Installed binaries link only system libraries, and the runner loads the app
# library by its full path: no run path (qt_standard_project_setup adds $ORIGIN,
# which would make the binary folder a library search path).
set(CMAKE_INSTALL_RPATH "")
