/* The rendered artwork of art/, included byte for byte. Each file gets a start and an end
   symbol; the assembler finds the files through its include path (-I art). */
#ifdef __ELF__
    .section .rodata
#else
    .section .rdata,"dr"
#endif

    .macro embed name, file
    .globl \name
    .globl \name\()End
#ifdef __ELF__
    .type \name, @object
#endif
    .balign 16
\name:
    .incbin "\file"
\name\()End:
#ifdef __ELF__
    .size \name, . - \name
#endif
    .endm

    embed ArtMainframe16Png, "mainframe-16.png"
    embed ArtMainframe32Png, "mainframe-32.png"
    embed ArtMainPictureBmp, "main-picture.bmp"
    embed ArtAboutPictureBmp, "about-picture.bmp"
    embed ArtMainframe16Svg, "mainframe-16.svg"
    embed ArtMainframeSvg, "mainframe.svg"
    embed ArtMainPictureSvg, "main-picture.svg"
    embed ArtAboutPictureSvg, "about-picture.svg"

#ifdef __ELF__
    .section .note.GNU-stack,"",@progbits
#endif
