# The program's icon: packaging/icons/ornavo.svg, rendered to the PNG sizes of the hicolor theme at
# build time. The window carries the PNGs as a Qt resource; the install rules copy the same files.

set(ORNAVO_ICON_SVG ${CMAKE_CURRENT_LIST_DIR}/icons/ornavo.svg)
set(ORNAVO_ICON_SIZES 16 22 24 32 48 64 128 256)
set(ORNAVO_ICON_DIR ${CMAKE_BINARY_DIR}/icons)

# Renders the PNGs in the calling directory and compiles them into TARGET under ":/icons/hicolor/".
function(ornavo_add_icon_resource target)
    find_program(ORNAVO_RSVG_CONVERT rsvg-convert REQUIRED)
    set(pngs "")
    foreach(size IN LISTS ORNAVO_ICON_SIZES)
        set(png ${ORNAVO_ICON_DIR}/hicolor/${size}x${size}/apps/ornavo.png)
        add_custom_command(OUTPUT ${png}
            COMMAND ${CMAKE_COMMAND} -E make_directory ${ORNAVO_ICON_DIR}/hicolor/${size}x${size}/apps
            COMMAND ${ORNAVO_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${ORNAVO_ICON_SVG}
            DEPENDS ${ORNAVO_ICON_SVG}
            COMMENT "Rendering the ${size}x${size} icon"
            VERBATIM)
        list(APPEND pngs ${png})
    endforeach()
    qt_add_resources(${target} ornavo_icon PREFIX /icons BASE ${ORNAVO_ICON_DIR} FILES ${pngs})
endfunction()
