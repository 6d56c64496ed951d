# Downloading a 100 MB file from a local nginx through the access library into a
# file, against curl downloading the same file (needs the test support library).
if(TARGET varlin_testsupport)
  add_executable(bench_access_net ${CMAKE_CURRENT_SOURCE_DIR}/access_net.cpp)
  target_link_libraries(bench_access_net PRIVATE varlin_access varlin_testsupport benchmark::benchmark)
endif()
