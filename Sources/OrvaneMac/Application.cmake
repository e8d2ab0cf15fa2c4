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
