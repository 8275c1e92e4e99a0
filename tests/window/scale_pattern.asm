; A still picture for the scale-mode tests, in a program laid out like the
; game's executable (so zyntar94 runs it as ZYNTAR.EXE): mode 13h with every
; source column and row told apart by colour. Colour = (x AND 1) + 2 (y AND 1):
; red is full on odd columns, green on odd rows, blue everywhere, so a window
; pixel's red and green say how much of an odd column and row it shows and its
; blue how much of the picture. It then polls the retrace status for ever.
%include "dos.inc"

MZ_BEGIN
CODE_SEG main
    times 0x6ACA - ($ - $$) db 0x90
start:
    MOV_AX_SEG data
    mov ds, ax
    mov ax, 0x0013
    int 0x10
    mov dx, 0x3C8
    xor al, al
    out dx, al
    inc dx
    mov si, palette
    mov cx, 12
.dac:
    lodsb
    out dx, al
    loop .dac
    mov ax, 0xA000
    mov es, ax
    xor di, di
    cld
    mov bx, 100                         ; pairs of rows, each drawn whole
.rows:
    mov ax, 0x0100                      ; an even row: colours 0, 1, 0, 1, ...
    mov cx, 160
    rep stosw
    mov ax, 0x0302                      ; an odd row: 2, 3, 2, 3, ...
    mov cx, 160
    rep stosw
    dec bx
    jnz .rows
    mov dx, 0x3DA
.spin:
    in al, dx
    jmp .spin
    times 0x6D8E - ($ - $$) db 0x90

CODE_SEG vec
    retf
    times 0x2E - ($ - $$) db 0x90

CODE_SEG con
    retf
    times 0x61F - ($ - $$) db 0x90

CODE_SEG rt
    retf
    times 0x1080 - ($ - $$) db 0x90

DATA_SEG data
palette:
    db 0, 0, 63,  63, 0, 63,  0, 63, 63,  63, 63, 63
    times 0x21D0 - ($ - $$) db 0

STACK_SEG stk, 0x4000
MZ_END main, start, data
