# The test command's trees (asan, tsan, fuzz, windows) compile in batches: CMake's unity build
# (CMAKE_UNITY_BUILD in their presets) compiles each batch of a target's sources as one unit, so
# the headers, and the inline and template code every file would instantiate and instrument
# again, are compiled once a batch. Under the sanitizers that takes about a third of the build's
# time off. The `debug` and `release` trees still compile file by file: each file keeps
# compiling on its own, and the benchmarks keep measuring the code compiled file by file.
#
# Sources of one target share a batch, so names in their anonymous namespaces must differ; the
# generated protocol sources (vxtsp/Shared/protobuf) and the sources below compile alone.

if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # In a batch, GCC takes the sources after the first for headers, and warns about every
  # class with a member of a type from that source's own anonymous namespace.
  add_compile_options(-Wno-subobject-linkage)
endif()

# The Windows sources that include the system's headers (platform/win32/Win32Api.h, or
# <windows.h> itself) compile alone: those headers must come after every header of the project,
# whose constants they would otherwise replace with macros. Called once every target exists.
function(vx_windows_headers_compile_alone)
  if(NOT (CMAKE_UNITY_BUILD AND WIN32))
    return()
  endif()
  set(directories ${PROJECT_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${children})
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(sources ${target} SOURCES)
      if(NOT sources)
        continue()
      endif()
      foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${directory} OUTPUT_VARIABLE path)
        if(NOT EXISTS ${path})
          continue()  # generated
        endif()
        file(STRINGS ${path} system_includes
             REGEX "^#include [<\"](windows\\.h|platform/win32/Win32Api\\.h)[>\"]")
        if(system_includes)
          set_source_files_properties(${path} TARGET_DIRECTORY ${target}
              PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        endif()
      endforeach()
    endforeach()
  endwhile()
endfunction()
