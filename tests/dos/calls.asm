; Control transfer between and inside segments: far calls and jumps (direct
; and through memory), RETF n, PUSH CS + near CALL, jump tables, indirect
; near calls, RET n, LOOP and backward jumps (poll points).
%include "dos.inc"

PROGRAM_START
    mov es, ax

    ; far call into another segment
    mov ax, 5
    CALL_FAR util, far_double
    mov [r_double], ax

    ; RETF 6 removes the three argument words
    mov [sp_before], sp
    push word 1
    push word 20
    push word 300
    CALL_FAR util, far_sum3
    mov [r_sum3], ax
    mov [sp_after], sp
    mov ax, [sp_before]
    sub ax, [sp_after]
    mov [r_sp_delta], ax

    ; PUSH CS + near CALL of a far procedure of this segment
    push cs
    call local_far
    mov [r_pushcs], ax

    ; far call whose target lies in its own segment
    CALL_FAR main, local_far
    add [r_pushcs], ax

    ; jump table in the code segment
    xor si, si
    xor dx, dx
next_case:
    mov bx, si
    shl bx, 1
    jmp [cs:jump_table + bx]
case0:
    add dx, 1
    jmp case_done
case1:
    add dx, 10
    jmp case_done
case2:
    add dx, 100
case_done:
    inc si
    cmp si, 3
    jb next_case
    mov [r_table], dx

    ; indirect near calls through a register and through memory
    mov word [r_indirect], 0
    mov bx, near_add
    call bx
    call [near_ptr]
    mov bx, near_ptr
    call [bx]

    ; far call and far jump through memory, far jump back directly
    call far [far_call_ptr]
    jmp far [far_jmp_ptr]
back_here:
    add word [r_farmem], 0x100

    ; RET 2 drops the argument
    mov [sp_before], sp
    push word 7
    call near_ret2
    mov ax, [sp_before]
    sub ax, sp
    mov [r_ret2], ax

    ; LOOP and a backward conditional jump
    mov cx, 1000
    xor ax, ax
.sum:
    add ax, cx
    loop .sum
    mov [r_loop], ax
    mov cx, 0
    mov bx, 0
.count:
    inc bx
    cmp bx, 500
    jne .count
    mov [r_count], bx

    ; far call into a segment that calls further (two levels)
    CALL_FAR util, far_chain
    mov [r_chain], ax

    CHECK r_double, 10
    CHECK r_sum3, 321
    CHECK r_sp_delta, 0
    CHECK r_pushcs, 0x4242 + 0x4242
    CHECK r_table, 111
    CHECK r_indirect, 3
    CHECK r_farmem, 0x155
    CHECK r_ret2, 0
    CHECK r_loop, 0xA314
    CHECK r_count, 500
    CHECK r_chain, 0x3000 + 42
    REPORT_AND_EXIT name

local_far:
    mov ax, 0x4242
    retf

near_add:
    inc word [r_indirect]
    ret

near_ret2:
    mov bp, sp
    mov ax, [bp + 2]
    ret 2

returned_from_util:
    ; reached by a far jump from util
    JMP_FAR main, back_here

jump_table:
    dw case0, case1, case2

CODE_SEG util
far_double:
    add ax, ax
    retf

far_sum3:
    push bp
    mov bp, sp
    mov ax, [bp + 6]
    add ax, [bp + 8]
    add ax, [bp + 10]
    pop bp
    retf 6

far_mark:
    mov word [r_farmem], 0x55
    retf

far_jumped:
    JMP_FAR main, returned_from_util

far_chain:
    CALL_FAR util2, far_leaf
    add ax, 0x3000
    retf

CODE_SEG util2
far_leaf:
    mov ax, 42
    retf

DATA_SEG data
name: db "calls$"
REPORT_TEXTS
fails: db 0
align 2
near_ptr: dw near_add
far_call_ptr: FAR_PTR util, far_mark
far_jmp_ptr: FAR_PTR util, far_jumped
sp_before: dw 0
sp_after: dw 0
r_double: dw 0
r_sum3: dw 0
r_sp_delta: dw 0
r_pushcs: dw 0
r_table: dw 0
r_indirect: dw 0
r_farmem: dw 0
r_ret2: dw 0
r_loop: dw 0
r_count: dw 0
r_chain: dw 0

STACK_SEG stk, 0x200
MZ_END main, start, data
