# Installation and the Debian package: the two programs, the desktop entry,
# the AppStream metadata, the icon theme pictures and the manual pages.
#   cmake --install build --prefix /usr/local
#   cd build && cpack -G DEB
include(GNUInstallDirs)

set(MIRLONDA_APP_ID org.mirlonda.Mirlonda)
set(_data ${PROJECT_SOURCE_DIR}/app/data)
set(_icon_svg ${_data}/${MIRLONDA_APP_ID}.svg)
set(MIRLONDA_ICON_SIZES 16 24 32 48 64 128 256 512)

# The PNG sizes of the icon are drawn from the SVG at build time, for the
# icon theme and for the window icon built into the application.
find_program(MIRLONDA_RSVG_CONVERT rsvg-convert)
find_program(MIRLONDA_IM_CONVERT convert)
if(NOT MIRLONDA_RSVG_CONVERT AND NOT MIRLONDA_IM_CONVERT)
  message(FATAL_ERROR "Drawing the icon needs rsvg-convert (Debian package librsvg2-bin) or ImageMagick's convert.")
endif()
set(_icon_dir ${PROJECT_BINARY_DIR}/icons)
set(_icon_pngs)
foreach(size IN LISTS MIRLONDA_ICON_SIZES)
  set(_png ${_icon_dir}/${size}.png)
  if(MIRLONDA_RSVG_CONVERT)
    set(_draw ${MIRLONDA_RSVG_CONVERT} -w ${size} -h ${size} -o ${_png} ${_icon_svg})
  else()
    set(_draw ${MIRLONDA_IM_CONVERT} -background none -density 384 ${_icon_svg} -resize ${size}x${size} ${_png})
  endif()
  add_custom_command(OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_icon_dir}
    COMMAND ${_draw}
    DEPENDS ${_icon_svg}
    COMMENT "Drawing the ${size}x${size} icon" VERBATIM)
  list(APPEND _icon_pngs ${_png})
  install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${MIRLONDA_APP_ID}.png)
endforeach()
qt_add_resources(mirlonda mirlonda_window_icon PREFIX /icons BASE ${_icon_dir} FILES ${_icon_pngs})

# Manual pages, compressed as Debian keeps them.
find_program(MIRLONDA_GZIP gzip REQUIRED)
set(_man_pages)
# Each page's OPTIONS are written from its program's option table by
# mirlonda-manuals, so they say what the program takes.
foreach(program mirlonda mirlonda-render mirlonda-farm)
  set(page ${program}.1)
  set(_gz ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(OUTPUT ${_gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND mirlonda-manuals ${program} ${_data}/${page} ${PROJECT_BINARY_DIR}/man/${page}
    COMMAND sh -c "${MIRLONDA_GZIP} -9n -c '${PROJECT_BINARY_DIR}/man/${page}' > '${_gz}'"
    DEPENDS ${_data}/${page} mirlonda-manuals VERBATIM)
  list(APPEND _man_pages ${_gz})
endforeach()
add_custom_target(mirlonda_man_pages ALL DEPENDS ${_man_pages})

# The package's copyright (machine-readable, DEP-5) and its changelog,
# compressed as Debian keeps it (changelog.gz: the package is its own
# upstream, a native package).
set(_changelog_gz ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
  COMMAND sh -c "${MIRLONDA_GZIP} -9n -c '${PROJECT_SOURCE_DIR}/packaging/changelog' > '${_changelog_gz}'"
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(mirlonda_changelog ALL DEPENDS ${_changelog_gz})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${_changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mirlonda)

install(TARGETS mirlonda mirlonda-render mirlonda-farm RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${_data}/${MIRLONDA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_data}/${MIRLONDA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# cpack -G DEB: a package for Debian 12 that pulls in what it needs.
set(CPACK_PACKAGE_NAME mirlonda)
set(CPACK_PACKAGE_VENDOR "Mirlonda")
set(CPACK_PACKAGE_CONTACT "The Mirlonda developers <support@mirlonda.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a video into a cartoon-styled video")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://www.mirlonda.org/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
# The first line of the package's description is the summary above.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Mirlonda gives a video a cartoon, toon or sketch look: pick one of 24\npresets from a strip of thumbnails, tune the effect and the colours, trim\nthe video and save it as an MP4 file with its sound. mirlonda-render gives\nthe same looks from the command line.")
# The libraries come from the programs themselves (the Qt platform plugins
# ship in libqt6gui6); ffmpeg is run, not linked.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ffmpeg")
# qt6-wayland: a Wayland session gets a native window instead of XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, desktop-file-utils, hicolor-icon-theme")
set(CPACK_STRIP_FILES ON)
include(CPack)
