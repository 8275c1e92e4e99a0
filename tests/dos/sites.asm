; A fixture for the inventory tool under the compiled-in code map: the game's
; layout (code segments 0000, 06D9, 06DC, 073E, data 0846, stack 0A63:4000,
; entry 0000:6ACA) with the 174 untranslatable instructions of the game's code
; segments at their offsets and one-byte instructions (NOP) everywhere else.
; The entry jumps to one of them: RUN=1 the PUSHA at 0000:6426, RUN=2 the VERR
; at 073E:0CD3.
%include "dos.inc"

%ifndef RUN
  %define RUN 1
%endif

; Places an instruction at offset %1 of the current segment.
%macro AT 2+
    times %1 - ($ - $$) nop
    %2
%endmacro

MZ_BEGIN
CODE_SEG main
AT 0x0243, arpl [bx+si+0x2e], bp                    ; arpl word ptr [bx + si + 0x2e], bp
AT 0x0248, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x0251, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x0253, insw                                     ; insw word ptr es:[di], dx
AT 0x0254, outsw                                    ; outsw dx, word ptr [si]
AT 0x0255, outsb                                    ; outsb dx, byte ptr [si]
AT 0x0256, arpl [0x6f76], bp                        ; arpl word ptr [0x6f76], bp
AT 0x025A, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x025C, insw                                     ; insw word ptr es:[di], dx
AT 0x025D, outsw                                    ; outsw dx, word ptr [si]
AT 0x025E, outsb                                    ; outsb dx, byte ptr [si]
AT 0x0263, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x0267, outsw                                    ; outsw dx, word ptr [si]
AT 0x026C, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x026E, bound sp, [bx+di+0x6e]                   ; bound sp, dword ptr [bx + di + 0x6e]
AT 0x0275, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x0277, bound sp, [bx+di+0x73]                   ; bound sp, dword ptr [bx + di + 0x73]
AT 0x027D, outsw                                    ; outsw dx, word ptr [si]
AT 0x027E, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x0287, arpl [bx+di], cx                         ; arpl word ptr [bx + di], cx
AT 0x0289, bound si, [bp+si+0x69]                   ; bound si, dword ptr [bp + si + 0x69]
AT 0x028C, outsb                                    ; outsb dx, byte ptr [si]
AT 0x0291, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x029A, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x02A3, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x02AC, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x02AE, insw                                     ; insw word ptr es:[di], dx
AT 0x02AF, popa                                     ; popaw 
AT 0x02B5, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x02B7, bound bp, [bx+0x6e]                      ; bound bp, dword ptr [bx + 0x6e]
AT 0x02BE, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x02C0, bound bp, [bx+0x6e]                      ; bound bp, dword ptr [bx + 0x6e]
AT 0x02C7, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x02C9, bound bp, [bx+0x6e]                      ; bound bp, dword ptr [bx + 0x6e]
AT 0x02D0, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x02D2, bound bp, [bx+0x6e]                      ; bound bp, dword ptr [bx + 0x6e]
AT 0x02D9, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x02DB, bound bp, [bx+0x6e]                      ; bound bp, dword ptr [bx + 0x6e]
AT 0x02E1, outsw                                    ; outsw dx, word ptr [si]
AT 0x02E2, arpl [bx+si], cx                         ; arpl word ptr [bx + si], cx
AT 0x02E4, bound bp, [bx+0x6e]                      ; bound bp, dword ptr [bx + 0x6e]
AT 0x02EB, arpl [bx+di], cx                         ; arpl word ptr [bx + di], cx
AT 0x02ED, bound bp, [bx+0x6e]                      ; bound bp, dword ptr [bx + 0x6e]
AT 0x02F5, arpl [bx+di], cx                         ; arpl word ptr [bx + di], cx
AT 0x02F7, bound bp, [bx+0x6e]                      ; bound bp, dword ptr [bx + 0x6e]
AT 0x128E, insw                                     ; insw word ptr es:[di], dx
AT 0x128F, outsw                                    ; outsw dx, word ptr [si]
AT 0x1290, outsb                                    ; outsb dx, byte ptr [si]
AT 0x129A, bound bp, [0x7073]                       ; bound bp, dword ptr [0x7073]
AT 0x12A0, arpl [0x7073], bp                        ; arpl word ptr [0x7073], bp
AT 0x438F, insb                                     ; insb byte ptr es:[di], dx
AT 0x4390, xor [gs:0x7073], bp                      ; xor word ptr gs:[0x7073], bp
AT 0x50E0, popa                                     ; popaw 
AT 0x50E3, bound bp, [cs:si+0x6b]                   ; bound bp, dword ptr cs:[si + 0x6b]
AT 0x51CF, popa                                     ; popaw 
AT 0x51D4, popa                                     ; popaw 
AT 0x51D7, insb                                     ; insb byte ptr es:[di], dx
AT 0x51E3, imul esp, [bx+0x68], 0x70732e32          ; imul esp, dword ptr [bx + 0x68], 0x70732e32
AT 0x51ED, imul esp, [bx+0x68], 0x70732e33          ; imul esp, dword ptr [bx + 0x68], 0x70732e33
AT 0x51F7, bound bp, [bx+0x6d]                      ; bound bp, dword ptr [bx + 0x6d]
AT 0x51FA, bound si, [bx+di]                        ; bound si, dword ptr [bx + di]
AT 0x5201, bound bp, [bx+0x6d]                      ; bound bp, dword ptr [bx + 0x6d]
AT 0x5204, bound si, [bp+si]                        ; bound si, dword ptr [bp + si]
AT 0x520B, bound bp, [bx+0x6d]                      ; bound bp, dword ptr [bx + 0x6d]
AT 0x520E, bound si, [bp+di]                        ; bound si, dword ptr [bp + di]
AT 0x5217, outsw                                    ; outsw dx, word ptr [si]
AT 0x5218, outsw                                    ; outsw dx, word ptr [si]
AT 0x5222, outsw                                    ; outsw dx, word ptr [si]
AT 0x5223, outsw                                    ; outsw dx, word ptr [si]
AT 0x522D, outsw                                    ; outsw dx, word ptr [si]
AT 0x522E, outsw                                    ; outsw dx, word ptr [si]
AT 0x5245, insb                                     ; insb byte ptr es:[di], dx
AT 0x524F, insb                                     ; insb byte ptr es:[di], dx
AT 0x5259, insb                                     ; insb byte ptr es:[di], dx
AT 0x5263, insb                                     ; insb byte ptr es:[di], dx
AT 0x526E, insb                                     ; insb byte ptr es:[di], dx
AT 0x5279, insb                                     ; insb byte ptr es:[di], dx
AT 0x5284, insb                                     ; insb byte ptr es:[di], dx
AT 0x52B3, bound si, [bp+si+0x69]                   ; bound si, dword ptr [bp + si + 0x69]
AT 0x52B6, outsb                                    ; outsb dx, byte ptr [si]
AT 0x52C0, bound si, [bp+si+0x69]                   ; bound si, dword ptr [bp + si + 0x69]
AT 0x52C3, outsb                                    ; outsb dx, byte ptr [si]
AT 0x52CD, bound si, [bp+si+0x69]                   ; bound si, dword ptr [bp + si + 0x69]
AT 0x52D0, outsb                                    ; outsb dx, byte ptr [si]
AT 0x52E5, popa                                     ; popaw 
AT 0x52E7, insw                                     ; insw word ptr es:[di], dx
AT 0x52EE, outsw                                    ; outsw dx, word ptr [si]
AT 0x52FC, bound bp, [cs:si+0x6b]                   ; bound bp, dword ptr cs:[si + 0x6b]
AT 0x5303, popa                                     ; popaw 
AT 0x5304, bound ebp, [cs:si+0x6b]                  ; bound ebp, qword ptr cs:[si + 0x6b]
AT 0x530C, bound sp, [bp+0x2e]                      ; bound sp, dword ptr [bp + 0x2e]
AT 0x530F, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x5315, arpl [bp+0x2e], sp                       ; arpl word ptr [bp + 0x2e], sp
AT 0x5318, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x531E, popa                                     ; popaw 
AT 0x531F, bound ebp, [cs:si+0x6b]                  ; bound ebp, qword ptr cs:[si + 0x6b]
AT 0x5327, bound sp, [bp+0x2e]                      ; bound sp, dword ptr [bp + 0x2e]
AT 0x532A, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x5330, arpl [bp+0x2e], sp                       ; arpl word ptr [bp + 0x2e], sp
AT 0x5333, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x5339, popa                                     ; popaw 
AT 0x533A, bound ebp, [cs:si+0x6b]                  ; bound ebp, qword ptr cs:[si + 0x6b]
AT 0x5342, bound sp, [bp+0x2e]                      ; bound sp, dword ptr [bp + 0x2e]
AT 0x5345, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x534B, arpl [bp+0x2e], sp                       ; arpl word ptr [bp + 0x2e], sp
AT 0x534E, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x5354, popa                                     ; popaw 
AT 0x5355, bound ebp, [cs:si+0x6b]                  ; bound ebp, qword ptr cs:[si + 0x6b]
AT 0x535D, bound sp, [bp+0x2e]                      ; bound sp, dword ptr [bp + 0x2e]
AT 0x5360, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x5366, arpl [bp+0x2e], sp                       ; arpl word ptr [bp + 0x2e], sp
AT 0x5369, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x536F, popa                                     ; popaw 
AT 0x5370, bound ebp, [cs:si+0x6b]                  ; bound ebp, qword ptr cs:[si + 0x6b]
AT 0x5378, bound sp, [bp+0x2e]                      ; bound sp, dword ptr [bp + 0x2e]
AT 0x537B, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x5381, arpl [bp+0x2e], sp                       ; arpl word ptr [bp + 0x2e], sp
AT 0x5384, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x538A, popa                                     ; popaw 
AT 0x538B, bound ebp, [cs:si+0x6b]                  ; bound ebp, qword ptr cs:[si + 0x6b]
AT 0x5393, bound sp, [bp+0x2e]                      ; bound sp, dword ptr [bp + 0x2e]
AT 0x5396, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x539C, arpl [bp+0x2e], sp                       ; arpl word ptr [bp + 0x2e], sp
AT 0x539F, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x53A5, popa                                     ; popaw 
AT 0x53A6, bound ebp, [cs:si+0x6b]                  ; bound ebp, qword ptr cs:[si + 0x6b]
AT 0x53AE, bound sp, [bp+0x2e]                      ; bound sp, dword ptr [bp + 0x2e]
AT 0x53B1, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x53B7, arpl [bp+0x2e], sp                       ; arpl word ptr [bp + 0x2e], sp
AT 0x53BA, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x53C0, popa                                     ; popaw 
AT 0x53C1, bound ebp, [cs:si+0x6b]                  ; bound ebp, qword ptr cs:[si + 0x6b]
AT 0x53C9, bound sp, [bp+0x2e]                      ; bound sp, dword ptr [bp + 0x2e]
AT 0x53CC, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x53D2, arpl [bp+0x2e], sp                       ; arpl word ptr [bp + 0x2e], sp
AT 0x53D5, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x53DB, popa                                     ; popaw 
AT 0x53DC, bound ebp, [cs:si+0x6b]                  ; bound ebp, qword ptr cs:[si + 0x6b]
AT 0x53E4, bound sp, [bp+0x2e]                      ; bound sp, dword ptr [bp + 0x2e]
AT 0x53E7, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x53ED, arpl [bp+0x2e], sp                       ; arpl word ptr [bp + 0x2e], sp
AT 0x53F0, bound bp, [si+0x6b]                      ; bound bp, dword ptr [si + 0x6b]
AT 0x53F9, bound bp, [cs:si+0x6b]                   ; bound bp, dword ptr cs:[si + 0x6b]
AT 0x5403, bound bp, [cs:si+0x6b]                   ; bound bp, dword ptr cs:[si + 0x6b]
AT 0x540D, bound bp, [cs:si+0x6b]                   ; bound bp, dword ptr cs:[si + 0x6b]
AT 0x5475, popa                                     ; popaw 
AT 0x547E, popa                                     ; popaw 
AT 0x5989, insb                                     ; insb byte ptr es:[di], dx
AT 0x598A, popa                                     ; popaw 
AT 0x598B, popa                                     ; popaw 
AT 0x5990, insb                                     ; insb byte ptr es:[di], dx
AT 0x5994, outsw                                    ; outsw dx, word ptr [si]
AT 0x5B4D, outsw                                    ; outsw dx, word ptr [si]
AT 0x5D74, insb                                     ; insb byte ptr es:[di], dx
AT 0x6360, bound sp, [bx+si]                        ; bound sp, dword ptr [bx + si]
AT 0x6426, pusha                                    ; pushaw 
AT 0x64E8, bound sp, [bx+si]                        ; bound sp, dword ptr [bx + si]
AT 0x6666, insb                                     ; insb byte ptr es:[di], dx
AT 0x6A36, insb                                     ; insb byte ptr es:[di], dx
AT 0x6A37, popa                                     ; popaw 
AT 0x6A38, popa                                     ; popaw 
AT 0x6A3A, arpl [cs:bp+0x67], sp                    ; arpl word ptr cs:[bp + 0x67], sp
    times 0x6ACA - ($ - $$) nop
%if RUN == 1
    jmp 0x6426
%else
    JMP_FAR rt, 0x0CD3
%endif
    times 0x6D8E - ($ - $$) nop

CODE_SEG vec
    times 0x2E nop

CODE_SEG con
    times 0x61F nop

CODE_SEG rt
AT 0x01F6, aaa                                      ; aaa 
AT 0x01FE, aas                                      ; aas 
AT 0x0206, insw                                     ; insw word ptr es:[di], dx
AT 0x0207, and [gs:di+0x72], ah                     ; and byte ptr gs:[di + 0x72], ah
AT 0x0211, popa                                     ; popaw 
AT 0x0223, outsw                                    ; outsw dx, word ptr [si]
AT 0x023C, popa                                     ; popaw 
AT 0x023D, outsb                                    ; outsb dx, byte ptr [si]
AT 0x0C17, lahf                                     ; lahf 
AT 0x0C2C, loope 0xc2d                              ; loope 0xc2d
AT 0x0CD3, verr [bx+si+0x186]                       ; verr word ptr [bx + si + 0x186]
AT 0x0CDA, daa                                      ; daa 
    times 0x1080 - ($ - $$) nop

DATA_SEG data
    times 0x21D0 db 0

STACK_SEG stk, 0x4000
MZ_END main, 0x6ACA, data
