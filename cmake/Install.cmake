# Installing Orvane as a desktop application, and its Debian package.
#
# Linux, with GNUInstallDirs under CMAKE_INSTALL_PREFIX:
#   bin/orvane, bin/orvane-clean
#   share/applications/orvane.desktop        (Exec names the installed program)
#   share/metainfo/<ORVANE_APP_ID>.metainfo.xml
#   share/icons/hicolor/{16..512}/apps/orvane.png, scalable/apps/orvane.svg
#   share/man/man1/orvane.1.gz, orvane-clean.1.gz
#   share/doc/orvane/copyright, changelog.gz
# The application's pictures and views are compiled into the program, and the
# information dictionary's values are compiled in as well, so nothing else is
# read from disk at run time.
#
# macOS: Orvane.app (with its resource bundle inside, see Application.cmake)
# and orvane-clean.
#
# `cpack -G DEB` in the build folder (or the `package` target) makes the
# Debian package from the same rules.

include(GNUInstallDirs)

set(ORVANE_PACKAGE_MAINTAINER "Orvane developers <developers@orvane.org>" CACHE STRING
  "Maintainer of the Debian package, as Name <address>")

# The release the metainfo and the changelog describe: the project's version and its date.
set(ORVANE_RELEASE_DATE 2026-12-18)

set(ORVANE_RESOURCES ${PROJECT_SOURCE_DIR}/Sources/OrvaneMac/Resources)
set(ORVANE_INSTALL_STAGING ${PROJECT_BINARY_DIR}/install-staging)

if(APPLE)
  if(TARGET orvane)
    install(TARGETS orvane BUNDLE DESTINATION .)
  endif()
  install(TARGETS orvane-clean RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
else()
  install(TARGETS orvane-clean RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The manual pages, compressed as Debian keeps them; the application's
  # only where the application is built.
  set(orvane_manual_pages orvane-clean.1)
  if(TARGET orvane)
    list(APPEND orvane_manual_pages orvane.1)
  endif()
  find_program(ORVANE_GZIP gzip)
  set(orvane_compressed_pages)
  foreach(page ${orvane_manual_pages})
    if(ORVANE_GZIP)
      add_custom_command(OUTPUT ${ORVANE_INSTALL_STAGING}/${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVANE_INSTALL_STAGING}
        COMMAND ${ORVANE_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/${page} > ${ORVANE_INSTALL_STAGING}/${page}.gz
        DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${page}
        VERBATIM)
      list(APPEND orvane_compressed_pages ${ORVANE_INSTALL_STAGING}/${page}.gz)
    else()
      install(FILES packaging/${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    endif()
  endforeach()
  if(orvane_compressed_pages)
    add_custom_target(orvane_manual ALL DEPENDS ${orvane_compressed_pages})
    install(FILES ${orvane_compressed_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()

  # The copyright file and the changelog where Debian keeps them (the folder
  # is the package's name, not GNUInstallDirs' DOCDIR, which is the project's).
  # The changelog's one entry is this release, signed by the maintainer on
  # the release date; a native package's changelog is changelog.gz.
  set(orvane_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/orvane)
  install(FILES packaging/copyright DESTINATION ${orvane_doc_dir})
  execute_process(COMMAND date -u -R -d "${ORVANE_RELEASE_DATE}"
    OUTPUT_VARIABLE ORVANE_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  configure_file(packaging/changelog.in ${ORVANE_INSTALL_STAGING}/changelog @ONLY)
  if(ORVANE_GZIP)
    add_custom_command(OUTPUT ${ORVANE_INSTALL_STAGING}/changelog.gz
      COMMAND ${ORVANE_GZIP} -9nc ${ORVANE_INSTALL_STAGING}/changelog > ${ORVANE_INSTALL_STAGING}/changelog.gz
      DEPENDS ${ORVANE_INSTALL_STAGING}/changelog
      VERBATIM)
    add_custom_target(orvane_changelog ALL DEPENDS ${ORVANE_INSTALL_STAGING}/changelog.gz)
    install(FILES ${ORVANE_INSTALL_STAGING}/changelog.gz DESTINATION ${orvane_doc_dir})
  else()
    install(FILES ${ORVANE_INSTALL_STAGING}/changelog DESTINATION ${orvane_doc_dir})
  endif()
endif()

if(TARGET orvane AND NOT APPLE)
  install(TARGETS orvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # The desktop entry names the installed program by its whole path: the
  # autostart entry that "Start at Login" writes is a copy of it, and a login
  # session's PATH need not hold the install prefix. The path is only known
  # when installing (`cmake --install --prefix`, CPack), so the entry is
  # written then.
  foreach(dir BINDIR DATADIR)
    if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
      set(orvane_${dir} "${CMAKE_INSTALL_${dir}}")
    else()
      set(orvane_${dir} "\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_${dir}}")
    endif()
  endforeach()
  install(CODE "
    set(ORVANE_DESKTOP_SOURCE \"${ORVANE_RESOURCES}/orvane.desktop\")
    set(ORVANE_DESKTOP_STAGING \"${ORVANE_INSTALL_STAGING}\")
    set(ORVANE_INSTALLED_PROGRAM \"${orvane_BINDIR}/orvane\")
    set(ORVANE_APPLICATIONS_DIR \"${orvane_DATADIR}/applications\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntry.cmake\")")

  configure_file(${ORVANE_RESOURCES}/orvane.metainfo.xml.in
    ${ORVANE_INSTALL_STAGING}/${ORVANE_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${ORVANE_INSTALL_STAGING}/${ORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The icon theme's sizes, from the pictures rendered at build time.
  get_target_property(orvane_images orvane ORVANE_BUNDLE_IMAGES)
  foreach(size 16 22 24 32 48 64 128 256 512)
    install(FILES ${orvane_images}/orvane-app-icon-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME orvane.png)
  endforeach()
  install(FILES ${ORVANE_RESOURCES}/Images/orvane-app-icon.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME orvane.svg)
endif()

# The Debian package.
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "Orvane")
set(CPACK_PACKAGE_CONTACT "${ORVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "removes tracking parameters from copied links")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION [[
Orvane lives in the system tray and watches the clipboard. When a copied web
link carries tracking parameters (utm_*, fbclid, gclid, share tokens and the
like), it puts a cleaned copy back on the clipboard, counts it, keeps a short
local history and shows a small notice.

The command-line tool orvane-clean cleans the links in text files and
standard input.]])
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
if(APPLE)
  set(CPACK_GENERATOR DragNDrop)
else()
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# A native package: its version is the project's, with no Debian revision.
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps; the views' QML
# modules are loaded at run time, so they are named here (every import of
# Sources/OrvaneMac/qml/ must be provided by one of them; a test checks it).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET orvane)
  set(ORVANE_QML_RUNTIME_PACKAGES
    qml6-module-qtqml-workerscript
    qml6-module-qtquick
    qml6-module-qtquick-window
    qml6-module-qtquick-shapes
    qml6-module-qtquick-layouts
    qml6-module-qtquick-controls
    qml6-module-qtquick-templates
    qml6-module-qt5compat-graphicaleffects)
  string(REPLACE ";" ", " CPACK_DEBIAN_PACKAGE_DEPENDS "${ORVANE_QML_RUNTIME_PACKAGES}")
endif()

include(CPack)
