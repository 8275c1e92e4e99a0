; The stand-in: a small DOS demo of our own, laid out like the game's executable
; (the compiled-in code map), so that zyntar94 has something to run when no
; ZYNTAR.EXE is at hand. It sets mode 13h, draws a pattern once and then cycles
; the palette on every vertical retrace; any other key makes the cycle jump.
; Esc (through its own keyboard handler on vector 9, which chains to the BIOS)
; ends it; so does closing the window.
%include "dos.inc"

MZ_BEGIN
CODE_SEG main

; Keyboard handler: notes Esc, lets every other key press jump the colour
; cycle by its scan code (so a key shows in the picture), then chains to the
; previous handler.
kbd_handler:
    HANDLER_ENTRY
    in al, 0x60
    cmp al, 0x01
    jne .other
    mov byte [quit], 1
    jmp .chain
.other:
    test al, 0x80
    jnz .chain
    add [phase], al
.chain:
    pushf
    call far [old_kbd]
    pop ds
    pop ax
    iret

; Waits for the start of the next vertical retrace.
wait_retrace:
    mov dx, 0x3DA
.in_retrace:
    in al, dx
    test al, 8
    jnz .in_retrace
.before:
    in al, dx
    test al, 8
    jz .before
    ret

; Loads all 256 DAC entries: a smooth cycle of colour shifted by `phase`.
set_palette:
    xor al, al
    mov dx, 0x3C8
    out dx, al
    inc dx
    xor cx, cx
.entry:
    mov bl, cl
    add bl, [phase]
    mov al, bl              ; red: a triangle wave over the colour index
    call triangle
    out dx, al
    mov al, bl
    add al, 85
    call triangle
    out dx, al
    mov al, bl
    add al, 170
    call triangle
    out dx, al
    inc cx
    cmp cx, 256
    jb .entry
    ret

; AL = 0..255 -> AL = 0..63 rising then falling.
triangle:
    test al, 0x80
    jz .up
    not al
.up:
    shr al, 1
    ret

    times 0x6ACA - ($ - $$) db 0x90
; The entry runs straight into hooking the keyboard: the first poll point (and
; so the first delivered key) comes after the hook.
start:
    MOV_AX_SEG data
    mov ds, ax
    xor ax, ax
    mov es, ax
    cli
    SAVE_VECTOR 9, old_kbd
    mov ax, cs
    HOOK_VECTOR 9, kbd_handler
    sti

    mov ax, 0x0013
    int 0x10

    ; The pattern: colour = (x XOR y) + (x + y) / 2, row by row.
    mov ax, 0xA000
    mov es, ax
    xor di, di
    xor dx, dx              ; y
.row:
    xor cx, cx              ; x
.pixel:
    mov ax, cx
    xor ax, dx
    mov bx, cx
    add bx, dx
    shr bx, 1
    add ax, bx
    stosb
    inc cx
    cmp cx, 320
    jb .pixel
    inc dx
    cmp dx, 200
    jb .row

.frame:
    call wait_retrace
    call set_palette
    inc byte [phase]
    cmp byte [quit], 0
    je .frame

    xor ax, ax
    mov es, ax
    cli
    RESTORE_VECTOR 9, old_kbd
    sti
    mov ax, 0x0003
    int 0x10
    PRINT bye
    mov ax, 0x4C00
    int 0x21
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
old_kbd: dd 0
quit: db 0
phase: db 0
bye: db "zyntar94: the stand-in demo ended. Put ZYNTAR.EXE in the data folder to play.", 13, 10, "$"
    times 0x21D0 - ($ - $$) db 0

STACK_SEG stk, 0x4000
MZ_END main, start, data
