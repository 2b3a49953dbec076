# Cable engine, sample format converter, driver parameters and the kernel host
# seam: the freestanding part of loomdrv that the kernel glue links.

set(LOOMDRV_CABLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/wave_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cable_sync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format_converter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cable_settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cable_clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cable_mix.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mapping_queue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stream_states.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tick_steps.cpp
)
foreach(src cable_wave.cpp cable_stream.cpp parameters.cpp)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${src})
    list(APPEND LOOMDRV_CABLE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${src})
  endif()
endforeach()

add_library(loomdrv_core STATIC ${LOOMDRV_CABLE_SOURCES})
target_include_directories(loomdrv_core PUBLIC ${CMAKE_SOURCE_DIR})
# Kernel rules: no exceptions, no RTTI, no C++ standard library headers.
target_compile_options(loomdrv_core PRIVATE -fno-exceptions -fno-rtti -nostdinc++ -fno-threadsafe-statics)
if(VELMORA_WINDOWS)
  # What the kernel glue builds loomdrv.sys with.
  target_compile_options(loomdrv_core PRIVATE -ffreestanding -fno-stack-protector -mno-red-zone)
endif()


# ---- tests, fuzzing and benchmarks (test code may use anything) -------------
add_library(loomdrv_sim STATIC ${CMAKE_CURRENT_LIST_DIR}/sim/sim_host.cpp)
target_include_directories(loomdrv_sim PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(loomdrv_sim PUBLIC loomdrv_core)
if(NOT VELMORA_WINDOWS)
  target_link_libraries(loomdrv_sim PUBLIC Threads::Threads)
endif()

set(_cable_tests ${CMAKE_CURRENT_LIST_DIR}/tests)
velmora_add_gtest(driver.converter SOURCES ${_cable_tests}/converter_test.cpp LIBS loomdrv_core TIMEOUT 60)
velmora_add_gtest(driver.tick_steps SOURCES ${_cable_tests}/tick_steps_test.cpp LIBS loomdrv_core TIMEOUT 60)
foreach(t cable_engine loopback_scenario cable_threads parameters)
  if(EXISTS ${_cable_tests}/${t}_test.cpp)
    velmora_add_gtest(driver.${t} SOURCES ${_cable_tests}/${t}_test.cpp LIBS loomdrv_sim TIMEOUT 120)
  endif()
endforeach()

if(VELMORA_WINDOWS)
  velmora_add_script_test(driver.core_kernel_symbols
    COMMAND sh ${_cable_tests}/kernel_symbols.sh ${CMAKE_NM} ${CMAKE_OBJDUMP} $<TARGET_FILE:loomdrv_core>)
endif()

if(VELMORA_FUZZ)
  # Coverage for the fuzzer comes from the code under test, not the harness.
  foreach(lib loomdrv_core loomdrv_sim)
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
  endforeach()
endif()
velmora_add_fuzzer(driver.cable_fuzz SOURCES ${_cable_tests}/cable_fuzz.cpp LIBS loomdrv_sim)
if(VELMORA_TSAN AND TEST driver.cable_fuzz)
  # Single-threaded: under ThreadSanitizer a short smoke run is enough.
  set_property(TEST driver.cable_fuzz APPEND PROPERTY ENVIRONMENT VELMORA_FUZZ_RUNS=3000)
endif()
# libsamplerate is only the yardstick of the benchmark, never a driver dependency.
if(NOT VELMORA_WINDOWS)
  find_library(LOOMDRV_SAMPLERATE_LIB samplerate)
  find_path(LOOMDRV_SAMPLERATE_INCLUDE samplerate.h)
  if(LOOMDRV_SAMPLERATE_LIB AND LOOMDRV_SAMPLERATE_INCLUDE)
    velmora_add_benchmark(driver.cable_bench SOURCES ${_cable_tests}/cable_bench.cpp
      LIBS loomdrv_sim ${LOOMDRV_SAMPLERATE_LIB})
  endif()
endif()
