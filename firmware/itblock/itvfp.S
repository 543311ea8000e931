/* Floating-point and multi-register instructions inside IT blocks: the
   disassembler must keep each block's conditions across them. */
        .syntax unified
        .thumb
        .fpu fpv4-sp-d16
        .text
        .global main
        .type main, %function
        .thumb_func
main:
        movs    r0, #0
        cmp     r0, #1
        itt     gt
        vmovgt.f32 s16, #1.0
        movgt   r4, #1
        ite     eq
        vaddeq.f32 s0, s1, s2
        movne   r5, #2
        ittt    ne
        vmovne  r1, s3
        addne   r2, r2, #1
        vldrne  s4, [r0, #8]
        it      eq
        vstmdbeq r0!, {s16-s31}
        it      ne
        vldmiane r0!, {s16-s31}
        itete   lt
        vmovlt.f32 s5, s6
        movge   r6, r7
        vmullt.f32 s7, s8, s9
        subge   r3, r3, #1
        it      ne
        vstmdbne r1!, {s0-s31}
        itt     mi
        vpushmi {s16-s17}
        vpopmi  {s16-s17}
        itet    hi
        vcmphi.f32 s0, s1
        vmrsls  APSR_nzcv, fpscr
        movhi   r0, #3
        bx      lr
        .size main, .-main

