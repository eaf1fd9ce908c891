# vx_add_test(<name> [WINDOWS] SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>])
#
# One GoogleTest program; every test case becomes its own ctest entry carrying
# the labels. Tests labelled 'concurrency' also run in the ThreadSanitizer
# build; a ThreadSanitizer build (VX_SANITIZE=thread) builds only those and the
# ones labelled 'end-to-end' (which scripts/stress runs there as well).
#
# WINDOWS marks a program that also builds in the Windows tree and runs there under Wine, as one
# ctest entry per program (a Wine process per test case would cost more than the tests) with an
# outside time limit, since a Wine process can hang where Windows would not. Only programs that
# do not depend on the Linux stand-in of platform/ (its registry files, machine root, in-process
# simulator) carry it.
include(GoogleTest)

# The headers every test program shares, precompiled once per tree: GoogleTest and the standard
# headers many tests include. Each test program is compiled with this header first
# (vx_use_test_pch); its own includes of them then cost nothing. Only outside headers belong here:
# the project's own change too often, and a test must still say what it uses. GoogleMock stays
# out: one test file uses it, and every other would pay for loading a larger header (loading it
# costs time too, about what parsing GoogleMock saves).
set(VX_TEST_PCH_HEADERS
    <gtest/gtest.h>
    <algorithm> <atomic> <chrono> <condition_variable> <cstdint> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <mutex> <optional> <span> <string> <string_view>
    <thread> <vector>)

# Gives test program <name> the shared precompiled header. It is made by vx_test_pch, an empty
# test program that exists for it alone, so every test program reuses one header of the same
# flags (the compiler refuses a header made with other code-generation flags, and
# -Winvalid-pch, which CMake adds, makes that an error under -Werror). The definitions a test
# adds (paths of the programs and libraries it runs) name nothing in these headers, so they do
# not stand in the way.
#
# ccache caches a precompiled header, and the objects compiled with it, only with the
# sloppiness below: with it, a rebuilt tree restores the header and every test object from
# the cache. Only g++ trees (and mingw-w64's) make the header: the one clang tree, for fuzzing,
# builds no test program (only vx_fuzzers), and clang's header would need more care to be cached
# (-fno-pch-timestamp).
#
# The optimised tree (the benchmarks' own) goes without: compiled after the header, g++ 12 at -O3
# raises its known false -Warray-bounds on a test's u16string concatenation, and no test run
# builds that tree.
function(vx_use_test_pch name)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_BUILD_TYPE STREQUAL "Release")
    return()
  endif()
  if(NOT TARGET vx_test_pch)
    set(source ${CMAKE_BINARY_DIR}/vx_test_pch.cpp)
    file(CONFIGURE OUTPUT ${source}
         CONTENT "// The shared precompiled header of the test programs (cmake/VxTest.cmake).\n")
    add_executable(vx_test_pch EXCLUDE_FROM_ALL ${source})
    target_link_libraries(vx_test_pch PRIVATE GTest::gmock GTest::gtest_main)
    target_precompile_headers(vx_test_pch PRIVATE ${VX_TEST_PCH_HEADERS})
    vx_test_pch_launcher(vx_test_pch)
  endif()
  target_precompile_headers(${name} REUSE_FROM vx_test_pch)
  vx_test_pch_launcher(${name})
endfunction()

function(vx_test_pch_launcher name)
  if(VX_CCACHE)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER
        "env;CCACHE_SLOPPINESS=pch_defines,time_macros;${VX_CCACHE}")
  endif()
endfunction()

function(vx_add_test name)
  cmake_parse_arguments(T "WINDOWS" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(VX_SANITIZE STREQUAL "thread" AND NOT "concurrency" IN_LIST T_LABELS
     AND NOT "end-to-end" IN_LIST T_LABELS)
    return()
  endif()
  if(WIN32)
    if(T_WINDOWS)
      vx_add_windows_test(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS} LABELS ${T_LABELS})
    endif()
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  vx_use_test_pch(${name})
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

# The Windows form of vx_add_test: built by default although tests/ is excluded from `all` in
# the Windows tree, run under Wine (CMAKE_CROSSCOMPILING_EMULATOR) as one entry, once Wine's
# background programs run (the fixture vx_wine, tests/windows). The longest program takes about
# 20 s on a loaded machine; the limit is well above that, and a program that reaches it fails
# the run.
function(vx_add_windows_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  vx_use_test_pch(${name})
  set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL OFF)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 180 LABELS "windows;${T_LABELS}" FIXTURES_REQUIRED vx_wine)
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
