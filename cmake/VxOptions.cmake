# Warnings, sanitizers and compiler cache for every target of the project.

set(VX_SANITIZE "" CACHE STRING "Sanitizers to build with: empty, 'address;undefined' or 'thread'")

add_compile_options(-Wall -Wextra)

if(VX_SANITIZE)
  list(JOIN VX_SANITIZE "," vx_sanitizers)
  add_compile_options(-fsanitize=${vx_sanitizers} -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${vx_sanitizers})
  if("undefined" IN_LIST VX_SANITIZE)
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

find_program(VX_CCACHE ccache)
if(VX_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${VX_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${VX_CCACHE})
endif()
