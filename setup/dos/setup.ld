/* Lays the setup program out as a DOS MZ executable: a 32-byte header
   without relocations, then one segment with the code at offset 0, the
   data, and room for the bss and a stack that DOS allocates from the
   header's minimum-allocation field. */
OUTPUT_FORMAT(binary)
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    .header 0x20000 : AT(0)
    {
        SHORT(0x5A4D)                         /* signature */
        SHORT(__file_size % 512)              /* bytes in the last page */
        SHORT((__file_size + 511) / 512)      /* pages */
        SHORT(0)                              /* relocations */
        SHORT(2)                              /* header paragraphs */
        SHORT(__min_alloc)                    /* extra paragraphs needed */
        SHORT(0xFFFF)                         /* extra paragraphs wanted */
        SHORT(0)                              /* SS */
        SHORT(__stack_top)                    /* SP */
        SHORT(0)                              /* checksum */
        SHORT(_start)                         /* IP */
        SHORT(0)                              /* CS */
        SHORT(0x1C)                           /* relocation table */
        SHORT(0)                              /* overlay */
        LONG(0)
    }

    .image 0 : AT(32)
    {
        *(.text.start)
        *(.text .text.*)
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(16);
    }
    __image_size = SIZEOF(.image);

    .bss (NOLOAD) : AT(32 + __image_size)
    {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }

    __stack_top = ALIGN(__bss_end + 0x1000, 16);
    __file_size = 32 + __image_size;
    __min_alloc = (__stack_top - __image_size + 15) / 16;
    ASSERT(__stack_top <= 0xFFF0, "the setup program must fit one segment")

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.group) }
}
