; DOS services a language run-time calls, one program per CASE (assembled
; with -DCASE=n). The first code segment is 0x200 bytes long, so the second
; one lies at image paragraph 0020 (absolute 1020), and the INTs whose
; address a message names sit at fixed offsets in it.
;   1 a run-time error report written through INT 21h AH=06h character by
;     character, after the checks of 06h (the character back in AL; DL = FFh:
;     no key, AL = 0, zf = 1) and 54h (verify off); exits with code 2
;   2 truncation: a write of no bytes cuts the file at the file pointer
;   3 unhandled functions: INT 21h AH=4Eh at 0020:0040, and AH=4Fh at
;     0020:0050 through a handler of vector 21h that jumps on to the stub
;     F000:0021; each fails with AX = 1 (and cf = 1 where no IRET follows)
;   4 text on the text page: written in mode 13h (gone with the next mode
;     set), then in mode 3 after it; the program ends in text mode
;   5 the same, but the program ends in mode 13h, with text written after
;     that mode set as well
%include "dos.inc"
cpu 286                     ; short conditional jumps only

PROGRAM_START
%if CASE == 1
    ; 06h writes DL and returns it in AL; DL = FFh reads no key
    mov ah, 0x06
    mov dl, '['
    int 0x21
    mov [r_out], al
    CHECK r_out, '['
    mov ah, 0x06
    mov dl, 0xFF
    mov al, 0x55
    cmp al, 0                           ; zf = 0 before the call
    int 0x21
    pushf
    mov [r_in], al
    pop ax
    and ax, 0x40                        ; zf
    mov [r_zf], ax
    CHECK r_in, 0
    CHECK r_zf, 0x40
    ; 54h: verify off
    mov ax, 0x54FF
    stc
    int 0x21
    jnc .no_carry
    inc byte [fails]
.no_carry:
    mov [r_verify], ax
    CHECK r_verify, 0x5400
    cmp byte [fails], 0
    je .report
    REPORT_AND_EXIT name
.report:
    ; the run-time's error report, one character at a time
    mov si, report
.char:
    lodsb
    or al, al
    jz .end
    mov dl, al
    mov ah, 0x06
    int 0x21
    jmp .char
.end:
    mov al, 2
    EXIT_AL
%elif CASE == 2
    mov dx, file_name
    mov ah, 0x3C
    xor cx, cx
    int 0x21
    jnc .created
    jmp .failed
.created:
    mov [handle], ax
    mov bx, ax
    mov dx, eight
    mov cx, 8
    mov ah, 0x40
    int 0x21                            ; "abcdefgh"
    mov ax, 0x4200
    xor cx, cx
    mov dx, 5
    int 0x21                            ; back to 5
    mov ah, 0x40
    xor cx, cx
    int 0x21                            ; cut there: "abcde"
    mov [r_cut], ax
    CHECK r_cut, 0
    mov ax, 0x4202
    xor cx, cx
    xor dx, dx
    int 0x21                            ; the length
    mov [r_length], ax
    CHECK r_length, 5
    mov ax, 0x4200
    xor cx, cx
    mov dx, 2
    int 0x21
    mov ah, 0x3F
    mov dx, buffer
    mov cx, 1
    int 0x21                            ; read "c": the pointer at 3
    mov ah, 0x40
    xor cx, cx
    int 0x21                            ; cut after a read: "abc"
    mov ah, 0x40
    mov dx, two
    mov cx, 2
    int 0x21                            ; and on from there: "abcXY"
    mov ax, 0x4200
    xor cx, cx
    xor dx, dx
    int 0x21
    mov ah, 0x3F
    mov dx, buffer
    mov cx, 16
    int 0x21
    mov [r_length], ax
    CHECK r_length, 5
    mov ax, [buffer + 2]
    mov [r_cut], ax
    CHECK r_cut, 'cX'
    mov ah, 0x3E
    int 0x21
    mov ah, 0x41
    mov dx, file_name
    int 0x21
    REPORT_AND_EXIT name
.failed:
    inc byte [fails]
    REPORT_AND_EXIT name
%elif CASE == 3
    xor ax, ax
    mov es, ax
    SAVE_VECTOR 0x21, old21
    mov ax, 0x4E22
    CALL_FAR util, unhandled_direct
    mov [r_direct], ax
    jc .carry
    inc byte [fails]
.carry:
    CHECK r_direct, 1
    MOV_AX_SEG util
    cli
    HOOK_VECTOR 0x21, chain
    sti
    ; the stub's IRET gives back the flags of the INT, so only AX tells
    mov ax, 0x4F22
    CALL_FAR util, unhandled_chained
    mov [r_chained], ax
    cli
    RESTORE_VECTOR 0x21, old21
    sti
    CHECK r_chained, 1
    REPORT_AND_EXIT name
%else
    PRINT before
    cld
    mov ax, 0x0013
    int 0x10
    mov ax, 0xB800
    mov es, ax
    xor di, di
    mov si, gone
    call put_text                       ; written in mode 13h: not shown
    mov ax, 0x0003
    int 0x10
    mov di, 160 + 4                     ; row 1, column 2
    mov si, shown
    call put_text
    mov di, 3 * 160                     ; row 3: the character set's own
    mov si, pc_text
    call put_text
    mov word [es:4 * 160], 0x0720       ; row 4: a blank, and attributes only
    mov byte [es:4 * 160 + 3], 0x1E
%if CASE == 5
    mov ax, 0x0013
    int 0x10
    xor di, di
    mov si, shown
    call put_text                       ; in mode 13h: never shown
%endif
    mov al, 0
    EXIT_AL

; The text at DS:SI up to its 0 byte to ES:DI, attribute 1Eh.
put_text:
    mov ah, 0x1E
.next:
    lodsb
    or al, al
    jz .done
    stosw
    jmp .next
.done:
    ret
%endif
    times 0x200 - ($ - $$) db 0x90

CODE_SEG util
%if CASE == 3
unhandled_direct:
    jmp 0x40
unhandled_chained:
    jmp 0x50
    times 0x40 - ($ - $$) db 0x90
    int 0x21                ; 0x40
    retf
    times 0x50 - ($ - $$) db 0x90
    int 0x21                ; 0x50
    retf
    times 0x60 - ($ - $$) db 0x90
chain:                      ; 0x60: on to the built-in service
    db 0xEA
    dw 0x0021, 0xF000
%endif
    retf

DATA_SEG data
fails: db 0
%if CASE == 1
name: db "console$"
report: db "Runtime error 002 at 0000:0123.", 13, 10, 0
r_out: dw 0
r_in: dw 0
r_zf: dw 0
r_verify: dw 0
%elif CASE == 2
name: db "truncate$"
file_name: db "TRUNC.DAT", 0
eight: db "abcdefgh"
two: db "XY"
handle: dw 0
r_cut: dw 0
r_length: dw 0
buffer: times 16 db 0
%elif CASE == 3
name: db "unhandled$"
old21: dd 0
r_direct: dw 0
r_chained: dw 0
%else
before: db "before", 13, 10, "$"
gone: db "GONE", 0
shown: db "Thanks for playing.", 0
pc_text: db 0xC9, 0xCD, 0xBB, " ", 0x01, 0
%endif
REPORT_TEXTS

STACK_SEG stk, 0x200
MZ_END main, start, data
