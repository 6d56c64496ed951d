# Image decoding and colour reduction: ours against giflib's decoder and
# netpbm's pnmquant on the same pictures. giflib is used here only.
find_library(GIFLIB gif)
find_program(CONVERT convert)
find_program(PNMQUANT pnmquant)
if(GIFLIB AND CONVERT AND PNMQUANT)
  set(images ${CMAKE_CURRENT_BINARY_DIR}/images)
  add_custom_command(
    OUTPUT ${images}/photo-1024x768-256.gif
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/make-bench-images.sh ${images}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/make-bench-images.sh
    COMMENT "Making the image benchmark pictures")
  add_custom_target(bench_app_images_pictures DEPENDS ${images}/photo-1024x768-256.gif)
  add_executable(bench_app_images ${CMAKE_CURRENT_SOURCE_DIR}/app_images_bench.cpp)
  add_dependencies(bench_app_images bench_app_images_pictures)
  target_link_libraries(bench_app_images PRIVATE varlin_app varlin_platform ${GIFLIB}
                        benchmark::benchmark)
  target_compile_definitions(bench_app_images PRIVATE VARLIN_BENCH_IMAGES="${images}")
endif()

# A whole-process median cut on a PPM file, timed beside ImageMagick and netpbm
# by median_cut_vs_imagemagick.sh.
add_executable(bench_quantize ${CMAKE_CURRENT_SOURCE_DIR}/bench_quantize.cpp)
target_link_libraries(bench_quantize PRIVATE varlin_app)
