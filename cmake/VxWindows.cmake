# The Windows tree (preset `windows`, cmake/toolchain-mingw-w64.cmake): the libraries the
# Windows binaries link, found or built for mingw-w64, and the rules every Windows target follows.
#
# - Everything is linked -static: the binaries need no DLL beyond the system's (with only
#   -static-libgcc -static-libstdc++ they would still need libwinpthread-1.dll).
# - protobuf: the library cross-built by scripts/windows-protobuf into a cache outside the tree,
#   by default $VX_WINDOWS_CACHE (or ~/.cache/vxtapi-windows)/protobuf-<version of the host's
#   libprotobuf-dev>; VX_WINDOWS_PROTOBUF_DIR names another install prefix. The host's protoc,
#   of the same version, generates the code.
# - GoogleTest and GoogleMock: built here from the sources Debian ships in /usr/src/googletest.
# - nlohmann json: the host's headers (header-only), copied into the build tree so that no other
#   host header is on the Windows include path.
# - No SQLite, OpenSSL or Boost: the Win32 side of platform/ uses the system's registry, event
#   log, crypto and WinHTTP; the simulator and the other tools that need them are Linux programs.

add_link_options(-static)
# Windows 10 (0x0A00) and later: the API level the provider is written against.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE)

find_package(Threads REQUIRED)

set(VX_WINDOWS_PROTOBUF_DIR "" CACHE PATH
    "Install prefix of protobuf built for mingw-w64 (scripts/windows-protobuf prints it)")
if(NOT VX_WINDOWS_PROTOBUF_DIR)
  execute_process(COMMAND dpkg-query -W -f=\${Version} libprotobuf-dev
                  OUTPUT_VARIABLE vx_protobuf_version OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE vx_dpkg_result)
  set(vx_windows_cache "$ENV{VX_WINDOWS_CACHE}")
  if(NOT vx_windows_cache)
    set(vx_windows_cache "$ENV{HOME}/.cache/vxtapi-windows")
  endif()
  if(vx_dpkg_result EQUAL 0)
    set(VX_WINDOWS_PROTOBUF_DIR "${vx_windows_cache}/protobuf-${vx_protobuf_version}")
  endif()
endif()
if(NOT EXISTS "${VX_WINDOWS_PROTOBUF_DIR}/lib/cmake/protobuf/protobuf-config.cmake")
  message(FATAL_ERROR "'${VX_WINDOWS_PROTOBUF_DIR}' holds no protobuf built for mingw-w64: "
                      "run scripts/windows-protobuf first (scripts/test-windows does)")
endif()
set(protobuf_DIR "${VX_WINDOWS_PROTOBUF_DIR}/lib/cmake/protobuf")
find_package(protobuf CONFIG REQUIRED)
find_program(VX_HOST_PROTOC protoc REQUIRED)
if(NOT TARGET protobuf::protoc)
  add_executable(protobuf::protoc IMPORTED)
  set_target_properties(protobuf::protoc PROPERTIES IMPORTED_LOCATION ${VX_HOST_PROTOC})
endif()
set(Protobuf_INCLUDE_DIRS "${VX_WINDOWS_PROTOBUF_DIR}/include")

set(VX_HOST_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${VX_HOST_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# GoogleTest's own build names its targets GTest::gtest and so on; its code is not ours to keep
# free of warnings.
foreach(vx_gtest_target gtest gtest_main gmock gmock_main)
  target_compile_options(${vx_gtest_target} PRIVATE -w)
endforeach()

set(vx_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(COPY /usr/include/nlohmann DESTINATION ${vx_host_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${vx_host_headers})
