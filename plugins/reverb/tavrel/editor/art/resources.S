/* The editor's art, embedded into the module as read-only data.
 *
 * The six files beside this one are written by tools/artgen (`make art`) and committed;
 * the assembler finds them through -I (set in CMakeLists.txt). Each resource is a hidden
 * symbol at its first byte followed by a hidden 64-bit byte count; editor_art.cpp,
 * editor_captions.cpp and editor_values.cpp turn them into spans.
 */

#define RESOURCE(name, file)          \
    .section .rodata;                 \
    .balign 16;                       \
    .globl name;                      \
    .hidden name;                     \
    .type name, @object;              \
name:                                 \
    .incbin file;                     \
.L##name##_end:                       \
    .size name, .L##name##_end - name; \
    .balign 8;                        \
    .globl name##_size;               \
    .hidden name##_size;              \
    .type name##_size, @object;       \
name##_size:                          \
    .quad .L##name##_end - name;      \
    .size name##_size, 8

RESOURCE(tavrel_released_dial_png, "released_dial.png")
RESOURCE(tavrel_retained_dial_png, "retained_dial.png")
RESOURCE(tavrel_compressed_captions, "captions.gz")
RESOURCE(tavrel_compressed_values, "values.gz")
RESOURCE(tavrel_clean_dial_png, "clean_dial.png")
RESOURCE(tavrel_compressed_clean_compare, "clean_compare.gz")

    .section .note.GNU-stack, "", @progbits
