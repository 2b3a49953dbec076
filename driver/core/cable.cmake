# Cable engine, sample format converter, driver parameters and the kernel host
# seam: the freestanding part of loomdrv that the kernel glue links.

set(LOOMDRV_CABLE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/wave_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cable_sync.cpp
  ${CMAKE_CURRENT_LIST_DIR}/format_converter.cpp
)
foreach(src cable_stream.cpp parameters.cpp)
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

