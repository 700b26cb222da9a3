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
  # Started at log-in only when the user enables it: the README says how.
  install(FILES ${packaging}/tolvane.service DESTINATION lib/systemd/user)

  # The package is made here, where the program is: a native one, whose changelog's
  # latest entry names the project's version.
  file(STRINGS ${packaging}/changelog latestEntry LIMIT_COUNT 1)
  if(NOT latestEntry MATCHES "^tolvane \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR
      "packaging/changelog starts with \"${latestEntry}\", not with version ${PROJECT_VERSION}")
  endif()
  # Debian wants these compressed with gzip -9n.
  set(compressed)
  foreach(document ${packaging}/changelog ${PROJECT_SOURCE_DIR}/README.md)
    get_filename_component(name ${document} NAME)
    set(documentGz ${CMAKE_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${documentGz}
      COMMAND gzip -9nc ${document} > ${documentGz}
      DEPENDS ${document}
      VERBATIM)
    install(FILES ${documentGz} DESTINATION ${docDir})
    list(APPEND compressed ${documentGz})
  endforeach()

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
