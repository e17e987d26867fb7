# The key's driver package lies in INF/VURova2 beside the program. Its hardware id follows the
# configured vendor id, so a build for another vendor id ships a matching package.
set(_inf_source ${CMAKE_CURRENT_LIST_DIR}/INF/VURova2/DUDido2Divuv.inf)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_inf_source})
math(EXPR _vid "${KEY_USB_VID}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX REPLACE "^0x" "" _vid "${_vid}")
string(TOUPPER "${_vid}" _vid)
string(LENGTH "${_vid}" _vid_length)
if(_vid_length GREATER 4)
  message(FATAL_ERROR "KEY_USB_VID ${KEY_USB_VID} is not a 16-bit vendor id")
endif()
while(_vid_length LESS 4)
  string(PREPEND _vid "0")
  math(EXPR _vid_length "${_vid_length} + 1")
endwhile()
file(READ ${_inf_source} _inf)
string(REPLACE "\r" "" _inf "${_inf}")
string(REPLACE "USB\\VID_1209&" "USB\\VID_${_vid}&" _inf "${_inf}")
# Written only when the content changed, so the program is not rebuilt for nothing.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/INF/VURova2/DUDido2Divuv.inf CONTENT "${_inf}" @ONLY NEWLINE_STYLE CRLF)
# The vendor id as the package names it, for the Windows package's catalog.
set(VUROVA2_USB_VID_HEX ${_vid} CACHE INTERNAL "The key's USB vendor id, four hexadecimal digits")
