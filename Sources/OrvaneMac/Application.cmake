# The tray application `orvane` and its pictures. The PNGs are rendered from
# the SVG sources at build time by a small QtSvg tool, written into the
# resource bundle "Orvane_OrvaneMac.bundle/Images" beside the executable, and
# compiled into the application library as Qt resources under :/images/.

add_executable(orvane-render-svg ${PROJECT_SOURCE_DIR}/tools/render-svg.cpp)
target_link_libraries(orvane-render-svg PRIVATE Qt6::Gui Qt6::Svg)

set(ORVANE_BUNDLE_DIR ${CMAKE_CURRENT_BINARY_DIR}/Orvane_OrvaneMac.bundle)
set(ORVANE_BUNDLE_IMAGES ${ORVANE_BUNDLE_DIR}/Images)

# Each picture: its plain file at the size the views load, plus sized
# variants for icons (tray sizes for the template, icon theme sizes for the icon).
set(ORVANE_IMAGE_orvane-app-icon_MAIN 256)
set(ORVANE_IMAGE_orvane-app-icon_SIZES 16 22 24 32 48 64 128 256 512 1024)
set(ORVANE_IMAGE_orvane-menubar-template_MAIN 44)
set(ORVANE_IMAGE_orvane-menubar-template_SIZES 16 22 24 32 44 48 64)

set(ORVANE_IMAGE_FILES)        # every rendered file, for the bundle
set(ORVANE_COMPILED_IMAGES)    # those compiled in (the large icon sizes stay out)
foreach(image orvane-app-icon orvane-menubar-template)
  set(source ${CMAKE_CURRENT_SOURCE_DIR}/Resources/Images/${image}.svg)
  set(outputs)
  foreach(size ${ORVANE_IMAGE_${image}_SIZES})
    list(APPEND outputs "${image}-${size}.png:${size}")
  endforeach()
  list(APPEND outputs "${image}.png:${ORVANE_IMAGE_${image}_MAIN}")
  foreach(output ${outputs})
    string(REPLACE ":" ";" parts ${output})
    list(GET parts 0 file)
    list(GET parts 1 size)
    add_custom_command(
      OUTPUT ${ORVANE_BUNDLE_IMAGES}/${file}
      COMMAND orvane-render-svg ${source} ${ORVANE_BUNDLE_IMAGES}/${file} ${size}
      DEPENDS orvane-render-svg ${source}
      COMMENT "Rendering ${file}"
      VERBATIM)
    list(APPEND ORVANE_IMAGE_FILES ${ORVANE_BUNDLE_IMAGES}/${file})
    if(size LESS_EQUAL 256)
      list(APPEND ORVANE_COMPILED_IMAGES ${ORVANE_BUNDLE_IMAGES}/${file})
    endif()
  endforeach()
endforeach()
add_custom_target(orvane_images DEPENDS ${ORVANE_IMAGE_FILES})

qt_add_resources(OrvaneMacLib orvane_images_qrc PREFIX "/images" BASE ${ORVANE_BUNDLE_IMAGES}
  FILES ${ORVANE_COMPILED_IMAGES})
add_dependencies(OrvaneMacLib orvane_images)

add_executable(orvane ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(orvane PRIVATE OrvaneMacLib)
add_dependencies(orvane orvane_images)

# Installed: the program, its desktop entry and the icon in the hicolor theme.
# The pictures are compiled in, so no bundle is needed beside the installed program.
include(GNUInstallDirs)
install(TARGETS orvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT APPLE)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/Resources/orvane.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 22 24 32 48 64 128 256 512 1024)
    install(FILES ${ORVANE_BUNDLE_IMAGES}/orvane-app-icon-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME orvane.png)
  endforeach()
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/Resources/Images/orvane-app-icon.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME orvane.svg)
endif()
