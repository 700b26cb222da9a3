# What a host received from the bridge, checked frame by frame: plain C++ of its own,
# for tests of every kind and for the stress program that the benchmarks build too.
add_library(tolvane_host_stream STATIC
  ${CMAKE_CURRENT_LIST_DIR}/host_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_stream.h)
target_include_directories(tolvane_host_stream PUBLIC ${CMAKE_CURRENT_LIST_DIR}/..)
