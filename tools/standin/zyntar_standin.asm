; The stand-in game: a small one-screen shooter of our own, laid out like the
; game's executable (the compiled-in code map: four code segments of fixed
; lengths, the entry at 0000:6ACA, the data segment and the stack), and using
; the machine the way the game does:
;
;  - mode 13h made unchained by five read-modify-write register sequences,
;    planes chosen through the map mask with OUT DX, AX to 3C4h, the play field
;    cleared by write-mode-1 latch copies from a background page, page flips by
;    the CRT start address and waits for retrace on 3DAh, palette loads and
;    fades through 3C8h/3C9h, text mode 3 at the end;
;  - its own keyboard handler on vector 9 (port 60h, chained with PUSHF and
;    CALL FAR) and a timer hook on 1Ch that drives game time, both fetched and
;    put back through the get/set vector procedures of the second segment;
;  - the console unit (third segment): BIOS keyboard calls on the title,
;    Ctrl-Break vector, speaker tones through ports 43h, 42h and 61h;
;  - the run-time unit (fourth segment): start-up that saves 19 vectors and
;    installs its handlers, DOS file calls, the random seed from the DOS time,
;    block fills and moves, and termination through 4Ch with the vectors back;
;  - digitised effects through the voice driver, called far through a pointer
;    into memory allocated for it, with voice files read through DOS;
;  - zyntar.cfg (sound device, joystick and its thresholds) read at start, the
;    joystick through int 15h AH=84h when the record asks for it (its carry
;    not looked at; the keys that move, fire and start a game are disabled
;    then), and the high-score file zyntar.hi read and written through DOS.
;
; Keys: Left/Right arrows move, Space, Ctrl or Right Shift fires, Esc leaves a game (and
; the title ends the program); letters, Backspace and Enter type a name into
; the high-score table.
%include "dos.inc"
cpu 286                             ; as the game: no 386 instructions, short conditional jumps

SCREEN_W        equ 320
ROW_BYTES       equ 80
PAGE_BYTES      equ 16000
BG_PAGE         equ 32000          ; background page: the source of latch copies
HUD_H           equ 10
PLAYER_Y        equ 184
PLAYER_W        equ 11
PLAYER_H        equ 7
ENEMY_W         equ 11
ENEMY_H         equ 8
ENEMY_COLS      equ 8
ENEMY_ROWS      equ 4
ENEMY_COUNT     equ ENEMY_COLS * ENEMY_ROWS
ENEMY_DX        equ 18
ENEMY_DY        equ 13
MAX_BOMBS       equ 3
NUM_STARS       equ 24
HISCORES        equ 5
HI_ENTRY        equ 6              ; 3 letters, a blank, the score word
HI_FILE_BYTES   equ 4 + HISCORES * HI_ENTRY

; effects
FX_SHOT         equ 0
FX_BOOM         equ 1
FX_DIE          equ 2

; colours
C_WHITE         equ 1
C_GREY          equ 2
C_YELLOW        equ 3
C_GREEN         equ 4
C_RED           equ 5
C_CYAN          equ 6

; scan codes
K_ESC           equ 0x01
K_BACK          equ 0x0E
K_ENTER         equ 0x1C
K_CTRL          equ 0x1D
K_RSHIFT        equ 0x36           ; the fire key of the game (and a controller's A)
K_SPACE         equ 0x39
K_LEFT          equ 0x4B
K_RIGHT         equ 0x4D

; A row of sprite pixels from a string: '.' is transparent, a digit a colour.
%macro PIX 1
  %strlen %%n %1
  %assign %%i 1
  %rep %%n
    %substr %%c %1 %%i
    %if %%c == '.'
      db 0
    %else
      db %%c - '0'
    %endif
    %assign %%i %%i + 1
  %endrep
%endmacro

; Calls of the interrupt-vector unit (Pascal order: vector number, then the
; far pointer; the procedures remove both).
%macro GET_VEC 2                    ; vector, far pointer variable in DS
  mov ax, %1
  push ax
  push ds
  mov ax, %2
  push ax
  CALL_FAR vec, get_vector
%endmacro
%macro SET_VEC_CS 2                 ; vector, handler in this segment
  mov ax, %1
  push ax
  push cs
  mov ax, %2
  push ax
  CALL_FAR vec, set_vector
%endmacro
%macro SET_VEC_PTR 2                ; vector, far pointer variable in DS
  mov ax, %1
  push ax
  push word [%2 + 2]
  push word [%2]
  CALL_FAR vec, set_vector
%endmacro

; Read-modify-write of a VGA register: index port, index, AND mask, OR bits.
%macro VGA_RMW 4
  mov dx, %1
  mov al, %2
  out dx, al
  inc dx
  in al, dx
  and al, %3
  or al, %4
  out dx, al
%endmacro

; Calls driver function %1 through the far pointer to the loaded driver.
%macro VOICE 1
  mov bx, %1
  call far [voice_driver]
%endmacro

MZ_BEGIN
CODE_SEG main

; ---------------------------------------------------------------------------
; Interrupt handlers

; Keyboard: key table and the last make code, then on to the previous handler.
kbd_handler:
    HANDLER_ENTRY
    push bx
    in al, 0x60
    cmp al, 0xE0
    je .chain
    mov bl, al
    and bx, 0x7F
    test al, 0x80
    jnz .release
    mov byte [keys + bx], 1
    mov [key_hit], bl
    jmp .chain
.release:
    mov byte [keys + bx], 0
.chain:
    pop bx
    pushf
    call far [old_kbd]
    pop ds
    pop ax
    iret

; Timer tick: game time.
tick_handler:
    HANDLER_ENTRY
    inc word [ticks]
    pop ds
    pop ax
    iret

; ---------------------------------------------------------------------------
; Video

set_mode_x:
    mov ax, 0x0013
    int 0x10
    VGA_RMW 0x3CE, 0x05, 0xEF, 0x00     ; graphics mode: no odd/even
    VGA_RMW 0x3CE, 0x06, 0xFD, 0x00     ; miscellaneous: no chaining
    VGA_RMW 0x3C4, 0x04, 0xF7, 0x00     ; memory mode: no chain-4
    VGA_RMW 0x3D4, 0x14, 0xBF, 0x00     ; underline: no double-word mode
    VGA_RMW 0x3D4, 0x17, 0xFF, 0x40     ; mode control: byte mode
    mov ax, 0xA000
    mov es, ax
    mov dx, 0x3C4
    mov ax, 0x0F02
    out dx, ax
    xor di, di
    xor ax, ax
    mov cx, 0x8000
    cld
    rep stosw
    mov word [back], PAGE_BYTES
    ret

; Selects the planes in AH for writing.
map_mask:
    push dx
    mov al, 2
    mov dx, 0x3C4
    out dx, ax
    pop dx
    ret

; Clears the background page.
clear_background:
    mov ah, 0x0F
    call map_mask
    mov di, BG_PAGE
    xor ax, ax
    mov cx, PAGE_BYTES / 2
    rep stosw
    ret

; The background page onto the back page through the latches (write mode 1).
copy_background:
    mov ah, 0x0F
    call map_mask
    mov dx, 0x3CE
    mov al, 5
    out dx, al
    inc dx
    in al, dx
    mov [saved_gc_mode], al
    and al, 0xFC
    or al, 0x01
    out dx, al
    mov di, [back]
    push ds
    mov ax, 0xA000
    mov ds, ax
    mov si, BG_PAGE
    mov cx, PAGE_BYTES
    rep movsb
    pop ds
    mov dx, 0x3CE
    mov al, 5
    out dx, al
    inc dx
    mov al, [saved_gc_mode]
    out dx, al
    mov ax, [back]
    mov [draw_page], ax
    ret

; Waits for the start of the next vertical retrace.
wait_retrace:
    mov dx, 0x3DA
.in_retrace:
    in al, dx
    test al, 8
    jnz .in_retrace
.before:
    in al, dx
    test al, 8
    jz .before
    ret

; Shows the back page from the next frame on, waits for the retrace, and
; makes the other page the back page.
flip:
    mov bx, [back]
    mov dx, 0x3D4
    mov al, 0x0C
    mov ah, bh
    out dx, ax
    mov al, 0x0D
    out dx, al
    inc dx
    mov al, bl
    out dx, al
    call wait_retrace
    xor word [back], PAGE_BYTES
    call sound_update
    ret

; Loads the first 16 DAC entries from `palette`, scaled by fade_level/64,
; and blanks the others once (fade_level 0 also writes them).
load_palette:
    mov dx, 0x3C8
    xor al, al
    out dx, al
    inc dx
    mov si, palette
    mov cx, 16 * 3
.entry:
    lodsb
    mul byte [fade_level]
    shl ax, 1
    shl ax, 1
    mov al, ah
    out dx, al
    loop .entry
    cmp byte [palette_rest_done], 0
    jne .done
    mov byte [palette_rest_done], 1
    mov cx, (256 - 16) * 3
    xor al, al
.rest:
    out dx, al
    loop .rest
.done:
    ret

; Fades from black to the palette (fade_dir 4) or back (fade_dir -4), one step
; per frame, showing the background page with the stars.
fade:
    mov cx, 16
.step:
    push cx
    mov al, [fade_level]
    add al, [fade_dir]
    mov [fade_level], al
    call load_palette
    call copy_background
    call draw_stars
    call flip
    pop cx
    loop .step
    ret

fade_in:
    mov byte [fade_level], 0
    mov byte [fade_dir], 4
    jmp fade
fade_out:
    mov byte [fade_level], 64
    mov byte [fade_dir], -4
    jmp fade

; Plots colour AL at x = BX, y = CX on the page at draw_page.
pset:
    push ax
    push cx
    push dx
    push di
    mov [pix_colour], al
    mov ax, cx
    mov dx, ROW_BYTES
    mul dx
    mov di, ax
    mov ax, bx
    shr ax, 1
    shr ax, 1
    add di, ax
    add di, [draw_page]
    mov cl, bl
    and cl, 3
    mov ah, 1
    shl ah, cl
    call map_mask
    mov al, [pix_colour]
    mov [es:di], al
    pop di
    pop dx
    pop cx
    pop ax
    ret

; Draws the sprite at SI (width, height, pixels) at x = BX, y = CX, one plane
; at a time.
draw_sprite:
    push bx
    push cx
    lodsb
    mov [spr_w], al
    lodsb
    mov [spr_h], al
    mov [spr_data], si
    mov ax, cx
    mov dx, ROW_BYTES
    mul dx
    add ax, [draw_page]
    mov [spr_row], ax
    mov [spr_x], bx
    xor bx, bx                          ; column of the sprite = plane pass
.plane:
    cmp bl, [spr_w]
    jae .done
    mov ax, [spr_x]
    add ax, bx
    mov cl, al
    and cl, 3
    mov ah, 1
    shl ah, cl
    call map_mask
    mov ax, [spr_x]
    add ax, bx
    shr ax, 1
    shr ax, 1
    mov di, [spr_row]
    add di, ax                          ; screen byte of this column, row 0
    mov si, [spr_data]
    add si, bx
    mov dh, [spr_h]
.row:
    push si
    push di
    mov dl, bl
.col:
    lodsb
    or al, al
    jz .clear
    mov [es:di], al
.clear:
    inc di
    add si, 3
    add dl, 4
    cmp dl, [spr_w]
    jb .col
    pop di
    pop si
    add di, ROW_BYTES
    mov al, [spr_w]
    xor ah, ah
    add si, ax
    dec dh
    jnz .row
    inc bx
    cmp bx, 4
    jb .plane
.done:
    pop cx
    pop bx
    ret

; Fills a box: x = BX, y = CX, width DI, height SI, colour AL.
fill_box:
    push bx
    push cx
    mov [box_w], di
.row:
    mov di, [box_w]
    push bx
.col:
    call pset
    inc bx
    dec di
    jnz .col
    pop bx
    inc cx
    dec si
    jnz .row
    pop cx
    pop bx
    ret

; Draws the '$'-terminated text at SI from x = BX, y = CX in colour text_colour
; at scale text_scale (each glyph 5 x 5 dots, 6 dots apart).
draw_text:
    push bx
.next:
    lodsb
    cmp al, '$'
    je .done
    push si
    call draw_glyph
    pop si
    mov al, [text_scale]
    mov ah, 6
    mul ah
    add bx, ax
    jmp .next
.done:
    pop bx
    ret

; Draws character AL at x = BX, y = CX.
draw_glyph:
    call glyph_index
    mov ah, 5
    mul ah
    add ax, font
    mov si, ax
    push bx
    push cx
    mov byte [glyph_row], 5
.row:
    lodsb
    mov [glyph_bits], al
    push bx
    mov byte [glyph_col], 5
.col:
    test byte [glyph_bits], 0x10
    jz .gap
    push si
    push di
    mov al, [text_scale]
    xor ah, ah
    mov di, ax
    mov si, ax
    mov al, [text_colour]
    call fill_box
    pop di
    pop si
.gap:
    shl byte [glyph_bits], 1
    mov al, [text_scale]
    xor ah, ah
    add bx, ax
    dec byte [glyph_col]
    jnz .col
    pop bx
    mov al, [text_scale]
    xor ah, ah
    add cx, ax
    dec byte [glyph_row]
    jnz .row
    pop cx
    pop bx
    ret

; AL = character -> AX = index into the font.
glyph_index:
    cmp al, '0'
    jb .other
    cmp al, '9'
    ja .letter
    sub al, '0'
    jmp .done
.letter:
    cmp al, 'A'
    jb .other
    cmp al, 'Z'
    ja .other
    sub al, 'A' - 10
    jmp .done
.other:
    mov si, glyph_extra
    mov ah, 36
.find:
    cmp byte [si], 0
    je .blank
    cmp [si], al
    je .found
    inc si
    inc ah
    jmp .find
.found:
    mov al, ah
    jmp .done
.blank:
    mov al, 36
.done:
    xor ah, ah
    ret

; Writes AX as five decimal digits and a '$' into the buffer at DI (in DS).
number_text:
    push es
    push ds
    pop es
    add di, 4
    mov byte [di + 1], '$'
    mov cx, 5
    mov bx, 10
    std
.digit:
    xor dx, dx
    div bx
    xchg ax, dx
    add al, '0'
    stosb
    xchg ax, dx
    loop .digit
    cld
    pop es
    ret

; ---------------------------------------------------------------------------
; Stars: a field falling behind everything.

init_stars:
    mov si, stars
    mov cx, NUM_STARS
.star:
    push cx
    mov ax, SCREEN_W
    call random
    mov [si], ax
    mov ax, 200 - HUD_H
    call random
    add ax, HUD_H
    mov [si + 2], ax
    mov ax, 2
    call random
    inc ax
    mov [si + 4], ax
    add si, 6
    pop cx
    loop .star
    ret

draw_stars:
    mov si, stars
    mov cx, NUM_STARS
.star:
    push cx
    mov ax, [si + 4]
    add [si + 2], ax
    cmp word [si + 2], 200
    jb .show
    mov word [si + 2], HUD_H
    mov ax, SCREEN_W
    push si
    call random
    pop si
    mov [si], ax
.show:
    mov bx, [si]
    mov cx, [si + 2]
    mov al, C_GREY
    cmp word [si + 4], 1
    je .dim
    mov al, C_WHITE
.dim:
    call pset
    add si, 6
    pop cx
    loop .star
    ret

; AX = a random number below AX (the run-time unit's generator).
random:
    push bx
    push cx
    push dx
    push si
    push ax
    CALL_FAR rt, rt_random
    pop si
    pop dx
    pop cx
    pop bx
    ret

; ---------------------------------------------------------------------------
; Keys and the joystick

; AL = the last key pressed (0 for none), taken.
take_key:
    cli
    mov al, [key_hit]
    mov byte [key_hit], 0
    sti
    ret

; Reads the joystick when the configuration record asks for one: joy_x = -1,
; 0 or 1 against the calibrated thresholds, joy_fire = 0 or 1 (button 1). As
; the game, it takes what the BIOS returns without looking at the carry.
read_joystick:
    mov byte [joy_x], 0
    mov byte [joy_fire], 0
    cmp byte [cfg_joystick], 0
    je .done
    mov ah, 0x84
    xor dx, dx
    int 0x15
    test al, 0x10
    jnz .axis
    mov byte [joy_fire], 1
.axis:
    mov ah, 0x84
    mov dx, 1
    int 0x15
    cmp ax, [cfg_joy_left]
    jae .not_left
    mov byte [joy_x], -1
    jmp .done
.not_left:
    cmp ax, [cfg_joy_right]
    jbe .done
    mov byte [joy_x], 1
.done:
    ret

; The player's controls: AL = left, AH = right, BL = fire (each 0 or 1). In
; joystick mode they come from the joystick alone (the keys are disabled, as
; the setup program warns), otherwise from the keys.
read_controls:
    call read_joystick
    cmp byte [cfg_joystick], 0
    je .keys
    xor ax, ax
    mov bl, [joy_fire]
    cmp byte [joy_x], 0
    je .done
    jl .left
    mov ah, 1
    ret
.left:
    mov al, 1
.done:
    ret
.keys:
    mov al, [keys + K_LEFT]
    mov ah, [keys + K_RIGHT]
    mov bl, [keys + K_SPACE]
    or bl, [keys + K_CTRL]
    or bl, [keys + K_RSHIFT]
    ret

; ---------------------------------------------------------------------------
; Configuration and files

read_config:
    mov dx, cfg_name
    mov ax, 0x3D00
    CALL_FAR rt, rt_file
    jc .defaults
    mov bx, ax
    mov dx, cfg_record
    mov cx, 12
    mov ah, 0x3F
    CALL_FAR rt, rt_file
    pushf
    mov ah, 0x3E
    CALL_FAR rt, rt_file
    popf
    jc .defaults
    ret
.defaults:
    mov byte [cfg_sound], 2
    mov byte [cfg_joystick], 0
    mov word [cfg_irq], 5
    mov word [cfg_port], 0x220
    mov word [cfg_dma], 1
    ret

; Loads the file named at DX into newly allocated memory: AX = its segment
; (0 when it could not be read).
load_file:
    mov ax, 0x3D00
    CALL_FAR rt, rt_file
    jc .fail
    mov [lf_handle], ax
    mov bx, ax
    mov ax, 0x4202                      ; its size: the pointer at the end
    xor cx, cx
    xor dx, dx
    CALL_FAR rt, rt_file
    jc .close_fail
    or dx, dx
    jnz .close_fail                     ; more than 64 KB: not ours
    mov [lf_size], ax
    mov bx, [lf_handle]
    mov ax, 0x4200
    xor cx, cx
    xor dx, dx
    CALL_FAR rt, rt_file
    mov bx, [lf_size]
    add bx, 15
    mov cl, 4
    shr bx, cl
    mov ah, 0x48
    int 0x21
    jc .close_fail
    mov [lf_seg], ax
    push ds
    mov bx, [lf_handle]
    mov cx, [lf_size]
    mov ds, ax
    xor dx, dx
    mov ah, 0x3F
    CALL_FAR rt, rt_file
    pop ds
    jc .close_fail
    mov bx, [lf_handle]
    mov ah, 0x3E
    CALL_FAR rt, rt_file
    mov ax, [lf_seg]
    ret
.close_fail:
    mov bx, [lf_handle]
    mov ah, 0x3E
    CALL_FAR rt, rt_file
.fail:
    xor ax, ax
    ret

; High scores: zyntar.hi holds "ZHI1" and five entries; a missing or foreign
; file leaves the built-in table.
read_hiscores:
    mov dx, hi_name
    mov ax, 0x3D00
    CALL_FAR rt, rt_file
    jc .done
    mov bx, ax
    mov dx, hi_buffer
    mov cx, HI_FILE_BYTES
    mov ah, 0x3F
    CALL_FAR rt, rt_file
    jc .close
    cmp ax, HI_FILE_BYTES
    jne .close
    mov ax, 0x4201                      ; where the read has left the pointer
    xor cx, cx
    xor dx, dx
    CALL_FAR rt, rt_file
    jc .close
    cmp ax, HI_FILE_BYTES
    jne .close
    cmp word [hi_buffer], 'ZH'
    jne .close
    cmp word [hi_buffer + 2], 'I1'
    jne .close
    push es
    push ds
    pop es
    mov si, hi_buffer + 4
    mov di, hi_table
    mov cx, HISCORES * HI_ENTRY
    CALL_FAR rt, rt_move
    pop es
.close:
    mov ah, 0x3E
    CALL_FAR rt, rt_file
.done:
    ret

; Writes the table: opens the file (or creates it), writes from its start,
; closes.
write_hiscores:
    push es
    push ds
    pop es
    mov si, hi_table
    mov di, hi_buffer + 4
    mov cx, HISCORES * HI_ENTRY
    CALL_FAR rt, rt_move
    pop es
    mov word [hi_buffer], 'ZH'
    mov word [hi_buffer + 2], 'I1'
    mov dx, hi_name
    mov ax, 0x3D02
    CALL_FAR rt, rt_file
    jnc .opened
    mov dx, hi_name
    mov ah, 0x3C
    xor cx, cx
    CALL_FAR rt, rt_file
    jc .done
.opened:
    mov bx, ax
    mov ax, 0x4400                      ; a device cannot hold the table
    CALL_FAR rt, rt_file
    test dl, 0x80
    jnz .close
    push bx
    mov ax, 0x4200
    xor cx, cx
    xor dx, dx
    CALL_FAR rt, rt_file
    pop bx
    mov dx, hi_buffer
    mov cx, HI_FILE_BYTES
    mov ah, 0x40
    CALL_FAR rt, rt_file
    mov ah, 0x40                        ; nothing written: the file ends here
    xor cx, cx
    CALL_FAR rt, rt_file
.close:
    mov ah, 0x3E
    CALL_FAR rt, rt_file
.done:
    ret

; ---------------------------------------------------------------------------
; Sound: nothing, the speaker, or the voice driver with the speaker for the
; jingles, as zyntar.cfg says.

sound_init:
    cmp byte [cfg_sound], 2
    jne .done
    ; the driver: memory of its own, filled with the image it would be
    mov bx, 0x40
    mov ah, 0x48
    int 0x21
    jc .speaker
    mov [voice_driver + 2], ax
    mov word [voice_driver], 0
    push es
    mov es, ax
    xor di, di
    mov si, driver_image
    mov cx, driver_image_end - driver_image
    CALL_FAR rt, rt_move
    pop es
    mov si, voice_names
    mov di, voice_segs
.voice:
    mov dx, [si]
    or dx, dx
    jz .loaded
    push si
    push di
    call load_file
    pop di
    pop si
    or ax, ax
    jz .speaker
    mov [di], ax
    add si, 2
    add di, 2
    jmp .voice
.loaded:
    mov ax, [cfg_port]
    VOICE 1
    mov ax, [cfg_irq]
    VOICE 2
    VOICE 3
    or ax, ax
    jnz .speaker
    push es
    push ds
    pop es
    mov di, voice_status
    VOICE 5
    pop es
    mov al, 1
    VOICE 4
    mov byte [voice_ready], 1
.done:
    ret
.speaker:
    mov byte [cfg_sound], 1             ; no digital sound after all
    ret

sound_done:
    call tone_off
    cmp byte [voice_ready], 0
    je .done
    VOICE 8
    VOICE 9
.done:
    ret

; Plays effect AL.
play_effect:
    cmp byte [cfg_sound], 1
    jb .done
    je .speaker
    cmp byte [voice_ready], 0
    je .speaker
    push es
    xor ah, ah
    mov bx, ax
    shl bx, 1
    mov es, [voice_segs + bx]
    VOICE 8
    xor di, di
    VOICE 6
    pop es
.done:
    ret
.speaker:
    xor ah, ah
    mov bx, ax
    shl bx, 1
    shl bx, 1
    shl bx, 1
    add bx, speaker_effects
    jmp start_tone_table

; Plays jingle SI (a table of hz, frames, step words ending in 0) on the
; speaker whenever sound is on.
play_jingle:
    cmp byte [cfg_sound], 0
    je .done
    mov bx, si
    jmp start_tone_table
.done:
    ret

; Starts the tone table at BX: entries of frequency, frames, per-frame change.
start_tone_table:
    mov [tone_next], bx
    mov word [tone_frames], 0
    ret

; Once a frame: the next step of the current tone table.
sound_update:
    cmp word [tone_next], 0
    je .done
    cmp word [tone_frames], 0
    jne .running
    mov bx, [tone_next]
    mov ax, [bx]
    or ax, ax
    jz .end
    mov [tone_hz], ax
    mov ax, [bx + 2]
    mov [tone_frames], ax
    mov ax, [bx + 4]
    mov [tone_step], ax
    add word [tone_next], 6
    jmp .sound
.running:
    mov ax, [tone_step]
    add [tone_hz], ax
.sound:
    dec word [tone_frames]
    push word [tone_hz]
    CALL_FAR con, con_sound
.done:
    ret
.end:
    mov word [tone_next], 0
tone_off:
    CALL_FAR con, con_nosound
    ret

; ---------------------------------------------------------------------------
; Title screen

title_screen:
    call clear_background
    mov word [draw_page], BG_PAGE
    mov byte [text_scale], 6
    mov byte [text_colour], C_CYAN
    mov bx, 71
    mov cx, 16
    mov si, txt_title
    call draw_text
    mov byte [text_scale], 1
    mov byte [text_colour], C_GREEN
    mov bx, 100
    mov cx, 60
    mov si, txt_subtitle
    call draw_text
    mov byte [text_colour], C_YELLOW
    mov bx, 118
    mov cx, 88
    mov si, txt_hiscores
    call draw_text
    ; the table
    mov si, hi_table
    mov cx, 102
    mov byte [text_colour], C_WHITE
.entry:
    push si
    push cx
    push es
    push ds
    pop es
    mov di, line_buffer
    movsw
    movsw                               ; 3 letters and a blank
    mov ax, [si]
    call number_text
    pop es
    pop cx
    mov si, line_buffer
    mov bx, 124
    call draw_text
    pop si
    add si, HI_ENTRY
    add cx, 10
    cmp si, hi_table + HISCORES * HI_ENTRY
    jb .entry
    mov byte [text_colour], C_GREY
    mov bx, 64
    mov cx, 188
    mov si, txt_keys
    cmp byte [cfg_joystick], 0
    je .keys_text
    mov si, txt_keys_joystick
.keys_text:
    call draw_text
    call fade_in

.frame:
    ; the console unit's BIOS keyboard: anything in its buffer is dropped
    CALL_FAR con, con_keypressed
    or al, al
    jz .no_bios_key
    CALL_FAR con, con_readkey
.no_bios_key:
    call copy_background
    call draw_stars
    test word [ticks], 8
    jz .hide
    mov byte [text_colour], C_RED
    mov bx, 112
    mov cx, 162
    mov si, txt_press
    cmp byte [cfg_joystick], 0
    je .press_text
    mov si, txt_press_joystick
.press_text:
    call draw_text
.hide:
    call flip
    call read_joystick
    cmp byte [joy_fire], 0
    jne .play
    call take_key
    cmp al, K_ESC
    je .leave
    cmp byte [cfg_joystick], 0
    jne .frame                          ; joystick mode: only its button starts a game
    cmp al, K_SPACE
    je .play
    cmp al, K_ENTER
    je .play
    cmp al, K_RSHIFT
    je .play
    jmp .frame
.leave:
    stc
    ret
.play:
    mov si, jingle_start
    call play_jingle
    clc
    ret

; ---------------------------------------------------------------------------
; The game

new_wave:
    mov di, enemy_alive
    push es
    push ds
    pop es
    mov cx, ENEMY_COUNT
    mov al, 1
    CALL_FAR rt, rt_fill
    mov di, enemy_boom
    mov cx, ENEMY_COUNT
    xor al, al
    CALL_FAR rt, rt_fill
    mov di, bombs
    mov cx, MAX_BOMBS * 4
    CALL_FAR rt, rt_fill
    pop es
    mov word [enemies_left], ENEMY_COUNT
    mov word [form_x], 16
    mov ax, [wave]
    mov cl, 3
    shl ax, cl
    add ax, HUD_H + 8
    cmp ax, 80
    jbe .y
    mov ax, 80
.y:
    mov [form_y], ax
    mov word [form_dir], 3
    mov byte [shot_on], 0
    ret

play_game:
    mov word [score], 0
    mov word [lives], 3
    mov word [wave], 0
    mov word [player_x], (SCREEN_W - PLAYER_W) / 2
    mov word [dying], 0
    call new_wave
    call clear_background
    mov word [draw_page], BG_PAGE
    mov bx, 0
    mov cx, HUD_H - 2
    mov di, SCREEN_W
    mov si, 1
    mov al, C_GREY
    call fill_box
    mov bx, 0
    mov cx, 197
    mov di, SCREEN_W
    mov si, 1
    mov al, C_GREEN
    call fill_box
    mov ax, [ticks]
    mov [game_ticks], ax
    mov word [end_frames], 0

.frame:
    call copy_background
    call draw_stars
    call game_input
    call move_shot
    call game_time
    call move_bombs
    call draw_game
    call flip
    ; the end of a life, the wave, the game
    cmp word [dying], 0
    je .alive
    dec word [dying]
    jnz .check_end
    cmp word [lives], 0
    je .over
    mov word [player_x], (SCREEN_W - PLAYER_W) / 2
    jmp .check_end
.alive:
    mov ax, [form_y]
    add ax, (ENEMY_ROWS - 1) * ENEMY_DY + ENEMY_H
    cmp ax, PLAYER_Y
    jb .check_end
    mov word [lives], 0                 ; they have landed
    jmp .over
.check_end:
    cmp word [enemies_left], 0
    jne .esc
    cmp word [dying], 0
    jne .esc
    inc word [wave]
    call new_wave
.esc:
    cmp byte [quit_game], 0
    je .frame
.over:
    call game_over
    ret

game_input:
    mov byte [quit_game], 0
    call take_key
    cmp al, K_ESC
    jne .keys
    mov byte [quit_game], 1
.keys:
    cmp word [dying], 0
    jne .done
    call read_controls
    or al, al
    jz .right
    cmp word [player_x], 2
    jb .right
    sub word [player_x], 2
.right:
    or ah, ah
    jz .fire
    cmp word [player_x], SCREEN_W - PLAYER_W - 2
    ja .fire
    add word [player_x], 2
.fire:
    or bl, bl
    jz .done
    cmp byte [shot_on], 0
    jne .done
    mov byte [shot_on], 1
    mov ax, [player_x]
    add ax, PLAYER_W / 2
    mov [shot_x], ax
    mov word [shot_y], PLAYER_Y - 6
    mov al, FX_SHOT
    call play_effect
.done:
    ret

; The shot climbs 4 dots a frame and hits the first enemy it overlaps.
move_shot:
    cmp byte [shot_on], 0
    je .done
    sub word [shot_y], 4
    cmp word [shot_y], HUD_H
    jge .hit_test
    mov byte [shot_on], 0
    ret
.hit_test:
    xor bx, bx
.enemy:
    cmp byte [enemy_alive + bx], 0
    je .next
    call enemy_pos
    mov ax, [shot_x]
    cmp ax, dx
    jl .next
    sub ax, ENEMY_W
    cmp ax, dx
    jge .next
    mov ax, [shot_y]
    add ax, 4
    cmp ax, cx
    jl .next
    sub ax, 4 + ENEMY_H
    cmp ax, cx
    jge .next
    ; a hit
    mov byte [enemy_alive + bx], 0
    mov byte [enemy_boom + bx], 10
    mov byte [shot_on], 0
    dec word [enemies_left]
    mov ax, bx
    mov cl, 3
    shr ax, cl                          ; row
    mov cx, ENEMY_ROWS
    sub cx, ax
    mov ax, 10
    mul cx
    add [score], ax
    mov al, FX_BOOM
    call play_effect
    ret
.next:
    inc bx
    cmp bx, ENEMY_COUNT
    jb .enemy
.done:
    ret

; Enemy BX -> DX = x, CX = y.
enemy_pos:
    mov ax, bx
    and ax, ENEMY_COLS - 1
    mov dx, ENEMY_DX
    mul dx
    add ax, [form_x]
    push ax
    mov ax, bx
    mov cl, 3
    shr ax, cl
    mov dx, ENEMY_DY
    mul dx
    add ax, [form_y]
    mov cx, ax
    pop dx
    ret

; Timer ticks since the last frame: each one marches the formation and may
; drop a bomb.
game_time:
    mov ax, [ticks]
    cmp ax, [game_ticks]
    je .done
    inc word [game_ticks]
    call march
    call drop_bomb
    jmp game_time
.done:
    ret

march:
    inc byte [march_phase]
    ; the columns still standing decide where the edges are
    mov word [edge_lo], ENEMY_COLS
    mov word [edge_hi], 0
    xor bx, bx
.scan:
    cmp byte [enemy_alive + bx], 0
    je .scan_next
    mov ax, bx
    and ax, ENEMY_COLS - 1
    cmp ax, [edge_lo]
    jae .not_lo
    mov [edge_lo], ax
.not_lo:
    cmp ax, [edge_hi]
    jb .scan_next
    mov [edge_hi], ax
.scan_next:
    inc bx
    cmp bx, ENEMY_COUNT
    jb .scan
    cmp word [enemies_left], 0
    je .done
    mov ax, [form_dir]
    add ax, [form_x]
    mov [march_x], ax
    mov ax, [edge_lo]
    mov dx, ENEMY_DX
    mul dx
    add ax, [march_x]
    cmp ax, 2
    jl .turn
    mov ax, [edge_hi]
    mov dx, ENEMY_DX
    mul dx
    add ax, [march_x]
    add ax, ENEMY_W
    cmp ax, SCREEN_W - 2
    jg .turn
    mov ax, [march_x]
    mov [form_x], ax
    ret
.turn:
    neg word [form_dir]
    add word [form_y], 4
.done:
    ret

; One bomb in three ticks, from a random enemy still alive, while a bomb slot
; is free.
drop_bomb:
    cmp word [dying], 0
    jne .done
    mov ax, 3
    call random
    or ax, ax
    jnz .done
    mov si, bombs
    mov cx, MAX_BOMBS
.slot:
    cmp word [si + 2], 0
    je .free
    add si, 4
    loop .slot
    ret
.free:
    mov ax, ENEMY_COUNT
    push si
    call random
    pop si
    mov bx, ax
    mov cx, ENEMY_COUNT
.find:
    cmp byte [enemy_alive + bx], 0
    jne .found
    inc bx
    and bx, ENEMY_COUNT - 1
    loop .find
    ret
.found:
    call enemy_pos
    add dx, ENEMY_W / 2
    add cx, ENEMY_H
    mov [si], dx
    mov [si + 2], cx
.done:
    ret

; Bombs fall 2 dots a frame; one that meets the ship ends a life.
move_bombs:
    mov si, bombs
    mov cx, MAX_BOMBS
.bomb:
    cmp word [si + 2], 0
    je .next
    add word [si + 2], 2
    cmp word [si + 2], 196
    jb .hit_test
    mov word [si + 2], 0
    jmp .next
.hit_test:
    cmp word [dying], 0
    jne .next
    mov ax, [si + 2]
    add ax, 4
    cmp ax, PLAYER_Y
    jb .next
    cmp word [si + 2], PLAYER_Y + PLAYER_H
    jae .next
    mov ax, [si]
    add ax, 1
    cmp ax, [player_x]
    jb .next
    mov ax, [player_x]
    add ax, PLAYER_W
    cmp [si], ax
    jae .next
    ; the ship is hit
    mov word [si + 2], 0
    dec word [lives]
    mov word [dying], 90
    mov byte [shot_on], 0
    push si
    push cx
    mov al, FX_DIE
    call play_effect
    pop cx
    pop si
.next:
    add si, 4
    loop .bomb
    ret

draw_game:
    ; enemies and their explosions
    xor bx, bx
.enemy:
    push bx
    call enemy_pos
    mov si, sprite_boom
    cmp byte [enemy_boom + bx], 0
    je .alive
    dec byte [enemy_boom + bx]
    jmp .draw
.alive:
    cmp byte [enemy_alive + bx], 0
    je .skip
    mov si, bx
    mov cl, 3
    shr si, cl
    shl si, 1
    mov si, [enemy_sprites + si]
    call enemy_pos
    test byte [march_phase], 1
    jz .draw
    inc cx
.draw:
    mov bx, dx
    call draw_sprite
.skip:
    pop bx
    inc bx
    cmp bx, ENEMY_COUNT
    jb .enemy
    ; the ship, blinking and then gone while a life ends
    mov ax, [dying]
    or ax, ax
    jz .ship
    cmp ax, 60
    jb .no_ship
    test al, 4
    jz .no_ship
    mov si, sprite_boom
    jmp .ship_sprite
.ship:
    mov si, sprite_ship
.ship_sprite:
    mov bx, [player_x]
    mov cx, PLAYER_Y
    call draw_sprite
.no_ship:
    cmp byte [shot_on], 0
    je .bombs
    mov bx, [shot_x]
    mov cx, [shot_y]
    mov di, 1
    mov si, 5
    mov al, C_WHITE
    call fill_box
.bombs:
    mov si, bombs
    mov cx, MAX_BOMBS
.bomb:
    cmp word [si + 2], 0
    je .bomb_next
    push si
    push cx
    mov bx, [si]
    mov cx, [si + 2]
    mov di, 2
    mov si, 4
    mov al, C_RED
    call fill_box
    pop cx
    pop si
.bomb_next:
    add si, 4
    loop .bomb
    call draw_hud
    ret

draw_hud:
    mov byte [text_scale], 1
    mov byte [text_colour], C_YELLOW
    mov ax, [score]
    mov di, score_digits
    call number_text
    mov bx, 2
    mov cx, 1
    mov si, txt_score
    call draw_text
    mov ax, [hi_table + 4]
    mov di, hi_digits
    call number_text
    mov bx, 118
    mov cx, 1
    mov si, txt_hi
    call draw_text
    mov ax, [lives]
    add al, '0'
    mov [lives_digit], al
    mov bx, 250
    mov cx, 1
    mov si, txt_lives
    call draw_text
    ret

; Game over: the words for three seconds, then a name for a new high score.
game_over:
    call tone_off
    mov si, jingle_over
    call play_jingle
    mov ax, [ticks]
    mov [over_until], ax
    add word [over_until], 55
.frame:
    call copy_background
    call draw_stars
    call draw_game
    mov byte [text_scale], 3
    mov byte [text_colour], C_RED
    mov bx, 79
    mov cx, 90
    mov si, txt_game_over
    call draw_text
    call flip
    call take_key
    mov ax, [ticks]
    cmp ax, [over_until]
    jb .frame
    ; a place in the table?
    mov ax, [score]
    cmp ax, [hi_table + (HISCORES - 1) * HI_ENTRY + 4]
    jbe .done
    call enter_name
    call write_hiscores
.done:
    call fade_out
    ret

; Reads up to three letters (Backspace, Enter) and puts the score into the
; table at its place.
enter_name:
    mov word [name_text], '  '
    mov word [name_text + 2], ' $'
    mov word [name_len], 0
.frame:
    call copy_background
    call draw_stars
    mov byte [text_scale], 2
    mov byte [text_colour], C_YELLOW
    mov bx, 76
    mov cx, 70
    mov si, txt_new_high
    call draw_text
    mov byte [text_colour], C_WHITE
    mov bx, 82
    mov cx, 100
    mov si, txt_name
    call draw_text
    mov bx, 202
    mov cx, 100
    mov si, name_text
    call draw_text
    mov ax, [name_len]
    cmp ax, 3
    jae .no_cursor
    mov dx, 12
    mul dx
    add ax, 202
    mov bx, ax
    mov cx, 112
    mov di, 10
    mov si, 2
    mov al, C_RED
    test word [ticks], 4
    jz .no_cursor
    call fill_box
.no_cursor:
    call flip
    call take_key
    or al, al
    jz .frame
    cmp al, K_ENTER
    je .done
    mov bx, [name_len]
    cmp al, K_BACK
    jne .letter
    or bx, bx
    jz .frame
    dec bx
    mov byte [name_text + bx], ' '
    mov [name_len], bx
    jmp .frame
.letter:
    cmp bx, 3
    jae .frame
    cmp al, scan_letters_end - scan_letters
    jae .frame
    push bx
    mov bx, scan_letters
    xlatb
    pop bx
    or al, al
    jz .frame
    mov [name_text + bx], al
    inc word [name_len]
    jmp .frame
.done:
    ; the place: below every entry with a score at least as high
    mov si, hi_table + (HISCORES - 1) * HI_ENTRY
.up:
    cmp si, hi_table
    je .insert
    mov ax, [si - HI_ENTRY + 4]
    cmp ax, [score]
    jae .insert
    ; the entry above moves down
    push si
    push es
    push ds
    pop es
    mov di, si
    sub si, HI_ENTRY
    mov cx, HI_ENTRY
    CALL_FAR rt, rt_move
    pop es
    pop si
    sub si, HI_ENTRY
    jmp .up
.insert:
    mov ax, [name_text]
    mov [si], ax
    mov al, [name_text + 2]
    mov [si + 2], al
    mov byte [si + 3], ' '
    mov ax, [score]
    mov [si + 4], ax
    ret

; ---------------------------------------------------------------------------

game_main:
    call read_config
    CALL_FAR con, con_init
    call read_hiscores
    call sound_init
    ; the handlers
    cli
    GET_VEC 0x09, old_kbd
    GET_VEC 0x1C, old_tick
    SET_VEC_CS 0x09, kbd_handler
    SET_VEC_CS 0x1C, tick_handler
    sti
    mov word [rt_exit_proc], game_exit
    mov [rt_exit_proc + 2], cs
    call set_mode_x
    mov byte [fade_level], 0
    call load_palette
    call init_stars
.title:
    call title_screen
    jc .quit
    call play_game
    jmp .title
.quit:
    call fade_out
    xor al, al
    CALL_FAR rt, rt_halt

; The exit procedure, called far by the run-time unit's halt: sound off, the
; handlers out, text mode back, the parting line.
game_exit:
    call sound_done
    cli
    SET_VEC_PTR 0x09, old_kbd
    SET_VEC_PTR 0x1C, old_tick
    sti
    mov ax, 0x0003
    int 0x10
    mov dx, bye
    mov ah, 0x09
    int 0x21
    retf

    times 0x6ACA - ($ - $$) db 0x90
; The entry: the run-time unit starts the program and hands over with DS at
; the data segment.
start:
    CALL_FAR rt, rt_init
    jmp game_main
    times 0x6D8E - ($ - $$) db 0x90

; ---------------------------------------------------------------------------
; Interrupt-vector unit: GetIntVec(n, var p) at 0000, SetIntVec(n, p) at 0018.
CODE_SEG vec
get_vector:
    push bp
    mov bp, sp
    mov al, [bp + 10]
    mov ah, 0x35
    int 0x21
    xchg ax, bx
    mov dx, es
    les di, [bp + 6]
    cld
    stosw
    xchg ax, dx
    stosw
    pop bp
    retf 6
    times 0x18 - ($ - $$) db 0x90
set_vector:
    push bp
    mov bp, sp
    push ds
    lds dx, [bp + 6]
    mov al, [bp + 10]
    mov ah, 0x25
    int 0x21
    pop ds
    pop bp
    retf 6
    times 0x2E - ($ - $$) db 0x90

; ---------------------------------------------------------------------------
; Console unit: BIOS keyboard, Ctrl-Break, speaker tones.
CODE_SEG con
; Installs the Ctrl-Break handler (the run-time unit puts vector 1Bh back).
con_init:
    push ds
    push cs
    pop ds
    mov dx, con_break
    mov ax, 0x251B
    int 0x21
    pop ds
    retf

con_break:
    iret

; AL = 1 when the BIOS holds a key.
con_keypressed:
    mov ah, 0x01
    int 0x16
    mov al, 0
    jz .none
    inc al
.none:
    retf

; AL = the next key from the BIOS.
con_readkey:
    mov ah, 0x00
    int 0x16
    retf

; Sound(hz): the speaker on at 1193181 / hz; 18 Hz or less does nothing.
con_sound:
    push bp
    mov bp, sp
    mov bx, [bp + 6]
    mov dx, 0x0012
    mov ax, 0x34DD
    cmp dx, bx
    jae .done
    div bx
    mov bx, ax
    in al, 0x61
    test al, 0x03
    jnz .divisor
    or al, 0x03
    out 0x61, al
    mov al, 0xB6
    out 0x43, al
.divisor:
    mov al, bl
    out 0x42, al
    mov al, bh
    out 0x42, al
.done:
    pop bp
    retf 2

con_nosound:
    in al, 0x61
    and al, 0xFC
    out 0x61, al
    retf
    times 0x61F - ($ - $$) db 0x90

; ---------------------------------------------------------------------------
; Run-time unit: start-up, termination, run-time errors, files, the random
; generator, block fills and moves.
CODE_SEG rt
; Start-up: DS to the data segment, the memory beyond the program given back
; to DOS, the 19 vectors saved, the unit's handlers
; for 00h, 23h, 24h and 3Fh installed, the generator seeded from the clock.
rt_init:
    MOV_AX_SEG data
    mov ds, ax
    mov [psp_seg], es
    ; the program keeps its memory up to the top of the stack; the rest is
    ; free for allocation
    mov bx, ss
    add bx, 0x4000 / 16
    mov ax, es
    sub bx, ax
    mov ah, 0x4A
    int 0x21
    cld
    mov si, rt_vector_list
    mov di, rt_saved_vectors
    mov cx, 19
.save:
    lodsb
    mov ah, 0x35
    push es
    int 0x21
    mov [di], bx
    mov [di + 2], es
    pop es
    add di, 4
    loop .save
    push ds
    push cs
    pop ds
    mov ax, 0x2500
    mov dx, rt_divide_error
    int 0x21
    mov ax, 0x2523
    mov dx, rt_ctrl_c
    int 0x21
    mov ax, 0x2524
    mov dx, rt_critical
    int 0x21
    mov ax, 0x253F
    mov dx, rt_overlay
    int 0x21
    pop ds
    mov ah, 0x2C
    int 0x21
    mov [rt_seed], dx
    mov [rt_seed + 2], cx
    retf

; Halt(AL): the saved vectors back, then the end through DOS.
rt_halt:
    push ax
    ; the exit procedure, once
    mov ax, [rt_exit_proc]
    or ax, [rt_exit_proc + 2]
    jz .vectors
    mov ax, [rt_exit_proc]
    mov [rt_exit_call], ax
    mov ax, [rt_exit_proc + 2]
    mov [rt_exit_call + 2], ax
    mov word [rt_exit_proc], 0
    mov word [rt_exit_proc + 2], 0
    call far [rt_exit_call]
.vectors:
    push cs
    call rt_restore_vectors
    pop ax
    mov ah, 0x4C
    int 0x21

; The saved vectors back (a far procedure, also called from within the unit).
rt_restore_vectors:
    mov si, rt_vector_list
    mov di, rt_saved_vectors
    mov cx, 19
.restore:
    push ds
    lodsb
    lds dx, [di]
    mov ah, 0x25
    int 0x21
    pop ds
    add di, 4
    loop .restore
    retf

rt_divide_error:
    MOV_AX_SEG data
    mov ds, ax
    mov si, rt_error_text
.char:
    lodsb
    or al, al
    jz .out
    mov dl, al
    mov ah, 0x06
    int 0x21
    jmp .char
.out:
    mov al, 200
    jmp rt_halt

rt_ctrl_c:
    iret

rt_critical:
    mov al, 3                           ; fail the call
    iret

rt_overlay:
    iret

; A DOS file call with the registers of the caller; the carry comes back.
rt_file:
    int 0x21
    retf                                ; with the flags of the call

; AX = a random number below the word on the stack (0 for 0); removes it.
rt_random:
    push bp
    mov bp, sp
    ; seed = seed * 134775813 + 1 (32 bits)
    mov ax, [rt_seed]
    mov bx, 0x8405
    mul bx
    mov cx, ax
    mov si, dx
    mov ax, [rt_seed + 2]
    mul bx
    add si, ax
    mov ax, [rt_seed]
    mov bx, 0x0808
    mul bx
    add si, ax
    add cx, 1
    adc si, 0
    mov [rt_seed], cx
    mov [rt_seed + 2], si
    mov bx, [bp + 6]
    xor ax, ax
    or bx, bx
    jz .done
    mov ax, si
    mul bx
    mov ax, dx
.done:
    pop bp
    retf 2

; Fill(ES:DI, CX, AL).
rt_fill:
    cld
    rep stosb
    retf

; Move(DS:SI -> ES:DI, CX).
rt_move:
    cld
    rep movsb
    retf
    times 0x1080 - ($ - $$) db 0x90

; ---------------------------------------------------------------------------
DATA_SEG data
psp_seg: dw 0
rt_vector_list: db 0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34, 0x35, 0x36, 0x37
                db 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x75
rt_error_text: db "Runtime error 200", 13, 10, 0
align 4
rt_saved_vectors: times 19 dd 0
rt_seed: dd 0
rt_exit_proc: dd 0
rt_exit_call: dd 0

old_kbd: dd 0
old_tick: dd 0
voice_driver: dd 0
voice_status: dw 0
voice_ready: db 0
voice_segs: dw 0, 0, 0
voice_names: dw voice_shot, voice_boom, voice_die, 0
voice_shot: db "zshot.voc", 0
voice_boom: db "zboom.voc", 0
voice_die: db "zdie.voc", 0
; What the allocated driver memory holds: no code of it ever runs.
driver_image: db "ZYNTAR STAND-IN VOICE DRIVER", 0
driver_image_end:

cfg_name: db "zyntar.cfg", 0
cfg_record:
cfg_sound: db 0
cfg_joystick: db 0
cfg_irq: dw 0
cfg_port: dw 0
cfg_dma: dw 0
cfg_joy_left: dw 0
cfg_joy_right: dw 0

hi_name: db "zyntar.hi", 0
hi_table:
    db "ZYN "
    dw 500
    db "TAR "
    dw 400
    db "VGA "
    dw 300
    db "DOS "
    dw 200
    db "X86 "
    dw 100
hi_buffer: times HI_FILE_BYTES db 0

lf_handle: dw 0
lf_size: dw 0
lf_seg: dw 0

; speaker effects: frequency, frames, change per frame; 0 ends
speaker_effects:
    dw 1600, 6, -180, 0                 ; shot
    dw 300, 10, -20, 0                  ; explosion
    dw 700, 40, -15, 0                  ; the ship hit
jingle_start: dw 523, 6, 0, 659, 6, 0, 784, 6, 0, 1047, 10, 0, 0
jingle_over: dw 392, 12, 0, 330, 12, 0, 262, 24, 0, 0
tone_next: dw 0
tone_frames: dw 0
tone_hz: dw 0
tone_step: dw 0

keys: times 128 db 0
key_hit: db 0
ticks: dw 0
game_ticks: dw 0
joy_x: db 0
joy_fire: db 0

back: dw 0
draw_page: dw 0
saved_gc_mode: db 0
fade_level: db 0
fade_dir: db 0
palette_rest_done: db 0
pix_colour: db 0
spr_w: db 0
spr_h: db 0
spr_data: dw 0
spr_row: dw 0
spr_x: dw 0
box_w: dw 0
text_scale: db 1
text_colour: db 1
glyph_bits: db 0
glyph_row: db 0
glyph_col: db 0

palette:
    db 0, 0, 0                          ; 0 black
    db 63, 63, 63                       ; 1 white
    db 32, 32, 40                       ; 2 grey
    db 63, 56, 10                       ; 3 yellow
    db 10, 56, 20                       ; 4 green
    db 63, 16, 10                       ; 5 red
    db 10, 50, 63                       ; 6 cyan
    db 56, 20, 56                       ; 7 magenta
    db 63, 40, 10                       ; 8 orange
    db 30, 40, 63                       ; 9 blue
    times 6 * 3 db 0

stars: times NUM_STARS * 3 dw 0

score: dw 0
lives: dw 0
wave: dw 0
dying: dw 0
end_frames: dw 0
over_until: dw 0
quit_game: db 0
player_x: dw 0
shot_on: db 0
shot_x: dw 0
shot_y: dw 0
form_x: dw 0
form_y: dw 0
form_dir: dw 0
march_x: dw 0
march_phase: db 0
edge_lo: dw 0
edge_hi: dw 0
enemies_left: dw 0
enemy_alive: times ENEMY_COUNT db 0
enemy_boom: times ENEMY_COUNT db 0
bombs: times MAX_BOMBS dw 0, 0

name_text: db "   $"
name_len: dw 0
line_buffer: times 12 db 0
txt_title: db "ZYNTAR$"
txt_subtitle: db "A STAND-IN GAME$"
txt_hiscores: db "HIGH SCORES$"
txt_press: db "PRESS SPACE$"
txt_keys: db "ARROWS MOVE  SPACE FIRES  ESC ENDS$"
txt_press_joystick: db "PRESS FIRE $"
txt_keys_joystick: db "JOYSTICK MOVES AND FIRES  ESC ENDS$"
txt_game_over: db "GAME OVER$"
txt_new_high: db "NEW HIGH SCORE$"
txt_name: db "YOUR NAME:$"
txt_score: db "SCORE "
score_digits: db "00000$"
txt_hi: db "HI "
hi_digits: db "00000$"
txt_lives: db "SHIPS "
lives_digit: db "3$"
bye: db "zyntar94: the stand-in game ended. Put ZYNTAR.EXE in the data folder to play the game itself.", 13, 10, "$"

; scan code -> letter for the name (0: not a letter)
scan_letters:
    db 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
    db "QWERTYUIOP", 0, 0, 0, 0
    db "ASDFGHJKL", 0, 0, 0, 0, 0
    db "ZXCVBNM"
scan_letters_end:

glyph_extra: db " -!.:_", 0
font:
    db 01110b, 10011b, 10101b, 11001b, 01110b   ; 0
    db 00100b, 01100b, 00100b, 00100b, 01110b   ; 1
    db 11110b, 00001b, 01110b, 10000b, 11111b   ; 2
    db 11110b, 00001b, 00110b, 00001b, 11110b   ; 3
    db 10010b, 10010b, 11111b, 00010b, 00010b   ; 4
    db 11111b, 10000b, 11110b, 00001b, 11110b   ; 5
    db 01110b, 10000b, 11110b, 10001b, 01110b   ; 6
    db 11111b, 00001b, 00010b, 00100b, 00100b   ; 7
    db 01110b, 10001b, 01110b, 10001b, 01110b   ; 8
    db 01110b, 10001b, 01111b, 00001b, 01110b   ; 9
    db 01110b, 10001b, 11111b, 10001b, 10001b   ; A
    db 11110b, 10001b, 11110b, 10001b, 11110b   ; B
    db 01111b, 10000b, 10000b, 10000b, 01111b   ; C
    db 11110b, 10001b, 10001b, 10001b, 11110b   ; D
    db 11111b, 10000b, 11110b, 10000b, 11111b   ; E
    db 11111b, 10000b, 11110b, 10000b, 10000b   ; F
    db 01111b, 10000b, 10011b, 10001b, 01111b   ; G
    db 10001b, 10001b, 11111b, 10001b, 10001b   ; H
    db 01110b, 00100b, 00100b, 00100b, 01110b   ; I
    db 00111b, 00010b, 00010b, 10010b, 01100b   ; J
    db 10010b, 10100b, 11000b, 10100b, 10010b   ; K
    db 10000b, 10000b, 10000b, 10000b, 11111b   ; L
    db 10001b, 11011b, 10101b, 10001b, 10001b   ; M
    db 10001b, 11001b, 10101b, 10011b, 10001b   ; N
    db 01110b, 10001b, 10001b, 10001b, 01110b   ; O
    db 11110b, 10001b, 11110b, 10000b, 10000b   ; P
    db 01110b, 10001b, 10101b, 10010b, 01101b   ; Q
    db 11110b, 10001b, 11110b, 10010b, 10001b   ; R
    db 01111b, 10000b, 01110b, 00001b, 11110b   ; S
    db 11111b, 00100b, 00100b, 00100b, 00100b   ; T
    db 10001b, 10001b, 10001b, 10001b, 01110b   ; U
    db 10001b, 10001b, 10001b, 01010b, 00100b   ; V
    db 10001b, 10001b, 10101b, 11011b, 10001b   ; W
    db 10001b, 01010b, 00100b, 01010b, 10001b   ; X
    db 10001b, 01010b, 00100b, 00100b, 00100b   ; Y
    db 11111b, 00010b, 00100b, 01000b, 11111b   ; Z
    db 0, 0, 0, 0, 0                            ; blank
    db 0, 0, 11111b, 0, 0                       ; -
    db 00100b, 00100b, 00100b, 0, 00100b        ; !
    db 0, 0, 0, 0, 00100b                       ; .
    db 0, 00100b, 0, 00100b, 0                  ; :
    db 0, 0, 0, 0, 11111b                       ; _

enemy_sprites: dw sprite_a, sprite_b, sprite_b, sprite_c
sprite_ship:
    db PLAYER_W, PLAYER_H
    PIX ".....4....."
    PIX "....464...."
    PIX "....464...."
    PIX ".4.44444.4."
    PIX ".444444444."
    PIX "44444444444"
    PIX "44..444..44"
sprite_a:
    db ENEMY_W, ENEMY_H
    PIX "....777...."
    PIX "..7777777.."
    PIX ".777777777."
    PIX "77.77777.77"
    PIX "77777777777"
    PIX "..7.....7.."
    PIX ".7.7...7.7."
    PIX "7.7.....7.7"
sprite_b:
    db ENEMY_W, ENEMY_H
    PIX "..8.....8.."
    PIX "...8...8..."
    PIX "..8888888.."
    PIX ".88.888.88."
    PIX "88888888888"
    PIX "8.8888888.8"
    PIX "8.8.....8.8"
    PIX "...88.88..."
sprite_c:
    db ENEMY_W, ENEMY_H
    PIX "...99999..."
    PIX ".999999999."
    PIX "99999999999"
    PIX "999..9..999"
    PIX "99999999999"
    PIX "..99...99.."
    PIX ".99.999.99."
    PIX "99.......99"
sprite_boom:
    db ENEMY_W, ENEMY_H
    PIX "5...3.3...5"
    PIX ".5..3.3..5."
    PIX "..5.....5.."
    PIX "33..353..33"
    PIX "..5.....5.."
    PIX ".5..3.3..5."
    PIX "5...3.3...5"
    PIX "..........."

    times 0x21D0 - ($ - $$) db 0

STACK_SEG stk, 0x4000
MZ_END main, start, data
