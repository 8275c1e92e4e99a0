; Keyboard interrupts nested in a timer interrupt. Run with two scan codes
; queued (dosrun --keys 1E,9E). The program masks IRQ 1 at the interrupt
; controller, so no key arrives before its timer handler runs; the first timer
; handler unmasks it, enables interrupts and waits: the first key is delivered
; inside it (call_vector two deep). The second key arrives at the main level.
; The keyboard handler reads port 60h and chains to the BIOS stub F000:0009 by
; PUSHF + CALL FAR through the vector it replaced.
%include "dos.inc"

PROGRAM_START
    cli
    mov al, 0x02            ; mask IRQ 1
    out 0x21, al
    xor ax, ax
    mov es, ax
    SAVE_VECTOR 0x09, old9
    MOV_AX_SEG util
    HOOK_VECTOR 0x08, timer
    HOOK_VECTOR 0x09, keyboard
    sti

    WAIT_FOR keys, 2

    cli
    mov ax, 0xF000
    HOOK_VECTOR 0x08, 0x0008
    RESTORE_VECTOR 0x09, old9
    sti

    CHECK keys, 2
    CHECK codes, 0x9E1E
    CHECK first_key_depth, 2
    CHECK second_key_depth, 1
    CHECK depth, 0
    REPORT_AND_EXIT name

CODE_SEG util
timer:
    HANDLER_ENTRY
    inc word [depth]
    inc word [ticks]
    cmp word [ticks], 1
    jne .done
    ; first tick: let the keyboard in and wait for it with interrupts enabled
    push cx
    push dx
    mov al, 0
    out 0x21, al
    sti
    mov dx, 100
.wait_outer:
    xor cx, cx
.wait_inner:
    cmp word [keys], 0
    jne .key_seen
    loop .wait_inner
    dec dx
    jnz .wait_outer
.key_seen:
    cli
    pop dx
    pop cx
.done:
    dec word [depth]
    pop ds
    pop ax
    iret

keyboard:
    push ax
    push bx
    push ds
    MOV_AX_SEG data
    mov ds, ax
    inc word [depth]
    mov bx, [keys]
    mov ax, [depth]
    shl bx, 1
    mov [first_key_depth + bx], ax
    shr bx, 1
    in al, 0x60
    mov [codes + bx], al
    inc word [keys]
    pushf
    call far [old9]
    dec word [depth]
    pop ds
    pop bx
    pop ax
    iret

DATA_SEG data
name: db "kbd$"
REPORT_TEXTS
fails: db 0
align 2
old9: dd 0
ticks: dw 0
keys: dw 0
depth: dw 0
codes: dw 0
first_key_depth: dw 0
second_key_depth: dw 0
spare: dw 0, 0, 0

STACK_SEG stk, 0x200
MZ_END main, start, data
