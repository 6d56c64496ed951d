# Image records from decoded pictures, and cache hits.
if(TARGET bench_app_images_pictures)
  add_executable(bench_image_record ${CMAKE_CURRENT_SOURCE_DIR}/image_record_bench.cpp)
  add_dependencies(bench_image_record bench_app_images_pictures)
  target_link_libraries(bench_image_record PRIVATE varlin_app benchmark::benchmark)
  target_compile_definitions(bench_image_record PRIVATE VARLIN_BENCH_IMAGES="${CMAKE_CURRENT_BINARY_DIR}/images")
endif()
