# What a host received from the bridge, judged as a whole: plain C++ of its own, on the
# host simulator's frame checker, for tests of every kind and for the stress program
# that the benchmarks build too.
add_library(tolvane_host_stream STATIC
  ${CMAKE_CURRENT_LIST_DIR}/host_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_stream.h)
target_include_directories(tolvane_host_stream PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
target_link_libraries(tolvane_host_stream PUBLIC tolvane_frame_checker)
