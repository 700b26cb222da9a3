# The hardening Debian asks of packaged programs, for every optimised build type:
# fortified libc calls, stack protector, full RELRO with immediate binding, PIE.
# Left out under the sanitizers and the fuzzer, whose own checks it would blunt.
include(CheckPIESupported)

if(NOT MSVC AND NOT TOLVANE_SANITIZE AND NOT TOLVANE_FUZZ)
  set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  add_compile_options($<${optimised}:-D_FORTIFY_SOURCE=2> $<${optimised}:-fstack-protector-strong>)
  add_link_options($<${optimised}:LINKER:-z,relro,-z,now>)
  check_pie_supported(LANGUAGES CXX)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
