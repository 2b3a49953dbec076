# Wave and topology filter tables, property answers, data-format parsing and
# the control interface: the device side of loomdrv that the kernel glue
# serves portcls and the control clients with. Freestanding, like the core.

add_library(loomdrv_device STATIC
  ${CMAKE_CURRENT_LIST_DIR}/filter_wave.cpp
  ${CMAKE_CURRENT_LIST_DIR}/topology_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/property_answers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/property_filters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/intersection_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control_adapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control_requests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/property_tables.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_dispatch.cpp
)
target_include_directories(loomdrv_device PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(loomdrv_device PUBLIC loomdrv_core)
target_compile_options(loomdrv_device PRIVATE -fno-exceptions -fno-rtti -nostdinc++ -fno-threadsafe-statics)
if(VELMORA_WINDOWS)
  target_compile_options(loomdrv_device PRIVATE -ffreestanding -fno-stack-protector -mno-red-zone)
endif()

set(_dev_tests ${CMAKE_CURRENT_LIST_DIR}/tests)
if(NOT VELMORA_WINDOWS)
  velmora_add_gtest(driver_core.filter_tables
    SOURCES ${_dev_tests}/filter_tables_test.cpp ${_dev_tests}/topology_tables_test.cpp
      ${_dev_tests}/device_tables_test.cpp
    LIBS loomdrv_device)
  velmora_add_gtest(driver_core.property_answers
    SOURCES ${_dev_tests}/property_answers_test.cpp ${_dev_tests}/intersection_format_test.cpp
    LIBS loomdrv_device)
  velmora_add_gtest(driver_core.property_filters
    SOURCES ${_dev_tests}/property_filters_test.cpp
    LIBS loomdrv_device loomdrv_sim)
  velmora_add_gtest(driver_core.adapter
    SOURCES ${_dev_tests}/adapter_test.cpp
    LIBS loomdrv_device loomdrv_sim)
  velmora_add_gtest(driver_core.control_requests
    SOURCES ${_dev_tests}/control_requests_test.cpp
    LIBS loomdrv_device loomdrv_sim)
  # The device sources are compiled into the fuzzer itself so that libFuzzer
  # and the sanitizers instrument them.
  velmora_add_fuzzer(driver_core.control_fuzz
    SOURCES ${_dev_tests}/control_fuzz.cpp
      ${CMAKE_CURRENT_LIST_DIR}/filter_wave.cpp ${CMAKE_CURRENT_LIST_DIR}/topology_tables.cpp
      ${CMAKE_CURRENT_LIST_DIR}/property_answers.cpp ${CMAKE_CURRENT_LIST_DIR}/property_filters.cpp
      ${CMAKE_CURRENT_LIST_DIR}/intersection_format.cpp
      ${CMAKE_CURRENT_LIST_DIR}/control_adapter.cpp ${CMAKE_CURRENT_LIST_DIR}/control_requests.cpp
    LIBS loomdrv_sim)
endif()
