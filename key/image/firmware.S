/* The firmware image delivered to the key, followed by its length as a 32-bit little-endian word. */
    .section .rodata
    .globl FirmwareImage
    .globl FirmwareImageEnd
    .type FirmwareImage, @object
    .balign 16
FirmwareImage:
    .incbin FIRMWARE_BIN_PATH
FirmwareImageEnd:
    .long FirmwareImageEnd - FirmwareImage
    .size FirmwareImage, . - FirmwareImage
    .section .note.GNU-stack,"",@progbits
