/* nosym_cm3.S: det_call_nosym calls nosym_code, code that carries no
 * function symbol (a plain label: no type, no size). */
    .syntax unified
    .thumb
    .text

    .global det_call_nosym
    .type det_call_nosym, %function
    .thumb_func
det_call_nosym:
    .cfi_startproc
    push {r4, lr}
    .cfi_def_cfa_offset 8
    .cfi_offset 4, -8
    .cfi_offset 14, -4
    bl nosym_code
    pop {r4, pc}
    .cfi_endproc
    .size det_call_nosym, . - det_call_nosym

nosym_code:
    adds r0, r0, #1
    adds r0, r0, #2
    bx lr
