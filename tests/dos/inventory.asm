; A fixture for the inventory tool: code segments holding each kind of site it
; lists (never run). The second code segment is followed by a data segment that
; the map does not name as code.
%include "dos.inc"

PROGRAM_START
    mov ax, 0x4C00
    int 0x21                ; INT site
    in al, 0x60             ; port sites
    in al, dx
    out 0x43, al
    out dx, ax
    div bx                  ; division sites
    idiv byte [si]
    CALL_FAR util, near_end ; into a code segment of the map: not listed
    call 0x05E1:0x003B      ; out of the code (literal segment)
    jmp 0xF000:0x0008
    call far [0x0CA6]       ; through memory
    jmp far [bx]
    pusha                   ; untranslatable sites
    popa
    daa
    lahf
    popa

CODE_SEG util
    int 0x10
    insb
    outsw
    loope util_top
util_top:
    arpl [bx + si], cx
    db 0x66, 0x40           ; 80386 operand size: inc eax
    mov ax, [gs:bx]
    int 3
near_end:
    retf

DATA_SEG data
    db "not code", 0

STACK_SEG stk, 0x40
MZ_END main, start, data
