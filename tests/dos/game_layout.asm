; A CPU-bound program laid out exactly like the game's executable (the compiled-
; in code map): code segments 0000 (28046 bytes), 06D9, 06DC and 073E, data at
; 0846, stack 0A63:4000, entry 0000:6ACA. Its first segment is one far
; procedure `work` of about 11,800 straight-line instructions (a block copy with
; REP MOVSB, then a checksum over the data segment with shifts, rotates, MUL
; and DIV), so it serves as the full-size translation for compile-time
; measurement, as the program zyntar94 is built with in the tests, and as the
; guest of the back-end benchmark.
; VARIANT=2 differs in one immediate: other code bytes, other result.
; ROUNDS (the calls of `work`) lies in the data segment, away from the bytes
; the code digest covers, so a long-running form for the benchmarks shares the
; translation of the short one.
%include "dos.inc"

%ifndef VARIANT
  %define VARIANT 1
%endif
%ifndef ROUNDS
  %define ROUNDS 20
%endif

%macro BLOCK 1
    mov ax, [si + ((%1 * 6) % 0x2000)]
    add bx, ax
    rol bx, 1
    xor bp, bx
    mov cx, bp
    and cl, 7
    shl ax, cl
    adc di, ax
    mov cx, bx
    or cx, 1
    xor dx, dx
    mov ax, bp
    div cx
    add bx, dx
    mul cx
    sub bp, dx
    cmp bx, bp
    jb %%skip
    inc di
%%skip:
%endmacro

MZ_BEGIN
CODE_SEG main
; work: bx, bp, di = checksum state; ds = data. Far procedure. It starts with
; a REP MOVSB of 256 bytes inside the data segment, from an offset that the
; state chooses, and folds a word of the copy into the state.
work:
    push es
    push ds
    pop es
    push di
    mov si, bx
    and si, 0x0FFF
    mov di, 0x2000
    mov cx, 256
    cld
    rep movsb
    pop di
    pop es
    add bp, [0x2080]
    xor si, si
%assign i 0
%rep 620
    BLOCK i
  %assign i i + 1
%endrep
    retf

    times 0x6ACA - ($ - $$) db 0x90
start:
    MOV_AX_SEG data
    mov ds, ax
    mov es, ax
    mov ax, [rounds_total]
    mov [rounds], ax
    xor bx, bx
    mov bp, VARIANT
    xor di, di
again:
    push cs
    call work
    dec word [rounds]
    jnz again
    mov ax, bx
    CALL_FAR rt, print_hex
    mov ax, bp
    CALL_FAR rt, print_hex
    mov ax, di
    CALL_FAR rt, print_hex
    CALL_FAR con, newline
    mov ax, 0x4C00
    int 0x21
    times 0x6D8E - ($ - $$) db 0x90

CODE_SEG vec
    retf
    times 0x2E - ($ - $$) db 0x90

CODE_SEG con
newline:
    mov dl, 13
    mov ah, 0x02
    int 0x21
    mov dl, 10
    int 0x21
    retf
    times 0x61F - ($ - $$) db 0x90

CODE_SEG rt
print_hex:
    PRINT_HEX_BODY retf
    times 0x1080 - ($ - $$) db 0x90

DATA_SEG data
rounds: dw 0
%assign x 12345
%rep 0x1000
  %assign x (x * 25173 + 13849) & 0xFFFF
    dw x
%endrep
    times 0x21C0 - ($ - $$) db 0
rounds_total: dw ROUNDS
    times 0x21D0 - ($ - $$) db 0

STACK_SEG stk, 0x4000
MZ_END main, start, data
