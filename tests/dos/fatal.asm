; The program's fatal ends, one per CASE (assembled with -DCASE=n). The first
; code segment is 0x100 bytes long, so the second one lies at image paragraph
; 0010 (absolute 1010), and each faulting instruction sits at a fixed offset.
;   1 jump into the middle of an instruction     bad_target 1010:0041
;   2 DAA (untranslatable)                       bad_insn 0010:0050
;   3 BOUND (untranslatable, with operands)      bad_insn 0010:0050
;   4 DIV by zero                                divide_error 0010:0060
;   5 IDIV quotient out of range (8000h / -1)    divide_error 0010:0060
;   6 RET to an offset that starts no instruction bad_target 1010:0041
;   7 falling through past the end of the range  bad_target 1010:0071
;   8 far jump beyond the range                  bad_target 1010:0200
;   9 8-bit DIV quotient above 0FFh              divide_error 0010:0061
;  10 far jump into the middle of an instruction bad_target 1010:0041
%include "dos.inc"

PROGRAM_START
    PRINT before
    CALL_FAR util, fault
    PRINT after
    mov al, 0
    EXIT_AL
    times 0x100 - ($ - $$) db 0x90

CODE_SEG util
fault:
%if CASE == 1
    jmp 0x41
%elif CASE == 2 || CASE == 3
    jmp 0x50
%elif CASE == 4
    mov dx, 0
    mov ax, 1
    mov bx, 0
    jmp 0x60
%elif CASE == 5
    mov dx, 0xFFFF
    mov ax, 0x8000
    mov bx, 0xFFFF
    jmp 0x60
%elif CASE == 6
    push word 0x41
    ret
%elif CASE == 7
    jmp 0x70
%elif CASE == 8
    JMP_FAR util, 0x200
%elif CASE == 9
    mov ax, 0x1000
    mov bl, 0x10
    jmp 0x61
%elif CASE == 10
    JMP_FAR util, 0x41
%endif
    retf
    times 0x40 - ($ - $$) db 0x90
    mov ax, 0x1234          ; 0x40, three bytes
    retf
    times 0x50 - ($ - $$) db 0x90
%if CASE == 3
    bound sp, [bx + si]     ; 0x50
%else
    daa                     ; 0x50
%endif
    retf
    times 0x60 - ($ - $$) db 0x90
%if CASE == 5
    idiv bx                 ; 0x60
%elif CASE == 9
    nop                     ; 0x60
    div bl                  ; 0x61
%else
    div bx                  ; 0x60
%endif
    retf
    times 0x70 - ($ - $$) db 0x90
    nop                     ; 0x70, the last byte of the range

DATA_SEG data
before: db "before", 13, 10, "$"
after: db "after", 13, 10, "$"

STACK_SEG stk, 0x100
MZ_END main, start, data
