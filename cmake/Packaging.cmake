# What `cmake --install` puts where, and the Debian package that CPack builds from it.
include(GNUInstallDirs)

install(TARGETS
  tolvane
  host_simulator
  plugin_simulator
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
  set(packaging ${PROJECT_SOURCE_DIR}/packaging)
  set(docDir ${CMAKE_INSTALL_DATADIR}/doc/tolvane)
  install(FILES ${packaging}/tolvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${packaging}/tolvane.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES ${packaging}/copyright DESTINATION ${docDir})

  # The package is made here, where the program is: a native one, whose changelog's
  # latest entry names the project's version.
  file(STRINGS ${packaging}/changelog latestEntry LIMIT_COUNT 1)
  if(NOT latestEntry MATCHES "^tolvane \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR
      "packaging/changelog starts with \"${latestEntry}\", not with version ${PROJECT_VERSION}")
  endif()
  # Debian wants these compressed with gzip -9n.
  set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
  add_custom_command(OUTPUT ${changelog}
    COMMAND gzip -9nc ${packaging}/changelog > ${changelog}
    DEPENDS ${packaging}/changelog
    VERBATIM)
  set(compressed ${changelog})

  # The manual pages are made from each program's --help, so they follow its options;
  # not from instrumented builds, which no package is made from. The bridge's page
  # adds the README's sections on using it, converted as the page is made, so that
  # the two say the same.
  find_program(HELP2MAN help2man)
  find_program(AWK awk)
  if(NOT HELP2MAN)
    message(WARNING "help2man not found: the manual pages are not made (Debian: apt-get install help2man)")
  elseif(NOT TOLVANE_SANITIZE AND NOT TOLVANE_FUZZ)
    set(readmePart ${CMAKE_BINARY_DIR}/man/tolvane-readme.h2m)
    set(readmeSections "Pointing the host program and the plug-in at it|The window|Command line|Signals|Exit status|Settings|Running without a window|Troubleshooting|Files")
    add_custom_command(OUTPUT ${readmePart}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${AWK} -v sections=${readmeSections} -f ${packaging}/man/readme_to_man.awk
        ${PROJECT_SOURCE_DIR}/README.md > ${readmePart}
      DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${packaging}/man/readme_to_man.awk
      VERBATIM)
    foreach(program tolvane host_simulator plugin_simulator)
      get_target_property(page ${program} OUTPUT_NAME)
      if(NOT page)
        set(page ${program})
      endif()
      set(includes --include=${packaging}/man/${page}.h2m)
      set(included ${packaging}/man/${page}.h2m)
      if(page STREQUAL tolvane)
        list(APPEND includes --include=${readmePart})
        list(APPEND included ${readmePart})
      endif()
      set(manPage ${CMAKE_BINARY_DIR}/man/${page}.1)
      add_custom_command(OUTPUT ${manPage}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${HELP2MAN} --no-info --version-string=${PROJECT_VERSION}
          ${includes} --output=${manPage} $<TARGET_FILE:${program}>
        COMMAND gzip -9nf ${manPage}
        DEPENDS ${program} ${included}
        VERBATIM)
      install(FILES ${manPage}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
      find_program(MAN man)
      if(page STREQUAL tolvane AND BUILD_TESTING AND MAN)
        add_test(NAME manual_page_test
          COMMAND ${CMAKE_COMMAND} -DMAN=${MAN} -DPAGE=${manPage}.gz
            -P ${PROJECT_SOURCE_DIR}/tests/packaging/manual_page_check.cmake)
      endif()
      list(APPEND compressed ${manPage}.gz)
    endforeach()
  endif()
  add_custom_target(package_documents ALL DEPENDS ${compressed})
  install(FILES ${changelog} DESTINATION ${docDir})
endif()

set(CPACK_PACKAGE_NAME tolvane)
set(CPACK_PACKAGE_VENDOR Tolvane)
set(CPACK_PACKAGE_CONTACT "Tolvane developers <developers@tolvane.invalid>")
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
