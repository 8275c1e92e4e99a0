; Waits on the retrace: the program hooks the timer with a handler that turns
; a speaker tone on and off at every tick, plays a voice of about a quarter of
; a second through the voice driver, and waits for the start of the retrace
; 60 times as the game does (while the retrace lasts, then until the next one
; begins). The second wait also watches the driver's status word and starts
; the voice again the moment it has ended, twice. After each wait it notes its
; tick count, the BIOS tick count and the status word. Then three loops that
; must run every turn: one counts its turns to the next retrace in a register,
; one writes a port every turn and counts its turns in memory, one calls the
; BIOS every turn. Run with and without dosrun --spin on both back ends, all
; four runs must end in the same memory (the notes and counts included) and
; make the same sound, which shows to the sample when each tick came and each
; voice started.
%include "dos.inc"

FRAMES equ 60

; Calls driver function %1 (ES:DI as the function wants it).
%macro DRIVER 1
  mov bx, %1
  call 0x9000:0x0000
%endmacro

PROGRAM_START
    cli
    xor ax, ax
    mov es, ax
    SAVE_VECTOR 0x08, old8
    MOV_AX_SEG util
    HOOK_VECTOR 0x08, timer
    sti
    push ds
    pop es

    mov di, status
    DRIVER 5
    mov di, voice_file
    DRIVER 6
    SPEAKER_DIVISOR 1193

    mov dx, 0x3DA
    mov di, notes
    mov si, FRAMES
.frame:
.in_retrace:
    in al, dx
    test al, 8
    jnz .in_retrace
.before:
    in al, dx
    test al, 8
    jnz .retrace
    cmp word [status], 0
    jne .before
    cmp word [voices_left], 0
    je .before
    dec word [voices_left]
    push di
    mov di, voice_file
    DRIVER 6
    pop di
    jmp .before
.retrace:
    mov ax, [ticks]
    mov [di], ax
    push es
    mov ax, 0x40
    mov es, ax
    mov ax, [es:0x6C]
    pop es
    mov [di + 2], ax
    mov ax, [status]
    mov [di + 4], ax
    add di, 6
    dec si
    jnz .frame

    ; turns to the next retrace, counted in CX
    xor cx, cx
.count_wait:
    in al, dx
    test al, 8
    jnz .count_wait
.count:
    inc cx
    in al, dx
    test al, 8
    jz .count
    mov [register_turns], cx

    ; a port written every turn, the turns counted in memory
.out_wait:
    in al, dx
    test al, 8
    jnz .out_wait
.out_turn:
    in al, dx
    out 0x80, al
    inc word [port_turns]
    test al, 8
    jz .out_turn

    ; the BIOS called every turn (the keyboard status), the turns counted in memory
.int_wait:
    in al, dx
    test al, 8
    jnz .int_wait
.int_turn:
    inc word [bios_turns]
    mov ah, 0x01
    int 0x16
    in al, dx
    test al, 8
    jz .int_turn

    cli
    xor ax, ax
    mov es, ax
    RESTORE_VECTOR 0x08, old8
    sti

    ; every wait saw ticks go by; the voice ended on the way
    mov ax, [notes + (FRAMES - 1) * 6]
    cmp ax, 14
    jae .ticked
    inc byte [fails]
.ticked:
    CHECK notes + 4, 0xFFFF
    CHECK voices_left, 0
    CHECK status, 0
    in al, 0x61
    and al, 0xFC
    out 0x61, al
    cmp word [register_turns], 1000
    jae .turns_ok
    inc byte [fails]
.turns_ok:
    REPORT_AND_EXIT name

CODE_SEG util
timer:
    HANDLER_ENTRY
    inc word [ticks]
    in al, 0x61
    xor al, 0x03
    out 0x61, al
    pop ds
    pop ax
    jmp 0xF000:0x0008

DATA_SEG data
name: db "waits$"
REPORT_TEXTS
fails: db 0
align 2
old8: dd 0
ticks: dw 0
voices_left: dw 2
status: dw 0x1234
register_turns: dw 0
port_turns: dw 0
bios_turns: dw 0
notes: times FRAMES * 3 dw 0
voice_file:
    db "Creative Voice File", 0x1A
    dw 0x001A, 0x010A, 0x1129
    db 1
    dw 3002                 ; sound data, 2 + 3000 bytes
    db 0
    db 0xA6, 0              ; time constant: 1000000 / 90 = 11111 Hz
%assign i 0
%rep 3000
    db (i * 7) & 0xFF
%assign i i + 1
%endrep
    db 0                    ; terminator

STACK_SEG stk, 0x200
MZ_END main, start, data
