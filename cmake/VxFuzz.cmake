# vx_add_fuzzer(<name> MAX_LEN <bytes> SOURCES <files...> [LIBS <targets...>]
#               [OPTIONS <libFuzzer flags...>])
#
# One libFuzzer program, built only in a fuzzing tree (VX_FUZZ=ON, clang). Its seed corpus is
# tests/fuzz/corpus/<name>/; scripts/fuzz runs every program on a copy of its corpus.
# MAX_LEN is the longest input the program is given (libFuzzer's -max_len), fitted to what its
# input can really be; it is written to fuzz/<name>.options (libFuzzer flags, one per line),
# which scripts/fuzz hands to the program. Seeds must not be longer: they would be cut.
# Every program also runs with -entropic=0: the entropic schedule's bookkeeping costs time for
# every feature a run covers, and the programs that drive a started provider cover some 10 000
# per input, which halved (or worse) their executions per second without reaching more code.
# OPTIONS are further flags for one program. A program whose inputs leave work to a provider's
# threads (calls deleted later by its timer) gives -detect_leaks=0: the leak check libFuzzer runs
# after every input that allocated more than it freed then scans the whole heap for each input,
# and finds nothing, since the memory is freed later; leaks are still reported when the program
# ends (LeakSanitizer's check at exit), which fails the run.
#
# In a fuzzing tree every target is compiled with -fsanitize=fuzzer-no-link,address,undefined,
# so the libraries a fuzzer links carry coverage and sanitizer checks; only the fuzzers are
# linked with -fsanitize=fuzzer (libFuzzer's main). Build them with the target `vx_fuzzers`:
# the rest of the tree configures there but is not meant to be built.

option(VX_FUZZ "Build the libFuzzer programs (clang only)" OFF)

if(VX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VX_FUZZ needs clang (configure with CMAKE_CXX_COMPILER=clang++-14)")
  endif()
  if(VX_SANITIZE)
    message(FATAL_ERROR "VX_FUZZ chooses its own sanitizers: leave VX_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=address,undefined)
  add_custom_target(vx_fuzzers)
endif()

function(vx_add_fuzzer name)
  if(NOT VX_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "MAX_LEN" "SOURCES;LIBS;OPTIONS" ${ARGN})
  if(NOT F_MAX_LEN)
    message(FATAL_ERROR "vx_add_fuzzer(${name}): MAX_LEN is required")
  endif()
  list(JOIN F_OPTIONS "\n" extra_options)
  if(extra_options)
    string(APPEND extra_options "\n")
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${name}.options
       "-max_len=${F_MAX_LEN}\n-entropic=0\n${extra_options}")
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  add_dependencies(vx_fuzzers ${name})
endfunction()
