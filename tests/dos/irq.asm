; Interrupts raised by the runtime: the program hooks the timer (vector 08h)
; and the user tick (1Ch), waits in a loop of poll points (IN and backward
; jumps) until the periodic service has delivered six ticks, and its timer
; handler once enables interrupts and waits for a second tick inside itself
; (two nested runs). The handler chains to the BIOS stub F000:0008 by PUSHF +
; CALL FAR through the saved vector on odd ticks and by a direct JMP FAR on
; even ones. Each chained tick must raise the user tick once, and every handler
; must be entered with interrupts disabled.
%include "dos.inc"

PROGRAM_START

    cli
    xor ax, ax
    mov es, ax
    SAVE_VECTOR 0x08, old8
    MOV_AX_SEG util
    HOOK_VECTOR 0x08, timer
    HOOK_VECTOR 0x1C, user_tick
    sti

    WAIT_FOR ticks, 6, in al, 0x61

    cli
    RESTORE_VECTOR 0x08, old8
    mov ax, 0xF000
    HOOK_VECTOR 0x1C, 0x001C
    sti

    mov ax, [ticks]
    mov [r_ticks], ax
    cmp ax, 6
    jb .few
    mov word [r_enough], 1
.few:
    cmp word [chained_call], 0
    je .no_call
    mov word [r_chain_call], 1
.no_call:
    cmp word [chained_jmp], 0
    je .no_jmp
    mov word [r_chain_jmp], 1
.no_jmp:
    CHECK r_enough, 1
    CHECK max_depth, 2
    CHECK depth, 0
    CHECK r_chain_call, 1
    CHECK r_chain_jmp, 1
    ; every tick chained to the BIOS raised the user tick once
    mov ax, [user_ticks]
    cmp ax, [r_ticks]
    jne .users_differ
    mov word [r_users], 1
.users_differ:
    CHECK r_users, 1
    CHECK entered_with_if, 0
    REPORT_AND_EXIT name

CODE_SEG util
timer:
    HANDLER_ENTRY
    call note_if
    inc word [ticks]
    inc word [depth]
    mov ax, [depth]
    cmp ax, [max_depth]
    jbe .depth_kept
    mov [max_depth], ax
.depth_kept:
    cmp ax, 1
    jne .leave
    cmp word [nested_once], 0
    jne .leave
    mov word [nested_once], 1
    ; let a second tick in while this one is being handled
    push cx
    push dx
    mov ax, [ticks]
    sti
    mov dx, 100
.wait_outer:
    xor cx, cx
.wait_inner:
    cmp ax, [ticks]
    jne .nested_seen
    loop .wait_inner
    dec dx
    jnz .wait_outer
.nested_seen:
    cli
    pop dx
    pop cx
.leave:
    dec word [depth]
    test word [ticks], 1
    jz .by_jump
    inc word [chained_call]
    pushf
    call far [old8]
    pop ds
    pop ax
    iret
.by_jump:
    inc word [chained_jmp]
    pop ds
    pop ax
    jmp 0xF000:0x0008

user_tick:
    push ds
    push ax
    MOV_AX_SEG data
    mov ds, ax
    call note_if
    inc word [user_ticks]
    pop ax
    pop ds
    iret

; Counts a handler entered with interrupts enabled (the runtime must clear IF,
; as the interrupt itself does).
note_if:
    pushf
    pop ax
    test ax, 0x200
    jz .clear
    inc word [entered_with_if]
.clear:
    ret

DATA_SEG data
name: db "irq$"
REPORT_TEXTS
fails: db 0
align 2
old8: dd 0
ticks: dw 0
depth: dw 0
max_depth: dw 0
nested_once: dw 0
chained_call: dw 0
chained_jmp: dw 0
user_ticks: dw 0
entered_with_if: dw 0
r_users: dw 0
r_ticks: dw 0
r_enough: dw 0
r_chain_call: dw 0
r_chain_jmp: dw 0

STACK_SEG stk, 0x200
MZ_END main, start, data
