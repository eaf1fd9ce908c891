# Warnings, sanitizers and compiler cache for every target of the project.

set(VX_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, 'address;undefined' or 'thread'")
set_property(CACHE VX_SANITIZE PROPERTY STRINGS "" "address;undefined" "address" "undefined" "thread")

# A misspelt sanitizer must not give a tree that silently checks nothing.
foreach(vx_sanitizer IN LISTS VX_SANITIZE)
  if(NOT vx_sanitizer MATCHES "^(address|undefined|thread)$")
    message(FATAL_ERROR "VX_SANITIZE: unknown sanitizer '${vx_sanitizer}' "
                        "(use empty, 'address;undefined' or 'thread')")
  endif()
endforeach()
if("thread" IN_LIST VX_SANITIZE AND "address" IN_LIST VX_SANITIZE)
  message(FATAL_ERROR "VX_SANITIZE: 'thread' cannot be combined with 'address'")
endif()

# Warnings both compilers know. The fuzzing tree is configured with clang: a flag or warning
# only g++ knows goes under if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU").
add_compile_options(-Wall -Wextra)

# Every preset sets VX_WERROR, so the trees CI builds stay free of warnings. The protocol
# compiler's notes about the schema's unused imports are not compiler warnings and stay.
option(VX_WERROR "Treat compiler warnings as errors" OFF)
if(VX_WERROR)
  add_compile_options(-Werror)
endif()

# GCC 12's -Wrestrict reports a false positive inside its own std::string at -O2 and above
# (memcpy of a string into itself that cannot happen, GCC bug 105329): that one diagnostic is
# off for that compiler alone, every other warning stays.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

if(VX_SANITIZE)
  list(JOIN VX_SANITIZE "," vx_sanitizers)
  # Line tables only (-g1), uncompressed: a sanitizer's report still names every frame's
  # function, file and line, the tree is about as large as full information compressed (-g -gz) made
  # it, and the heavy template code (the WebSocket on both sides) compiles a quarter faster, since
  # compressing the debug sections was most of the cost. The `debug` preset keeps everything.
  add_compile_options(-fsanitize=${vx_sanitizers} -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=${vx_sanitizers})
  if("undefined" IN_LIST VX_SANITIZE)
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# The Linux trees link with lld when it is there: the sanitizer trees' test programs are a few
# hundred megabytes each, and lld links the largest in 4.6 s where the default linker takes
# 10.8 s. The Windows tree keeps mingw-w64's own linker.
if(NOT WIN32)
  find_program(VX_LLD ld.lld)
  if(VX_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

find_program(VX_CCACHE ccache)
if(VX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${VX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VX_CCACHE})
endif()
