// dwarf_const.h: the DWARF numbers (tags, attributes, forms, expression
// operations) that the library and the model read; the one place they live.
#pragma once

// The values are those stored in the files, so they can't be renumbered. The list is a selection:
// a file may hold tags that have no name here, and a switch over them needs a default.
enum DW_TAG {
  DW_TAG_array_type = 0x01, DW_TAG_class_type = 0x02, DW_TAG_enumeration_type = 0x04,
  DW_TAG_formal_parameter = 0x05, DW_TAG_label = 0x0a, DW_TAG_lexical_block = 0x0b, DW_TAG_member = 0x0d,
  DW_TAG_pointer_type = 0x0f, DW_TAG_reference_type = 0x10, DW_TAG_compile_unit = 0x11,
  DW_TAG_structure_type = 0x13, DW_TAG_subroutine_type = 0x15, DW_TAG_typedef = 0x16,
  // Compile, partial and type units are the tags that stand at the root of a unit; the others
  // appear below one.
  DW_TAG_union_type = 0x17, DW_TAG_inheritance = 0x1c, DW_TAG_inlined_subroutine = 0x1d,
  DW_TAG_ptr_to_member_type = 0x1f, DW_TAG_subrange_type = 0x21, DW_TAG_base_type = 0x24,
  DW_TAG_const_type = 0x26, DW_TAG_constant = 0x27, DW_TAG_enumerator = 0x28,
  DW_TAG_subprogram = 0x2e, DW_TAG_variable = 0x34, DW_TAG_volatile_type = 0x35,
  DW_TAG_restrict_type = 0x37, DW_TAG_namespace = 0x39, DW_TAG_unspecified_type = 0x3b,
  DW_TAG_partial_unit = 0x3c, DW_TAG_type_unit = 0x41, DW_TAG_rvalue_reference_type = 0x42,
  DW_TAG_generic_subrange = 0x45
};

// The byte in an abbreviation that says whether an entry's children follow it, up to a null entry.
enum { DW_CHILDREN_no = 0, DW_CHILDREN_yes = 1 };

// An entry may lack the attribute; the default then depends on its parent, private in a class and
// public in a structure.
enum { DW_ACCESS_public = 1, DW_ACCESS_protected = 2, DW_ACCESS_private = 3 };

// The list isn't in numeric order (0x32 follows 0x54), so its order must not be relied on for a
// search or a table.
enum DW_AT {
  DW_AT_sibling = 0x01, DW_AT_location = 0x02, DW_AT_name = 0x03, DW_AT_byte_size = 0x0b,
  // Bit offset counts from the most significant bit of the storage unit, while
  // DW_AT_data_bit_offset counts from the start of the containing type. The two can't be swapped
  // without conversion.
  DW_AT_bit_offset = 0x0c, DW_AT_bit_size = 0x0d, DW_AT_stmt_list = 0x10,
  // High pc is an end address when its form is an address, but a length to add to low pc when its
  // form is a constant. With low 0x1000 and constant 0x20 the end is 0x1020.
  DW_AT_low_pc = 0x11, DW_AT_high_pc = 0x12, DW_AT_language = 0x13,
  DW_AT_string_length = 0x19, DW_AT_comp_dir = 0x1b, DW_AT_const_value = 0x1c,
  DW_AT_lower_bound = 0x22, DW_AT_producer = 0x25, DW_AT_return_addr = 0x2a,
  DW_AT_upper_bound = 0x2f, DW_AT_abstract_origin = 0x31, DW_AT_artificial = 0x34,
  DW_AT_count = 0x37, DW_AT_data_member_location = 0x38, DW_AT_decl_file = 0x3a,
  DW_AT_decl_line = 0x3b, DW_AT_declaration = 0x3c, DW_AT_external = 0x3f,
  DW_AT_frame_base = 0x40, DW_AT_segment = 0x46, DW_AT_specification = 0x47,
  DW_AT_static_link = 0x48, DW_AT_type = 0x49, DW_AT_use_location = 0x4a,
  DW_AT_virtuality = 0x4c, DW_AT_vtable_elem_location = 0x4d, DW_AT_extension = 0x54,
  DW_AT_accessibility = 0x32, DW_AT_decl_column = 0x39, DW_AT_encoding = 0x3e, DW_AT_ranges = 0x55,
  DW_AT_call_column = 0x57, DW_AT_call_file = 0x58, DW_AT_call_line = 0x59,
  DW_AT_object_pointer = 0x64, DW_AT_signature = 0x69, DW_AT_main_subprogram = 0x6a,
  // The base attributes give the unit's start in the tables that the indexed forms (strx, addrx,
  // rnglistx, loclistx) look into, so they must be known before such an index is resolved.
  DW_AT_data_bit_offset = 0x6b, DW_AT_linkage_name = 0x6e, DW_AT_rank = 0x71, DW_AT_str_offsets_base = 0x72,
  DW_AT_addr_base = 0x73, DW_AT_rnglists_base = 0x74, DW_AT_loclists_base = 0x8c,
  // Vendor numbers that older producers used before the standard had DW_AT_linkage_name and
  // DW_AT_addr_base.
  DW_AT_MIPS_linkage_name = 0x2007, DW_AT_GNU_addr_base = 0x2133
};

// The form alone fixes how many bytes a value takes. A reader that meets one it doesn't know can't
// step over it and loses the rest of the unit.
enum DW_FORM {
  DW_FORM_addr = 0x01, DW_FORM_block2 = 0x03, DW_FORM_block4 = 0x04,
  DW_FORM_data2 = 0x05, DW_FORM_data4 = 0x06, DW_FORM_data8 = 0x07,
  DW_FORM_string = 0x08, DW_FORM_block = 0x09, DW_FORM_block1 = 0x0a,
  DW_FORM_data1 = 0x0b, DW_FORM_flag = 0x0c, DW_FORM_sdata = 0x0d,
  DW_FORM_strp = 0x0e, DW_FORM_udata = 0x0f, DW_FORM_ref_addr = 0x10,
  // Forms ref1 to ref_udata count from the start of their unit, whereas DW_FORM_ref_addr counts
  // from the start of the section.
  DW_FORM_ref1 = 0x11, DW_FORM_ref2 = 0x12, DW_FORM_ref4 = 0x13,
  // With DW_FORM_indirect the real form stands in the data as a ULEB128 before the value.
  DW_FORM_ref8 = 0x14, DW_FORM_ref_udata = 0x15, DW_FORM_indirect = 0x16,
  // DW_FORM_flag_present takes no bytes in the entry: its presence is the value.
  DW_FORM_sec_offset = 0x17, DW_FORM_exprloc = 0x18, DW_FORM_flag_present = 0x19,
  DW_FORM_strx = 0x1a, DW_FORM_addrx = 0x1b, DW_FORM_ref_sup4 = 0x1c,
  DW_FORM_strp_sup = 0x1d, DW_FORM_data16 = 0x1e, DW_FORM_line_strp = 0x1f,
  // DW_FORM_implicit_const keeps its value in the abbreviation, so nothing is read from the entry.
  DW_FORM_ref_sig8 = 0x20, DW_FORM_implicit_const = 0x21, DW_FORM_loclistx = 0x22,
  DW_FORM_rnglistx = 0x23, DW_FORM_ref_sup8 = 0x24, DW_FORM_strx1 = 0x25,
  DW_FORM_strx2 = 0x26, DW_FORM_strx3 = 0x27, DW_FORM_strx4 = 0x28,
  DW_FORM_addrx1 = 0x29, DW_FORM_addrx2 = 0x2a, DW_FORM_addrx3 = 0x2b,
  DW_FORM_addrx4 = 0x2c
};

// Of the numbered families only the ends are named; a member's number is its distance from the
// first. 0x35 is literal 5 (0x35 - 0x30), and 0x76 is breg 6.
enum DW_OP {
  DW_OP_addr = 0x03, DW_OP_const1u = 0x08, DW_OP_const1s = 0x09, DW_OP_const2s = 0x0b,
  DW_OP_const4s = 0x0d, DW_OP_consts = 0x11, DW_OP_plus_uconst = 0x23, DW_OP_lit0 = 0x30,
  DW_OP_lit31 = 0x4f, DW_OP_reg0 = 0x50, DW_OP_reg31 = 0x6f, DW_OP_breg0 = 0x70,
  DW_OP_breg31 = 0x8f, DW_OP_regx = 0x90,
  DW_OP_fbreg = 0x91, DW_OP_bregx = 0x92, DW_OP_piece = 0x93, DW_OP_call_frame_cfa = 0x9c,
  DW_OP_bit_piece = 0x9d, DW_OP_implicit_value = 0x9e, DW_OP_stack_value = 0x9f,
  DW_OP_addrx = 0xa1, DW_OP_constx = 0xa2, DW_OP_entry_value = 0xa3,
  DW_OP_const_type = 0xa4, DW_OP_regval_type = 0xa5, DW_OP_GNU_entry_value = 0xf3,
  DW_OP_GNU_addr_index = 0xfb, DW_OP_GNU_const_index = 0xfc,
  // Bra and skip take a signed 2-byte distance, counted from the end of the operand, so a jump may
  // go backwards.
  DW_OP_bra = 0x28, DW_OP_skip = 0x2f, DW_OP_implicit_pointer = 0xa0, DW_OP_deref_type = 0xa6,
  DW_OP_convert = 0xa8, DW_OP_reinterpret = 0xa9, DW_OP_GNU_implicit_pointer = 0xf2,
  DW_OP_GNU_const_type = 0xf4, DW_OP_GNU_regval_type = 0xf5, DW_OP_GNU_deref_type = 0xf6,
  DW_OP_GNU_convert = 0xf7, DW_OP_GNU_reinterpret = 0xf9,
  DW_OP_deref = 0x06, DW_OP_const2u = 0x0a, DW_OP_const4u = 0x0c, DW_OP_const8u = 0x0e,
  DW_OP_const8s = 0x0f, DW_OP_constu = 0x10, DW_OP_dup = 0x12, DW_OP_drop = 0x13,
  DW_OP_over = 0x14, DW_OP_pick = 0x15, DW_OP_swap = 0x16, DW_OP_rot = 0x17,
  DW_OP_abs = 0x19, DW_OP_and = 0x1a, DW_OP_div = 0x1b, DW_OP_minus = 0x1c, DW_OP_mod = 0x1d,
  DW_OP_mul = 0x1e, DW_OP_neg = 0x1f, DW_OP_not = 0x20, DW_OP_or = 0x21, DW_OP_plus = 0x22,
  DW_OP_shl = 0x24, DW_OP_shr = 0x25, DW_OP_shra = 0x26, DW_OP_xor = 0x27, DW_OP_eq = 0x29,
  DW_OP_ge = 0x2a, DW_OP_gt = 0x2b, DW_OP_le = 0x2c, DW_OP_lt = 0x2d, DW_OP_ne = 0x2e,
  DW_OP_deref_size = 0x94, DW_OP_nop = 0x96
};

// Macro entries of .debug_macro; .debug_macinfo shares the first four and
// has its own vendor extension.
enum DW_MACRO {
  DW_MACRO_define = 0x01, DW_MACRO_undef = 0x02, DW_MACRO_start_file = 0x03, DW_MACRO_end_file = 0x04,
  DW_MACRO_define_strp = 0x05, DW_MACRO_undef_strp = 0x06, DW_MACRO_import = 0x07,
  DW_MACRO_define_sup = 0x08, DW_MACRO_undef_sup = 0x09, DW_MACRO_import_sup = 0x0a,
  DW_MACRO_define_strx = 0x0b, DW_MACRO_undef_strx = 0x0c, DW_MACRO_lo_user = 0xe0,
  // This number also lies in the user range that starts at DW_MACRO_lo_user, so its meaning
  // depends on which section is being read.
  DW_MACINFO_vendor_ext = 0xff
};
// The flags of a .debug_macro unit's header.
enum {
  // The flags combine: 0x03 means 8-byte offsets and a line table offset in the header. Without
  // the first flag offsets take 4 bytes.
  DW_MACRO_offset_size_flag = 0x01, DW_MACRO_debug_line_offset_flag = 0x02,
  DW_MACRO_opcode_operands_table_flag = 0x04
};
