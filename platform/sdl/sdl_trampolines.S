// One small function per SDL function the runner calls, under SDL's own name, jumping through a
// pointer that sdl_library.cpp fills when it opens the library. Until then a pointer leads to
// the loader (the functions that may come first) or to a stub that returns zero.
#if defined(__x86_64__) && defined(__linux__)

#define KESTRIN_SDL_SLOT(name, initial)                                                          \
    .text;                                                                                       \
    .globl name;                                                                                 \
    .type name, @function;                                                                       \
    name:                                                                                        \
    jmp *kestrin_sdl_slot_##name(%rip);                                                          \
    .size name, .- name;                                                                         \
    .data;                                                                                       \
    .balign 8;                                                                                   \
    .globl kestrin_sdl_slot_##name;                                                              \
    .hidden kestrin_sdl_slot_##name;                                                             \
    kestrin_sdl_slot_##name:                                                                     \
    .quad initial;

#define KESTRIN_SDL(name) KESTRIN_SDL_SLOT(name, kestrin_sdl_not_loaded)
#define KESTRIN_SDL_FIRST(name) KESTRIN_SDL_SLOT(name, kestrin_sdl_first_##name)

    .text
    .type kestrin_sdl_not_loaded, @function
kestrin_sdl_not_loaded:
    xorl %eax, %eax
    pxor %xmm0, %xmm0
    ret
    .size kestrin_sdl_not_loaded, .- kestrin_sdl_not_loaded

#include "platform/sdl/sdl_functions.inc"

    .section .note.GNU-stack, "", @progbits
#endif
