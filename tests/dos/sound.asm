; Sound: a speaker tone of about 1000.15 Hz (divisor 1193) for three timer
; ticks, then a voice of 64 samples at 11111 Hz (a file header, one type 1
; block) through the voice driver, reached by far calls into segment 9000h,
; which holds no code. The program waits on the driver's status word until the
; voice has ended, then starts it once more and stops it at once.
%include "dos.inc"

; Calls driver function %1 (ES:DI as the function wants it).
%macro DRIVER 1
  mov bx, %1
  call 0x9000:0x0000
%endmacro

; Waits in a loop of poll points until the jump %1 is taken after the compare
; %2 (at most 1000 * 65536 rounds, then counts a failure).
%macro WAIT_UNTIL 2+
  mov dx, 1000
%%outer:
  xor cx, cx
%%inner:
  %2
  %1 %%done
  loop %%inner
  dec dx
  jnz %%outer
  inc byte [fails]
%%done:
%endmacro

PROGRAM_START
    sti
    push ds
    pop es

    DRIVER 0
    mov [version], ax
    mov di, status
    DRIVER 5
    mov ax, [status]
    mov [status_after_set], ax

    ; the tone, as the game's tone routine starts one
    in al, 0x61
    or al, 0x03
    out 0x61, al
    SPEAKER_DIVISOR 1193

    ; three timer ticks of the BIOS count
    mov ax, 0x40
    mov es, ax
    mov bx, [es:0x6C]
    add bx, 3
    WAIT_UNTIL jae, cmp [es:0x6C], bx
    push ds
    pop es

    in al, 0x61
    and al, 0xFC
    out 0x61, al

    mov di, voice_file
    DRIVER 6
    mov [start_ax], ax
    mov ax, [status]
    mov [status_at_start], ax
    WAIT_UNTIL je, cmp word [status], 0

    mov di, voice_file
    DRIVER 6
    DRIVER 8
    mov ax, [status]
    mov [status_after_stop], ax

    CHECK version, 0x0202
    CHECK status_after_set, 0
    CHECK start_ax, 0
    CHECK status_at_start, 0xFFFF
    CHECK status, 0
    CHECK status_after_stop, 0
    REPORT_AND_EXIT name

DATA_SEG data
name: db "sound$"
REPORT_TEXTS
fails: db 0
align 2
version: dw 0
status: dw 0x1234
status_after_set: dw 0xAAAA
start_ax: dw 0xAAAA
status_at_start: dw 0
status_after_stop: dw 0xAAAA
voice_file:
    db "Creative Voice File", 0x1A
    dw 0x001A, 0x010A, 0x1129
    db 1, 66, 0, 0          ; sound data, 2 + 64 bytes
    db 0xA6, 0              ; time constant: 1000000 / 90 = 11111 Hz
%assign i 0
%rep 64
    db i * 4
%assign i i + 1
%endrep
    db 0                    ; terminator

STACK_SEG stk, 0x200
MZ_END main, start, data
