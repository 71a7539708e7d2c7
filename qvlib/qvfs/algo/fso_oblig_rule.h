// Obligatory context rules: the two-band transducer T rewrites every stretch it reads where
// the text before ends with a word of L and the text after begins with a word of R, compiled
// into one transducer of three bands (input, output, mark: 1 inside a rewriting, 0 on a copied
// letter). A text position that is copied, not inside or at the start of a rewritten stretch,
// must not be where a stretch of T could start with both contexts holding; such a path is cut
// (blocked letters of a final state go to the trash state 1, which has no transition).
// Rewritings do not overlap and may touch; both contexts are read on the input. The result
// shares the work context and result shell of the optional compiler (fso_loc_rule.h); its
// props are the shell's with trash_state 1.
// A non-deterministic R is read through its subset construction.
#pragma once

#include <cstdint>

struct dl_tab;
struct fso;
struct long_heap;
struct op_rule_compile;

// The compiled rule, a new object; null after the alphabet errors ("I can't unify the input
// and the ouput of the input transducer\n", "I can't unify the alphabet of the first
// automaton with the transducer\n", code 0) or when memory ran out. L or R null: that
// context always holds. L's and R's band alphabets become T's band-0 alphabet.
fso *obl_rule_compile(fso *T, fso *L, fso *R);
// The compiled rule into result (a shell from add_band_for_loc_rule_fso, emptied first; its
// band-0 default letter copies every letter a final state does not spell out). Hands over to
// obl_rule_compile_default_buff when T, L or R has a default band.
void obl_rule_compile_buff(fso *result, fso *T, fso *L, fso *R, struct op_rule_compile *context);
// The same where a state of T, L or R without a transition on a letter follows its
// transitions on that automaton's default letter (unless the letter is that default letter);
// a final result state gets the default transition only when its letter is not otherwise used.
void obl_rule_compile_default_buff(fso *result, fso *T, fso *L, fso *R, struct op_rule_compile *context);

// The step functions, each reading its automaton anew (the compiler reads them once). Input
// lists end at QV_NONE or QV_END_OF_LIST; out gets the set ascending without repeats, ended
// by QV_END_OF_LIST (heap may be null: it is not needed). Default letter QV_NONE: none.
// {0} and every V-target of SL; flag 1 when a state of SL is final in L, 0 (from 3) when none is.
void next_sl(dl_tab *out, int *flag, const int32_t *SL, uint32_t V, fso *L, long_heap *heap);
void next_sl_default(dl_tab *out, int *flag, const int32_t *SL, uint32_t V, fso *L, long_heap *heap, uint32_t d);
// Every target of a T transition reading V from a state of UT (then of the transitions that
// read nothing); flag 0 when one of them is final in T, else unchanged.
void next_ut(dl_tab *out, int *flag, const int32_t *UT, uint32_t V, fso *T, uint32_t *labels, long_heap *heap);
void next_ut_default(dl_tab *out, int *flag, const int32_t *UT, uint32_t V, fso *T, uint32_t *labels,
                     long_heap *heap, uint32_t d);
// The non-final V-targets of UR's states; flag 0 at a final target (the states after it are
// not followed).
void next_ur(dl_tab *out, int *flag, const int32_t *UR, uint32_t V, fso *R, long_heap *heap);
void next_ur_default(dl_tab *out, int *flag, const int32_t *UR, uint32_t V, fso *R, long_heap *heap, uint32_t d);
// The non-final V-targets of SR's states; flag 0 (and the walk stops) at a state of SR
// without a V-transition.
void sigma_r(dl_tab *out, long_heap *heap, const int32_t *SR, int *flag, fso *R, uint32_t V);
void sigma_r_default(dl_tab *out, long_heap *heap, const int32_t *SR, int *flag, fso *R, uint32_t V, uint32_t d);
// 1 when a state of the list is final in f, else 0.
int is_ut_inter_ft(const int32_t *list, fso *f);
// The key of a result state on standard error: "({SL,},OUT,{SR,}{U_T,}{U_R,}):\n".
void show_obl_state(const int32_t *key);

// Trace of the compiler on standard error; the address of the switch.
int *set_obl_rule_compile_buff_trace(int flag);
