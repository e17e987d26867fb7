/* The firmware image delivered to the key, followed by its length as a 32-bit little-endian word. */
#ifdef __ELF__
    .section .rodata
#else
    .section .rdata,"dr"
#endif
    .globl FirmwareImage
    .globl FirmwareImageEnd
#ifdef __ELF__
    .type FirmwareImage, @object
#endif
    .balign 16
FirmwareImage:
    .incbin FIRMWARE_BIN_PATH
FirmwareImageEnd:
    .long FirmwareImageEnd - FirmwareImage
#ifdef __ELF__
    .size FirmwareImage, . - FirmwareImage
    .section .note.GNU-stack,"",@progbits
#endif
