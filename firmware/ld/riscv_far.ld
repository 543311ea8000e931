/* The RISC-V memory map of riscv_virt.ld with code 4 GiB above the rest:
 * .near_code sits at 0x80010000 and .far_code at 0x180010000, so the two
 * start addresses agree in their low 32 bits. A test fixture only: nothing
 * runs the far code. */
OUTPUT_ARCH(riscv)
ENTRY(_start)

MEMORY
{
    RAM (rwx) : ORIGIN = 0x80000000, LENGTH = 128M
    FAR (rx)  : ORIGIN = 0x180000000, LENGTH = 1M
}

__stack_size = 0x2000;

SECTIONS
{
    .text :
    {
        KEEP(*(.text.start))
        *(.text .text.*)
    } > RAM

    .near_code 0x80010000 :
    {
        *(.near_code)
    } > RAM

    .far_code 0x180010000 :
    {
        *(.far_code)
    } > FAR

    .rodata :
    {
        . = ALIGN(8);
        *(.rodata .rodata.*)
        *(.srodata .srodata.*)
        . = ALIGN(8);
    } > RAM

    .init_array :
    {
        . = ALIGN(8);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    } > RAM

    .data :
    {
        . = ALIGN(8);
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(8);
        /* gp reaches +-2K around it: small data sits within that window. */
        __global_pointer$ = . + 0x800;
        *(.sdata .sdata.*)
        . = ALIGN(8);
        __data_end = .;
    } > RAM
    __data_load = LOADADDR(.data);

    .ramfunc :
    {
        . = ALIGN(8);
        __ramfunc_start = .;
        *(.ramfunc .ramfunc.*)
        . = ALIGN(8);
        __ramfunc_end = .;
    } > RAM
    __ramfunc_load = LOADADDR(.ramfunc);

    .bss (NOLOAD) :
    {
        . = ALIGN(8);
        __bss_start = .;
        *(.sbss .sbss.*)
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(8);
        __bss_end = .;
    } > RAM

    .stack (NOLOAD) :
    {
        . = ALIGN(16);
        __stack_limit = .;
        . = . + __stack_size;
        __stack_top = .;
    } > RAM

    __heap_start = __stack_top;
    __heap_end = ORIGIN(RAM) + LENGTH(RAM);
}
