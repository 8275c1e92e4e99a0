; A CPU-bound benchmark program of another mix than game_layout's `work`: per
; pass a sieve of Eratosthenes over an 8192-byte array (a byte write every four
; instructions), a scan of the array with a far call per prime into a mixing
; procedure (MUL, DIV, rotate by CL, memory read-modify-write, a table write),
; a running-sum pass writing every byte, a fill with REP STOSB and a copy with
; REP MOVSB. Near and far calls, short backward loops. Prints the checksum
; (three words in hex) and ends through INT 21h AH=4Ch.
;
; PASSES lies in the data segment, away from the bytes the code digest covers,
; so the short form that the differential test runs shares the translation of
; the long one. bench/bench_vs_dosbox.cpp runs the same algorithm natively.
CPU 186
%include "dos.inc"

%ifndef PASSES
  %define PASSES 7200
%endif
N equ 8192

PROGRAM_START
    mov es, ax
    cld
again:
    CALL_FAR util, fill
    call sieve
    call scan
    call running_sum
    ; copy the running sums with REP MOVSB and fold one word of the copy in
    mov si, buf
    mov di, buf2
    mov cx, N
    rep movsb
    mov si, [pass]
    shl si, 1
    and si, N - 2
    mov ax, [buf2 + si]
    add [ck_a], ax
    inc word [pass]
    mov ax, [pass]
    cmp ax, [passes]
    jb again
    mov ax, [ck_a]
    call print_hex
    mov ax, [ck_b]
    call print_hex
    mov ax, [nprimes]
    call print_hex
    PUTC 13
    PUTC 10
    mov ax, 0x4C00
    int 0x21

; Marks the multiples of every prime up to sqrt(N) in flags.
sieve:
    mov si, 2
.outer:
    mov ax, si
    mul si
    cmp ax, N
    jae .done
    cmp byte [flags + si], 0
    je .next
    mov bx, ax
.inner:
    mov byte [flags + bx], 0
    add bx, si
    cmp bx, N
    jb .inner
.next:
    inc si
    jmp .outer
.done:
    ret

; Mixes every prime into the checksum (a far call each).
scan:
    xor si, si
.next:
    cmp byte [flags + si], 0
    je .skip
    CALL_FAR util, mix
.skip:
    inc si
    cmp si, N
    jb .next
    ret

; buf[i] = buf[i - 1] + flags[i] + low byte of a word rotated once per byte.
running_sum:
    xor si, si
    xor al, al
    mov dx, [ck_b]
.next:
    add al, [flags + si]
    add al, dl
    mov [buf + si], al
    rol dx, 1
    inc si
    cmp si, N
    jb .next
    ret

print_hex:
    PRINT_HEX_BODY ret

CODE_SEG util
; flags[i] = 1 for every i (REP STOSB), then 0 and 1 are no primes.
fill:
    mov di, flags
    mov cx, N
    mov al, 1
    rep stosb
    mov word [flags], 0
    retf

; Folds the prime in SI into ck_a, ck_b and the table; counts it.
mix:
    inc word [nprimes]
    mov ax, si
    mov cx, 40503
    mul cx
    add [ck_a], ax
    adc [ck_b], dx
    mov ax, [ck_a]
    xor dx, dx
    div si
    xor [ck_b], dx
    mov cl, al
    and cl, 7
    rol word [ck_a], cl
    mov bx, [nprimes]
    and bx, 0x3FF
    shl bx, 1
    mov [table + bx], ax
    shr ax, 1
    sub [ck_a], ax
    retf

DATA_SEG data
    times 16 db 0
passes: dw PASSES
pass: dw 0
ck_a: dw 0
ck_b: dw 1
nprimes: dw 0
    times 0x100 - ($ - $$) db 0
flags: times N db 0
buf: times N db 0
buf2: times N db 0
table: times 1024 dw 0

STACK_SEG stk, 0x400
MZ_END main, start, data
