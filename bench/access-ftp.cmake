# Retrieving a 200 MB file from a local pyftpdlib through the access library into
# a file, against curl retrieving the same file (needs the test support library).
if(TARGET varlin_testsupport)
  add_executable(bench_access_ftp ${CMAKE_CURRENT_SOURCE_DIR}/access_ftp.cpp)
  target_link_libraries(bench_access_ftp PRIVATE varlin_access varlin_testsupport benchmark::benchmark)
endif()
