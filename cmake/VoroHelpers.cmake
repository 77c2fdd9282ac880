# Shared compile settings and the two helpers every folder uses.

add_library(voro_warnings INTERFACE)
target_compile_options(voro_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wunused -Woverloaded-virtual -Wconversion -Wsign-conversion -Wnull-dereference
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)

# voro_add_library(<name> SOURCES ... [DEPS ...]): the library target voro_<name>, with src/ as include root.
function(voro_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  set(target voro_${name})
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE voro_warnings)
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
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main voro_warnings)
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
