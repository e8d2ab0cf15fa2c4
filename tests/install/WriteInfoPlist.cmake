# cmake -P: writes Orvane.app's Info.plist to OUTPUT as the Apple build does
# (Application.cmake), from TELEMETRY, FEED and KEY, so that the template
# can be checked on any machine.
include(${SOURCE_DIR}/cmake/InfoPlist.cmake)
orvane_plist_optional_entries("${TELEMETRY}" "${FEED}" "${KEY}")
set(MACOSX_BUNDLE_EXECUTABLE_NAME Orvane)
set(MACOSX_BUNDLE_BUNDLE_NAME Orvane)
set(MACOSX_BUNDLE_GUI_IDENTIFIER ${APP_ID})
set(MACOSX_BUNDLE_SHORT_VERSION_STRING ${VERSION})
set(MACOSX_BUNDLE_BUNDLE_VERSION ${BUILD_NUMBER})
set(MACOSX_BUNDLE_ICON_FILE Orvane.icns)
configure_file(${SOURCE_DIR}/Sources/OrvaneMac/Resources/Info.plist.in ${OUTPUT})
