# Entry of the DOS program. The executable is one 64 KiB segment holding
# code, data, bss and stack; DOS hands over with DS and ES at the program
# segment prefix, so all segment registers are pointed at the image first.
        .code16
        .section .text.start, "ax"
        .globl _start
_start:
        movw    %cs, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ax, %ss
        movl    $__stack_top, %esp
        cld
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xorb    %al, %al
        rep stosb
        calll   _Z10setup_mainv
        movw    $0x4cff, %ax
        int     $0x21
