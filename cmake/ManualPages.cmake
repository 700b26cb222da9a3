# The manual pages, made from each program's --help so that they follow its options;
# not from instrumented builds, which no package is made from. Each page adds the
# manual's sections on using its program, converted as the page is made, so that the
# two say the same, and closes with the author, where to report bugs and the
# copyright, from packaging/copyright. Appends the compressed pages to `compressed`.
find_program(HELP2MAN help2man)
find_package(Python3 COMPONENTS Interpreter)
if(NOT HELP2MAN OR NOT Python3_Interpreter_FOUND)
  message(WARNING "help2man or Python 3 not found: the manual pages are not made (Debian: apt-get install help2man python3)")
  return()
endif()
if(TOLVANE_SANITIZE OR TOLVANE_FUZZ)
  return()
endif()

set(manDir ${CMAKE_BINARY_DIR}/man)
set(manual ${PROJECT_SOURCE_DIR}/docs/manual.md)
set(manualSections_tolvane "Pointing the host program and the plug-in at it|The window|Settings|Troubleshooting|The log|Starting at log-in|Running without a window|Command line|Stopping|Exit status|Files|Removing it")
set(manualSections_tolvane-host "Try it without the real programs")
set(manualSections_tolvane-plugin "Try it without the real programs")

configure_file(${packaging}/man/closing.h2m.in ${manDir}/closing.h2m @ONLY)
find_program(MAN man)
foreach(program tolvane host_simulator plugin_simulator)
  get_target_property(page ${program} OUTPUT_NAME)
  if(NOT page)
    set(page ${program})
  endif()
  set(manualPart ${manDir}/${page}-manual.h2m)
  add_custom_command(OUTPUT ${manualPart}
    COMMAND ${Python3_EXECUTABLE} -B ${packaging}/make_manual.py man ${manual} ${manualPart}
      --sections ${manualSections_${page}}
      --link protocol.md=/usr/${docDir}/docs/protocol.md.gz
    DEPENDS ${manual} ${packaging}/make_manual.py
    VERBATIM)
  set(included ${packaging}/man/${page}.h2m ${manualPart} ${manDir}/closing.h2m)
  set(includes ${included})
  list(TRANSFORM includes PREPEND --include=)
  set(manPage ${manDir}/${page}.1)
  add_custom_command(OUTPUT ${manPage}.gz
    COMMAND ${HELP2MAN} --no-info --version-string=${PROJECT_VERSION}
      ${includes} --output=${manPage} $<TARGET_FILE:${program}>
    COMMAND gzip -9nf ${manPage}
    DEPENDS ${program} ${included}
    VERBATIM)
  install(FILES ${manPage}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  list(APPEND compressed ${manPage}.gz)
  if(BUILD_TESTING AND MAN)
    add_test(NAME manual_page_test_${page}
      COMMAND ${CMAKE_COMMAND} -DMAN=${MAN} -DPAGE=${manPage}.gz
        -P ${PROJECT_SOURCE_DIR}/tests/packaging/manual_page_check.cmake)
  endif()
endforeach()
