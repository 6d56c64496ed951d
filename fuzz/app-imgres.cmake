# From image file to the widget's image record.
varlin_add_fuzzer(fuzz_image_record SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_image_record.cpp LIBS varlin_app)
