# The installation media as the wizard expects them. From the shipping
# (win32) build, complete: `VelmoraInstaller.exe`, "exe.bat", "sample.wav"
# (the wizard's), "help" (help/'s pages and pictures), "APP" and "LML"
# (setup.exe and setup64.exe, the repeaters, the driver packages in
# "LML\x86" and "LML\x64"). The 64-bit driver and its installer come from a
# build of their own inside this one (`media-x64/`, only those two targets),
# or from VELMORA_MEDIA_X64_BUILD when it names a win64 build folder. From a
# win64 build: the same layout of the 64-bit programs (setup64.exe and
# "LML\x64" only), for the Wine tests in the 64-bit prefix. The driver's
# catalog is not made here (it needs the vendor's signature). Packed as a zip
# and an ISO image with checksums (target `media`, part of the build).
if(NOT (TARGET VelmoraInstaller AND TARGET velmora_driver_setup
        AND TARGET loomdrv AND TARGET sonorelay AND TARGET sonorelay_ks))
  return()
endif()
find_program(XORRISO xorriso)
if(NOT XORRISO)
  message(WARNING "setup: xorriso not found (scripts/setup.sh installs it); no media")
  return()
endif()
set(VELMORA_MEDIA_X64_BUILD "" CACHE PATH
  "a win64 build folder to take LML\\\\setup64.exe and LML\\\\x64 from (empty: built here, in media-x64/)")

set(SETUP_MEDIA ${SETUP_OUT}/media)
set(_sample ${CMAKE_BINARY_DIR}/installer/win/sample.wav)
set(_media
  $<TARGET_FILE:VelmoraInstaller>=VelmoraInstaller.exe
  ${CMAKE_CURRENT_SOURCE_DIR}/exe.bat=exe.bat
  ${_sample}=sample.wav
  ${SETUP_APP_INSTALLER}=APP/velmoraMouse_setup.exe
  $<TARGET_FILE:velmora_driver_setup>=LML/$<TARGET_FILE_NAME:velmora_driver_setup>
  $<TARGET_FILE:sonorelay>=LML/sonorelay.exe
  $<TARGET_FILE:sonorelay_ks>=LML/sonorelay_ks.exe
  ${CMAKE_SOURCE_DIR}/driver/kernel/loomdrv.inf=LML/${VELMORA_ARCH}/loomdrv.inf
  $<TARGET_FILE:loomdrv>=LML/${VELMORA_ARCH}/loomdrv.sys)
if(VELMORA_ARCH STREQUAL "x86")
  set(_setup_name setup.exe)
else()
  set(_setup_name setup64.exe)
endif()
set(_media_expect VelmoraInstaller.exe exe.bat sample.wav APP/velmoraMouse_setup.exe
  LML/${_setup_name} LML/sonorelay.exe LML/sonorelay_ks.exe LML/${VELMORA_ARCH}/loomdrv.inf
  LML/${VELMORA_ARCH}/loomdrv.sys)
# The help page and its pictures, as they are.
file(GLOB _help RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/help CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/help/*.html ${CMAKE_CURRENT_SOURCE_DIR}/help/*.png)
foreach(h IN LISTS _help)
  list(APPEND _media ${CMAKE_CURRENT_SOURCE_DIR}/help/${h}=help/${h})
  list(APPEND _media_expect help/${h})
endforeach()
# The vendor-signed catalogs, where a signing step made them: with them the
# driver installs from these media (VELMORA_DRIVER_CATALOG_DIR/x86/loomdrv.cat,
# .../x64/loomdrv.cat).
set(VELMORA_DRIVER_CATALOG_DIR "" CACHE PATH "a folder with the signed x86/loomdrv.cat and x64/loomdrv.cat")
foreach(_arch x86 x64)
  if(VELMORA_DRIVER_CATALOG_DIR AND EXISTS ${VELMORA_DRIVER_CATALOG_DIR}/${_arch}/loomdrv.cat
     AND (_arch STREQUAL VELMORA_ARCH OR VELMORA_ARCH STREQUAL "x86"))
    list(APPEND _media ${VELMORA_DRIVER_CATALOG_DIR}/${_arch}/loomdrv.cat=LML/${_arch}/loomdrv.cat)
    list(APPEND _media_expect LML/${_arch}/loomdrv.cat)
  endif()
endforeach()
set(_media_deps VelmoraInstaller app_installer velmora_driver_setup sonorelay sonorelay_ks loomdrv)
if(VELMORA_ARCH STREQUAL "x86")
  # A 64-bit PC needs "LML\\setup64.exe" and "LML\\x64": the shipping media
  # always hold them.
  set(_x64 "${VELMORA_MEDIA_X64_BUILD}")
  if(NOT _x64)
    set(_x64 ${CMAKE_BINARY_DIR}/media-x64)
    include(ExternalProject)
    ExternalProject_Add(media_x64_parts
      SOURCE_DIR ${CMAKE_SOURCE_DIR}
      BINARY_DIR ${_x64}
      LIST_SEPARATOR |
      CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-x86_64.cmake
                 -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE} -DVELMORA_COMPONENTS=contracts|driver|setup
      BUILD_COMMAND ${CMAKE_COMMAND} --build ${_x64} --target loomdrv velmora_driver_setup
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${_x64}/setup/driver/bin/setup64.exe ${_x64}/driver/kernel/loomdrv.sys
      INSTALL_COMMAND "")
    list(APPEND _media_deps media_x64_parts)
  endif()
  list(APPEND _media ${_x64}/setup/driver/bin/setup64.exe=LML/setup64.exe
    ${CMAKE_SOURCE_DIR}/driver/kernel/loomdrv.inf=LML/x64/loomdrv.inf
    ${_x64}/driver/kernel/loomdrv.sys=LML/x64/loomdrv.sys)
  list(APPEND _media_expect LML/setup64.exe LML/x64/loomdrv.inf LML/x64/loomdrv.sys)
endif()
set(_media_files)
foreach(m IN LISTS _media)
  string(REGEX REPLACE "=.*$" "" _src "${m}")
  list(APPEND _media_files "${_src}")
endforeach()
add_custom_command(OUTPUT ${SETUP_OUT}/velmora_media.iso ${SETUP_OUT}/velmora_media.zip
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/media/make_media.py --out ${SETUP_MEDIA}
          --zip ${SETUP_OUT}/velmora_media.zip --iso ${SETUP_OUT}/velmora_media.iso ${_media}
  DEPENDS ${_media_deps} ${_media_files} ${CMAKE_CURRENT_SOURCE_DIR}/media/make_media.py
  COMMENT "Installation media"
  VERBATIM)
add_custom_target(media ALL DEPENDS ${SETUP_OUT}/velmora_media.iso)

add_test(NAME setup.media
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/media/media_test.py ${SETUP_MEDIA}
          ${SETUP_OUT}/velmora_media.iso ${_media_expect})
set_tests_properties(setup.media PROPERTIES LABELS "script" REQUIRED_FILES ${SETUP_OUT}/velmora_media.iso)

# The whole installation from these media, in a fresh prefix (long: the win64
# preset only, where the media hold the 64-bit programs the prefix runs).
if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND TARGET installer_probe AND TARGET installer_media_fixture
   AND TARGET setup_box_reader)
  velmora_add_script_test(setup.media_e2e_win
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/media_e2e.sh
    WINENV TIMEOUT 300)
  set_property(TEST setup.media_e2e_win APPEND PROPERTY ENVIRONMENT
    "MEDIA_DIR=${SETUP_MEDIA}" "BOX_READER=$<TARGET_FILE:setup_box_reader>"
    "WIZ_PROBE=$<TARGET_FILE:installer_probe>" "WIZ_EXE=$<TARGET_FILE:VelmoraInstaller>"
    "WIZ_FIXTURE=$<TARGET_FILE:installer_media_fixture>" "WIZ_SAMPLE=${_sample}")
  set_property(TEST setup.media_e2e_win APPEND PROPERTY REQUIRED_FILES ${SETUP_OUT}/velmora_media.iso)
endif()

# The journey without the driver, from these media to a vibrating mouse
# and back, once in English and once in Korean (label "journey"), in the
# 32-bit build only: its media are the shipped ones (a 32-bit wizard and
# program on a 64-bit Windows). The fixture and the simulator are made in
# testing/ and tools/, later.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND TARGET installer_probe AND TARGET installer_media_fixture AND TARGET setup_box_reader
   AND "testing" IN_LIST VELMORA_COMPONENTS AND "tools" IN_LIST VELMORA_COMPONENTS)
  foreach(_lang en ko)
    velmora_add_script_test(setup.journey_${_lang}_win
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/journey_e2e.sh ${_lang}
      WINENV TIMEOUT 400)
    set_property(TEST setup.journey_${_lang}_win APPEND PROPERTY ENVIRONMENT
      "MEDIA_DIR=${SETUP_MEDIA}" "BOX_READER=$<TARGET_FILE:setup_box_reader>"
      "MOUSESIM=${CMAKE_BINARY_DIR}/tools/mousesim/mousesim" "FIXTURE_DLL=$<TARGET_FILE:playback_loopback_fixture>"
      "TRAY_PROBE=$<$<TARGET_EXISTS:tray_probe>:$<TARGET_FILE:tray_probe>>"
      "WIZ_PROBE=$<TARGET_FILE:installer_probe>" "WIZ_EXE=$<TARGET_FILE:VelmoraInstaller>"
      "WIZ_FIXTURE=$<TARGET_FILE:installer_media_fixture>" "WIZ_SAMPLE=${_sample}")
    set_property(TEST setup.journey_${_lang}_win APPEND PROPERTY REQUIRED_FILES ${SETUP_OUT}/velmora_media.iso)
    set_property(TEST setup.journey_${_lang}_win APPEND PROPERTY LABELS journey)
  endforeach()
endif()
