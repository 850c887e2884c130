# Shared target settings for everything the project builds itself.
# Third-party headers come in as SYSTEM so that warnings-as-errors applies
# to our own code only.

# -Wrestrict is off for gcc: gcc 12 reports impossible overlaps inside
# libstdc++'s std::string concatenation at -O3 (a known false positive).
set(DP_WARNINGS -Wall -Wextra -Wpedantic -Wshadow=local -Wno-unused-parameter -Wno-restrict)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(DP_WARNINGS -Wall -Wextra -Wpedantic -Wno-unused-parameter -Wno-gnu-zero-variadic-macro-arguments)
endif()
# Warnings fail the build in the presets and CI (DP_WERROR=ON), where the
# compiler version is known; a plain configure with whatever gcc or clang a
# contributor has still builds everything and shows the warnings.
if(DP_WERROR)
  list(APPEND DP_WARNINGS -Werror)
endif()

function(dp_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE ${DP_WARNINGS})
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()

# dp_add_library(NAME SOURCES a.cpp ... DEPS lib ...)
function(dp_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  dp_target_defaults(${name})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# dp_add_test(NAME SOURCES a.cpp ... DEPS lib ... [LABELS l ...])
# One GoogleTest executable; each TEST becomes a ctest test (listed when
# ctest runs, so a build never has to execute test binaries).
function(dp_add_test name)
  cmake_parse_arguments(ARG "" "WORKING_DIRECTORY" "SOURCES;DEPS;LABELS" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  dp_target_defaults(${name})
  # Two gcc 12 warnings that GoogleTest and the tests' style set off: a
  # designated initializer that leaves members to their defaults
  # ({.size = 1.0f}), and a test-name lambda's "info" parameter, which
  # shadows the one of the function INSTANTIATE_TEST_SUITE_P wraps it in.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-missing-field-initializers -Wno-shadow=local)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  include(GoogleTest)
  # The test environment is a list of settings, and a list cannot pass as the
  # value of a discovered test's ENVIRONMENT property (it is split into further
  # property names). The tests run through `cmake -E env` instead, listing
  # included, as the fuzz tests do.
  set_target_properties(${name} PROPERTIES
    CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${DP_TEST_ENVIRONMENT}")
  set(_props "")
  if(ARG_LABELS)
    list(APPEND _props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${ARG_WORKING_DIRECTORY}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${_props})
endfunction()

# dp_add_fuzzer(NAME SOURCES a.cpp ... DEPS lib ... [CORPUS dir] [DICT file] [SECONDS n])
# A libFuzzer target plus a ctest test that runs it for a bounded time.
function(dp_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;SECONDS;DICT" "SOURCES;DEPS" ${ARGN})
  if(NOT DP_FUZZ)
    return()
  endif()
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  dp_target_defaults(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  set(_work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
  # A fixed seed keeps the suite's short runs repeatable: each run explores
  # the same inputs as far as the time allows. Longer runs by hand use others.
  set(_args -seed=1 -max_total_time=${ARG_SECONDS} -rss_limit_mb=2048 -timeout=10 -print_final_stats=0)
  if(ARG_DICT)
    list(APPEND _args -dict=${ARG_DICT})
  endif()
  if(ARG_CORPUS)
    add_test(NAME fuzz.${name}
      COMMAND ${CMAKE_COMMAND} -E env ${DP_TEST_ENVIRONMENT}
              sh -c "mkdir -p '${_work}' && exec \"$0\" \"$@\" '${_work}' '${ARG_CORPUS}'"
              $<TARGET_FILE:${name}> ${_args})
  else()
    add_test(NAME fuzz.${name}
      COMMAND ${CMAKE_COMMAND} -E env ${DP_TEST_ENVIRONMENT}
              sh -c "mkdir -p '${_work}' && exec \"$0\" \"$@\" '${_work}'"
              $<TARGET_FILE:${name}> ${_args})
  endif()
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

# dp_add_benchmark(NAME SOURCES a.cpp ... DEPS lib ...)
function(dp_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${ARG_SOURCES})
  dp_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

# Adds the listed subdirectories in order (lower layers first). Each must
# exist with its CMakeLists.txt: a missing folder stops the configure
# instead of leaving a subsystem out of the build.
function(dp_add_subdirectories_in_order)
  foreach(dir ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir} is listed but has no CMakeLists.txt")
    endif()
    add_subdirectory(${dir})
  endforeach()
endfunction()

# Adds every immediate subdirectory (recursing one more level for nested
# groups such as tests/unit) that has a CMakeLists.txt.
function(dp_add_all_subdirectories)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(child ${_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# dp_add_folder_library(NAME DEPS lib ...): a static library of every .cpp in
# the calling folder (not below it). Several subsystems add files to the same
# folder, so none of them has to edit this list. Every dependency must be a
# target already (its folder comes earlier in src/CMakeLists.txt); a missing
# one stops the configure.
function(dp_add_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SYSTEM_DEPS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_sources)
    add_library(${name} STATIC ${_sources})
    dp_target_defaults(${name})
    set(_scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    set(_scope INTERFACE)
  endif()
  foreach(dep ${ARG_DEPS})
    if(NOT TARGET ${dep})
      message(FATAL_ERROR "${name} depends on ${dep}, which is not defined (yet): list its folder earlier")
    endif()
    target_link_libraries(${name} ${_scope} ${dep})
  endforeach()
  if(ARG_SYSTEM_DEPS)
    target_link_libraries(${name} ${_scope} ${ARG_SYSTEM_DEPS})
  endif()
endfunction()
