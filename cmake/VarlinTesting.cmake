# Helpers shared by every tests/ folder.
#
#   varlin_add_gtest(<name> SOURCES <files...> LIBS <libs...>
#                    [DISPLAY] [SERVER] [DEPTH <8|16|24>] [TIMEOUT <s>] [PREFIX <text>])
#
# Builds one GoogleTest executable and registers each of its tests with CTest.
# DISPLAY tests run inside their own Xvfb server (tests/support/with-xvfb.sh) and get
# the label "display"; SERVER tests start real servers on 127.0.0.1 and get the
# label "server". PREFIX goes before every test name (the same tests built for
# several depths). Every test can find the fixtures through VARLIN_FIXTURES and the
# source tree through VARLIN_SOURCE_DIR.
include(GoogleTest)
find_package(GTest REQUIRED)

set(VARLIN_WITH_XVFB ${CMAKE_SOURCE_DIR}/tests/support/with-xvfb.sh)

function(varlin_add_gtest name)
  cmake_parse_arguments(T "DISPLAY;SERVER" "DEPTH;TIMEOUT;PREFIX" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} varlin_testsupport GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    VARLIN_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    VARLIN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VARLIN_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(labels "")
  if(T_DISPLAY)
    list(APPEND labels display)
    if(NOT T_DEPTH)
      set(T_DEPTH 24)
    endif()
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR "${VARLIN_WITH_XVFB};${T_DEPTH}")
  endif()
  if(T_SERVER)
    list(APPEND labels server)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(labels)
    list(APPEND props LABELS "${labels}")
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${T_PREFIX}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props}
      ENVIRONMENT "VARLIN_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures;http_proxy=;HTTP_PROXY=;https_proxy=;ftp_proxy=;gopher_proxy=;no_proxy=")
endfunction()
