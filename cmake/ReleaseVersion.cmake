# The release version: what the packages of a build are called and how they sort against other
# packages of the program. It is the program's own version (MAJOR.MINOR in project() of the top
# CMakeLists.txt, raised for every release) followed by the version of the firmware image built
# in, so the program counts first and the firmware second:
#   .deb     <program>+fw<firmware>, "~test" appended for the generated test image: 2.0+fw1.46
#   Windows  the same with "-test" for the test image (file names, the version texts)
#   MSI      ProductVersion MAJOR.MINOR.F, F = 2 x the firmware's version word without its
#            engineering bit, plus that bit: 2.0.8284 with firmware 1.46 (0x102E), 2.0.8285 with 1.46eng
# A fix of the program alone (2.1+fw1.46, 2.1.8284) and a newer firmware in the same program
# (2.0+fw1.47, 2.0.8286) both sort above 2.0+fw1.46, for dpkg as for the Windows installer, and
# every 2.x sorts above the releases before, named by their firmware alone (1.46, 1.46.0).
# Also runs as a script that prints the versions (the test of their order uses it):
#   cmake -DPROGRAM_VERSION=2.0 -DFIRMWARE_VERSION=1.46 [-DTEST_IMAGE=ON] -P ReleaseVersion.cmake

# Sets VUROVA2_DEB_VERSION, VUROVA2_WINDOWS_VERSION, VUROVA2_MSI_VERSION and the four-part file
# version of the Windows programs (VUROVA2_FILE_VERSION_COMMAS, VUROVA2_FILE_VERSION_DOTS).
function(vurova2_release_version program firmware test_image)
  # The installer keeps 8 bits for each of the first two parts; leading zeros would give two
  # spellings of one version.
  if(NOT program MATCHES "^(0|[1-9][0-9]?[0-9]?)\\.(0|[1-9][0-9]?[0-9]?)$"
     OR CMAKE_MATCH_1 GREATER 255 OR CMAKE_MATCH_2 GREATER 255)
    message(FATAL_ERROR "program version ${program}: not MAJOR.MINOR, each a number from 0 to 255")
  endif()
  set(_major ${CMAKE_MATCH_1})
  set(_minor ${CMAKE_MATCH_2})
  # As the firmware's version word is shown: 3 bits of major, 12 of minor, "eng" for bit 15.
  if(NOT firmware MATCHES "^([0-7])\\.(0|[1-9][0-9]*)(eng)?$" OR CMAKE_MATCH_2 GREATER 4095)
    message(FATAL_ERROR "firmware version ${firmware}: not the major.minor (0-7.0-4095, \"eng\" after it) of a version word")
  endif()
  set(_engineering 0)
  if(CMAKE_MATCH_3)
    set(_engineering 1)
  endif()
  # An engineering image sorts just above its release and below the next, as dpkg sorts 1.46eng.
  math(EXPR _build "2 * (${CMAKE_MATCH_1} * 4096 + ${CMAKE_MATCH_2}) + ${_engineering}")
  set(_deb "${program}+fw${firmware}")
  set(_windows "${_deb}")
  if(test_image)
    # Before the real release of the same versions: nobody takes a test build for it.
    string(APPEND _deb "~test")
    string(APPEND _windows "-test")
  endif()
  set(VUROVA2_DEB_VERSION "${_deb}" PARENT_SCOPE)
  set(VUROVA2_WINDOWS_VERSION "${_windows}" PARENT_SCOPE)
  set(VUROVA2_MSI_VERSION "${_major}.${_minor}.${_build}" PARENT_SCOPE)
  set(VUROVA2_FILE_VERSION_COMMAS "${_major},${_minor},${_build},0" PARENT_SCOPE)
  set(VUROVA2_FILE_VERSION_DOTS "${_major}.${_minor}.${_build}.0" PARENT_SCOPE)
endfunction()

# The program version a fix of `program` would have (MINOR raised), into `out`.
function(vurova2_next_program_version program out)
  if(NOT program MATCHES "^([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "program version ${program}: not MAJOR.MINOR")
  endif()
  if(CMAKE_MATCH_2 LESS 255)
    math(EXPR _minor "${CMAKE_MATCH_2} + 1")
    set(${out} "${CMAKE_MATCH_1}.${_minor}" PARENT_SCOPE)
  else()
    math(EXPR _major "${CMAKE_MATCH_1} + 1")
    set(${out} "${_major}.0" PARENT_SCOPE)
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vurova2_release_version("${PROGRAM_VERSION}" "${FIRMWARE_VERSION}" "${TEST_IMAGE}")
  message("deb=${VUROVA2_DEB_VERSION}")
  message("windows=${VUROVA2_WINDOWS_VERSION}")
  message("msi=${VUROVA2_MSI_VERSION}")
  message("file=${VUROVA2_FILE_VERSION_DOTS}")
endif()
