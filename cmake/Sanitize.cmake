# AddressSanitizer and UndefinedBehaviorSanitizer over all of our code; Qt itself
# stays uninstrumented. Any report ends the process with a failure.
option(TOLVANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

set(TOLVANE_TEST_ENVIRONMENT "")
if(TOLVANE_SANITIZE)
  if(MSVC)
    message(FATAL_ERROR "TOLVANE_SANITIZE needs GCC or Clang")
  endif()
  set(sanitizeFlags -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${sanitizeFlags})
  add_link_options(${sanitizeFlags})
  set(TOLVANE_TEST_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()
