/*
 * Manages the lifetime of a pattern-set record: creates it zeroed, lets callers swap some of its
 * resources, looks up pattern names in it, and tears it down when its last use is given back.
 * Ownership rests on two fields, a use count and an owner tag. The tag is compared before a
 * release, is handed on to the sub-objects' release functions, and at -1 says that the record's
 * arrays belong to a memory image. The setters follow the same scheme as the teardown, so whatever
 * they store is later given back by rm_tx_data. Counts are changed here without locking, so
 * setters and releases must not race with other users of the record.
 */
#include "qvtcat/tx/tx_data.h"

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcl/chmap.h"
#include "qvcl/classifier.h"
#include "qvfs/core/fso.h"
#include "qvltk/fpat.h"
#include "qvltk/rtn.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "qvuni/u_tokenizer.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

// Releases an automaton through the function in its own slot table, since its concrete kind is not
// known here. A null automaton, or one with no release slot, is left untouched.
void rm_fso_tx_data(fso *automaton, int32_t owner)
{
    if (automaton != nullptr && automaton->slots.rmO != nullptr)
        automaton->slots.rmO(automaton, owner);
}

// Arrays of a record over an image live in the image.
void free_array_tx_data(const tx_data *data, void *array)
{
    // Tag -1 means the pointer lies inside the image and was not allocated on its own. The same
    // test serves the record itself at the end of rm_tx_data.
    if (data->owner != -1)
        qv_free(array);
}

// rm_htagger frees a tagger at its last use whatever the owner given, so a tagger of
// another owner, stored without a use, is left to its owner here.
void release_htagger_tx_data(const tx_data *data, htagger *tagger, int32_t owner)
{
    if (tagger != nullptr && tagger->owner == data->owner)
        rm_htagger(tagger, owner);
}

// A record over an image carries the owner that marks a mapped set, so the sets it builds
// itself keep their own tag (else their memory would never go back) and are given back
// with it; a set of the image goes back whatever the tag.
void release_stopwords_tx_data(tx_data *data)
{
    if (data->owner == STATIC_HASH_STRING_MAPPED_OWNER)
        release_own_part_tx(data->stopwords, rm_static_hash_string);
    else
        release_held_tx(data->stopwords, rm_static_hash_string, data->owner);
}

// Frees the per-pattern arrays. Whatever the entries point to goes first, because the outer arrays
// are needed to reach it.
void release_pattern_arrays_tx_data(tx_data *data, int32_t owner)
{
    const uint32_t n = data->nb_patterns;
    free_array_tx_data(data, data->pattern_types);
    free_array_tx_data(data, data->name_offsets);
    free_array_tx_data(data, data->full_name_offsets);
    free_array_tx_data(data, data->names);
    free_array_tx_data(data, data->pattern_letters);
    free_array_tx_data(data, data->priorities);
    // With no patterns the loops read nothing, but arrays made for none still go back.
    if (data->pattern_rtns != nullptr)
        for (uint32_t p = 0; p < n; p++)
            release_held_tx(data->pattern_rtns[p], rm_rtn, owner);
    free_array_tx_data(data, data->pattern_rtns);
    free_array_tx_data(data, data->has_rtn);
    // A size of 0 marks a pattern without flags, and its pointer is then not looked at. With sizes
    // {0, 12, 0}, only bracket_flags[1] is freed. Both outer arrays must exist, as one is the
    // guard for the other; the pairs below follow the same rule.
    if (data->bracket_flags != nullptr && data->bracket_flag_sizes != nullptr)
        for (uint32_t p = 0; p < n; p++)
            if (data->bracket_flag_sizes[p] != 0)
                free_array_tx_data(data, data->bracket_flags[p]);
    if (data->bracket_pairs != nullptr && data->bracket_pair_sizes != nullptr)
        for (uint32_t p = 0; p < n; p++)
            if (data->bracket_pair_sizes[p] != 0)
                free_array_tx_data(data, data->bracket_pairs[p]);
    free_array_tx_data(data, data->bracket_flag_sizes);
    free_array_tx_data(data, data->bracket_flags);
    free_array_tx_data(data, data->bracket_pair_sizes);
    free_array_tx_data(data, data->bracket_pairs);
}

// Gives back each level's automaton and tables, then the arrays that held them. Each outer array
// is tested inside the loop, so a record that was only partly filled can be released too.
void release_levels_tx_data(tx_data *data, int32_t owner)
{
    for (uint32_t l = 0; l < data->nb_levels; l++) {
        if (data->level_fsos != nullptr)
            rm_fso_tx_data(data->level_fsos[l], owner);
        if (data->level_final_index != nullptr)
            free_array_tx_data(data, data->level_final_index[l]);
        if (data->level_pattern_lists != nullptr)
            free_array_tx_data(data, data->level_pattern_lists[l]);
    }
    free_array_tx_data(data, data->level_fsos);
    free_array_tx_data(data, data->level_final_counts);
    free_array_tx_data(data, data->level_final_index);
    free_array_tx_data(data, data->level_list_sizes);
    free_array_tx_data(data, data->level_pattern_lists);
}

void release_normalizers_tx_data(tx_data *data, int32_t owner)
{
    if (data->normalizers == nullptr)
        return;
    // Runs after the pattern arrays are gone, which is fine because nb_patterns is stored in the
    // record itself and stays valid until the record is freed.
    for (uint32_t p = 0; p < data->nb_patterns; p++)
        release_held_tx(data->normalizers[p], rm_normalizer, owner);
    free_array_tx_data(data, data->normalizers);
}

// Both name getters skip null arguments the same way; names and types are appended at the
// positions the id table gets.
template <typename NameOf>
uint32_t classifier_names_tx_data(d_strings *names, dl_tab *ids, dl_tab *types, const tx_data *data, NameOf name_of)
{
    if (data == nullptr || names == nullptr || ids == nullptr || data->pattern_types == nullptr)
        return 0;
    uint32_t count = 0;
    // p walks the patterns while count walks the output, so the results are dense. With
    // pattern_types {1, 3, 5, 6}, ids becomes {1, 3}, types {3, 6}, and 2 is returned.
    for (uint32_t p = 0; p < data->nb_patterns; p++) {
        const int32_t type = data->pattern_types[p];
        if (type != TX_PATTERN_CLASSIFIER && type != TX_PATTERN_ICLASSIFIER)
            continue;
        // The writes run in the order ids, names, types and stop at the first failure, so ids may
        // hold one entry more than names or types. Callers must rely on the returned count, not on
        // a table's length.
        if (set_at_dl_tab(ids, count, static_cast<int32_t>(p)) == nullptr ||
            set_at_d_strings(names, count, name_of(p)) == 0 ||
            (types != nullptr && set_at_dl_tab(types, count, type) == nullptr))
            break;   // memory ran out: what was appended stays consistent up to count
        count++;
    }
    return count;
}

}  // namespace

// The zeroed record has owner 0 and no uses, so rm_tx_data with owner 0 frees it at once. The null
// fields also let a half-built record be released. Null when the allocation fails.
tx_data *init_tx_data()
{
    return static_cast<tx_data *>(qv_alloc0(sizeof(tx_data)));
}

void rm_tx_data(tx_data *data, int32_t owner)
{
    if (data == nullptr || data->owner != owner)
        return;
    // Counts 0 and 1 both mean that this call ends the record. From 2, the first call leaves 1 and
    // the second frees everything.
    if (data->ref_count >= 2) {
        data->ref_count--;
        return;
    }
    release_held_tx(data->wtagger, rm_wtagger, owner);
    release_htagger_tx_data(data, data->htagger, owner);
    release_held_tx(data->hntagger, rm_hntagger, owner);
    release_held_tx(data->u_htagger, rm_u_htagger, owner);
    rm_fso_tx_data(data->lex_syntax, owner);
    release_held_tx(data->case_semantic, rm_case_semantic, owner);
    release_held_tx(data->case_mapping, rm_case_mapping, owner);
    release_pattern_arrays_tx_data(data, owner);
    release_levels_tx_data(data, owner);
    release_held_tx(data->semantic_dictionary, rm_classifier, owner);
    release_held_tx(data->user_semantic_dictionary, rm_classifier, owner);
    release_held_tx(data->matching_fpat, rm_fpat, owner);
    release_held_tx(data->matching_ifpat, rm_fpat, owner);
    release_held_tx(data->matching_classifier, rm_classifier, owner);
    release_held_tx(data->matching_iclassifier, rm_classifier, owner);
    release_held_tx(data->classifier_mcatobj, rm_mcatobj, owner);
    release_held_tx(data->precompiled_classifier, rm_classifier, owner);
    release_held_tx(data->pattern_ids, rm_hash_string, owner);
    release_normalizers_tx_data(data, owner);
    release_stopwords_tx_data(data);
    release_held_tx(data->default_context, rm_tx_context, owner);
    release_held_tx(data->mdic, rm_mdic, owner);
    release_held_tx(data->tokenizer, rm_tokenizer_o, owner);
    release_held_tx(data->utf8_tokenizer, rm_u_tokenizer_o, owner);
    // The record holds a use of its sentence tokenizer like of every other sub-object.
    release_held_tx(data->sentence_tokenizer, rm_sentence_tkzo, owner);
    release_held_tx(data->character_map, rm_chmap, owner);
    release_held_tx(data->regex_fpat, rm_fpat, owner);
    release_held_tx(data->iregex_fpat, rm_fpat, owner);
    // Must stay last: the releases above read the record's arrays, counts and owner tag.
    free_array_tx_data(data, data);
}

// Returns a pointer into the record's own name buffer, valid only as long as the record. Short and
// full names share that buffer: for "a/b" stored at 0, the full offset is 0 and the short one 2.
const char *get_pattern_name_from_id_tx_data(uint32_t id, const tx_data *data)
{
    return data->names + data->name_offsets[id];
}

const char *get_full_pattern_name_from_id_tx_data(uint32_t id, const tx_data *data)
{
    if (data->full_name_offsets == nullptr)
        return nullptr;
    return data->names + data->full_name_offsets[id];
}

uint32_t get_classifier_names_and_ids_tx_data(d_strings *names, dl_tab *ids, dl_tab *types, const tx_data *data)
{
    return classifier_names_tx_data(names, ids, types, data,
                                    [data](uint32_t p) { return get_pattern_name_from_id_tx_data(p, data); });
}

uint32_t get_classifier_full_names_and_ids_tx_data(d_strings *names, dl_tab *ids, dl_tab *types,
                                                   const tx_data *data)
{
    return classifier_names_tx_data(names, ids, types, data, [data](uint32_t p) {
        // Null here means the record has no full-name table at all, so one call yields either full
        // names throughout or short names throughout.
        const char *full = get_full_pattern_name_from_id_tx_data(p, data);
        return full != nullptr ? full : get_pattern_name_from_id_tx_data(p, data);
    });
}

// The result is 1 on each path. The tokenizer must not be null unless the field is already null,
// because its owner tag is read.
int set_tkzo_tx_data(tx_data *data, tokenizer_o *tokenizer)
{
    if (data->tokenizer == tokenizer)
        return 1;   // releasing first would free what is about to be stored
    release_held_tx(data->tokenizer, rm_tokenizer_o, data->owner);
    data->tokenizer = tokenizer;
    if (tokenizer->owner == data->owner)
        tokenizer->count++;
    return 1;
}

int set_htagger_tx_data(tx_data *data, htagger *tagger)
{
    if (data->htagger == tagger)
        return 1;
    release_htagger_tx_data(data, data->htagger, data->owner);
    data->htagger = tagger;
    // A use is counted only under the condition that release_htagger_tx_data tests before giving
    // one back. The two tests must stay the same, or uses would leak or be dropped twice.
    if (tagger->owner == data->owner)
        tagger->count++;
    return 1;
}

int add_stopwords_tx(tx_data *data, const char *path)
{
    hash_string *words = build_membership_from_file_hash_string(path);
    if (words == nullptr)
        return 0;
    static_hash_string *frozen = hash_string_to_static_hash_string(words);
    // The word table is only a stepping stone to the frozen set, so it is freed before the result
    // is checked and goes back on failure as well.
    free_hash_string(words);
    if (frozen == nullptr)
        return 0;
    // The old set is dropped only once the new one exists, which is why both failure returns above
    // leave stopwords as it was.
    release_stopwords_tx_data(data);
    // The record's own set: tagged with its owner, so that the record's release frees it.
    if (data->owner != STATIC_HASH_STRING_MAPPED_OWNER)
        frozen->owner = data->owner;
    // The one use belongs to the record, so the record's release is the last and frees the set.
    frozen->count = 1;
    data->stopwords = frozen;
    return 1;
}

// Takes a use whatever the context's owner tag, so a caller that holds its own use still has to
// give that back. Setting the context already stored changes nothing and adds no use.
void set_default_context_tx_data(tx_data *data, tx_context *context)
{
    if (data->default_context == context)
        return;
    release_held_tx(data->default_context, rm_tx_context, data->owner);
    data->default_context = context;
    context->ref_count++;
}

void set_mdic_tx_data(tx_data *data, mdic *dictionary)
{
    if (data->mdic == dictionary)
        return;
    release_held_tx(data->mdic, rm_mdic, data->owner);
    data->mdic = dictionary;
    // The use is added without comparing owner tags, unlike for the tokenizer and the htagger.
    dictionary->count++;
}

alph_o *get_pattern_alphabet_tx_data(const tx_data *data)
{
    if (data->lex_syntax == nullptr || data->lex_syntax->slots.getAlph == nullptr)
        return nullptr;
    // Band 0 is the pattern alphabet. No use is counted here, so the caller should treat the
    // result as borrowed from lex_syntax.
    return getAlph_fsobject(data->lex_syntax, 0);
}
