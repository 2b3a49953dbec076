# Shared build rules: warnings, static Windows programs, GoogleTest for both
# worlds, and small helpers every folder uses.

if(WIN32)
  set(VELMORA_WINDOWS ON)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  # No mingw DLLs on the user's machine.
  add_link_options(-static -static-libgcc -static-libstdc++)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(VELMORA_ARCH x86)
  else()
    set(VELMORA_ARCH x64)
  endif()
  # Test executables run through Wine inside the private test environment of
  # this build tree (testing/env.sh starts it as a ctest fixture).
  set(VELMORA_TESTENV_DIR "${CMAKE_BINARY_DIR}/testenv")
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/testing/wine-run;${VELMORA_TESTENV_DIR}")
else()
  set(VELMORA_WINDOWS OFF)
endif()

add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wall> $<$<COMPILE_LANGUAGE:CXX>:-Wextra>)

if(NOT VELMORA_WINDOWS)
  if(VELMORA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
  if(VELMORA_FUZZ)
    # Instrument every library a fuzzer links, not only the fuzzer's own
    # sources, so coverage guides it through the code under test.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
  if(VELMORA_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
  endif()
endif()

# ---- GoogleTest ------------------------------------------------------------
if(VELMORA_WINDOWS)
  # Debian ships the sources; build them with the cross compiler.
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL SYSTEM)
  # googletest's own CMake already defines the GTest:: aliases.
else()
  find_package(GTest REQUIRED)
  find_package(Threads REQUIRED)
  if(VELMORA_BENCH)
    find_package(benchmark QUIET)
  endif()
endif()
include(GoogleTest)

# What every registered test shares: its labels, the Wine fixtures under the
# Windows presets, the folders it may need, its time-out (300 s unless given).
function(_velmora_test_properties name winenv timeout)
  set(labels ${ARGN})
  if(VELMORA_WINDOWS)
    list(APPEND labels wine)
    set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED wineprefix)
    if(winenv)
      list(APPEND labels winenv)
      set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED winenv)
      # Audio and mouse timing is measured in these tests: nothing else runs
      # beside them, so a busy machine cannot make them miss a burst.
      set_property(TEST ${name} PROPERTY RUN_SERIAL TRUE)
    endif()
  else()
    list(APPEND labels native)
  endif()
  if(NOT timeout)
    set(timeout 300)
  endif()
  set_property(TEST ${name} APPEND PROPERTY LABELS ${labels})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
    "VELMORA_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "VELMORA_BINARY_DIR=${CMAKE_BINARY_DIR}"
    "VELMORA_TESTENV_DIR=${CMAKE_BINARY_DIR}/testenv")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${timeout})
endfunction()

# velmora_add_gtest(NAME SOURCES a.cpp ... [LIBS ...] [WINENV] [LABELS ...] [TIMEOUT s])
#   A GoogleTest executable registered with ctest. Under the Windows presets it
#   runs through Wine; WINENV adds the test environment (Xvfb, PulseAudio sinks,
#   wineserver) as a fixture and the label "winenv"; such tests run alone.
function(velmora_add_gtest name)
  cmake_parse_arguments(T "WINENV" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  if(NOT VELMORA_WINDOWS)
    target_link_libraries(${name} PRIVATE Threads::Threads)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  _velmora_test_properties(${name} "${T_WINENV}" "${T_TIMEOUT}" ${T_LABELS})
endfunction()

# velmora_add_script_test(NAME COMMAND ... [WINENV] [LABELS ...] [TIMEOUT s])
#   A shell-driven test (an end-to-end scenario across several programs).
function(velmora_add_script_test name)
  cmake_parse_arguments(T "WINENV" "TIMEOUT" "COMMAND;LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND ${T_COMMAND})
  _velmora_test_properties(${name} "${T_WINENV}" "${T_TIMEOUT}" ${T_LABELS} script)
endfunction()

# velmora_add_subfolders(): every subfolder with a CMakeLists.txt is a
# component of its own (tools, fixture programs).
macro(velmora_add_subfolders)
  file(GLOB _velmora_children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _velmora_children)
  foreach(_velmora_child IN LISTS _velmora_children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_velmora_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_velmora_child}/CMakeLists.txt)
      add_subdirectory(${_velmora_child})
    endif()
  endforeach()
endmacro()

# velmora_add_benchmark(NAME SOURCES ... [LIBS ...]): native only, never a test.
function(velmora_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(VELMORA_WINDOWS OR NOT VELMORA_BENCH OR NOT TARGET benchmark::benchmark)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark_main)
endfunction()

# velmora_add_fuzzer(NAME SOURCES ... [LIBS ...] [CORPUS DIR])
#   The sources define LLVMFuzzerTestOneInput. With VELMORA_FUZZ (clang) this
#   is a libFuzzer binary; otherwise it links a small driver that feeds a fixed
#   seeded stream of inputs (and any files given on the command line) and runs
#   as an ordinary test, so every native build exercises the target (under the
#   sanitizer preset too). The test also runs every file of CORPUS first.
#   Every target is named <folder>.<what>_fuzz (`find -name '*_fuzz'` finds
#   them all) and listed in testing/README.md (the test fuzz.targets_listed).
function(velmora_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(NOT name MATCHES "^[A-Za-z0-9_-]+\\.[a-z0-9_]+_fuzz$")
    message(FATAL_ERROR "fuzz target ${name}: name it <folder>.<what>_fuzz")
  endif()
  if(VELMORA_WINDOWS)
    return()
  endif()
  if(VELMORA_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
  else()
    add_executable(${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/testing/fuzz_driver.cpp)
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    set(seeds "")
    if(F_CORPUS)
      file(GLOB seeds CONFIGURE_DEPENDS "${F_CORPUS}/*")
    endif()
    add_test(NAME ${name} COMMAND ${name} ${seeds})
    set_property(TEST ${name} APPEND PROPERTY LABELS native fuzz-smoke)
  endif()
endfunction()
