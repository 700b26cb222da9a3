# What `cmake --install` puts where, and the Debian package that CPack builds from it.
include(GNUInstallDirs)

install(TARGETS
  tolvane
  host_simulator
  plugin_simulator
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

set(packaging ${PROJECT_SOURCE_DIR}/packaging)
# Who makes Tolvane and holds its copyright: as the copyright file says.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packaging}/copyright)
function(tolvane_copyright_field field variable)
  file(STRINGS ${packaging}/copyright line REGEX "^${field}: " LIMIT_COUNT 1)
  string(REGEX REPLACE "^${field}: " "" value "${line}")
  if(value STREQUAL "")
    message(FATAL_ERROR "packaging/copyright has no ${field} line")
  endif()
  set(${variable} ${value} PARENT_SCOPE)
endfunction()
tolvane_copyright_field(Upstream-Contact TOLVANE_CONTACT)
tolvane_copyright_field(Copyright TOLVANE_COPYRIGHT_HOLDERS)

if(UNIX AND NOT APPLE)
  set(docDir ${CMAKE_INSTALL_DATADIR}/doc/tolvane)
  install(FILES ${packaging}/tolvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${packaging}/tolvane.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${packaging}/copyright DESTINATION ${docDir})
  # Started at log-in only when the user enables it: the manual says how.
  install(FILES ${packaging}/tolvane.service DESTINATION lib/systemd/user)

  # The package is made here, where the program is: a native one, whose changelog's
  # latest entry names the project's version.
  file(STRINGS ${packaging}/changelog latestEntry LIMIT_COUNT 1)
  if(NOT latestEntry MATCHES "^tolvane \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR
      "packaging/changelog starts with \"${latestEntry}\", not with version ${PROJECT_VERSION}")
  endif()
  # Debian wants these compressed with gzip -9n. The README and the pages of docs/
  # keep the places their links name, and the pages carry the manual's picture.
  set(compressed)
  set(documents changelog README.md docs/manual.md docs/protocol.md docs/development.md
    docs/performance.md docs/reliability.md)
  foreach(document ${documents})
    if(document STREQUAL "changelog")
      set(source ${packaging}/changelog)
    else()
      set(source ${PROJECT_SOURCE_DIR}/${document})
    endif()
    get_filename_component(folder ${document} DIRECTORY)
    set(documentGz ${CMAKE_BINARY_DIR}/documents/${document}.gz)
    add_custom_command(OUTPUT ${documentGz}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/documents/${folder}
      COMMAND gzip -9nc ${source} > ${documentGz}
      DEPENDS ${source}
      VERBATIM)
    install(FILES ${documentGz} DESTINATION ${docDir}/${folder} COMPONENT documents)
    list(APPEND compressed ${documentGz})
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/window.png ${PROJECT_SOURCE_DIR}/docs/window-windows.png
    DESTINATION ${docDir}/docs
    COMPONENT documents)

  include(ManualPages)
  add_custom_target(package_documents ALL DEPENDS ${compressed})
endif()

# The source of this version beside its packages: `cmake --build <dir> --target
# source_archive` writes <dir>/tolvane-<version>-src.tar.xz (SourceArchive.cmake).
find_package(Git QUIET)
add_custom_target(source_archive
  COMMAND ${CMAKE_COMMAND} -DGIT=${GIT_EXECUTABLE} -DSOURCE=${PROJECT_SOURCE_DIR}
    -DFOLDER=${CMAKE_BINARY_DIR} -DNAME=tolvane-${PROJECT_VERSION}
    -P ${PROJECT_SOURCE_DIR}/cmake/SourceArchive.cmake
  VERBATIM)

if(WIN32 AND CMAKE_CROSSCOMPILING)
  # The installer and the zip, beside the source of the same version.
  add_custom_target(windows_packages
    COMMAND ${packaging}/windows/make-packages.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION}
      ${TOLVANE_PUBLISHER} ${TOLVANE_COPYRIGHT}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    USES_TERMINAL
    VERBATIM)
  add_dependencies(windows_packages source_archive tolvane tolvane-cli host_simulator
    plugin_simulator)
endif()

set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR Tolvane)
set(CPACK_PACKAGE_CONTACT ${TOLVANE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Bridge from a receiver plug-in's power readings to a charting host")
set(CPACK_PACKAGE_DESCRIPTION
  "Tolvane takes received-power readings in dBm from a receiver plug-in over
TCP, adds the antenna loss and hands each to a charting and recording host,
in dBm or as antenna temperature, over a second TCP link.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
# The Qt libraries come from dpkg-shlibdeps (package dpkg-dev); among them libqt6gui6,
# which on Debian 12 holds the X11 platform plug-in itself (platforms/libqxcb.so) and
# depends on all it loads. The window's font is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-liberation)
include(CPack)
