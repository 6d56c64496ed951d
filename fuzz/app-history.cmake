# Fuzz targets of the application's own file readers.
varlin_add_fuzzer(fuzz_global_history SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_global_history.cpp
                  LIBS varlin_app)
varlin_add_fuzzer(fuzz_documents_menu SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_documents_menu.cpp
                  LIBS varlin_app)
varlin_add_fuzzer(fuzz_hotlist SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_hotlist.cpp LIBS varlin_app)
varlin_add_fuzzer(fuzz_annotations SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_annotations.cpp LIBS varlin_app)
varlin_add_fuzzer(fuzz_visited_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_visited_test.cpp LIBS varlin_app)
