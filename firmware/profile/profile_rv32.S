/* profile_rv32.S: functions with trailing NOPs and conditional branches. */
  .option norvc
  .text

  .global nop_tail
  .type nop_tail, @function
nop_tail:
  addi a0, a0, 1
  ret
  nop
  nop
  .size nop_tail, .-nop_tail

  .global nop_pool
  .type nop_pool, @function
nop_pool:
  lui a1, %hi(1f)
  lw a1, %lo(1f)(a1)
  add a0, a0, a1
  ret
  nop
  nop
1:
  .word 0x12345678
  .size nop_pool, .-nop_pool

  .global branches
  .type branches, @function
branches:
  bge a0, zero, 1f    /* always taken: x >= 0 */
  addi a0, a0, 100
1:
  blt a0, zero, 2f    /* never taken */
  addi a0, a0, 2
2:
  ret
  .size branches, .-branches
