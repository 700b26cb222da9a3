# A manual page renders without a warning, has the closing sections and every section
# that the manual gives it, holds nothing of Windows, and no path in it is hyphenated
# or broken at a line's end, at several widths. Run as: cmake -DMAN=<man> -DPAGE=<dir>/<name>.1.gz -P manual_page_check.cmake
set(common "NAME" "SYNOPSIS" "DESCRIPTION" "OPTIONS" "AUTHOR" "REPORTING BUGS" "COPYRIGHT"
  "SEE ALSO")
set(sections_tolvane "POINTING THE HOST PROGRAM AND THE PLUG-IN AT IT" "THE WINDOW"
  "SETTINGS" "TROUBLESHOOTING" "THE LOG" "STARTING AT LOG-IN" "RUNNING WITHOUT A WINDOW"
  "COMMAND LINE" "STOPPING" "EXIT STATUS" "FILES" "REMOVING IT")
set(sections_tolvane-host "TRY IT WITHOUT THE REAL PROGRAMS")
set(sections_tolvane-plugin "TRY IT WITHOUT THE REAL PROGRAMS")

get_filename_component(name ${PAGE} NAME)
string(REGEX REPLACE "\\.1\\.gz$" "" name ${name})
if(NOT DEFINED sections_${name})
  message(FATAL_ERROR "no sections known for the page ${name}")
endif()

foreach(width 60 80 100 132)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=${width}
      ${MAN} --warnings -E UTF-8 -l ${PAGE}
    OUTPUT_VARIABLE text ERROR_VARIABLE warnings RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "man -l ${PAGE} at ${width} columns (status ${status}):\n${warnings}")
  endif()
  foreach(section IN LISTS common sections_${name})
    string(FIND "${text}" "\n${section}\n" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "no section ${section} in ${PAGE}:\n${text}")
    endif()
  endforeach()
  # What the manual keeps to Windows stays out, and so does its Markdown.
  foreach(outside "<!--" "```" "](" "Windows" "registry" "HKEY" "HKCU" "reg add" "LOCALAPPDATA"
      ".exe" "C:\\")
    string(FIND "${text}" "${outside}" found)
    if(NOT found EQUAL -1)
      message(FATAL_ERROR "${PAGE} has ${outside}, which the manual keeps out of it:\n${text}")
    endif()
  endforeach()
  # A line that ends in a hyphen (typed or added by hyphenation) after a word with a
  # path's or a key's characters cut that word in two, as in "$XDG_CON-" or "~/.con-".
  string(REGEX MATCHALL "[^ \n]*[/~$_.\\][^ \n]*(-|‐)\n" broken "${text}")
  if(broken)
    message(FATAL_ERROR "${PAGE} at ${width} columns breaks ${broken}:\n${text}")
  endif()
endforeach()
