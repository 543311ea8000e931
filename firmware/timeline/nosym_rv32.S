/* nosym_rv32.S: det_call_nosym calls nosym_code, code that carries no
 * function symbol (a plain label: no type, no size). */
    .text

    .global det_call_nosym
    .type det_call_nosym, @function
det_call_nosym:
    .cfi_startproc
    addi sp, sp, -16
    .cfi_def_cfa_offset 16
    sw ra, 12(sp)
    .cfi_offset 1, -4
    call nosym_code
    lw ra, 12(sp)
    addi sp, sp, 16
    .cfi_def_cfa_offset 0
    ret
    .cfi_endproc
    .size det_call_nosym, . - det_call_nosym

nosym_code:
    addi a0, a0, 1
    addi a0, a0, 2
    ret
