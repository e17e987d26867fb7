// Constants shared by the key engine: reply flag bits, option bits, progress events and
// result codes, and the progress callback type.
#pragma once
#include <cstdint>

// replyFlags bits, set by the reply receiver and consumed by the command that waits for them.
#define REPLY_HW_TYPE 0x1
#define REPLY_VERSION 0x2
#define REPLY_REBOOT_OK 0x4
#define REPLY_BOOTLOADER_OK 0x8
#define REPLY_FLASH_OK 0x10
#define REPLY_FLASH_ERROR 0x20
#define REPLY_M_OK 0x200
#define REPLY_M_ERROR 0x400
#define REPLY_Q_OK 0x40000
#define REPLY_Q_ERROR 0x80000
#define REPLY_CHALLENGE 0x200000

// responseFlags bits: the key's verdict on a challenge response.
#define RESPONSE_OK 0x1
#define RESPONSE_ERROR 0x2

// options bits of a connection.
#define KEY_OPT_SET_IDLE 0x1
#define KEY_OPT_REOPEN 0x2
#define KEY_OPT_POLL_REENUM 0x4

// Progress events. 110, 111, 114 and 116 are steps other engines report; this one raises none of
// them, and the worker logs them as it logs KEY_EVT_INFO.
#define KEY_EVT_STEP_110 110u
#define KEY_EVT_STEP_111 111u
#define KEY_EVT_INFO 112u
#define KEY_EVT_FLASH 113u
#define KEY_EVT_STEP_114 114u
#define KEY_EVT_REBOOT_APP 115u
#define KEY_EVT_STEP_116 116u
#define KEY_EVT_CONFIRM 117u  // the key is back after its update and is asked for its versions
#define KEY_EVT_DONE 200u
#define KEY_EVT_ERROR 300u

// Result codes.
#define KEY_OK 0
#define KEY_ERR_FAILED (-1)
#define KEY_ERR_TIMEOUT (-2)
#define KEY_ERR_NO_OUTPUT (-31)
#define KEY_ERR_NO_CONNECTION (-50)
#define KEY_ERR_NOT_UPDATED (-60)  // the key answered after its update, but does not run the image
#define KEY_ERR_NO_KEYPORT (-98)
#define KEY_ERR_PORT_NOT_OPEN (-99)
#define KEY_ERR_RESPONSE_REFUSED (-101)
#define KEY_ERR_NO_CHALLENGE (-103)
#define KEY_ERR_BAD_ARGUMENT (-401)
#define KEY_ERR_BUFFER (-452)

// Time-outs of the commands, in milliseconds.
#define KEY_TIMEOUT_COMMAND 2000u
#define KEY_TIMEOUT_CHALLENGE 500u
#define KEY_TIMEOUT_FLASH 40000u

// Application type codes; their names and which of them an image may carry are in
// key/versions.cpp's table, and cmake/FirmwareImage.cmake accepts the same (a test compares).
#define KEY_APP_TYPE_UNKNOWN 0
#define KEY_APP_TYPE_BOOTLOADER 1
#define KEY_APP_TYPE_MONITOR 2  // the sniffer firmware: a key needs a power cycle after it
#define KEY_APP_TYPE_ENGINEERING_TX 3
#define KEY_APP_TYPE_FACTORY_GOLDEN 4
#define KEY_APP_TYPE_FACTORY_DUT 5
#define KEY_APP_TYPE_BOOTLOADER_UPGRADE 16
#define KEY_APP_TYPE_LEGACY_TDM 128
#define KEY_APP_TYPE_RUV 129
// First application version of type 129 that takes part in the challenge exchange.
#define KEY_CHALLENGE_MIN_APP_VERSION 0x102C

// Called synchronously on the thread running the key operation; the result is ignored.
// userValue is handed back unchanged; it is pointer-sized so that a caller may pass a pointer.
typedef int (*ProgressCallback)(uint32_t event, const char *text, uint32_t hardwareType, int32_t bootloaderVersion,
                                int32_t appVersion, int32_t appType, uintptr_t userValue);
