// Sequentialisation: a transducer of any representation, read on one input band, made
// deterministic on that band. Outputs that cannot be decided yet are delayed and emitted
// later, on a transition or as final outputs of a state (the result's rho lists). Every
// band but the input band is an output band, carrying strings over its alphabet (the
// longest common prefix goes out first) or integers (the minimum goes out first). A
// transducer whose delays grow without bound has no sequential form: the construction
// stops at a bound on the size of the result and says so, instead of running on.
#pragma once

#include <cstdint>
#include <cstdio>

struct dl_tab;
struct fso;
struct long_heap;
struct lset;
struct plmr;

// The bounds: a result state is a set of pairs (source state, delayed outputs), and the
// construction stops once the pairs of all result states together pass max_groups, or the
// letters of their delayed string outputs together pass max_delayed. A state of a
// sequential source is one pair, so the first is also a bound on the result's states; the
// second catches delays that grow while the pairs stay few (the work on a pair grows with
// its delays). Together they bound the whole construction. Without a bound given (0):
// SEQU_FSO_DEFAULT_MAX_GROUPS, or SEQU_FSO_GROUPS_PER_SOURCE_STATE per source state when
// that is more; SEQU_FSO_DELAYED_PER_GROUP letters per pair of the groups bound in force.
constexpr uint64_t SEQU_FSO_DEFAULT_MAX_GROUPS = 4000000;
constexpr uint64_t SEQU_FSO_GROUPS_PER_SOURCE_STATE = 16;
constexpr uint64_t SEQU_FSO_DELAYED_PER_GROUP = 64;

// A new editable transducer (init_fso_from_model): band's alphabet on the input band and,
// on each output band, the alphabet of strings its alphabet's getStar gives (a new
// dictionary for bytes, the integer alphabet itself); then sequ_fso_buff. Null after an
// error (no string alphabet for a band, the bound passed, memory).
fso *sequ_fso(fso *source, uint32_t band, uint64_t max_groups = 0, uint64_t max_delayed = 0);
// Fills result, whose output bands carry the string alphabets, from source; a source whose
// props name a default band with a default letter goes to sequ_fso_default_buff. The
// working objects may be null (made and freed here); a given heap must have the band count
// as its dimension, else "The buffer <lh> should be of dimension %u (not %u)\n". Result
// states are the sets of (source state, delayed outputs) in order of discovery; passing
// max_groups (0: the default bound) raises "Sequentialisation on band %u stopped at %u
// states holding %llu pairs of a state and its delayed outputs: the transducer's outputs
// cannot be delayed by a bounded amount (not sequentialisable), or the bound is too
// small\n", passing max_delayed the same with "whose delayed outputs hold %llu letters"
// in place of the pairs; either leaves result partial. A delayed integer equal to
// 100000001 (the sets' end mark) raises "A delayed output or state equals 100000001,
// which ends the sets of sequentialisation\n". 1 when the construction ran, 0 after an
// error.
int sequ_fso_buff(fso *result, fso *source, uint32_t band, lset *keys, dl_tab *key_buffer, plmr *pool,
                  long_heap *heap, uint64_t max_groups = 0, uint64_t max_delayed = 0);
// The same where the input band's default letter stands for every letter a state does not
// spell out: a letter read at a result state also follows the default transitions of the
// member states that lack it.
int sequ_fso_default_buff(fso *result, fso *source, uint32_t band, lset *keys, dl_tab *key_buffer, plmr *pool,
                          long_heap *heap, uint64_t max_groups = 0, uint64_t max_delayed = 0);

// QV_NONE when no state has two transitions with one letter on band, else 1. With a
// stream, the verdict: "Transducer is sequential on band %u.\n", or "Transducer is NOT
// sequential on band %u;\n" and "state %u has two transitions with \"%s\" as input.\n" for
// the first conflict.
uint32_t check_sequ_fso(FILE *stream, fso *f, uint32_t band);
