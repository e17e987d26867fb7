# The firmware image built into the program, checked before anything is built from it: at most
# 32768 bytes (the update run's buffer), the image header's stored bytes and signature, and an
# application type the key accepts an image of. Sets KEY_FIRMWARE_IMAGE_VERSION (major.minor,
# "eng" appended for an engineering build) and KEY_FIRMWARE_IMAGE_TYPE in the caller's scope.
# Also runs as a script: cmake -DKEY_FIRMWARE_IMAGE=<file> -P FirmwareImage.cmake
function(key_firmware_image_check image)
  set(_what "KEY_FIRMWARE_IMAGE ${image}")
  if(NOT EXISTS "${image}" OR IS_DIRECTORY "${image}")
    message(FATAL_ERROR "${_what}: no such file")
  endif()
  file(SIZE "${image}" _size)
  if(_size GREATER 32768)
    message(FATAL_ERROR "${_what}: ${_size} bytes is too long; a firmware image holds at most 32768 bytes")
  endif()
  if(_size LESS_EQUAL 10)
    message(FATAL_ERROR "${_what}: ${_size} bytes is too short; a firmware image is its 10-byte header and a payload")
  endif()
  file(READ "${image}" _header LIMIT 10 HEX)
  string(SUBSTRING "${_header}" 0 12 _stored)
  if(NOT _stored STREQUAL "12194b414d20")
    message(FATAL_ERROR "${_what}: wrong header: it begins with the bytes ${_stored}, "
                        "a firmware image with 12 19 and the signature \"KAM \" (12194b414d20)")
  endif()
  # Both fields are 16-bit little-endian words.
  string(SUBSTRING "${_header}" 12 2 _v0)
  string(SUBSTRING "${_header}" 14 2 _v1)
  string(SUBSTRING "${_header}" 16 2 _t0)
  string(SUBSTRING "${_header}" 18 2 _t1)
  math(EXPR _version "0x${_v1}${_v0}")
  math(EXPR _type "0x${_t1}${_t0}")
  # The application types an image may carry to be written to a key.
  if(NOT _type MATCHES "^(2|3|4|5|16|128|129)$")
    message(FATAL_ERROR "${_what}: wrong header: application type ${_type} is no type a key accepts "
                        "an image of (2, 3, 4, 5, 16, 128 or 129)")
  endif()
  math(EXPR _major "(${_version} >> 12) & 7")
  math(EXPR _minor "${_version} & 4095")
  set(_shown "${_major}.${_minor}")
  if(_version GREATER_EQUAL 32768)
    string(APPEND _shown "eng")
  endif()
  math(EXPR _version_hex "${_version}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" _version_hex "${_version_hex}")
  string(TOUPPER "${_version_hex}" _version_hex)
  string(PREPEND _version_hex "0x")
  message(STATUS "Firmware image: ${image}, ${_size} bytes, application type ${_type}, "
                 "version ${_shown} (${_version_hex})")
  set(KEY_FIRMWARE_IMAGE_VERSION "${_shown}" PARENT_SCOPE)
  set(KEY_FIRMWARE_IMAGE_TYPE "${_type}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  key_firmware_image_check("${KEY_FIRMWARE_IMAGE}")
endif()
