# The Windows programs' resources and version, and the MSI. The versions are the release's
# (cmake/ReleaseVersion.cmake, from the program's version and the built-in image's): program 2.0
# with firmware 1.46 is file version 2,0,8284,0, product version 2.0.8284 of the MSI and
# "2.0+fw1.46" in the texts.
enable_language(RC)
# The driver package, made as for Linux.
include(${CMAKE_SOURCE_DIR}/resources/driver_package.cmake)
# The facts every part below uses; the package is made in the top directory's scope.
macro(vurova2_package_facts)
  set(VUROVA2_PRODUCT "VARovu Viz 2.0 Ididur Idudari")
  set(VUROVA2_MANUFACTURER "Quillon Labs Ltd.")
  set(VUROVA2_COPYRIGHT "Copyright 2026 Quillon Labs Ltd.")
  set(VUROVA2_RESOURCE_DIR ${CMAKE_SOURCE_DIR}/resources)
  # Fixed for ever: every version of the MSI carries it, so a newer one replaces an older one.
  set(VUROVA2_UPGRADE_CODE "{6E1D3C52-8B0F-4B7A-9C1E-2F7A51D0B8C4}")
  set(VUROVA2_INF ${CMAKE_BINARY_DIR}/INF/VURova2/DUDido2Divuv.inf)
  set(VUROVA2_CATALOG ${CMAKE_BINARY_DIR}/INF/VURova2/DUDido2Divuv.cat)
endmacro()

# The package's catalog (its INF by hash, with the hardware id), made unsigned beside the INF;
# scripts/sign-windows.sh signs it with the programs, before the MSI packs it.
function(vurova2_driver_catalog)
  find_program(VUROVA2_PYTHON3 python3 REQUIRED)
  add_custom_command(OUTPUT ${VUROVA2_CATALOG}
                     COMMAND ${VUROVA2_PYTHON3} ${CMAKE_SOURCE_DIR}/windows/make_catalog.py ${VUROVA2_CATALOG}
                             "USB\\VID_${KEY_USB_VID_HEX}&PID_${KEY_USB_PID_HEX}" ${VUROVA2_INF}
                     DEPENDS ${VUROVA2_INF} ${CMAKE_SOURCE_DIR}/windows/make_catalog.py
                     COMMENT "Driver package catalog DUDido2Divuv.cat (unsigned)" VERBATIM)
  add_custom_target(vurova2_driver_catalog ALL DEPENDS ${VUROVA2_CATALOG})
endfunction()

# The script written from the program's own resource records (vurova2-rcscript), the manifest
# and the version, compiled into `target`; a third argument SCALED_PICTURES adds the pictures
# drawn for larger screen scales (the window program's).
function(vurova2_windows_resources target description)
  set(VUROVA2_VERSION ${VUROVA2_WINDOWS_VERSION})
  set(VUROVA2_VERSION_COMMAS ${VUROVA2_FILE_VERSION_COMMAS})
  set(VUROVA2_VERSION_DOTS ${VUROVA2_FILE_VERSION_DOTS})
  set(VUROVA2_FILE_NAME ${target})
  set(VUROVA2_FILE_DESCRIPTION "${description}")
  set(_dir ${CMAKE_BINARY_DIR}/resources-windows/${target})
  set(VUROVA2_MANIFEST ${_dir}/${target}.manifest)
  configure_file(${VUROVA2_RESOURCE_DIR}/windows/vurova2.manifest.in ${VUROVA2_MANIFEST} @ONLY)
  configure_file(${VUROVA2_RESOURCE_DIR}/windows/vurova2.rc.in ${_dir}/${target}.rc @ONLY)
  file(GLOB _bitmaps ${VUROVA2_RESOURCE_DIR}/art/*.bmp)
  set_source_files_properties(${_dir}/${target}.rc TARGET_DIRECTORY ${target} PROPERTIES
    OBJECT_DEPENDS "${VUROVA2_MANIFEST};${VUROVA2_RESOURCE_DIR}/windows/mainframe.ico;${_bitmaps}")
  if("SCALED_PICTURES" IN_LIST ARGN)
    set_property(SOURCE ${_dir}/${target}.rc TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS
                 VUROVA2_SCALED_PICTURES)
  endif()
  target_sources(${target} PRIVATE ${_dir}/${target}.rc)
endfunction()

# `target` loads the DLLs it imports from the system folder only: the image's load configuration
# entry is pointed at the record that says so (win32/dll_search_windows.cpp), which GNU ld does not
# do. Before signing, which covers the entry.
function(vurova2_dll_search target)
  find_program(VUROVA2_PYTHON3 python3 REQUIRED)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${VUROVA2_PYTHON3} ${CMAKE_SOURCE_DIR}/windows/pe_load_config.py set $<TARGET_FILE:${target}>
                             ${CMAKE_NM}
                     VERBATIM)
endfunction()

# An MSI of product version `msi_version` (named `version` in its texts) from vurova2.wxs.in;
# its product code follows from the product version.
function(vurova2_msi output msi_version version)
  set(VUROVA2_VERSION ${version})
  set(VUROVA2_MSI_VERSION ${msi_version})
  string(UUID VUROVA2_PRODUCT_CODE NAMESPACE 6E1D3C52-8B0F-4B7A-9C1E-2F7A51D0B8C4 NAME "product ${VUROVA2_MSI_VERSION}"
         TYPE SHA1 UPPER)
  set(VUROVA2_PRODUCT_CODE "{${VUROVA2_PRODUCT_CODE}}")
  foreach(_part PROGRAMS DRIVER MENU)
    string(UUID _guid NAMESPACE 6E1D3C52-8B0F-4B7A-9C1E-2F7A51D0B8C4 NAME "component ${_part}" TYPE SHA1 UPPER)
    set(VUROVA2_${_part}_COMPONENT "{${_guid}}")
  endforeach()
  set(_programs vurova2-console)
  if(TARGET vurova2)
    list(PREPEND _programs vurova2)
    set(VUROVA2_UNINSTALLER vurova2.exe)
  endif()
  set(VUROVA2_WXS_PROGRAMS "")
  set(VUROVA2_WXS_SHORTCUTS "")
  set(_key " KeyPath=\"yes\"")
  set(_files "")
  foreach(_program ${_programs})
    string(APPEND VUROVA2_WXS_PROGRAMS
           "            <File Id=\"${_program}.exe\" Name=\"${_program}.exe\" Source=\"$<PATH:RELATIVE_PATH,$<TARGET_FILE:${_program}>,${CMAKE_BINARY_DIR}>\"${_key}/>\n")
    set(_key "")
    list(APPEND _files $<TARGET_FILE:${_program}>)
  endforeach()
  if(TARGET vurova2)
    set(VUROVA2_WXS_SHORTCUTS
        "            <Shortcut Id=\"ProgramShortcut\" Name=\"${VUROVA2_PRODUCT}\" Target=\"[INSTALLDIR]vurova2.exe\" WorkingDirectory=\"INSTALLDIR\"/>")
  endif()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/windows/vurova2.wxs.in)
  file(READ ${CMAKE_SOURCE_DIR}/windows/vurova2.wxs.in _wxs)
  if(NOT VUROVA2_UNINSTALLER)
    # Without the window program nothing takes "/u": the installed programs list removes it.
    string(REGEX REPLACE "            <Shortcut Id=\"UninstallShortcut\"[^>]*/>\n" "" _wxs "${_wxs}")
  endif()
  # wixl takes source paths relative to the folder it runs in, the build folder.
  file(RELATIVE_PATH VUROVA2_INF ${CMAKE_BINARY_DIR} ${VUROVA2_INF})
  file(RELATIVE_PATH VUROVA2_CATALOG ${CMAKE_BINARY_DIR} ${VUROVA2_CATALOG})
  file(RELATIVE_PATH VUROVA2_RESOURCE_DIR ${CMAKE_BINARY_DIR} ${VUROVA2_RESOURCE_DIR})
  string(CONFIGURE "${_wxs}" _wxs @ONLY)
  get_filename_component(_name ${output} NAME_WE)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/${_name}.wxs CONTENT "${_wxs}")
  add_custom_command(OUTPUT ${output}
                     COMMAND wixl --arch x64 -o ${output} ${_name}.wxs
                     WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
                     DEPENDS ${_programs} ${VUROVA2_INF} ${CMAKE_BINARY_DIR}/INF/VURova2/DUDido2Divuv.cat
                             ${CMAKE_BINARY_DIR}/${_name}.wxs
                             ${VUROVA2_RESOURCE_DIR}/windows/mainframe.ico
                     COMMENT "MSI ${_name} (version ${VUROVA2_MSI_VERSION}, product ${VUROVA2_PRODUCT_CODE})")
  set(VUROVA2_LAST_PRODUCT_CODE ${VUROVA2_PRODUCT_CODE} PARENT_SCOPE)
endfunction()

function(vurova2_windows_package)
  vurova2_package_facts()
  vurova2_driver_catalog()
  vurova2_windows_resources(vurova2-console "${VUROVA2_PRODUCT} without a window")
  set(_shipped vurova2-console)
  if(TARGET vurova2)
    vurova2_windows_resources(vurova2 "${VUROVA2_PRODUCT}" SCALED_PICTURES)
    list(APPEND _shipped vurova2)
  endif()
  # The test of the dialogs' pictures shows the window program's.
  if(TARGET gui_behaviour)
    vurova2_windows_resources(gui_behaviour "The dialogs' pictures under test" SCALED_PICTURES)
  endif()
  set(_checked)
  foreach(_program ${_shipped})
    vurova2_dll_search(${_program})
    list(APPEND _checked $<TARGET_FILE:${_program}>)
  endforeach()
  add_test(NAME WindowsPrograms.LoadTheirDllsFromTheSystemFolderOnly
           COMMAND ${VUROVA2_PYTHON3} ${CMAKE_SOURCE_DIR}/windows/pe_load_config.py check ${_checked})
  set(_msi_version ${VUROVA2_MSI_VERSION})
  vurova2_msi(${CMAKE_BINARY_DIR}/vurova2.msi ${VUROVA2_MSI_VERSION} ${VUROVA2_WINDOWS_VERSION})
  set(_code ${VUROVA2_LAST_PRODUCT_CODE})
  # For the test that a release replaces the one before it in place: the last package named by
  # its firmware alone (1.46.0, its product code made as it was then), and a fix of this
  # program with the same firmware.
  vurova2_msi(${CMAKE_BINARY_DIR}/vurova2-firmware-named.msi 1.46.0 1.46)
  set(_firmware_named_code ${VUROVA2_LAST_PRODUCT_CODE})
  vurova2_next_program_version(${PROJECT_VERSION} _fix_program)
  vurova2_release_version(${_fix_program} ${KEY_FIRMWARE_IMAGE_VERSION} ${KEY_FIRMWARE_IS_TEST_IMAGE})
  vurova2_msi(${CMAKE_BINARY_DIR}/vurova2-fix.msi ${VUROVA2_MSI_VERSION} ${VUROVA2_WINDOWS_VERSION})
  set(_fix_code ${VUROVA2_LAST_PRODUCT_CODE})
  add_custom_target(vurova2_msi ALL DEPENDS ${CMAKE_BINARY_DIR}/vurova2.msi ${CMAKE_BINARY_DIR}/vurova2-firmware-named.msi
                                            ${CMAKE_BINARY_DIR}/vurova2-fix.msi)
  string(CONCAT _facts "# Written by CMake: what the tests of the MSI expect.\n"
       "product_code='${_code}'\nupgrade_code='${VUROVA2_UPGRADE_CODE}'\nmsi_version='${_msi_version}'\n"
       "firmware_named_product_code='${_firmware_named_code}'\n"
       "fix_product_code='${_fix_code}'\nfix_msi_version='${VUROVA2_MSI_VERSION}'\n"
       "manufacturer='${VUROVA2_MANUFACTURER}'\nproduct='${VUROVA2_PRODUCT}'\n"
       "window_program='$<$<TARGET_EXISTS:vurova2>:vurova2.exe>'\n")
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/msi-facts.sh CONTENT "${_facts}")
  add_test(NAME WindowsMsi.Tables COMMAND ${CMAKE_SOURCE_DIR}/scripts/check-msi.sh ${CMAKE_BINARY_DIR}/vurova2.msi
                                            ${CMAKE_BINARY_DIR}/msi-facts.sh)
endfunction()
