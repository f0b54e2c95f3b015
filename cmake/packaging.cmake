# Install rules, the Debian package (CPack) and the checks of the desktop files.
set(CORVANTIX_DATA ${PROJECT_SOURCE_DIR}/data)

if(CORVANTIX_BUILD_UI)
    install(TARGETS authdesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(TARGETS corvantix_app LIBRARY DESTINATION ${CORVANTIX_INSTALL_APPDIR})
    install(FILES ${CORVANTIX_DATA}/desktop/${CORVANTIX_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
    install(FILES ${CORVANTIX_DATA}/metainfo/${CORVANTIX_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
    install(DIRECTORY ${CORVANTIX_DATA}/icons/hicolor
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
    # The system password prompt of the app lock; polkit reads only
    # /usr/share/polkit-1/actions, so under another prefix the app uses its PIN.
    install(FILES ${CORVANTIX_DATA}/polkit/com.corvantix.authenticator.policy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
endif()
install(TARGETS corvantix-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(UNIX)
    # The update installer run as root, and its polkit action (the prompt's text).
    install(TARGETS corvantix-install-helper RUNTIME DESTINATION ${CORVANTIX_INSTALL_APPDIR})
    configure_file(${CORVANTIX_DATA}/polkit/com.corvantix.authenticator.install.policy.in
        ${CMAKE_BINARY_DIR}/polkit/com.corvantix.authenticator.install.policy @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/polkit/com.corvantix.authenticator.install.policy
        DESTINATION ${CMAKE_INSTALL_DATADIR}/polkit-1/actions)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvantix-authenticator)
set(CPACK_PACKAGE_VENDOR "Corvantix")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Corvantix Authenticator: two-factor codes kept on this computer")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop two-factor authenticator. It keeps a vault of TOTP accounts on this computer, each secret sealed in its record, and shows every account's current code. It works offline; signing in adds end-to-end sealed sync between devices. Includes corvantix-cli for the same vault from a terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Corvantix")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries come from dpkg-shlibdeps; what Qt loads at run time it cannot see:
# the QML modules the views import, the SVG plugin of the line icons and a font.
# Keep in step with the runtime part of scripts/install-deps.sh.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, qml6-module-qtquick-window, qml6-module-qtqml-workerscript, qml6-module-qtquick-dialogs, qml6-module-qt-labs-folderlistmodel, libqt6svg6, fonts-dejavu-core")
# The system unlock prompt and the update installer go through polkit; without it
# the app lock uses its PIN. Wayland sessions draw natively with Qt's plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "polkitd, pkexec, qt6-wayland")
include(CPack)

if(CORVANTIX_BUILD_TESTS)
    add_test(NAME desktop_file
        COMMAND desktop-file-validate ${CORVANTIX_DATA}/desktop/${CORVANTIX_APP_ID}.desktop)
    add_test(NAME metainfo
        COMMAND appstreamcli validate --no-net ${CORVANTIX_DATA}/metainfo/${CORVANTIX_APP_ID}.metainfo.xml)
endif()
