/* profile_cm3.S: functions with trailing NOPs and conditional code. */
  .syntax unified
  .thumb
  .text

  .global nop_tail
  .type nop_tail, %function
  .thumb_func
nop_tail:
  adds r0, r0, #1
  bx lr
  nop
  nop
  .size nop_tail, .-nop_tail

  .global nop_pool
  .type nop_pool, %function
  .thumb_func
nop_pool:
  ldr r1, 1f
  adds r0, r0, r1
  bx lr
  nop
  nop
  .p2align 2
1:
  .word 0x12345678
  .size nop_pool, .-nop_pool

  .global branches
  .type branches, %function
  .thumb_func
branches:
  cmp r0, #0
  bge 1f              /* always taken: x >= 0 */
  adds r0, r0, #100
1:
  cmp r0, #0
  blt 2f              /* never taken */
  adds r0, r0, #2
2:
  tst r0, #1
  ite ne
  addne r0, r0, #4    /* runs on odd x */
  subeq r0, r0, #4    /* runs on even x */
  bx lr
  .size branches, .-branches
