# A version resource and a manifest for each shipped Windows program, made from the
# templates in windows/ with the project's version: tolvane_windows_resources(target
# "description" [ICON file.ico]). The installer says the same (Packaging.cmake).
set(TOLVANE_PUBLISHER "Tolvane developers")
set(TOLVANE_COPYRIGHT "Copyright 2026 Tolvane developers, GPL-3.0-or-later")

# Windows' version numbers have four parts: the project's three and a 0.
if(WIN32 AND NOT PROJECT_VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "The Windows resources need a version of three numbers, not ${PROJECT_VERSION}")
endif()

function(tolvane_windows_resources target description)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "ICON" "")
  get_target_property(programName ${target} OUTPUT_NAME)
  if(NOT programName)
    set(programName ${target})
  endif()
  set(RESOURCE_PROGRAM ${programName})
  set(RESOURCE_DESCRIPTION ${description})
  set(RESOURCE_VERSION_NUMBERS
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
  set(RESOURCE_ICON "")
  if(arg_ICON)
    set(RESOURCE_ICON "IDI_ICON1 ICON \"${arg_ICON}\"")
  endif()
  set(made ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(RESOURCE_MANIFEST ${made}/${programName}.manifest)
  set(templates ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/windows)
  configure_file(${templates}/program.manifest.in ${RESOURCE_MANIFEST} @ONLY)
  configure_file(${templates}/program.rc.in ${made}/${programName}.rc @ONLY)
  # windres reads the manifest and the icon itself: the object follows them.
  set_source_files_properties(${made}/${programName}.rc PROPERTIES
    OBJECT_DEPENDS "${RESOURCE_MANIFEST};${arg_ICON}")
  target_sources(${target} PRIVATE ${made}/${programName}.rc)
endfunction()
