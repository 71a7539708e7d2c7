// tagger_o: the one handle over the per-language dictionary taggers (arabic, korean, thai,
// kr, ar, fa and the default tagger). A tagger_o points at a member's own record, whose head
// carries the kind; every operation reads that kind and calls the member. Results are the
// one dtagger_result record of every member; engines are the members' own. The tokenizer
// kind over a tagger_o lives in tagger_o_tkzo.h. There is no wrapper record and no image.
#pragma once

#include <cstdint>
#include <cstdio>

#include "qvcjk/dtagger_result.h"

struct d_string;
struct image_extent;
struct mdic;
struct mdic_o;
struct plmr;

// The head every member tagger record starts with, in this order; the members' records are
// reached through a pointer to it.
struct tagger_o {
    int32_t kind;     // DTAGGER_ kind; a kind outside 1..6 is served as the default tagger
    int32_t owner;    // thread id of the owner
    uint32_t count;   // use count
};

// Results of every member are the one record; its kind is the tagger's.
using tagger_result_o = dtagger_result;

// The head every member engine starts with. Only kinds 1, 2, 4 and 5 have engines through
// the union.
struct tagger_engine_o {
    int32_t kind;
};

// Kinds. type_string_: the kind of a type word, compared case-sensitively with "korean",
// "arabic", "thai", "kr", "ar", "fa"; 0 for anything else (capitals, the empty word, null).
int32_t type_string_to_type_tagger_o(const char *word);
int32_t get_type_tagger_o(const tagger_o *tagger);   // the head's kind; 0 for null

// Tagging. Both clear the result first, then call the member; the number of words (noun
// phrases) found, 0 for a null result or tagger. extract_np_ gives 0 for the arabic kind.
// A default-kind tagger (any kind outside 1..6) tags into a result of kind 0 (see
// init_tagger_result_o_for_tagger), cleared and filled here like any other; the result
// getters below do not serve kind 0, the tokenizer kind reads it directly.
uint32_t tag_string_tagger_o(tagger_result_o *result, const char *text, const tagger_o *tagger);
uint32_t extract_np_string_tagger_o(tagger_result_o *result, const char *text, const tagger_o *tagger);

// Life cycle. rm_: the member's release rule (nothing unless owner matches; freed at the last
// use). free_: at once. set_incrmnt_count_: one use more. Null passes.
void rm_tagger_o(tagger_o *tagger, int32_t owner);
void free_tagger_o(tagger_o *tagger);
void set_incrmnt_count_tagger_o(tagger_o *tagger);

// The member's dictionary and its per-language part, borrowed; null for null.
mdic_o *get_mdic_o_tagger_o(const tagger_o *tagger);
mdic *get_mdic_tagger_o(const tagger_o *tagger);

// Engines: a new engine of the kind (null for kinds 3, 6, 0 and others, or when memory ran
// out); free_ dispatches on the engine's kind and does nothing for those kinds or null.
tagger_engine_o *init_tagger_engine_o(int32_t kind);
void free_tagger_engine_o(tagger_engine_o *engine);

// Results, dispatched on the result's kind. init_: a new result of kinds 1..6, null for any
// other kind (or no memory). The getters answer for the kinds listed and give the value
// after the colon for any other kind (kind 0 included), raising nothing.
tagger_result_o *init_tagger_result_o(int32_t kind);
// A result fit for tagging with tagger through the union: of the tagger's kind for kinds
// 1..6, of kind 0 for a default-kind tagger. Null for a null tagger or no memory.
tagger_result_o *init_tagger_result_o_for_tagger(const tagger_o *tagger);
// free_ and clear_ also serve kind 0, the union's own result for the default tagger, which
// would otherwise never be freed or emptied; nothing for other kinds or null.
void free_tagger_result_o(tagger_result_o *result);     // 0..6: nothing
void clear_tagger_result_o(tagger_result_o *result);    // 0..6: nothing
uint32_t get_nb_results_tagger_result_o(const tagger_result_o *result);            // 1..6: 0
void to_string_tagger_result_o(d_string *out, const tagger_result_o *result);      // 1..6: nothing
int32_t get_char_start_pos_tagger_result_o(const tagger_result_o *result, uint32_t i);   // 1..6: QV_NONE
int32_t get_char_end_pos_tagger_result_o(const tagger_result_o *result, uint32_t i);     // 1..6: QV_NONE
// Strings borrowed until the result changes; "" past the end of a served result.
const char *get_tag_name_tagger_result_o(const tagger_result_o *result, uint32_t i);   // 1..6: null
const char *get_root_tagger_result_o(const tagger_result_o *result, uint32_t i);       // 1..6: null
const char *get_word_tagger_result_o(const tagger_result_o *result, uint32_t i);       // 1..6: null
// Phrase i's first and last result index.
uint32_t get_word_pos_start_tagger_result_o(const tagger_result_o *result, uint32_t i);   // 2..6: 0
uint32_t get_word_pos_end_tagger_result_o(const tagger_result_o *result, uint32_t i);     // 2..6: 0
const char *get_np_tagger_result_o(const tagger_result_o *result, uint32_t i);             // 3..6: null
const char *get_root_np_tagger_result_o(const tagger_result_o *result, uint32_t i);        // 3..6: null
const char *get_part_of_speech_tagger_result_o(const tagger_result_o *result, uint32_t i); // 3..6: null
void set_tag_mode_tagger_result_o(tagger_result_o *result, int32_t mode);                  // 4 only

// Files. Layout (little-endian, no file header):
//   int32   kind      member kind; outside 1..6 the default tagger's body follows
//   ...     body      the member's own body
// fwrite_: 1, or 0 on a write error (or null). fread_: a new record with one use more than
// the member reader gives, its head holding the kind read (also one outside 1..6, kept so
// that a rewrite stores it again); null on a short read or after the member's error.
int fwrite_tagger_o(const tagger_o *tagger, FILE *file);
tagger_o *fread_tagger_o(FILE *file);
// load_: the tagger of the file ("rb"), null without a message when it cannot be opened.
// save_: writes the file ("wb"); what closing reports (0 on success), EOF when the file
// cannot be opened or a write failed, so that no failure reads as success.
tagger_o *load_tagger_o(const char *path);
int save_tagger_o(const tagger_o *tagger, const char *path);

// Memory image: a tagger_o has none. Every call gives 0 (size 0, nothing copied, no
// record), which means "cannot be imaged": a record that embeds a tagger_o must refuse to
// make its own image instead of writing one without the tagger.
uint64_t mem_tagger_o(const tagger_o *tagger);
uint64_t serialize_tagger_o(void *dest, const tagger_o *tagger);
tagger_o *offset_pointers_tagger_o(const void *image, const image_extent *extent);
tagger_o *offset_pointers_tagger_o_with_plmr(const void *image, const image_extent *extent, plmr *pool);
