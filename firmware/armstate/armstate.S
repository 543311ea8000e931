/* armstate.S: a Cortex-R4 program that mixes ARM and Thumb code. A Thumb
 * function jumps through a word table whose entries lead to code in both
 * states (an even entry to ARM code, an odd one to Thumb code), for the
 * assembler-source export. Built without the Cortex-M start-up code. */
    .syntax unified
    .cpu cortex-r4
    .text

    .arm
    .global Reset_Handler
    .type Reset_Handler, %function
Reset_Handler:
    ldr sp, =0x20001000
    mov r0, #0
    blx dispatch
1:  b 1b
    .size Reset_Handler, .-Reset_Handler

    /* dispatch (case in r0): through the word table after the load. */
    .thumb
    .global dispatch
    .type dispatch, %function
    .thumb_func
dispatch:
    cmp r0, #1
    bhi dispatch_none
    adr r1, dispatch_table
    ldr.w pc, [r1, r0, lsl #2]
    .p2align 2
dispatch_table:
    .word arm_case
    .word thumb_case + 1
dispatch_none:
    movs r0, #0
    bx lr
    .size dispatch, .-dispatch

    .arm
    .global arm_case
    .type arm_case, %function
arm_case:
    mov r0, #1
    bx lr
    .size arm_case, .-arm_case

    .thumb
    .global thumb_case
    .type thumb_case, %function
    .thumb_func
thumb_case:
    movs r0, #2
    bx lr
    .size thumb_case, .-thumb_case
