# AddressSanitizer and UndefinedBehaviorSanitizer over all of our code; Qt itself
# stays uninstrumented. Any report ends the process with a failure.
option(TOLVANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(TOLVANE_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "TOLVANE_SANITIZE needs GCC or Clang")
  endif()
  set(sanitizeFlags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${sanitizeFlags})
  add_link_options(${sanitizeFlags})
endif()
