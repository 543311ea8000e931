/* rtos_port.S - the scheduler's exception handlers: SVC 0 starts the first
 * task, SVC 1 yields, PendSV switches tasks. The software-saved part of a task's frame is
 * R4-R11 and its EXC_RETURN, below S16-S31 when the task used the FPU
 * (EXC_RETURN bit 4 clear: the hardware stacked an extended frame, lazily). */
    .syntax unified
    .thumb
    .text

    .global SVC_Handler
    .type SVC_Handler, %function
    .thumb_func
SVC_Handler:
    /* SVC 1 (yield) pends PendSV, which tail-chains; SVC 0 starts the
     * first task. The number is in the SVC instruction before the stacked PC. */
    tst lr, #4
    ite eq
    mrseq r0, msp
    mrsne r0, psp
    ldr r1, [r0, #24]
    ldrb r1, [r1, #-2]
    cbz r1, 1f
    ldr r2, =0xE000ED04
    mov r3, #0x10000000
    str r3, [r2]
    bx lr
1:
    ldr r1, =g_current
    ldr r2, [r1]
    ldr r0, [r2]
    ldmia r0!, {r4-r11, lr}
    msr psp, r0
    isb
    bx lr

    .global PendSV_Handler
    .type PendSV_Handler, %function
    .thumb_func
PendSV_Handler:
    mrs r0, psp
    isb
#if defined(__ARM_FP)
    tst lr, #0x10
    bne 1f
    vstmdb r0!, {s24-s31}
    vstmdb r0!, {s16-s23}
1:
#endif
    stmdb r0!, {r4-r11, lr}
    ldr r1, =g_current
    ldr r2, [r1]
    str r0, [r2]
    mov r0, #0x40
    msr basepri, r0
    dsb
    isb
    bl rtos_switch_context
    mov r0, #0
    msr basepri, r0
    ldr r1, =g_current
    ldr r2, [r1]
    ldr r0, [r2]
    ldmia r0!, {r4-r11, lr}
#if defined(__ARM_FP)
    tst lr, #0x10
    bne 2f
    vldmia r0!, {s16-s23}
    vldmia r0!, {s24-s31}
2:
#endif
    msr psp, r0
    isb
    /* The next task is restored: the point a timeline marks as a task
     * switch. A plain label, so PendSV_Handler stays one function. */
    .global ctx_switch_done
ctx_switch_done:
    bx lr
    .ltorg
