; Software interrupts: INT into vectors the program hooks (handler in another
; segment, IRET back to the instruction after the INT), a handler that raises
; a second hooked INT, a vector hooked with a different stub address (F000:0021
; under vector 61h: DOS serves it and its IRET consumes the frame), and INT 21h
; served in place while its vector holds its stub.
%include "dos.inc"

PROGRAM_START

    ; hook vectors 60h and 62h (handlers in util) and 61h (F000:0021)
    cli
    xor ax, ax
    mov es, ax
    MOV_AX_SEG util
    mov word [es:0x60 * 4], int60
    mov [es:0x60 * 4 + 2], ax
    mov word [es:0x62 * 4], int62
    mov [es:0x62 * 4 + 2], ax
    mov word [es:0x61 * 4], 0x0021
    mov word [es:0x61 * 4 + 2], 0xF000
    sti

    ; INT 60h: the handler adds 1 to AX and raises INT 62h, which doubles BX
    mov [sp_before], sp
    mov ax, 0x1234
    mov bx, 0x0111
    stc
    int 0x60
    ; carry set before the INT comes back with the flags of the frame
    mov [r_ax], ax
    mov [r_bx], bx
    mov word [r_cf], 0
    adc word [r_cf], 0
    pushf
    pop ax
    and ax, 0x0200
    mov [r_if], ax
    mov ax, [sp_before]
    sub ax, sp
    mov [r_sp_delta], ax

    ; INT 61h goes to F000:0021: the DOS character output, then IRET
    mov [sp_before], sp
    mov dl, '*'
    mov ah, 0x02
    int 0x61
    mov ax, [sp_before]
    sub ax, sp
    mov [r_sp61], ax
    PUTC 13
    PUTC 10

    CHECK r_ax, 0x1235
    CHECK r_bx, 0x0222
    CHECK r_cf, 1
    CHECK r_if, 0x0200
    CHECK r_sp_delta, 0
    CHECK r_sp61, 0
    CHECK r_depth, 2
    CHECK r_if_in_handler, 0
    REPORT_AND_EXIT name

CODE_SEG util
int60:
    push ds
    push ax
    MOV_AX_SEG data
    mov ds, ax
    inc word [r_depth]
    pushf
    pop ax
    and ax, 0x0200
    mov [r_if_in_handler], ax
    pop ax
    inc ax
    int 0x62
    pop ds
    iret

int62:
    push ds
    push ax
    MOV_AX_SEG data
    mov ds, ax
    inc word [r_depth]
    pop ax
    shl bx, 1
    pop ds
    iret

DATA_SEG data
name: db "intvec$"
REPORT_TEXTS
fails: db 0
align 2
sp_before: dw 0
r_ax: dw 0
r_bx: dw 0
r_cf: dw 0
r_if: dw 0
r_sp_delta: dw 0
r_sp61: dw 0
r_depth: dw 0
r_if_in_handler: dw 0xFFFF

STACK_SEG stk, 0x200
MZ_END main, start, data
