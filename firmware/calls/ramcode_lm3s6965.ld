/* The Cortex-M script (ld/cortexm_lm3s6965.ld) with code that only the
 * running target holds: .ramcode in SRAM is NOLOAD (the file has no bytes of
 * it); the program copies it there from .ramcode_image in flash.
 *
 * Cortex-M memory map of the QEMU lm3s6965evb board:
 * 256K flash at 0x00000000 (vector table first), 64K SRAM at 0x20000000.
 * .data and .ramfunc run from SRAM and are loaded from flash; the start-up
 * code copies them using the __*_load/__*_start/__*_end symbols below. */
ENTRY(Reset_Handler)

MEMORY
{
    FLASH (rx)  : ORIGIN = 0x00000000, LENGTH = 256K
    RAM   (rwx) : ORIGIN = 0x20000000, LENGTH = 64K
}

__stack_size = 0x1000;

SECTIONS
{
    .isr_vector :
    {
        KEEP(*(.isr_vector))
    } > FLASH

    .text :
    {
        *(.text .text.*)
        *(.glue_7) *(.glue_7t)
        KEEP(*(.init)) KEEP(*(.fini))
    } > FLASH

    .ramcode_image :
    {
        . = ALIGN(4);
        __ramcode_image_start = .;
        KEEP(*(.ramcode_image))
        . = ALIGN(4);
    } > FLASH

    .rodata :
    {
        . = ALIGN(4);
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > FLASH

    .ARM.extab : { *(.ARM.extab* .gnu.linkonce.armextab.*) } > FLASH
    .ARM.exidx :
    {
        __exidx_start = .;
        *(.ARM.exidx* .gnu.linkonce.armexidx.*)
        __exidx_end = .;
    } > FLASH

    .init_array :
    {
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    } > FLASH

    .data :
    {
        . = ALIGN(4);
        __data_start = .;
        *(.data .data.*)
        . = ALIGN(4);
        __data_end = .;
    } > RAM AT > FLASH
    __data_load = LOADADDR(.data);

    /* Code that must run from SRAM (e.g. while flash is busy). */
    .ramfunc :
    {
        . = ALIGN(4);
        __ramfunc_start = .;
        *(.ramfunc .ramfunc.*)
        . = ALIGN(4);
        __ramfunc_end = .;
    } > RAM AT > FLASH
    __ramfunc_load = LOADADDR(.ramfunc);

    .bss (NOLOAD) :
    {
        . = ALIGN(4);
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > RAM

    .ramcode (NOLOAD) :
    {
        . = ALIGN(4);
        __ramcode_start = .;
        *(.ramcode)
        . = ALIGN(4);
        __ramcode_end = .;
    } > RAM

    .stack (NOLOAD) :
    {
        . = ALIGN(8);
        __stack_limit = .;
        . = . + __stack_size;
        . = ALIGN(8);
        __stack_top = .;
    } > RAM

    __heap_start = __stack_top;
    __heap_end = ORIGIN(RAM) + LENGTH(RAM);
}
