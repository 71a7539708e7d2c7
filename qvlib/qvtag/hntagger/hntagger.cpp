// hntagger: the rule-based tagger's records — the tagger, its per-thread engine and the
// working record of one call — and the process-wide switches. The pipeline itself lives in
// hntagger_tag.cpp.
#include "qvtag/hntagger/hntagger.h"

#include <cstdio>

#include "qvfs/core/fso.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/static_dl2_tab.h"
#include "qvstd/tables_2d.h"
#include "qvtag/hntagger/hntagger_concept.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/hntagger/hntagger_lexical.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_long.h"
#include "zade/static_hash_long.h"

namespace {

// Allocates, wires up and releases the tagger, the engine and the working record, which start
// zeroed so that a partly filled one can go through its ordinary release function. A new tagger
// has no components: the setters here place its tokenizers, and other modules fill in the
// dictionary, rules and concepts. An engine owns its working record and scratch tables, keeps them
// between calls and gives them back together. The three switches are plain ints shared by the
// whole process, so a change reaches every tagger at once.
int trace_hntagger = 0;
int disable_lexical = 0;
int disable_rules = 0;

// Puts held in the tagger's slot, releasing what the slot held: the tagger takes a use of a
// record of its own owner. 0 when held is null (the slot left empty).
template <typename Held> int hold(hntagger *t, Held **slot, Held *held, void (*rm)(Held *, int32_t))
{
    // The old record is released before the new one is looked at, so passing null is the way to
    // empty a slot and give back its use.
    if (*slot != nullptr)
        rm(*slot, t->owner);
    *slot = held;
    if (held == nullptr)
        return 0;
    // The use is taken only when the owner tags agree, because the tagger later releases the slot
    // under its own tag. For example, a tokenizer with owner 0 and count 0 put into a tagger with
    // owner 0 ends with count 1, while one with owner 7 is stored with its count unchanged.
    if (held->owner == t->owner)
        held->count++;
    return 1;
}

}   // namespace

hntagger *init_hntagger()
{
    // Zeroing gives count 0 and owner 0 and leaves every component pointer null, which the pointer
    // tests in rm_hntagger rely on.
    auto *t = static_cast<hntagger *>(qv_alloc0(sizeof(hntagger)));
    if (t != nullptr)
        t->internal_encoding = HNTAGGER_DEFAULT_ENCODING;
    return t;
}

void rm_hntagger(hntagger *t, int32_t owner)
{
    // Past this test the caller held the last use. Until then the components must stay, since
    // other holders still tag with them.
    if (!release_owned_use_record(t, owner))
        return;
    if (t->tokenizer != nullptr)
        rm_tokenizer_o(t->tokenizer, t->owner);
    if (t->sentence_tokenizer != nullptr)
        rm_sentence_tkzo(t->sentence_tokenizer, t->owner);
    rm_hntagger_dic(t->dictionary, t->owner);
    if (t->rule_fso != nullptr)
        rm_fsobject(t->rule_fso);
    // The per-rule arrays and tables are touched only when rule_count says there are rules. The
    // rule automaton above is tested by its own pointer instead, so it goes whatever the count is.
    if (t->rule_count != 0) {
        qv_free(t->rule_weights);
        qv_free(t->rule_lengths);
        // Each table is released under its own owner tag rather than the tagger's, so the owner
        // test cannot fail when the two tags differ.
        rm_static_dl2_tab(t->rule_outputs, t->rule_outputs != nullptr ? t->rule_outputs->owner : 0);
        rm_static_dl2_tab(t->rule_inputs, t->rule_inputs != nullptr ? t->rule_inputs->owner : 0);
    }
    rm_hntagger_lexical(t->lexical, t->owner);
    rm_hntagger_concept(t->concepts, t->owner);
    if (t->syntax_index != nullptr)
        rm_static_hash_long(t->syntax_index, t->syntax_index->owner);
    free_dl_tab(t->syntax_lists);
    qv_free(t);
}

int set_tkzo_hntagger(hntagger *t, tokenizer_o *tokenizer)
{
    return t != nullptr ? hold(t, &t->tokenizer, tokenizer, rm_tokenizer_o) : 0;
}

int set_stkzo_hntagger(hntagger *t, sentence_tkzo *sentence_tokenizer)
{
    return t != nullptr ? hold(t, &t->sentence_tokenizer, sentence_tokenizer, rm_sentence_tkzo) : 0;
}

int add_compounds_to_hntagger(hntagger *t, const char *path)
{
    // The kind tells what the tokenizer's object points to, so it has to be tested before the cast
    // below. A tokenizer must already be set, which makes set_tkzo_hntagger the earlier call.
    if (t == nullptr || t->tokenizer == nullptr || t->tokenizer->kind != TKZO_AUTOMATON)
        return 0;
    return add_compounds_aut_tokenizer(static_cast<aut_tokenizer *>(t->tokenizer->object), path);
}

int add_compounds_buff_to_hntagger(hntagger *t, const char *compounds)
{
    if (t == nullptr || t->tokenizer == nullptr || t->tokenizer->kind != TKZO_AUTOMATON)
        return 0;
    return add_compounds_buff_aut_tokenizer(static_cast<aut_tokenizer *>(t->tokenizer->object), compounds);
}

int32_t get_internal_encoding_hntagger(const hntagger *t)
{
    return t != nullptr ? t->internal_encoding : 0;
}

void set_trace_hntagger(int flag)
{
    // The flag is stored as given, not reduced to 0 or 1, and without a lock, which is why it
    // belongs before tagging begins.
    trace_hntagger = flag;
}

void set_disable_lexical(int flag)
{
    disable_lexical = flag;
}

void set_disable_rules(int flag)
{
    disable_rules = flag;
}

int get_trace_hntagger()
{
    return trace_hntagger;
}

int get_disable_lexical()
{
    return disable_lexical;
}

int get_disable_rules()
{
    return disable_rules;
}

// ---------------------------------------------------------------------------------------
// Working record.

hntagger_internal *init_hntagger_internal()
{
    auto *w = static_cast<hntagger_internal *>(qv_alloc0(sizeof(hntagger_internal)));
    if (w == nullptr)
        return nullptr;
    // The sizes given to the tables here are starting sizes for a short sentence. They belong to
    // the record, not to a call, so one record serves many calls.
    w->word_buffer = init_d_string(1000);
    dl_tab **tables[] = {&w->byte_word,       &w->word_offsets,    &w->tag_set,       &w->chosen_tag,
                         &w->chosen_weight,   &w->default_tag,     &w->word_symbol,   &w->cand_count,
                         &w->compound_at,     &w->compound_symbol, &w->compound_last, &w->lexcon_starting,
                         &w->lexcon_symbol,   &w->lexcon_last,     &w->lexcon_first,  &w->lexcon_ending,
                         &w->byte_map,        &w->root_set};
    bool ok = w->word_buffer != nullptr;
    // The allocation stands to the left of && so that each table is attempted even after an
    // earlier one failed, and ok stays false once it has become false. Writing ok first would skip
    // the remaining allocations.
    for (dl_tab **table : tables)
        ok = ((*table = init_dl_tab(100)) != nullptr) && ok;
    dl2_tab **tables2[] = {&w->cand_tags, &w->cand_weights, &w->lexcon_by_start, &w->lexcon_by_end};
    for (dl2_tab **table : tables2)
        ok = ((*table = init_dl2_tab(100)) != nullptr) && ok;
    if (!ok) {
        // The record's own owner is passed so that the ownership test agrees, and the one release
        // function handles both a full and a partial record.
        rm_hntagger_internal(w, w->owner);
        return nullptr;
    }
    return w;
}

void rm_hntagger_internal(hntagger_internal *w, int32_t owner)
{
    if (!release_owned_use_record(w, owner))
        return;
    free_d_string(w->word_buffer);
    // This list and the one in init_hntagger_internal must name the same tables: a table added
    // only there would leak.
    for (dl_tab *table : {w->byte_word, w->word_offsets, w->tag_set, w->chosen_tag, w->chosen_weight, w->default_tag,
                          w->word_symbol, w->cand_count, w->compound_at, w->compound_symbol, w->compound_last,
                          w->lexcon_starting, w->lexcon_symbol, w->lexcon_last, w->lexcon_first, w->lexcon_ending,
                          w->byte_map, w->root_set})
        free_dl_tab(table);
    for (dl2_tab *table : {w->cand_tags, w->cand_weights, w->lexcon_by_start, w->lexcon_by_end})
        free_dl2_tab(table);
    qv_free(w);
}

void clear_hntagger_internal(hntagger_internal *w)
{
    if (w == nullptr)
        return;
    // Only the counts are reset. The compound and match tables keep their old entries, so entries
    // at or beyond the current count are stale and must not be read.
    w->compound_count = 0;
    w->lexcon_count = 0;
}

void add_rule_match_hntagger_internal(hntagger_internal *)
{
}

// ---------------------------------------------------------------------------------------
// Engine.

hntagger_engine *init_hntagger_engine()
{
    auto *e = static_cast<hntagger_engine *>(qv_alloc0(sizeof(hntagger_engine)));
    if (e == nullptr)
        return nullptr;
    e->text = init_d_string(1000);
    e->match_word_positions = init_dl_tab(1000);
    e->match_text_offsets = init_dl_tab(1000);
    e->match_byte_positions = init_dl_tab(1000);
    e->lower = init_d_string(100);
    e->first_lower = init_d_string(100);
    e->work = init_dl_tab(100);
    e->current_list = init_dl_tab(100);
    e->next_list = init_dl_tab(100);
    e->concept_states = init_dl2_tab(100);
    // The working record is made with count 0 and no extra use is taken, so the single release in
    // rm_hntagger_engine frees it. The piece result stays null here until a call needs it.
    e->internal = init_hntagger_internal();
    e->ltk = init_ltk_engine();
    e->strings = init_d_strings(10);
    e->given_tags = init_hash_long(11);
    e->concept_text = init_d_string(100);
    e->concept_table = init_dl_tab(100);
    // The results are tested together at the end, so a failure at any point leads to one cleanup
    // path. A new field needs its allocation, its test here and its release in rm_hntagger_engine.
    if (e->text == nullptr || e->match_word_positions == nullptr || e->match_text_offsets == nullptr ||
        e->match_byte_positions == nullptr || e->lower == nullptr || e->first_lower == nullptr || e->work == nullptr ||
        e->current_list == nullptr || e->next_list == nullptr || e->concept_states == nullptr ||
        e->internal == nullptr || e->ltk == nullptr || e->strings == nullptr || e->given_tags == nullptr ||
        e->concept_text == nullptr || e->concept_table == nullptr) {
        rm_hntagger_engine(e, e->owner);
        return nullptr;
    }
    return e;
}

void rm_hntagger_engine(hntagger_engine *e, int32_t owner)
{
    if (!release_owned_use_record(e, owner))
        return;
    free_d_string(e->text);
    free_dl_tab(e->match_word_positions);
    free_dl_tab(e->match_text_offsets);
    free_dl_tab(e->match_byte_positions);
    free_d_string(e->lower);
    free_d_string(e->first_lower);
    free_dl_tab(e->work);
    free_dl_tab(e->current_list);
    free_dl_tab(e->next_list);
    free_dl2_tab(e->concept_states);
    // The nested records are released under their own owner tags, with 0 standing in for a null
    // pointer so that it is not read through.
    rm_hntagger_internal(e->internal, e->internal != nullptr ? e->internal->owner : 0);
    // The piece result's tokens go through the tokenizer that made them: an engine is released
    // before the tagger it served.
    if (e->piece_result != nullptr)
        rm_hntagger_result(e->piece_result, e->piece_result->owner);
    rm_ltk_engine(e->ltk, e->ltk != nullptr ? e->ltk->owner : 0);
    rm_d_strings(e->strings, e->strings != nullptr ? e->strings->owner : 0);
    free_hash_long(e->given_tags);
    free_d_string(e->concept_text);
    free_dl_tab(e->concept_table);
    qv_free(e);
}

void set_case_insensitive_hntagger_engine(hntagger_engine *e, int flag)
{
    if (e != nullptr)
        e->case_insensitive = flag;
}
