/*
 * Stores the concepts and facts matched in a text as parallel columns, one row per match, and
 * answers queries about them. The adders take a new row at the current count, derive character
 * offsets, text, sentence and paragraph from the lattice, and return the row number. Readers and
 * most setters take a position instead, which an order table turns into a row, so sorting moves
 * order entries and leaves the columns alone. Roots and exports are optional and sit in lists of
 * their own that a concept row points into. Sort before finding original terms, because those are
 * stored by position.
 */
#include "qvkowa/li/li_result.h"

#include <string>

#include "qvkowa/li/li.h"
#include "qvkowa/ti/ti.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/tables_2d.h"
#include "qvtag/htagger/htagger_result.h"
#include "zade/alph_o.h"
#include "zade/dt_tree.h"
#include "zade/hash_long.h"
#include "zade/jeepsort.h"

namespace {

// Size given to most tables when they are made; the adders do not treat it as a limit on the
// number of matches.
constexpr uint32_t TABLE_SIZE = 100;

// Tables hold signed values, so callers cast back to uint32_t; markers such as LI_RESULT_NONE come
// back unchanged from that round trip.
int32_t at(const dl_tab *table, uint32_t index)
{
    return get_at_dl_tab(table, index);
}

void put(dl_tab *table, uint32_t index, uint32_t value)
{
    set_at_dl_tab(table, index, static_cast<int32_t>(value));
}

// Replaces the tree by a new one holding just a top node. When the new tree cannot be made the
// pointer stays null, which the test at the start and the one in rm_li_result allow for.
void fresh_tree(li_result *r)
{
    if (r->rules_tree)
        rm_dt_tree(r->rules_tree, 0);
    r->rules_tree = init_dt_tree();
    if (r->rules_tree)
        add_top_dt_tree(r->rules_tree);
}

// Leaves out empty when there is no alphabet or the lookup fails; the second clear drops whatever
// a failed lookup may have written.
void label_name(d_string *out, alph_o *alphabet, uint32_t label)
{
    clear_d_string(out);
    if (alphabet && getDString_alph_o(alphabet, out, label) != 1)
        clear_d_string(out);
}

// Storage index of the i-th concept or fact; QV_NONE out of range.
uint32_t concept_slot(const li_result *r, uint32_t i)
{
    // With an order of 2, 0, 1 after sorting, position 0 reads row 2.
    return r && i < r->nb_concepts ? static_cast<uint32_t>(at(r->concept_order, i)) : QV_NONE;
}

uint32_t fact_slot(const li_result *r, uint32_t i)
{
    return r && i < r->nb_facts ? static_cast<uint32_t>(at(r->fact_order, i)) : QV_NONE;
}

// A null out turns the call into a test of whether the entry exists. On 0 out is left as it was,
// and strings is not touched, so callers may pass null for it when there is no result.
int copy_out(d_string *out, const d_strings *strings, uint32_t s)
{
    if (s == QV_NONE)
        return 0;
    if (out)
        get_at_d_strings(out, strings, s);
    return 1;
}

// Sets the words, characters, matched text and ids shared by concepts and facts.
struct span {
    uint32_t start_char;
    // TI_NONE when the span's word end is 0, as there is then no last word.
    uint32_t end_char;
    // Sentence of the first word, also when the span runs on into the next one; 0 when the lattice
    // has no entry for that word. The paragraph follows the same rule.
    uint32_t sentence;
    uint32_t paragraph;
};

// Words run from start to end - 1, so the last character comes from word end - 1. The test for 0
// keeps that subtraction from wrapping round.
span span_of(uint32_t start, uint32_t end, const ti *lattice, std::string *text)
{
    span result{};
    result.start_char = get_word_start_ti(start, lattice);
    result.end_char = end == 0 ? TI_NONE : get_word_end_ti(end - 1, lattice);
    result.sentence = start < lattice->word_sentence.size() ? lattice->word_sentence[start] : 0;
    result.paragraph = start < lattice->word_paragraph.size() ? lattice->word_paragraph[start] : 0;
    get_string_atpos_ti(text, result.start_char, result.end_char, lattice);
    return result;
}

// The context text of a fact over words start..end - 1, per the match options' contexts.
void fact_context(std::string *out, uint32_t start, uint32_t end, const span &where, uint32_t word_context,
                  uint32_t char_context, const ti *lattice, const std::string &matched)
{
    // The word context is looked at first, so a character context counts only when the word
    // context is 0.
    uint32_t nb_words = lattice->nb_words;
    // LI_RESULT_NONE asks for whole sentences. With word sentences 0 0 1 1 2 and a fact over words
    // 1 and 2, first moves back to 0 and last moves on to 3, giving words 0 to 3.
    if (word_context == LI_RESULT_NONE) {
        uint32_t first = start;
        uint32_t sentence = where.sentence;
        while (first > 0 && first - 1 < lattice->word_sentence.size() && lattice->word_sentence[first - 1] == sentence)
            first--;
        uint32_t last = end == 0 ? 0 : end - 1;
        // Looked up separately because the fact may end in another sentence than the one it starts
        // in.
        uint32_t end_sentence = last < lattice->word_sentence.size() ? lattice->word_sentence[last] : sentence;
        while (last + 1 < nb_words && last + 1 < lattice->word_sentence.size() &&
               lattice->word_sentence[last + 1] == end_sentence)
            last++;
        get_string_atpos_ti(out, get_word_start_ti(first, lattice), get_word_end_ti(last, lattice), lattice);
    } else if (word_context != 0) {
        // A window of whole words cut at the text's ends: for start 10, end 12 and context 3 in a
        // text of 14 words, first is 7 and last_end is 14, so words 7 to 13 are taken.
        uint32_t first = start > word_context ? start - word_context : 0;
        // Added in 64 bits so that a very large context cannot wrap to a small end.
        uint64_t stop = static_cast<uint64_t>(end) + word_context;
        uint32_t last_end = stop < nb_words ? static_cast<uint32_t>(stop) : nb_words;
        // As the context is at least 1 here, this happens only in a lattice without words, where
        // last_end - 1 would wrap.
        if (last_end == 0) {
            *out = matched;
            return;
        }
        get_string_atpos_ti(out, get_word_start_ti(first, lattice), get_word_end_ti(last_end - 1, lattice), lattice);
    } else if (char_context != 0) {
        // Counted in characters, so the context may begin or end inside a word. A start of 8 with
        // a context of 20 gives 0, not a wrapped value.
        uint32_t first = char_context >= where.start_char ? 0 : where.start_char - char_context;
        uint64_t last = static_cast<uint64_t>(where.end_char) + char_context;
        // The end of the last word caps the context; the cap is skipped when that end is not
        // known.
        uint32_t text_end = nb_words ? get_word_end_ti(nb_words - 1, lattice) : where.end_char;
        if (text_end != TI_NONE && last > text_end)
            last = text_end;
        get_string_atpos_ti(out, first, static_cast<uint32_t>(last), lattice);
    } else {
        *out = matched;
    }
}

// What jeepsort hands back to the two callbacks: the order table being sorted and the offset
// columns of the same kind of match, either concepts or facts.
struct sort_data {
    li_result *result;
    dl_tab *order;
    const dl_tab *start_char;
    const dl_tab *end_char;
};

// i and j are positions in the order table and must be turned into rows before the offsets are
// read. Earlier starts come first, and for equal starts the shorter span does: 10 to 14 precedes
// 10 to 20.
int compare_offsets(uint32_t i, uint32_t j, void *user)
{
    auto *d = static_cast<sort_data *>(user);
    uint32_t a = static_cast<uint32_t>(at(d->order, i));
    uint32_t b = static_cast<uint32_t>(at(d->order, j));
    uint32_t sa = static_cast<uint32_t>(at(d->start_char, a));
    uint32_t sb = static_cast<uint32_t>(at(d->start_char, b));
    if (sa != sb)
        return sa > sb ? 1 : -1;
    uint32_t ea = static_cast<uint32_t>(at(d->end_char, a));
    uint32_t eb = static_cast<uint32_t>(at(d->end_char, b));
    if (ea != eb)
        return ea > eb ? 1 : -1;
    return 0;
}

// Exchanges the two order entries only. Row numbers given out by the adders therefore stay valid
// after a sort.
void swap_offsets(uint32_t i, uint32_t j, void *user)
{
    auto *d = static_cast<sort_data *>(user);
    int32_t a = at(d->order, i);
    set_at_dl_tab(d->order, i, at(d->order, j));
    set_at_dl_tab(d->order, j, a);
}

}  // namespace

// Gives null when the result itself cannot be allocated. A table added to these lists must be
// added to the ones in rm_li_result as well, or it is not released.
li_result *init_li_result()
{
    // Zeroed memory matters: the counts start at 0, and fresh_tree and rm_li_result test pointers
    // that are not set yet.
    auto *r = static_cast<li_result *>(qv_alloc0(sizeof(li_result)));
    if (!r)
        return nullptr;
    for (dl_tab **t : {&r->fact_order, &r->fact_nb_args, &r->fact_start, &r->fact_end, &r->fact_start_char,
                       &r->fact_end_char, &r->fact_rule, &r->fact_sentence, &r->fact_paragraph, &r->concept_order,
                       &r->concept_start, &r->concept_end, &r->concept_start_char, &r->concept_end_char,
                       &r->concept_root, &r->concept_export, &r->export_start, &r->export_end,
                       &r->export_start_char, &r->export_end_char, &r->concept_rule, &r->concept_sentence,
                       &r->concept_paragraph, &r->concept_project, &r->fact_project})
        *t = init_dl_tab(TABLE_SIZE);
    for (dl2_tab **t : {&r->arg_start, &r->arg_end, &r->arg_start_char, &r->arg_end_char})
        *t = init_dl2_tab(TABLE_SIZE);
    r->fact_text = init_d_strings(TABLE_SIZE);
    r->fact_context = init_d_strings(TABLE_SIZE);
    r->concept_text = init_d_strings(TABLE_SIZE);
    r->concept_info = init_d_strings(TABLE_SIZE);
    r->roots = init_d_strings(TABLE_SIZE);
    r->exports = init_d_strings(TABLE_SIZE);
    r->original_terms = init_d_strings(TABLE_SIZE);
    r->fact_predicate = init_d_strings(20);
    r->concept_name = init_d_strings(50);
    r->arg_text = init_d2_strings(TABLE_SIZE);
    r->arg_label = init_d2_strings(50);
    r->scratch = init_d_string(TABLE_SIZE);
    r->synonym_text = init_d_string(TABLE_SIZE);
    r->item_nodes = init_hash_long(11);
    r->concept_nodes = init_hash_long(11);
    r->fact_nodes = init_hash_long(11);
    fresh_tree(r);
    return r;
}

// Readies a result for another text while keeping its tables allocated.
void clear_li_result(li_result *r)
{
    if (!r)
        return;
    // The column tables are not emptied; readers turn away positions at or above these counts.
    r->nb_facts = 0;
    r->nb_concepts = 0;
    r->nb_words = 0;
    r->nb_sentences = 0;
    r->nb_paragraphs = 0;
    // The number of strings in this list is the index the next root gets, so it has to start again
    // from 0 together with the concepts.
    clear_d_strings(r->roots);
    // The export texts are appended per concept: emptied here, or a result reused over
    // many texts would grow without bound.
    clear_d_strings(r->exports);
    clear_d_string(r->synonym_text);
    clear_d_strings(r->original_terms);
    clear_hash_long(r->item_nodes);
    clear_hash_long(r->concept_nodes);
    clear_hash_long(r->fact_nodes);
    fresh_tree(r);
}

// Does nothing unless owner equals the one recorded in the result.
void rm_li_result(li_result *r, int32_t owner)
{
    if (!r || r->owner != owner)
        return;
    // A shared result only loses one holder: a count of 2 drops to 1 and the next call frees it.
    // Counts of 0 and 1 both mean the last holder.
    if (r->count >= 2) {
        r->count--;
        return;
    }
    for (dl_tab *t : {r->fact_order, r->fact_nb_args, r->fact_start, r->fact_end, r->fact_start_char,
                      r->fact_end_char, r->fact_rule, r->fact_sentence, r->fact_paragraph, r->concept_order,
                      r->concept_start, r->concept_end, r->concept_start_char, r->concept_end_char,
                      r->concept_root, r->concept_export, r->export_start, r->export_end, r->export_start_char,
                      r->export_end_char, r->concept_rule, r->concept_sentence, r->concept_paragraph,
                      r->concept_project, r->fact_project})
        free_dl_tab(t);
    for (dl2_tab *t : {r->arg_start, r->arg_end, r->arg_start_char, r->arg_end_char})
        free_dl2_tab(t);
    for (d_strings *s : {r->fact_text, r->fact_context, r->concept_text, r->concept_info, r->roots, r->exports,
                         r->original_terms, r->fact_predicate, r->concept_name})
        if (s)
            rm_d_strings(s, 0);
    free_d2_strings(r->arg_text);
    free_d2_strings(r->arg_label);
    free_d_string(r->scratch);
    free_d_string(r->synonym_text);
    free_hash_long(r->item_nodes);
    free_hash_long(r->concept_nodes);
    free_hash_long(r->fact_nodes);
    if (r->rules_tree)
        rm_dt_tree(r->rules_tree, 0);
    // init_li_result makes no tagger result, so there may be none; one that was set belongs to
    // this result and goes with it.
    if (r->tagger_result)
        rm_htagger_result(r->tagger_result, 0);
    qv_free(r);
}

// Fills a new row and returns its number. root may be null, and the export counts only when both
// of its bounds are given. A concept added after a sort stands last until the next sort.
uint32_t add_concept_with_root_li_result(li_result *r, uint32_t label, uint32_t start, uint32_t end, uint32_t info,
                                         uint32_t rule, const char *root, uint32_t export_start,
                                         uint32_t export_end, const ti *lattice)
{
    uint32_t s = r->nb_concepts++;
    put(r->concept_order, s, s);
    // scratch is shared by the adders, so its text must be taken over before the next label_name
    // call.
    label_name(r->scratch, lattice->alphabet, label);
    set_at_d_strings(r->concept_name, s, get_buff_d_string(r->scratch));
    std::string text;
    span where = span_of(start, end, lattice, &text);
    put(r->concept_start, s, start);
    put(r->concept_end, s, end);
    put(r->concept_start_char, s, where.start_char);
    put(r->concept_end_char, s, where.end_char);
    set_at_d_strings(r->concept_text, s, text.c_str());
    put(r->concept_rule, s, rule);
    put(r->concept_sentence, s, where.sentence);
    put(r->concept_paragraph, s, where.paragraph);
    // An info index that is absent or out of range gives an empty text, which is written all the
    // same so that the row does not keep one from an earlier use.
    const char *info_text = info != LI_RESULT_NONE && info < lattice->info_strings.size()
                                ? lattice->info_strings[info].c_str() : "";
    set_at_d_strings(r->concept_info, s, info_text);
    if (root) {
        // The count before the append is the index the root is about to get: with two roots
        // stored, the row gets 2. Swapping these two lines would point one past it.
        put(r->concept_root, s, get_nb_strings_d_strings(r->roots));
        d_strings_add_str(r->roots, root);
    } else {
        // Written out because the row may still hold an index from an earlier text.
        put(r->concept_root, s, LI_RESULT_NONE);
    }
    if (export_start != LI_RESULT_NONE && export_end != LI_RESULT_NONE) {
        // Export columns are indexed by e and not by the concept's row: if the third concept is
        // the first with an export, s is 2 and e is 0, and concept_export joins the two.
        uint32_t e = get_nb_strings_d_strings(r->exports);
        std::string export_text;
        span ex = span_of(export_start, export_end, lattice, &export_text);
        d_strings_add_str(r->exports, export_text.c_str());
        put(r->export_start, e, export_start);
        put(r->export_end, e, export_end);
        put(r->export_start_char, e, ex.start_char);
        put(r->export_end_char, e, ex.end_char);
        put(r->concept_export, s, e);
    } else {
        put(r->concept_export, s, LI_RESULT_NONE);
    }
    return s;
}

// No root and no export, so the root and export readers give 0 for this concept.
uint32_t add_concept_li_result(li_result *r, uint32_t label, uint32_t start, uint32_t end, uint32_t info,
                               uint32_t rule, const ti *lattice)
{
    return add_concept_with_root_li_result(r, label, start, end, info, rule, nullptr, LI_RESULT_NONE,
                                           LI_RESULT_NONE, lattice);
}

uint32_t add_concept_li_result_with_export_labels(li_result *r, uint32_t label, uint32_t start, uint32_t end,
                                                  uint32_t info, uint32_t rule, uint32_t export_start,
                                                  uint32_t export_end, const ti *lattice)
{
    return add_concept_with_root_li_result(r, label, start, end, info, rule, nullptr, export_start, export_end,
                                           lattice);
}

// Fills a new fact row without arguments; the returned row number is what add_fact_arg_li_result
// expects. The context is built here, so the two context settings have no effect on a fact once it
// is stored.
uint32_t add_fact_li_result(li_result *r, uint32_t label, uint32_t start, uint32_t end, uint32_t rule,
                            uint32_t word_context, uint32_t char_context, const ti *lattice)
{
    uint32_t s = r->nb_facts++;
    put(r->fact_order, s, s);
    label_name(r->scratch, lattice->alphabet, label);
    set_at_d_strings(r->fact_predicate, s, get_buff_d_string(r->scratch));
    // A reused row may hold the count of an earlier fact, and the first argument must land at
    // index 0.
    put(r->fact_nb_args, s, 0);
    std::string text;
    span where = span_of(start, end, lattice, &text);
    put(r->fact_start, s, start);
    put(r->fact_end, s, end);
    put(r->fact_start_char, s, where.start_char);
    put(r->fact_end_char, s, where.end_char);
    set_at_d_strings(r->fact_text, s, text.c_str());
    put(r->fact_rule, s, rule);
    put(r->fact_sentence, s, where.sentence);
    put(r->fact_paragraph, s, where.paragraph);
    std::string context;
    fact_context(&context, start, end, where, word_context, char_context, lattice, text);
    set_at_d_strings(r->fact_context, s, context.c_str());
    return s;
}

// fact is the row number from add_fact_li_result and not a position, so it holds after sorting
// too. Unknown facts are ignored.
void add_fact_arg_li_result(li_result *r, uint32_t fact, uint32_t arg_label, uint32_t start, uint32_t end,
                            const li *set, const ti *lattice)
{
    if (!r || fact >= r->nb_facts)
        return;
    uint32_t j = static_cast<uint32_t>(at(r->fact_nb_args, fact));
    std::string text;
    span where = span_of(start, end, lattice, &text);
    set_at_dl2_tab(r->arg_start, fact, j, static_cast<int32_t>(start));
    set_at_dl2_tab(r->arg_end, fact, j, static_cast<int32_t>(end));
    set_at_dl2_tab(r->arg_start_char, fact, j, static_cast<int32_t>(where.start_char));
    set_at_dl2_tab(r->arg_end_char, fact, j, static_cast<int32_t>(where.end_char));
    // Argument labels are named through the rule set's alphabet, while the predicate uses the
    // lattice's. Without a rule set the label is empty.
    label_name(r->scratch, set ? set->alphabet : nullptr, arg_label);
    set_at_d2_strings(r->arg_label, fact, j, get_buff_d_string(r->scratch));
    set_at_d2_strings(r->arg_text, fact, j, text.c_str());
    // Raised last, once the row's cells are filled; arguments are numbered from 0 in the order of
    // the calls.
    put(r->fact_nb_args, fact, j + 1);
}

// ---- concepts

uint32_t get_nb_concepts_li_result(const li_result *r)
{
    return r ? r->nb_concepts : 0;
}

int get_concept_li_result(d_string *out, uint32_t i, const li_result *r)
{
    return copy_out(out, r ? r->concept_name : nullptr, concept_slot(r, i));
}

int get_concept_pos_li_result(uint32_t *start_char, uint32_t *end_char, uint32_t *start, uint32_t *end, uint32_t i,
                              const li_result *r, const li *)
{
    // On 0 the four outputs keep what they held, unlike in the export version, which sets them
    // first.
    uint32_t s = concept_slot(r, i);
    if (s == QV_NONE)
        return 0;
    *start_char = static_cast<uint32_t>(at(r->concept_start_char, s));
    *end_char = static_cast<uint32_t>(at(r->concept_end_char, s));
    *start = static_cast<uint32_t>(at(r->concept_start, s));
    *end = static_cast<uint32_t>(at(r->concept_end, s));
    return 1;
}

int get_concept_matching_string_li_result(d_string *out, uint32_t i, const li_result *r)
{
    return copy_out(out, r ? r->concept_text : nullptr, concept_slot(r, i));
}

int get_concept_info_string_li_result(d_string *out, uint32_t i, const li_result *r)
{
    // A concept added without info still gives 1, with an empty text.
    return copy_out(out, r ? r->concept_info : nullptr, concept_slot(r, i));
}

int get_concept_match_root_li_result(d_string *out, uint32_t i, const li_result *r, const li *)
{
    // Cleared first so that out does not keep an older text when the concept is missing or has no
    // root.
    clear_d_string(out);
    uint32_t s = concept_slot(r, i);
    if (s == QV_NONE)
        return 0;
    uint32_t root = static_cast<uint32_t>(at(r->concept_root, s));
    if (root == LI_RESULT_NONE)
        return 0;
    get_at_d_strings(out, r->roots, root);
    return 1;
}

int get_concept_export_li_result(d_string *out, uint32_t i, const li_result *r, const li *)
{
    clear_d_string(out);
    uint32_t s = concept_slot(r, i);
    if (s == QV_NONE)
        return 0;
    uint32_t e = static_cast<uint32_t>(at(r->concept_export, s));
    if (e == LI_RESULT_NONE)
        return 0;
    get_at_d_strings(out, r->exports, e);
    return 1;
}

int get_concept_export_pos_li_result(uint32_t *start_char, uint32_t *end_char, uint32_t *start, uint32_t *end,
                                     uint32_t i, const li_result *r, const li *)
{
    *start_char = *end_char = *start = *end = LI_RESULT_NONE;
    uint32_t s = concept_slot(r, i);
    if (s == QV_NONE)
        return 0;
    // Second step of the lookup: position to row, then row to export entry. LI_RESULT_NONE here
    // means that the concept was added without an export.
    uint32_t e = static_cast<uint32_t>(at(r->concept_export, s));
    if (e == LI_RESULT_NONE)
        return 0;
    *start_char = static_cast<uint32_t>(at(r->export_start_char, e));
    *end_char = static_cast<uint32_t>(at(r->export_end_char, e));
    *start = static_cast<uint32_t>(at(r->export_start, e));
    *end = static_cast<uint32_t>(at(r->export_end, e));
    return 1;
}

uint32_t get_concept_matched_ruleid_li_result(uint32_t i, const li_result *r)
{
    // 0 stands for no such concept, so it cannot be told from a stored rule id of 0; check the
    // position against the count where that matters.
    uint32_t s = concept_slot(r, i);
    return s == QV_NONE ? 0 : static_cast<uint32_t>(at(r->concept_rule, s));
}

uint32_t get_concept_matched_sent_id_li_result(uint32_t i, const li_result *r)
{
    uint32_t s = concept_slot(r, i);
    return s == QV_NONE ? 0 : static_cast<uint32_t>(at(r->concept_sentence, s));
}

uint32_t get_concept_matched_para_id_li_result(uint32_t i, const li_result *r)
{
    uint32_t s = concept_slot(r, i);
    return s == QV_NONE ? 0 : static_cast<uint32_t>(at(r->concept_paragraph, s));
}

uint32_t get_concept_project_id_li_result(const li_result *r, uint32_t i)
{
    uint32_t s = concept_slot(r, i);
    return s == QV_NONE ? 0 : static_cast<uint32_t>(at(r->concept_project, s));
}

namespace {
// The returned text belongs to the rule set and lasts no longer than it. With no texts or a rule
// out of range, null is returned and out is untouched; a rule without a text returns null too, but
// empties out.
const char *rule_text(d_string *out, uint32_t rule, const li *set)
{
    if (!set || !set->rule_texts || rule >= set->nb_rule_texts)
        return nullptr;
    const char *text = get_at_static_d_strings(rule, set->rule_texts);
    if (out)
        strcpy_d_string(out, text ? text : "");
    return text;
}
}  // namespace

const char *get_concept_matched_rule_string_li_result(d_string *out, uint32_t i, const li_result *r, const li *set)
{
    uint32_t s = concept_slot(r, i);
    // The stored rule id serves directly as the index of the text, so
    // set_concept_matched_ruleid_li_result also changes which text is found here.
    return s == QV_NONE ? nullptr : rule_text(out, static_cast<uint32_t>(at(r->concept_rule, s)), set);
}

// i is a position in the current order, and one out of range is ignored.
void set_concept_matched_ruleid_li_result(li_result *r, uint32_t i, uint32_t id)
{
    uint32_t s = concept_slot(r, i);
    if (s != QV_NONE)
        put(r->concept_rule, s, id);
}

void set_concept_project_id_li_result(li_result *r, uint32_t i, uint32_t id)
{
    uint32_t s = concept_slot(r, i);
    if (s != QV_NONE)
        put(r->concept_project, s, id);
}

// ---- facts

uint32_t get_nb_facts_li_result(const li_result *r)
{
    return r ? r->nb_facts : 0;
}

int get_fact_predicate_li_result(d_string *out, uint32_t i, const li_result *r)
{
    return copy_out(out, r ? r->fact_predicate : nullptr, fact_slot(r, i));
}

int get_fact_pos_li_result(uint32_t *start_char, uint32_t *end_char, uint32_t *start, uint32_t *end, uint32_t i,
                           const li_result *r, const li *)
{
    uint32_t s = fact_slot(r, i);
    if (s == QV_NONE)
        return 0;
    *start_char = static_cast<uint32_t>(at(r->fact_start_char, s));
    *end_char = static_cast<uint32_t>(at(r->fact_end_char, s));
    *start = static_cast<uint32_t>(at(r->fact_start, s));
    *end = static_cast<uint32_t>(at(r->fact_end, s));
    return 1;
}

int get_fact_matching_string_li_result(d_string *out, uint32_t i, const li_result *r)
{
    return copy_out(out, r ? r->fact_text : nullptr, fact_slot(r, i));
}

int get_fact_matching_string_with_concordance_li_result(d_string *out, uint32_t i, const li_result *r)
{
    // The text prepared when the fact was added; with both contexts 0 it equals the matched text.
    return copy_out(out, r ? r->fact_context : nullptr, fact_slot(r, i));
}

// A missing fact gives LI_RESULT_NONE, while 0 means a fact without arguments. Test for it before
// using the value as a loop bound.
uint32_t get_fact_nb_args_li_result(uint32_t i, const li_result *r)
{
    uint32_t s = fact_slot(r, i);
    return s == QV_NONE ? LI_RESULT_NONE : static_cast<uint32_t>(at(r->fact_nb_args, s));
}

// j counts the arguments in the order they were added. label and text may each be null when only
// the other is wanted.
int get_fact_arg_li_result(d_string *label, d_string *text, uint32_t i, uint32_t j, const li_result *r, const li *)
{
    uint32_t s = fact_slot(r, i);
    if (s == QV_NONE || j >= static_cast<uint32_t>(at(r->fact_nb_args, s)))
        return 0;
    if (label) {
        const char *name = get_at_d2_strings(r->arg_label, s, j);
        strcpy_d_string(label, name ? name : "");
    }
    if (text) {
        const char *value = get_at_d2_strings(r->arg_text, s, j);
        strcpy_d_string(text, value ? value : "");
    }
    return 1;
}

int get_fact_arg_pos_li_result(uint32_t *start_char, uint32_t *end_char, uint32_t *start, uint32_t *end, uint32_t i,
                               uint32_t j, const li_result *r, const li *)
{
    // The argument index is checked too: past the count the rows hold a previous text's values.
    uint32_t s = fact_slot(r, i);
    if (s == QV_NONE || j >= static_cast<uint32_t>(at(r->fact_nb_args, s)))
        return 0;
    *start_char = static_cast<uint32_t>(get_at_dl2_tab(r->arg_start_char, s, j));
    *end_char = static_cast<uint32_t>(get_at_dl2_tab(r->arg_end_char, s, j));
    *start = static_cast<uint32_t>(get_at_dl2_tab(r->arg_start, s, j));
    *end = static_cast<uint32_t>(get_at_dl2_tab(r->arg_end, s, j));
    return 1;
}

uint32_t get_fact_matched_ruleid_li_result(uint32_t i, const li_result *r)
{
    uint32_t s = fact_slot(r, i);
    return s == QV_NONE ? 0 : static_cast<uint32_t>(at(r->fact_rule, s));
}

uint32_t get_fact_matched_sent_id_li_result(uint32_t i, const li_result *r)
{
    uint32_t s = fact_slot(r, i);
    return s == QV_NONE ? 0 : static_cast<uint32_t>(at(r->fact_sentence, s));
}

uint32_t get_fact_matched_para_id_li_result(uint32_t i, const li_result *r)
{
    uint32_t s = fact_slot(r, i);
    return s == QV_NONE ? 0 : static_cast<uint32_t>(at(r->fact_paragraph, s));
}

uint32_t get_fact_project_id_li_result(const li_result *r, uint32_t i)
{
    uint32_t s = fact_slot(r, i);
    return s == QV_NONE ? 0 : static_cast<uint32_t>(at(r->fact_project, s));
}

const char *get_fact_matched_rule_string_li_result(d_string *out, uint32_t i, const li_result *r, const li *set)
{
    uint32_t s = fact_slot(r, i);
    return s == QV_NONE ? nullptr : rule_text(out, static_cast<uint32_t>(at(r->fact_rule, s)), set);
}

// The value goes to the row behind position i, so it stays with its fact when the facts are sorted
// later.
void set_fact_project_id_li_result(li_result *r, uint32_t i, uint32_t id)
{
    uint32_t s = fact_slot(r, i);
    if (s != QV_NONE)
        put(r->fact_project, s, id);
}

// Replaces the stored name only; a null text or an unknown position changes nothing.
void set_fact_predicate_li_result(li_result *r, uint32_t i, const char *text)
{
    uint32_t s = fact_slot(r, i);
    if (s != QV_NONE && text)
        set_at_d_strings(r->fact_predicate, s, text);
}

// ---- whole result

htagger_result *get_htagger_result_li_result(const li_result *r)
{
    // Borrowed: rm_li_result frees it together with the result.
    return r ? r->tagger_result : nullptr;
}

d_string *get_synonym_expansions_li_result(const li_result *r)
{
    // Borrowed as well, and emptied by clear_li_result.
    return r ? r->synonym_text : nullptr;
}

const char *get_original_term_li_result(const li_result *r, uint32_t i)
{
    // Concepts after the last one with a term have no entry at all, so a position past the list
    // gives an empty string, as does an entry that was only filled in as padding.
    if (!r || i >= get_nb_strings_d_strings(r->original_terms))
        return "";
    const char *term = get_at_d_strings(nullptr, r->original_terms, i);
    return term ? term : "";
}

// Looks up each concept's start character in start_map, which gives an index into terms, and keeps
// that term under the concept's position. A sort made later does not move the terms along with the
// concepts.
void find_original_terms_li_result(li_result *r, const li *set, const hash_long *start_map, const d_strings *terms)
{
    if (!r || !set || !start_map || !terms || r->nb_concepts == 0)
        return;
    for (uint32_t i = 0; i < r->nb_concepts; i++) {
        uint32_t s = concept_slot(r, i);
        uint32_t index = get_info_hash_long(at(r->concept_start_char, s), start_map);
        // No term starts at this character, or the map points outside the list: the concept is
        // passed over. If only concept 2 has a term, entries 0 and 1 are padded and the term goes
        // to index 2.
        if (index == QV_NONE || index >= get_nb_strings_d_strings(terms))
            continue;
        // Entries before i must exist so the term lands at index i.
        while (get_nb_strings_d_strings(r->original_terms) < i)
            d_strings_add_str(r->original_terms, "");
        set_at_d_strings(r->original_terms, i, get_at_d_strings(nullptr, terms, index));
    }
}

// Sorts by start and then end character. Concepts are sorted when there are some; facts are sorted
// only in a result without concepts and otherwise keep their order.
void sort_by_offset_li_result(li_result *r)
{
    if (!r)
        return;
    sort_data d{};
    d.result = r;
    uint32_t count;
    if (r->nb_concepts) {
        d.order = r->concept_order;
        d.start_char = r->concept_start_char;
        d.end_char = r->concept_end_char;
        count = r->nb_concepts;
    } else {
        d.order = r->fact_order;
        d.start_char = r->fact_start_char;
        d.end_char = r->fact_end_char;
        count = r->nb_facts;
    }
    // With fewer than two entries there is nothing to compare or swap.
    if (count > 1)
        jeepsort(count, compare_offsets, swap_offsets, &d);
}
