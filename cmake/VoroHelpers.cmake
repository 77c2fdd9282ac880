# Shared compile settings and the two helpers every folder uses.

# No -Wnull-dereference: it works only with the optimiser on, and there it reports Boost.Asio's scheduler as inlined
# into the files that use it, code of a library's we cannot change; a Release build would print it for a dozen files.
add_library(voro_warnings INTERFACE)
target_compile_options(voro_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
# A unity build compiles each source as a file included by its batch, and GCC takes a coroutine frame or lambda
# that holds a type of the source's unnamed namespace for a header's mistake: the warning says nothing of the code.
check_cxx_compiler_flag(-Wsubobject-linkage VORO_COMPILER_WARNS_SUBOBJECT_LINKAGE)
if(VORO_COMPILER_WARNS_SUBOBJECT_LINKAGE AND CMAKE_UNITY_BUILD)
  add_compile_options(-Wno-subobject-linkage)
endif()

# Precompiled headers, one set for the libraries and one for the tests, each built once and shared by every target
# of its kind: the standard library, JSON, fmt and Boost.Asio headers (and GoogleTest's) that nearly every file
# includes take a good part of each file's compile. A shared set holds only where every file is compiled with the
# same definitions and flags, so these are made the same for all: the threading flag, and the definitions that
# fmt and Boost ask of their users.
add_compile_options(-pthread)
foreach(dependency fmt::fmt Boost::headers)
  get_target_property(definitions ${dependency} INTERFACE_COMPILE_DEFINITIONS)
  if(definitions)
    add_compile_definitions(${definitions})
  endif()
endforeach()
set(VORO_COMMON_HEADERS
  <algorithm> <array> <atomic> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional>
  <span> <string> <string_view> <utility> <variant> <vector>
  <fmt/format.h> <nlohmann/json.hpp>
  <boost/asio/awaitable.hpp> <boost/asio/co_spawn.hpp> <boost/asio/io_context.hpp> <boost/asio/post.hpp>
  <boost/asio/strand.hpp> <boost/asio/use_awaitable.hpp>)
add_library(voro_library_headers OBJECT "${PROJECT_SOURCE_DIR}/cmake/precompiled.cpp")
target_link_libraries(voro_library_headers PRIVATE voro_warnings fmt::fmt nlohmann_json::nlohmann_json Boost::headers)
target_precompile_headers(voro_library_headers PRIVATE ${VORO_COMMON_HEADERS})

# voro_add_library(<name> SOURCES ... [DEPS ...]): the library target voro_<name>, with src/ as include root.
function(voro_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target voro_${name})
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE voro_warnings)
    target_precompile_headers(${target} REUSE_FROM voro_library_headers)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# voro_add_test(<name> SOURCES ... [DEPS ...]): one GoogleTest executable; every test case becomes its own
# ctest entry so `ctest -j` spreads them over the cores. Listing the cases runs the executable when ctest starts;
# on a busy machine a desktop test's start alone can pass the 5 s that listing is given by default.
function(voro_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT TARGET voro_test_headers)
    add_library(voro_test_headers OBJECT "${PROJECT_SOURCE_DIR}/cmake/precompiled.cpp")
    target_link_libraries(voro_test_headers
      PRIVATE voro_warnings fmt::fmt nlohmann_json::nlohmann_json Boost::headers GTest::gtest GTest::gmock)
    target_precompile_headers(voro_test_headers PRIVATE ${VORO_COMMON_HEADERS} <gmock/gmock.h> <gtest/gtest.h>)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main voro_warnings)
  target_precompile_headers(${name} REUSE_FROM voro_test_headers)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
endfunction()

# voro_test_paths(<target> [PUBLIC] <MACRO> <absolute path> ...): each path becomes a string macro relative to the
# folder of the test program, read through voro::testing::test_path (support/test_paths.h). An absolute path
# would differ between checkouts, and every compile of a fresh clone would miss the compiler cache. A target name
# stands for the target's program (in its own build folder).
function(voro_test_paths target)
  set(scope PRIVATE)
  set(args ${ARGN})
  if(args AND "${ARGV1}" STREQUAL "PUBLIC")
    set(scope PUBLIC)
    list(POP_FRONT args)
  endif()
  while(args)
    list(POP_FRONT args macro path)
    if(TARGET "${path}")
      get_target_property(folder "${path}" BINARY_DIR)
      set(path "${folder}/${path}")
    endif()
    file(RELATIVE_PATH relative "${CMAKE_CURRENT_BINARY_DIR}" "${path}")
    target_compile_definitions(${target} ${scope} ${macro}="${relative}")
  endwhile()
endfunction()
