# The bridge's manual page renders without a warning and has every section that the
# README gives it. Run as: cmake -DMAN=<man> -DPAGE=<tolvane.1.gz> -P manual_page_check.cmake
execute_process(COMMAND ${MAN} --warnings -E UTF-8 -l ${PAGE}
  OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "man -l ${PAGE} (status ${status}):\n${warnings}")
endif()
foreach(section "SYNOPSIS" "OPTIONS" "THE WINDOW" "COMMAND LINE" "SIGNALS" "EXIT STATUS"
    "SETTINGS" "RUNNING WITHOUT A WINDOW" "TROUBLESHOOTING" "FILES" "SEE ALSO")
  string(FIND "${text}" "\n${section}\n" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "no section ${section} in ${PAGE}:\n${text}")
  endif()
endforeach()
