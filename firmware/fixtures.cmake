# The firmware fixtures. Names say program_arch_optimisation_dwarf; the
# table in README.md lists each with its flags and memory map. Tests rely
# on these names: add fixtures, do not rename them.

set(_demo demo/main.c demo/shapes.c demo/calc.c)
set(_cxx cxx/main.cpp cxx/shapes.cpp cxx/support.cpp)

zelta_firmware(NAME demo_cm3_O0_dw5 ARCH cm3 SOURCES ${_demo}
               CFLAGS -O0 -g3 -gdwarf-5 STACK_USAGE)
zelta_firmware(NAME demo_cm3_O2_dw4 ARCH cm3 SOURCES ${_demo}
               CFLAGS -O2 -g -gdwarf-4 STACK_USAGE)
zelta_firmware(NAME demo_cm3_O0_dw2 ARCH cm3 SOURCES ${_demo}
               CFLAGS -O0 -g -gdwarf-2 -gstrict-dwarf)
zelta_firmware(NAME demo_cm4f_O0_dw5 ARCH cm4f SOURCES ${_demo}
               CFLAGS -O0 -g -gdwarf-5)
zelta_firmware(NAME demo_rv32_O0_dw5 ARCH rv32 SOURCES ${_demo}
               CFLAGS -O0 -g -gdwarf-5)
zelta_firmware(NAME demo_rv64_O0_dw5 ARCH rv64 SOURCES ${_demo}
               CFLAGS -O0 -g -gdwarf-5)
zelta_firmware(NAME demo_cm3be_O0_dw5 ARCH cm3be SOURCES ${_demo}
               CFLAGS -O0 -g -gdwarf-5)
zelta_firmware(NAME demo_cm3_clang_O0_dw5 ARCH clang-cm3 SOURCES ${_demo}
               CFLAGS -O0 -g -gdwarf-5)
zelta_firmware(NAME demo_cm3_clang_O2_dw5 ARCH clang-cm3 SOURCES ${_demo}
               CFLAGS -O2 -g -gdwarf-5)
zelta_firmware(NAME cxx_cm3_O0_dw5 ARCH cm3 SOURCES ${_cxx}
               CFLAGS -O0 -g -gdwarf-5)
zelta_firmware(NAME cxx_cm3_O0_dw4_types ARCH cm3 SOURCES ${_cxx}
               CFLAGS -O0 -g -gdwarf-4 -fdebug-types-section)
# Optimised C++ whose inline chains (lambdas applied by templates, split
# expansions) the reader must give as addr2line gives them.
zelta_firmware(NAME inline_cm3_O2_dw5 ARCH cm3 SOURCES inline/inline_app.cpp
               CFLAGS -O2 -g -gdwarf-5)
zelta_firmware(NAME inline_rv64_O2_dw5 ARCH rv64 SOURCES inline/inline_app.cpp
               CFLAGS -O2 -g -gdwarf-5)
# Optimised C whose structures and arrays of over 8 bytes the compiler
# keeps in pieces (registers, computed values, values on entry, pieces
# kept nowhere), one of them behind a pointer it keeps nowhere; and C++
# whose local is the value a reference's target had on entry.
zelta_firmware(NAME values_cm3_O2_dw5 ARCH cm3 SOURCES values/values.c values/entry.cpp
               CFLAGS -O2 -g -gdwarf-5)
zelta_firmware(NAME values_rv32_O2_dw5 ARCH rv32 SOURCES values/values.c values/entry.cpp
               CFLAGS -O2 -g -gdwarf-5)
# Code at address 0: the vector table is the first function of .text.
zelta_firmware(NAME zero_cm3_O1_dw5 ARCH cm3
               SOURCES zero/zero_start.c zero/zero_main.c startup/crt_init.c
               CFLAGS -O1 -g -gdwarf-5 LDSCRIPT zero/zero_at_0.ld NO_STARTUP)
# main called by the reset handler of its own unit: clang copies main's
# body there and keeps main's code too (main an abstract entry).
zelta_firmware(NAME inmain_cm3_clang_O2_dw5 ARCH clang-cm3 SOURCES inmain/inmain.c ELF_ONLY
               CFLAGS -O2 -g -gdwarf-5 NO_STARTUP)

# Names and paths that hash alike (names/Bz.c and names/CY.c, their globals
# and functions), and RV64 code 4 GiB above the rest (names/far.c).
zelta_firmware(NAME names_cm3_O0_dw5 ARCH cm3
               SOURCES names/main.c names/Bz.c names/CY.c
               CFLAGS -O0 -g -gdwarf-5)
zelta_firmware(NAME far_rv64_O0_dw5 ARCH rv64 SOURCES names/far.c ELF_ONLY
               LDSCRIPT ld/riscv_far.ld CFLAGS -O0 -g -gdwarf-5)

# Hard-float RISC-V: the FP/atomics program and the demo, optimised.
zelta_firmware(NAME fpu_rv32imafc_O2_dw5 ARCH rv32imafc SOURCES fpu/fpu.c
               CFLAGS -O2 -g -gdwarf-5 -fno-math-errno)
zelta_firmware(NAME fpu_rv64gc_O2_dw5 ARCH rv64gc SOURCES fpu/fpu.c
               CFLAGS -O2 -g -gdwarf-5 -fno-math-errno)
zelta_firmware(NAME demo_rv64gc_O2_dw5 ARCH rv64gc SOURCES ${_demo}
               CFLAGS -O2 -g -gdwarf-5)
# Words of the custom-0 opcode space (.insn) that only a disassembly
# script decodes; the program keeps them linked and never runs them.
zelta_firmware(NAME custom0_rv32_O0_dw5 ARCH rv32 SOURCES custom0/custom0.c
               CFLAGS -O0 -g -gdwarf-5)

# The symbol windows' benchmark program: a function with 500 locals stepped
# through in a loop, and arrays of 300 to 100,000 elements.
zelta_firmware(NAME symbench_rv32 ARCH rv32 SOURCES symbench/symbench.c
               CFLAGS -O0 -g -gdwarf-5)
# A header's static helper compiled into two units: its lines have code in
# two functions of one program.
zelta_firmware(NAME twice_cm3_O0_dw5 ARCH cm3 SOURCES twice/main.c twice/left.c twice/right.c
               CFLAGS -O0 -g -gdwarf-5)
# A 128 MiB array in its debug information only (no bits, no memory there).
zelta_firmware(NAME cube_cm3_O0_dw5 ARCH cm3 SOURCES cube/cube_main.c
               CFLAGS -O0 -g -gdwarf-5 LDFLAGS -Wl,--section-start=.cube=0x60000000)

# Bit-fields: signed and unsigned, across bytes and words, packed; with the
# DWARF 5 and the DWARF 2 bit offsets, little- and big-endian; and RISC-V
# code without compressed instructions (every instruction 4-aligned). The
# tests that read them name them: they stay out of the fixture list.
foreach(_bf cm3_O0_dw5 cm3_O0_dw2 cm3be_O0_dw5 cm3be_O0_dw2 rv32_O0_dw5)
  string(REGEX MATCH "^[a-z0-9]+" _arch ${_bf})
  string(REGEX MATCH "dw[0-9]$" _dw ${_bf})
  string(SUBSTRING ${_dw} 2 1 _ver)
  zelta_firmware(NAME bitfield_${_bf} ARCH ${_arch} SOURCES bitfield/bitfield.c ELF_ONLY
                 CFLAGS -O0 -g -gdwarf-${_ver} -gstrict-dwarf)
endforeach()
zelta_firmware(NAME bitfield_rv32i_O0_dw5 ARCH rv32 SOURCES bitfield/bitfield.c ELF_ONLY
               CFLAGS -O0 -g -gdwarf-5 -march=rv32ima_zicsr)
# newlib's stdio with the program's own system calls: every system call has
# its defining unit here and declarations in newlib's units.
zelta_firmware(NAME newlibio_cm4f_O2_dw5 ARCH cm4f NEWLIB SOURCES newlibio/newlibio.c ELF_ONLY
               CFLAGS -O2 -g -gdwarf-5)
zelta_firmware(NAME newlibio_cm3_O0_dw4 ARCH cm3 NEWLIB SOURCES newlibio/newlibio.c ELF_ONLY
               CFLAGS -O0 -g -gdwarf-4)
