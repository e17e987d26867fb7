# The key's USB ids, the one source of them: the programs, the simulated keys and the tests see
# KEY_USB_VID and KEY_USB_PID as compile definitions; the driver package's INF (and through it
# the device rule the programs write on Linux), its catalog and the software centre's metainfo
# take KEY_USB_VID_HEX and KEY_USB_PID_HEX (four upper-case hexadecimal digits).
set(KEY_USB_VID "0x1209" CACHE STRING "USB vendor id of the key (16-bit)")
set(KEY_USB_PID "0x0007")

function(_key_usb_id_hex value what out)
  math(EXPR _hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(REGEX REPLACE "^0x" "" _hex "${_hex}")
  string(TOUPPER "${_hex}" _hex)
  string(LENGTH "${_hex}" _length)
  if(_length GREATER 4)
    message(FATAL_ERROR "${what} ${value} is not a 16-bit id")
  endif()
  while(_length LESS 4)
    string(PREPEND _hex "0")
    math(EXPR _length "${_length} + 1")
  endwhile()
  set(${out} ${_hex} PARENT_SCOPE)
endfunction()

_key_usb_id_hex("${KEY_USB_VID}" KEY_USB_VID KEY_USB_VID_HEX)
_key_usb_id_hex("${KEY_USB_PID}" KEY_USB_PID KEY_USB_PID_HEX)
add_compile_definitions(KEY_USB_VID=${KEY_USB_VID} KEY_USB_PID=${KEY_USB_PID})
