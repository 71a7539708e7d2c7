// A pdt_l44 seen as a finite-state object (tag 123127): the constructor of the empty record
// (the kinds registry's row) and the wrapper over an existing transducer. Only the old handle
// interface is served; the cursor interface, images and the editing slots the Part of the
// other kinds fill stay empty. The slot functions are private to pdt_l44_fso.cpp.
#pragma once

struct fso;
struct pdt_l44;

// A new empty record with the PDT_L44 slots and tag 123127, no surface; null without memory.
fso *init_fso_pdt_l44();
// A new record over t (its counts copied), taking one use of t when t's owner is 0; the
// generic free_fso_surface gives it back. Null without memory.
fso *pdt_l44_to_fsobject(pdt_l44 *t);
