# The tray application `orvane` and its pictures. The PNGs are rendered from
# the SVG sources at build time by a small QtSvg tool (Resources/CMakeLists.txt),
# written into the resource bundle "Orvane_OrvaneMac.bundle/Images" beside the
# executable, and compiled into the application library as Qt resources under
# :/images/.
#
# The rendering rules live in their own folder on purpose: with the Makefile
# generators a custom command is run by every target of its folder that lists
# its output, so rules here would run once for orvane_images and once more for
# the resource compiler, which could then read a picture while the other run
# rewrites it. From another folder, orvane_images is the one producer and the
# library only waits for it.

set(ORVANE_BUNDLE_DIR ${CMAKE_CURRENT_BINARY_DIR}/Orvane_OrvaneMac.bundle)
set(ORVANE_BUNDLE_IMAGES ${ORVANE_BUNDLE_DIR}/Images)
add_subdirectory(${CMAKE_CURRENT_SOURCE_DIR}/Resources)

# For a static library the resources are compiled in helper targets of their
# own; those, not just the library, must wait for the pictures.
qt_add_resources(OrvaneMacLib orvane_images_qrc PREFIX "/images" BASE ${ORVANE_BUNDLE_IMAGES}
  FILES ${ORVANE_COMPILED_IMAGES} OUTPUT_TARGETS ORVANE_IMAGE_RESOURCE_TARGETS)
add_dependencies(OrvaneMacLib orvane_images)
foreach(resource_target ${ORVANE_IMAGE_RESOURCE_TARGETS})
  add_dependencies(${resource_target} orvane_images)
endforeach()

add_executable(orvane ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(orvane PRIVATE OrvaneMacLib)
add_dependencies(orvane orvane_images)

set(ORVANE_APP_ID "org.orvane.orvane" CACHE STRING
  "Reverse-DNS identifier of the application (AppStream component, macOS bundle identifier)")

# Where the install rules (cmake/Install.cmake) find the rendered pictures.
set_property(TARGET orvane PROPERTY ORVANE_BUNDLE_IMAGES ${ORVANE_BUNDLE_IMAGES})

# macOS: Orvane.app with the Info.plist made from Resources/Info.plist.in and
# the resource bundle beside Contents/, where AppAssets looks for it (the
# pictures are compiled in as well, so the app runs without it).
if(APPLE)
  set(ORVANE_UPDATE_FEED_URL "" CACHE STRING "Address of the update feed (SUFeedURL); empty: no updates")
  set(ORVANE_UPDATE_PUBLIC_KEY "" CACHE STRING "Public key that signs updates (SUPublicEDKey); empty: no updates")
  include(${PROJECT_SOURCE_DIR}/cmake/InfoPlist.cmake)
  orvane_plist_optional_entries("${ORVANE_TELEMETRY_ENDPOINT}" "${ORVANE_UPDATE_FEED_URL}" "${ORVANE_UPDATE_PUBLIC_KEY}")

  # The icon file, from the rendered sizes (iconutil comes with Xcode).
  set(iconset ${CMAKE_CURRENT_BINARY_DIR}/Orvane.iconset)
  set(icns ${CMAKE_CURRENT_BINARY_DIR}/Orvane.icns)
  set(iconset_commands)
  foreach(size 16 32 128 256 512)
    math(EXPR double "${size} * 2")
    list(APPEND iconset_commands
      COMMAND ${CMAKE_COMMAND} -E copy ${ORVANE_BUNDLE_IMAGES}/orvane-app-icon-${size}.png ${iconset}/icon_${size}x${size}.png
      COMMAND ${CMAKE_COMMAND} -E copy ${ORVANE_BUNDLE_IMAGES}/orvane-app-icon-${double}.png ${iconset}/icon_${size}x${size}@2x.png)
  endforeach()
  add_custom_command(OUTPUT ${icns}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${iconset}
    ${iconset_commands}
    COMMAND iconutil -c icns -o ${icns} ${iconset}
    DEPENDS orvane_images
    VERBATIM)
  target_sources(orvane PRIVATE ${icns})
  set_source_files_properties(${icns} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)

  set_target_properties(orvane PROPERTIES
    MACOSX_BUNDLE ON
    OUTPUT_NAME Orvane
    MACOSX_BUNDLE_INFO_PLIST ${CMAKE_CURRENT_SOURCE_DIR}/Resources/Info.plist.in
    MACOSX_BUNDLE_BUNDLE_NAME Orvane
    MACOSX_BUNDLE_GUI_IDENTIFIER ${ORVANE_APP_ID}
    MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
    MACOSX_BUNDLE_BUNDLE_VERSION ${ORVANE_BUILD_NUMBER}
    MACOSX_BUNDLE_ICON_FILE Orvane.icns)
  add_custom_command(TARGET orvane POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${ORVANE_BUNDLE_DIR} $<TARGET_BUNDLE_CONTENT_DIR:orvane>/Resources/Orvane_OrvaneMac.bundle
    VERBATIM)
endif()
