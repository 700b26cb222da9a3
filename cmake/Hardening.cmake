# The hardening Debian asks of packaged programs, for every optimised build type:
# fortified libc calls, stack protector, full RELRO with immediate binding, PIE; for
# Windows the first two, with ASLR and DEP from the linker.
# Left out under the sanitizers and the fuzzer, whose own checks it would blunt.
include(CheckPIESupported)

if(NOT MSVC AND NOT TOLVANE_SANITIZE AND NOT TOLVANE_FUZZ)
  set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
  set(stackProtector $<${optimised}:-fstack-protector-strong>)
  add_compile_options($<${optimised}:-D_FORTIFY_SOURCE=2> ${stackProtector})
  if(WIN32)
    # MinGW's stack protector lives in libssp, which only the flag at link time brings
    # in. RELRO and PIE are ELF's; ASLR (high-entropy too) and DEP are the MinGW
    # linker's defaults, which the Windows build checks in the headers.
    add_link_options(${stackProtector})
  else()
    add_link_options($<${optimised}:LINKER:-z,relro,-z,now>)
    check_pie_supported(LANGUAGES CXX)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  endif()
endif()
