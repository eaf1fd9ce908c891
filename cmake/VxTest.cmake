# vx_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>])
#
# One GoogleTest program; every test case becomes its own ctest entry carrying
# the labels. Tests labelled 'concurrency' also run in the ThreadSanitizer
# build; a ThreadSanitizer build (VX_SANITIZE=thread) builds only those and the
# ones labelled 'end-to-end' (which scripts/stress runs there as well).
include(GoogleTest)

function(vx_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(VX_SANITIZE STREQUAL "thread" AND NOT "concurrency" IN_LIST T_LABELS
     AND NOT "end-to-end" IN_LIST T_LABELS)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_TESTS
    PROPERTIES TIMEOUT 300)
  # gtest_discover_tests flattens a list passed in PROPERTIES, so a test would keep only its
  # first label; a script run after discovery sets the whole list instead.
  if(T_LABELS)
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake)
    file(WRITE ${script}
      "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()

# vx_add_benchmark(<name> SOURCES <files...> [LIBS <targets...>])
# Built in every tree so it keeps compiling; measured from a Release tree (scripts/bench).
function(vx_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main)
endfunction()
