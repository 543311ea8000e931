/* rtos_port_rv32.S - the cooperative task switch on RISC-V (RV32): a task's
 * saved frame is 16 words below its stack pointer, ra at 0 and s0-s11 at
 * 4 to 48 (the rest keeps the stack 16-byte aligned); the saved ra is
 * where the task goes on. */
    .text
    /* No linker relaxation here: it would shrink calls and address loads
     * after the assembler wrote each function's size into the debug
     * information. */
    .option norelax

    .global rtos_port_switch
    .type rtos_port_switch, @function
rtos_port_switch:
    addi sp, sp, -64
    sw ra, 0(sp)
    sw s0, 4(sp)
    sw s1, 8(sp)
    sw s2, 12(sp)
    sw s3, 16(sp)
    sw s4, 20(sp)
    sw s5, 24(sp)
    sw s6, 28(sp)
    sw s7, 32(sp)
    sw s8, 36(sp)
    sw s9, 40(sp)
    sw s10, 44(sp)
    sw s11, 48(sp)
    la t0, g_current
    lw t1, 0(t0)
    sw sp, 0(t1)
    call rtos_switch_context
    /* fall through: resume g_current, which may be the same task */
    .size rtos_port_switch, . - rtos_port_switch

    .global rtos_port_start
    .type rtos_port_start, @function
rtos_port_start:
    la t0, g_current
    lw t1, 0(t0)
    lw sp, 0(t1)
    lw ra, 0(sp)
    lw s0, 4(sp)
    lw s1, 8(sp)
    lw s2, 12(sp)
    lw s3, 16(sp)
    lw s4, 20(sp)
    lw s5, 24(sp)
    lw s6, 28(sp)
    lw s7, 32(sp)
    lw s8, 36(sp)
    lw s9, 40(sp)
    lw s10, 44(sp)
    lw s11, 48(sp)
    addi sp, sp, 64
    ret
    .size rtos_port_start, . - rtos_port_start

/* A new task's first return lands here: the entry (s1) with its argument
 * (s0); a task that returns stops in rtos_task_exit. */
    .global rtos_task_entry
    .type rtos_task_entry, @function
rtos_task_entry:
    mv a0, s0
    jalr s1
    call rtos_task_exit
    .size rtos_task_entry, . - rtos_task_entry
