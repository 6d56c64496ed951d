# The Gopher menu and CSO results builders, and the WAIS source converter.
varlin_add_fuzzer(fuzz_gopher_menu SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_gopher_menu.cpp LIBS varlin_access)
varlin_add_fuzzer(fuzz_gopher_cso SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_gopher_cso.cpp LIBS varlin_access)
varlin_add_fuzzer(fuzz_wais_source SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_wais_source.cpp LIBS varlin_access)
