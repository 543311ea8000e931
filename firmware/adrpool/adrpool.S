/* adrpool.S: ADR instructions that point into a literal area which a load
 * right after them reads (one word, two words by a doubleword load, two
 * ADRs into one area), for the assembler-source export. */
    .syntax unified
    .thumb
    .text
    .global main
    .type main, %function
    .thumb_func
main:
    push {r4, lr}
    bl pool_dual
    mov r4, r0
    bl pool_word
    adds r4, r4, r0
    bl pool_two
    adds r0, r4, r0
    pop {r4, pc}
    .size main, .-main

    /* A doubleword load through the ADR's register: two pool words. */
    .global pool_dual
    .type pool_dual, %function
    .thumb_func
pool_dual:
    adr r0, 1f
    ldrd r1, r2, [r0]
    adds r0, r1, r2
    ldr r3, =0x12345678
    adds r0, r0, r3
    bx lr
    .align 2
1:  .word 0x11111111
    .word 0x22222222
    .pool
    .size pool_dual, .-pool_dual

    /* A 32-bit ADR and a word load two instructions later. */
    .global pool_word
    .type pool_word, %function
    .thumb_func
pool_word:
    adr.w r2, 2f
    nop
    ldr r0, [r2]
    bx lr
    .align 2
2:  .word 0x33333333
    .size pool_word, .-pool_word

    /* Two ADRs into one literal area: the second lies past the first's word. */
    .global pool_two
    .type pool_two, %function
    .thumb_func
pool_two:
    adr r0, 3f
    ldr r1, [r0]
    adr r2, 4f
    ldr r3, [r2]
    adds r0, r1, r3
    bx lr
    .align 2
3:  .word 0x44444444
4:  .word 0x55555555
    .size pool_two, .-pool_two
