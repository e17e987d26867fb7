# The key's driver package lies in INF/VURova2 beside the program. Its hardware id follows the
# configured ids (cmake/KeyUsbIds.cmake), so a build for another id ships a matching package.
set(_inf_source ${CMAKE_CURRENT_LIST_DIR}/INF/VURova2/DUDido2Divuv.inf)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_inf_source})
file(READ ${_inf_source} _inf)
string(REPLACE "\r" "" _inf "${_inf}")
# The hardware ids are filled in here (@KEY_USB_VID_HEX@, @KEY_USB_PID_HEX@). Written only when
# the content changed, so the program is not rebuilt for nothing.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/INF/VURova2/DUDido2Divuv.inf CONTENT "${_inf}" @ONLY NEWLINE_STYLE CRLF)

