# Translations. The build keeps the catalogue of every user-facing text,
# translations/mirlonda.ts in the build folder, up to date with the sources
# (lupdate): translators start a language from it. The languages done so
# far, translations/mirlonda_<language>.ts in the sources, are compiled
# (lrelease) into translations/ beside the program, where a program run from
# its build folder finds them, and are installed into
# <prefix>/share/mirlonda/translations.
#   cmake --build build --target update_translations   (brings the languages up to date)
include(GNUInstallDirs)
find_package(Qt6 REQUIRED COMPONENTS LinguistTools)

set(MIRLONDA_TRANSLATED_SOURCES ${CORE_SOURCES} ${UI_SOURCES} ${PROJECT_SOURCE_DIR}/app/ui/main.cpp)
file(GLOB MIRLONDA_TS_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/translations/mirlonda_*.ts)
set_source_files_properties(${MIRLONDA_TS_FILES} PROPERTIES OUTPUT_LOCATION ${PROJECT_BINARY_DIR}/translations)
qt_add_translations(mirlonda
  TS_FILES ${MIRLONDA_TS_FILES}
  SOURCES ${MIRLONDA_TRANSLATED_SOURCES}
  INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}
  LUPDATE_OPTIONS -locations none
  QM_FILES_OUTPUT_VARIABLE MIRLONDA_QM_FILES)

set(MIRLONDA_CATALOGUE ${PROJECT_BINARY_DIR}/translations/mirlonda.ts)
set(_catalogue_sources ${PROJECT_BINARY_DIR}/translations/sources.lst)
list(JOIN MIRLONDA_TRANSLATED_SOURCES "\n" _catalogue_list)
file(GENERATE OUTPUT ${_catalogue_sources} CONTENT "${_catalogue_list}\n")
add_custom_command(OUTPUT ${MIRLONDA_CATALOGUE}
  COMMAND Qt6::lupdate -silent -I ${PROJECT_SOURCE_DIR} -locations none -source-language en -no-obsolete
          @${_catalogue_sources} -ts ${MIRLONDA_CATALOGUE}
  DEPENDS ${MIRLONDA_TRANSLATED_SOURCES} ${_catalogue_sources}
  COMMENT "Collecting the texts to translate into translations/mirlonda.ts" VERBATIM)
add_custom_target(mirlonda_catalogue ALL DEPENDS ${MIRLONDA_CATALOGUE})

install(FILES ${MIRLONDA_QM_FILES} DESTINATION ${CMAKE_INSTALL_DATADIR}/mirlonda/translations)

# Whatever links the widgets (the application, the widget tests) finds the
# compiled languages in place.
add_dependencies(mirlonda_ui mirlonda_lrelease)
