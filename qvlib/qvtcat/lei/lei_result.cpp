/*
 * Collects the facts found in a text, with their words, bytes, matched text and arguments, and
 * hands them out by fact index and argument position. add_fact_lei_result opens a row and returns
 * its index, which the argument calls then need; fill_default_concepts_lei_result comes last,
 * since it fills what is still empty. Texts are taken from the lattice when a fact or argument is
 * added, but predicate and concept names are looked up on reading, in the database of the engine
 * member stored with the fact. The getters therefore need an engine with the same members as the
 * one used for adding. One scratch string in the result serves the cutting of texts.
 */
#include "qvtcat/lei/lei_result.h"

#include "qvmemd/mem.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_d_stream.h"
#include "qvtcat/ssem_db/ssem_db.h"
#include "qvtcat/tei/tei.h"
#include "zade/dt_engine.h"

namespace {

constexpr uint32_t kTableSize = 100;

// Also called by init_lei_result when a part could not be made. A new table has to be added here,
// to the creation and to the null check there.
void free_parts(lei_result *r)
{
    for (dl_tab *t : {r->predicates, r->members, r->nb_args, r->first_words, r->last_words, r->first_bytes,
                      r->last_bytes})
        free_dl_tab(t);
    for (dl2_tab *t : {r->arg_set, r->arg_first_words, r->arg_last_words, r->arg_first_bytes, r->arg_last_bytes})
        free_dl2_tab(t);
    rm_d_strings(r->matched_texts, 0);
    free_d2_strings(r->arg_texts);
    free_d_string(r->scratch);
    qv_free(r);
}

// The tables take signed values, so unsigned ones go in through as_value and come out through at
// with the same 32 bits: 4294967295 is stored as -1 and read back as 4294967295.
uint32_t at(const dl_tab *t, uint32_t i) { return static_cast<uint32_t>(get_at_dl_tab(t, i)); }
uint32_t at(const dl2_tab *t, uint32_t i, uint32_t j) { return static_cast<uint32_t>(get_at_dl2_tab(t, i, j)); }
int32_t as_value(uint32_t v) { return static_cast<int32_t>(v); }

bool has_fact(const lei_result *r, uint32_t fact) { return r != nullptr && fact < r->nb_facts; }

// The fact must be checked first, since the argument count is read from its row.
bool has_arg(const lei_result *r, uint32_t fact, uint32_t position)
{
    return has_fact(r, fact) && position < at(r->nb_args, fact);
}

// A predicate id has a meaning only within the database of the member that produced it, so the
// member is stored beside the id and picks the database here.
const ssem_db *fact_db(const lei_result *r, uint32_t fact, const lei *engine)
{
    return get_ssemdb_lei(engine, get_at_dl_tab(r->members, fact));
}

// The concept name of a position of the fact's predicate; 0 when the database lacks it.
int position_concept(d_string *out, const lei_result *r, uint32_t fact, uint32_t position, const lei *engine)
{
    const ssem_db *db = fact_db(r, fact, engine);
    // The name is cleared on both failure paths, because get_fact_arg_lei_result ignores the
    // return value and would otherwise show the name of an earlier argument.
    if (db == nullptr) {
        clear_d_string(out);
        return 0;
    }
    uint32_t concept_id = get_predicate_concept_id_ssem_db(at(r->predicates, fact), position, db);
    if (get_concept_name_ssem_db(out, concept_id, db) == 0) {
        clear_d_string(out);
        return 0;
    }
    return 1;
}

}  // namespace

lei_result *init_lei_result()
{
    auto *r = static_cast<lei_result *>(qv_alloc0(sizeof(lei_result)));
    if (r == nullptr)
        return nullptr;
    r->predicates = init_dl_tab(kTableSize);
    r->members = init_dl_tab(kTableSize);
    r->nb_args = init_dl_tab(kTableSize);
    r->first_words = init_dl_tab(kTableSize);
    r->last_words = init_dl_tab(kTableSize);
    r->first_bytes = init_dl_tab(kTableSize);
    r->last_bytes = init_dl_tab(kTableSize);
    r->matched_texts = init_d_strings(kTableSize);
    r->arg_set = init_dl2_tab(kTableSize);
    r->arg_first_words = init_dl2_tab(kTableSize);
    r->arg_last_words = init_dl2_tab(kTableSize);
    r->arg_first_bytes = init_dl2_tab(kTableSize);
    r->arg_last_bytes = init_dl2_tab(kTableSize);
    r->arg_texts = init_d2_strings(kTableSize);
    r->scratch = init_d_string(kTableSize);
    // Tested once after all parts are requested, so that one call of free_parts releases whatever
    // was made.
    if (r->predicates == nullptr || r->members == nullptr || r->nb_args == nullptr || r->first_words == nullptr ||
        r->last_words == nullptr || r->first_bytes == nullptr || r->last_bytes == nullptr ||
        r->matched_texts == nullptr || r->arg_set == nullptr || r->arg_first_words == nullptr ||
        r->arg_last_words == nullptr || r->arg_first_bytes == nullptr || r->arg_last_bytes == nullptr ||
        r->arg_texts == nullptr || r->scratch == nullptr) {
        free_parts(r);
        return nullptr;
    }
    return r;
}

void rm_lei_result(lei_result *result, int32_t owner)
{
    if (last_use_lei(result, owner))
        free_parts(result);
}

// Keeps the tables and their rows for the next text; add_fact_lei_result resets what a reused row
// must not show.
void clear_lei_result(lei_result *result)
{
    if (result != nullptr)
        result->nb_facts = 0;
}

// Writes the new row at nb_facts and returns its index, or QV_NONE on failure. The argument count
// comes from the predicate's entry in the member's database and bounds the later argument calls.
uint32_t add_fact_lei_result(lei_result *result, uint32_t predicate, int32_t member, uint32_t first_word,
                             uint32_t last_word, const lei *engine, const tei *lattice)
{
    if (QV_FAILED(result != nullptr && lattice != nullptr))
        return QV_NONE;
    const uint32_t fact = result->nb_facts;
    const ssem_db *db = get_ssemdb_lei(engine, member);
    // Without a database the fact is still recorded, but with no arguments, and
    // add_fact_arg_lei_result then ignores whatever is offered for it.
    const uint32_t nb_args = db != nullptr ? get_predicate_nb_args_ssem_db(predicate, db) : 0;
    const uint32_t first_byte = get_word_start_tei(first_word, lattice);
    const uint32_t last_byte = get_word_end_tei(last_word, lattice);
    // The matched text runs from the start of the first word to the end of the last one, so it
    // includes what lies between the words.
    get_string_atpos_tei(result->scratch, first_byte, last_byte, lattice);
    if (set_at_dl_tab(result->predicates, fact, as_value(predicate)) == nullptr ||
        set_at_dl_tab(result->members, fact, member) == nullptr ||
        set_at_dl_tab(result->nb_args, fact, as_value(nb_args)) == nullptr ||
        set_at_dl_tab(result->first_words, fact, as_value(first_word)) == nullptr ||
        set_at_dl_tab(result->last_words, fact, as_value(last_word)) == nullptr ||
        set_at_dl_tab(result->first_bytes, fact, as_value(first_byte)) == nullptr ||
        set_at_dl_tab(result->last_bytes, fact, as_value(last_byte)) == nullptr ||
        compact_set_at_d_strings(result->matched_texts, fact, get_buff_d_string(result->scratch)) == 0) {
        QV_RAISE(QV_ERR_ERROR, "No memory for fact %u", fact);
        return QV_NONE;
    }
    // A reused row keeps the strings of an earlier text until set again; compact setters keep
    // a result reused over many texts from growing with dead bytes. Positions are zeroed so
    // that an argument not found (or given as a string) shows none of an earlier text's.
    for (uint32_t position = 0; position < nb_args; position++) {
        bool ok = true;
        // The old argument text is not erased; arg_set 0 hides it, and readers must test that flag
        // before they use arg_texts.
        for (dl2_tab *t : {result->arg_set, result->arg_first_words, result->arg_last_words,
                           result->arg_first_bytes, result->arg_last_bytes})
            ok = set_at_dl2_tab(t, fact, position, 0) != nullptr && ok;
        if (!ok) {
            QV_RAISE(QV_ERR_ERROR, "No memory for fact %u", fact);
            return QV_NONE;
        }
    }
    // Counted only when the whole row is in place: after a failure the row stays out of reach and
    // the next fact reuses it.
    result->nb_facts = fact + 1;
    return fact;
}

// Returns 1 in every case, also for an unknown fact or position, which is ignored. The text is the
// given string, else the words cut from the lattice, else empty. A second call for the same
// position replaces the first one's words and text.
int add_fact_arg_lei_result(lei_result *result, uint32_t fact, uint32_t position, uint32_t first_word,
                            uint32_t last_word, const char *string, int /*ignored*/, const tei *lattice)
{
    if (!has_arg(result, fact, position))
        return 1;
    set_at_dl2_tab(result->arg_first_words, fact, position, as_value(first_word));
    set_at_dl2_tab(result->arg_last_words, fact, position, as_value(last_word));
    // A given string wins even when a lattice is passed, and the byte positions are then left
    // alone: they stay 0 from add_fact_lei_result unless an earlier call set them.
    if (string != nullptr) {
        compact_set_at_d2_strings(result->arg_texts, fact, position, string);
    } else if (lattice != nullptr) {
        const uint32_t first_byte = get_word_start_tei(first_word, lattice);
        const uint32_t last_byte = get_word_end_tei(last_word, lattice);
        set_at_dl2_tab(result->arg_first_bytes, fact, position, as_value(first_byte));
        set_at_dl2_tab(result->arg_last_bytes, fact, position, as_value(last_byte));
        get_string_atpos_tei(result->scratch, first_byte, last_byte, lattice);
        compact_set_at_d2_strings(result->arg_texts, fact, position, get_buff_d_string(result->scratch));
    } else {
        compact_set_at_d2_strings(result->arg_texts, fact, position, "");
    }
    // Marks the argument as found even when its text is empty; from here on
    // get_fact_arg_lei_result returns it.
    set_at_dl2_tab(result->arg_set, fact, position, 1);
    return 1;
}

// Replaces the text and nothing else: words, bytes and the found flag stay. On an argument not yet
// added the new text therefore remains hidden.
void update_fact_arg_matching_string_lei_result(lei_result *result, uint32_t fact, uint32_t position,
                                                const char *string)
{
    if (has_arg(result, fact, position) && string != nullptr)
        compact_set_at_d2_strings(result->arg_texts, fact, position, string);
}

// Gives arguments that are missing or empty the default that the options hold for their concept.
// With "Paris" at position 0 and nothing at position 1, only position 1 is looked up. It must run
// after the arguments are added, since one added later would replace the default.
void fill_default_concepts_lei_result(lei_result *result, uint32_t fact, const lei *engine,
                                      const lei_context *options, lei_engine *scratch)
{
    // This test precedes the one on scratch, so callers without default concepts may pass a null
    // scratch.
    if (!has_fact(result, fact) || options == nullptr || options->has_default_concepts == 0)
        return;
    if (QV_FAILED(scratch != nullptr && scratch->dt_engine != nullptr))
        return;
    // Both working strings are obtained from the scratch engine, which is why its dt_engine was
    // required above.
    dt_lent_ds concept_name(scratch->dt_engine);
    dt_lent_ds value(scratch->dt_engine);
    const uint32_t nb_args = at(result->nb_args, fact);
    for (uint32_t position = 0; position < nb_args; position++) {
        // An argument not found counts as null whatever its row holds, so that a text left from an
        // earlier use does not block the default.
        const char *current = at(result->arg_set, fact, position) != 0
                                  ? get_at_d2_strings(result->arg_texts, fact, position)
                                  : nullptr;
        if (current != nullptr && *current != '\0')
            continue;
        // Without a concept name or a default for it, the argument stays as it was, missing or
        // empty.
        if (position_concept(concept_name.item, result, fact, position, engine) == 0)
            continue;
        if (get_default_concept_lei_context(value.item, get_buff_d_string(concept_name.item), options) == 0)
            continue;
        // The default has no place in the text: its words are recorded as 0 and 0, and with a
        // string and no lattice the byte positions are not touched. The argument counts as found
        // afterwards.
        add_fact_arg_lei_result(result, fact, position, 0, 0, get_buff_d_string(value.item), 0, nullptr);
    }
}

// ---------------------------------------------------------------- getters

uint32_t get_nb_facts_lei_result(const lei_result *result) { return result != nullptr ? result->nb_facts : 0; }

// QV_NONE marks an unknown fact, as 0 is a valid count for a predicate without arguments.
uint32_t get_fact_nb_args_lei_result(uint32_t fact, const lei_result *result)
{
    return has_fact(result, fact) ? at(result->nb_args, fact) : QV_NONE;
}

// When the fact is unknown or its member has no database, out is not written, so the caller must
// look at the return value before using it.
int get_fact_predicate_lei_result(d_string *out, uint32_t fact, const lei_result *result, const lei *engine)
{
    if (!has_fact(result, fact))
        return 0;
    const ssem_db *db = fact_db(result, fact, engine);
    return db != nullptr && get_predicate_name_ssem_db(out, at(result->predicates, fact), db) != 0 ? 1 : 0;
}

// Needs neither engine nor lattice, because the text was stored when the fact was added.
int get_fact_matching_string_lei_result(d_string *out, uint32_t fact, const lei_result *result, const lei *)
{
    if (!has_fact(result, fact))
        return 0;
    get_at_d_strings(out, result->matched_texts, fact);
    return 1;
}

// The four outputs are written only when 1 is returned, and none of the pointers may be null.
int get_fact_pos_lei_result(uint32_t *first_byte, uint32_t *last_byte, uint32_t *first_word, uint32_t *last_word,
                            uint32_t fact, const lei_result *result, const lei *)
{
    if (!has_fact(result, fact))
        return 0;
    *first_byte = at(result->first_bytes, fact);
    *last_byte = at(result->last_bytes, fact);
    *first_word = at(result->first_words, fact);
    *last_word = at(result->last_words, fact);
    return 1;
}

// The two ways of returning 0 differ: for an unknown fact or position both outputs are left as
// they were, while for an argument not found the concept name is still filled in and the string is
// cleared.
int get_fact_arg_lei_result(d_string *concept_name, d_string *string, uint32_t fact, uint32_t position,
                            const lei_result *result, const lei *engine)
{
    if (!has_arg(result, fact, position))
        return 0;
    position_concept(concept_name, result, fact, position, engine);
    if (at(result->arg_set, fact, position) == 0) {
        clear_d_string(string);
        return 0;
    }
    const char *text = get_at_d2_strings(result->arg_texts, fact, position);
    strcpy_d_string(string, text != nullptr ? text : "");
    return 1;
}

// Has no return value to show an unknown fact, in which case the outputs keep what the caller put
// there.
void get_fact_arg_pos_lei_result(uint32_t *first_word, uint32_t *last_word, uint32_t fact, uint32_t position,
                                 const lei_result *result)
{
    if (!has_fact(result, fact))
        return;
    *first_word = at(result->arg_first_words, fact, position);
    *last_word = at(result->arg_last_words, fact, position);
}

// A return of 1 means that the position exists, not that the argument was found: one never added
// reports 0 and 0, just like one that was added only as a string.
int get_fact_arg_char_pos_lei_result(uint32_t *first_byte, uint32_t *last_byte, uint32_t fact, uint32_t position,
                                     const lei_result *result)
{
    if (!has_arg(result, fact, position))
        return 0;
    *first_byte = at(result->arg_first_bytes, fact, position);
    *last_byte = at(result->arg_last_bytes, fact, position);
    return 1;
}

int get_fact_t2_lei_result() { return 0; }
