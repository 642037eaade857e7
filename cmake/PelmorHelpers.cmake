# Warnings and assertions shared by our own targets (not by fetched third-party sources).
function(pelmor_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror=return-type
                         $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  if(PELMOR_ASSERTIONS)
    target_compile_definitions(${target} PRIVATE _GLIBCXX_ASSERTIONS)
  endif()
endfunction()

# Adds a GoogleTest executable and registers its tests with CTest.
#   pelmor_add_unit_test(NAME name SOURCES a_test.cpp ... [LIBS lib ...] [LABELS l ...]
#                        [FIXTURES fixture ...] [ENVIRONMENT VAR=value])
# Every test executable starts with its network endpoints at a closed loopback port
# (tests/support/loopback_endpoints.cpp). Only one ENVIRONMENT entry survives test discovery, so
# more are refused here rather than silently dropped.
function(pelmor_add_unit_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS;FIXTURES;ENVIRONMENT" ${ARGN})
  list(LENGTH T_ENVIRONMENT environment_count)
  if(environment_count GREATER 1)
    message(FATAL_ERROR "${T_NAME}: pelmor_add_unit_test takes one ENVIRONMENT entry; set the others in the test")
  endif()
  if(NOT TARGET pelmor_test_loopback)
    add_library(pelmor_test_loopback OBJECT ${CMAKE_SOURCE_DIR}/tests/support/loopback_endpoints.cpp)
    pelmor_target_defaults(pelmor_test_loopback)
  endif()
  add_executable(${T_NAME} ${T_SOURCES} $<TARGET_OBJECTS:pelmor_test_loopback>)
  pelmor_target_defaults(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(properties TIMEOUT 300)
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if(T_FIXTURES)
    list(APPEND properties FIXTURES_REQUIRED "${T_FIXTURES}")
  endif()
  if(T_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()
