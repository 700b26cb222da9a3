# libFuzzer targets in fuzz/. All code is built with coverage feedback and
# AddressSanitizer plus UndefinedBehaviorSanitizer, so the fuzzer sees into the
# bridge's libraries and any report is a finding.
option(TOLVANE_FUZZ "Build the libFuzzer targets (Clang only)" OFF)

if(TOLVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TOLVANE_FUZZ needs Clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
