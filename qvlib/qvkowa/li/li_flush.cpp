/*
 * Turns the items of a matched lattice into reported concepts and facts, as the match type in the
 * options directs. Type 0 walks the items in id order and lets them overlap. Types 1 to 3 copy the
 * candidates into flat records, sort an index over them and take them greedily, with a mask of
 * held words turning away later overlaps. Records and index sit in the engine's two flush tables,
 * which the sort callbacks reach through the engine pointer, so two flushes must not share an
 * engine at once. Both routes end in the same output step. A separate printer at the end writes
 * light-concept matches as text.
 */
#include "qvkowa/li/li_flush.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_prog_exec.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_result_merge.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_rel.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_long.h"
#include "zade/jeepsort.h"
#include "zade/static_hash_long.h"

namespace {

// Word offsets inside a candidate record.
constexpr uint32_t kId = 0;
constexpr uint32_t kPriority = 1;
// Stored as end - start + 1, one more than the words the mask holds for the span. It is used only
// to compare records, so the constant extra does not change any order.
constexpr uint32_t kLength = 2;
constexpr uint32_t kStart = 3;
// Exclusive: a span with start 2 and end 5 covers words 2, 3 and 4.
constexpr uint32_t kEnd = 4;

constexpr uint32_t kConceptOrigin = 1;
constexpr uint32_t kFactOrigin = 2;

const uint32_t *record_at(const li_engine *engine, uint32_t i)
{
    // The index holds word offsets into the record table, not record numbers, so the i-th record
    // in the current order is found by one addition.
    const int32_t *index = get_pointer_dl_tab(engine->flush_b);
    return reinterpret_cast<const uint32_t *>(get_pointer_dl_tab(engine->flush_a)) + index[i];
}

// Compares instead of subtracting because the values are unsigned: 2 - 3 would wrap to a huge
// positive number. Callers swap the two arguments to get a descending order.
int ascending(uint32_t a, uint32_t b) { return a > b ? 1 : (a < b ? -1 : 0); }

// Start, end and item id ascending: the tie-break every order ends with.
int by_position(const uint32_t *a, const uint32_t *b)
{
    if (int c = ascending(a[kStart], b[kStart]))
        return c;
    if (int c = ascending(a[kEnd], b[kEnd]))
        return c;
    // The id comes last so that two records with different ids never compare equal, which keeps
    // the order independent of how the sort treats equal elements.
    return ascending(a[kId], b[kId]);
}

// The deleted flags may be shorter than the item list; an id past their end counts as not deleted.
bool is_removed(const ti *lattice, uint32_t id) { return id < lattice->deleted.size() && lattice->deleted[id] != 0; }

bool is_candidate(const ti *lattice, const li *rules, const ti_item *item)
{
    if (item == nullptr || item->in_lattice == 0 || is_removed(lattice, item->id))
        return false;
    if (item->origin != kConceptOrigin && item->origin != kFactOrigin)
        return false;
    // Labels found in the expanded-concepts table are kept out of the results; without a table no
    // label is excluded on this ground.
    return rules->expanded_concepts == nullptr ||
           get_info_static_hash_long(static_cast<int32_t>(item->label), rules->expanded_concepts) == QV_NONE;
}

bool is_enabled(const li *rules, uint32_t label)
{
    // A zero count means no restriction, so every label passes. With a non-zero count but no
    // table, no label passes.
    return rules->nb_enabled == 0 ||
           (rules->enabled_concepts != nullptr &&
            get_info_hash_long(static_cast<int32_t>(label), rules->enabled_concepts) != QV_NONE);
}

// Everything one flush works with; the scratch is lent by the engine's pool.
struct flush_run {
    li_result *result;
    ti *lattice;
    li *rules;
    li_context *options;
    li_engine *engine;
    d_string *text;    // signatures and root texts
    d_string *word;    // one root or one alphabet name
    dl_tab *rels;      // relation ids of a fact
    dl_tab *ids;       // argument-text ids of a signature

    bool ready() const { return text && word && rels && ids; }
};

bool has_name(flush_run &run, uint32_t label)
{
    // Overwrites the shared word buffer, so a caller must not be holding text in it.
    clear_d_string(run.word);
    if (run.lattice->alphabet == nullptr || getDString_alph_o(run.lattice->alphabet, run.word, label) != 1)
        return false;
    return last_c_d_string(run.word) > 0;
}

// The roots of the words of the span joined by "#", into run.text.
void build_root_text(flush_run &run, const ti_item *item)
{
    const ti *l = run.lattice;
    clear_d_string(run.text);
    for (uint32_t w = item->start; w < item->end; w++) {
        // The separator depends on position, not on whether a root was found. Over three words
        // with roots "go", none and "home", the text is "go##home", so the number of "#" still
        // gives the word count.
        if (w > item->start)
            d_string_add_char(run.text, '#');
        // Roots stored on the lattice win; the tagger is asked only for words beyond that list,
        // and a word neither can serve adds nothing.
        if (w < l->word_roots.size()) {
            fast_strncat_d_string(run.text, l->word_roots[w].data(), l->word_roots[w].size());
        } else if (l->tagger_result != nullptr) {
            clear_d_string(run.word);
            if (get_root_htagger_result(run.word, l->tagger_result, w) == 1)
                fast_strcat_d_string(run.text, get_buff_d_string(run.word));
        }
    }
}

void output_concept(flush_run &run, const ti_item *item)
{
    // An inactive concept yields neither a result entry nor a rule tree.
    if (!is_active_concept_li_context(run.options, item->label))
        return;
    const li_context *o = run.options;
    if (is_concept_root_li_context(o, run.lattice, item->label) == 1) {
        build_root_text(run, item);
        add_concept_with_root_li_result(run.result, item->label, item->start, item->end, item->info, item->rule_id,
                                        get_buff_d_string(run.text), LI_RESULT_NONE, LI_RESULT_NONE, run.lattice);
    } else {
        const ti_item *canonical = nullptr;
        if (o->output_canonical_label != 0 && run.engine->coref != nullptr) {
            // The coreference table maps an item id to the id of its canonical item. A missing
            // entry, or an id with no item behind it, falls back to the plain form below.
            uint32_t c = get_info_hash_long(static_cast<int32_t>(item->id), run.engine->coref);
            if (c != QV_NONE)
                canonical = get_item_at_ti(run.lattice, c);
        }
        if (canonical != nullptr)
            add_concept_li_result_with_export_labels(run.result, item->label, item->start, item->end, item->info,
                                                     item->rule_id, canonical->start, canonical->end, run.lattice);
        else
            add_concept_li_result(run.result, item->label, item->start, item->end, item->info, item->rule_id,
                                  run.lattice);
    }
    add_rule_tree_li_result(run.result, 0, item->id, run.lattice, run.rules, run.engine);
}

// The argument item of relation r of the fact, or null.
const ti_item *argument_of(const flush_run &run, uint32_t r)
{
    uint32_t start = 0;
    uint32_t end = 0;
    uint32_t type = 0;
    if (get_rel_info_ti(&start, &end, &type, r, run.lattice) == 0)
        return nullptr;
    // The end of a relation is the id of the argument item; its start and type are not needed
    // here.
    return get_item_at_ti(run.lattice, end);
}

// Arguments labelled by one of the fact's attached values stay out of its signature.
bool is_attached_value(const ti *l, uint32_t item, uint32_t label)
{
    const int32_t *values = nullptr;
    const uint32_t n = get_attached_values_ti(&values, l, item);
    return std::find(values, values + n, static_cast<int32_t>(label)) != values + n;
}

// "%d#" of the label, then the argument texts ordered by their alphabet ids, each ended by
// "#"; so equal facts whose arguments were found in another order share one signature.
void build_signature(flush_run &run, const ti_item *fact, uint32_t nb_rels)
{
    ti *l = run.lattice;
    uint32_t nb_ids = 0;
    for (uint32_t k = 0; k < nb_rels; k++) {
        // Missing arguments and attached values are skipped without advancing the id count, so the
        // ids stay packed from position 0 for the sort.
        const ti_item *arg = argument_of(run, static_cast<uint32_t>(get_at_dl_tab(run.rels, k)));
        if (arg == nullptr || is_attached_value(l, fact->id, arg->label))
            continue;
        // The lattice's scratch keeps its room from chunk to chunk.
        get_string_at_word_pos_ti(&l->scratch, arg->start, arg->end, l);
        // Adding the text to the alphabet gives equal texts the same id, at the cost of growing
        // the alphabet. It must exist, which the caller checks before building a signature.
        uint32_t id = inAddString_alph_o(l->alphabet, l->scratch.c_str());
        if (set_at_dl_tab(run.ids, nb_ids, static_cast<int32_t>(id)) != nullptr)
            nb_ids++;
    }
    // The order is by id, not alphabetical. For label 12 with "Paris" as id 40 and "Rome" as id
    // 17, the signature is "12#Rome#Paris#" whichever argument came first.
    jeepsort(nb_ids, compare_item_ids_callback, exchange_items_ids_callback, run.ids);
    clear_d_string(run.text);
    char head[16];
    std::snprintf(head, sizeof head, "%d#", static_cast<int32_t>(fact->label));
    fast_strcat_d_string(run.text, head);
    for (uint32_t k = 0; k < nb_ids; k++) {
        clear_d_string(run.word);
        getDString_alph_o(l->alphabet, run.word, static_cast<uint32_t>(get_at_dl_tab(run.ids, k)));
        fast_strcat_d_string(run.text, get_buff_d_string(run.word));
        d_string_add_char(run.text, '#');
    }
}

void output_fact(flush_run &run, const ti_item *fact, int32_t match_type)
{
    ti *l = run.lattice;
    // These relation ids are read twice, for the signature and again for the reported arguments,
    // so building the signature must leave this table alone and uses a second one for its text
    // ids.
    const uint32_t nb_rels = get_rel_start_at_ti(run.rels, fact->id, l);
    const bool active = is_active_fact_li_context(run.options, fact->label) != 0;
    if (run.options->remove_duplicate_predicates != 0 && l->alphabet != nullptr) {
        build_signature(run, fact, nb_rels);
        const char *key = get_buff_d_string(run.text);
        // The reported keys belong to the lattice, not to this run, so a key recorded by an
        // earlier flush of the same lattice still suppresses its repeats while it remains in the
        // list.
        if (std::find(l->reported_facts.begin(), l->reported_facts.end(), key) != l->reported_facts.end())
            return;
        // Every policy but "all" records the key even for a fact it does not report.
        if (match_type != 0 || active)
            l->reported_facts.emplace_back(key);
    }
    if (!active)
        return;
    uint32_t index = add_fact_li_result(run.result, fact->label, fact->start, fact->end, fact->rule_id,
                                        static_cast<uint32_t>(run.options->word_concordance),
                                        static_cast<uint32_t>(run.options->char_concordance), l);
    add_rule_tree_li_result(run.result, 1, fact->id, l, run.rules, run.engine);
    // Arguments left out of the signature as attached values are still reported here. The index
    // returned for the fact ties each one to it.
    for (uint32_t k = 0; k < nb_rels; k++) {
        const ti_item *arg = argument_of(run, static_cast<uint32_t>(get_at_dl_tab(run.rels, k)));
        if (arg != nullptr)
            add_fact_arg_li_result(run.result, index, arg->label, arg->start, arg->end, run.rules, l);
    }
}

void output_item(flush_run &run, const ti_item *item, int32_t match_type)
{
    // Candidates have one of two origins only, so anything that is not a concept is a fact.
    if (item->origin == kConceptOrigin)
        output_concept(run, item);
    else
        output_fact(run, item, match_type);
}

void flush_every_item(flush_run &run)
{
    ti *l = run.lattice;
    for (uint32_t id = 0; id < l->nb_items; id++) {
        const ti_item *item = get_item_at_ti(l, id);
        if (!is_candidate(l, run.rules, item) || !is_enabled(run.rules, item->label))
            continue;
        // Only concepts need a non-empty name in the alphabet, and only on this route; facts go
        // through without one.
        if (item->origin == kConceptOrigin && !has_name(run, item->label))
            continue;
        output_item(run, item, 0);
    }
}

// The candidates as records and their index; the count, with the highest end in *reach.
// 0 as well when the tables could not grow.
uint32_t collect_candidates(flush_run &run, uint32_t *reach)
{
    ti *l = run.lattice;
    li_engine *e = run.engine;
    uint32_t n = 0;
    *reach = l->nb_words;
    // A first pass counts, so that both tables are sized once before any record is written.
    for (uint32_t id = 0; id < l->nb_items; id++)
        if (is_candidate(l, run.rules, get_item_at_ti(l, id)))
            n++;
    if (n == 0 || !dl_tab_adapt_size(e->flush_a, n * LI_FLUSH_RECORD_WORDS) || !dl_tab_adapt_size(e->flush_b, n))
        return 0;
    // The pointers are taken after both tables have been resized, since growing a table may move
    // its storage.
    auto *records = reinterpret_cast<uint32_t *>(get_pointer_dl_tab(e->flush_a));
    int32_t *index = get_pointer_dl_tab(e->flush_b);
    uint32_t k = 0;
    for (uint32_t id = 0; id < l->nb_items && k < n; id++) {
        const ti_item *item = get_item_at_ti(l, id);
        if (!is_candidate(l, run.rules, item))
            continue;
        uint32_t *r = records + static_cast<uint64_t>(k) * LI_FLUSH_RECORD_WORDS;
        r[kId] = item->id;
        r[kPriority] = item->priority;
        r[kLength] = item->end - item->start + 1;
        r[kStart] = item->start;
        r[kEnd] = item->end;
        index[k] = static_cast<int32_t>(k * LI_FLUSH_RECORD_WORDS);
        *reach = std::max(*reach, item->end);
        k++;
    }
    return k;
}

bool is_free(const uint8_t *mask, uint32_t start, uint32_t end)
{
    // An empty span meets no word and is therefore free whatever the mask holds.
    for (uint32_t p = start; p < end; p++)
        if (mask[p] != 0)
            return false;
    return true;
}

void mark(uint8_t *mask, uint32_t start, uint32_t end)
{
    if (start < end)
        std::memset(mask + start, 1, end - start);
}

void flush_selected(flush_run &run, int32_t match_type)
{
    uint32_t reach = 0;
    const uint32_t n = collect_candidates(run, &reach);
    if (n == 0)
        return;
    // The sort order decides who wins an overlap. Given a candidate of length 4 and priority 1 and
    // another of length 2 and priority 9, type 1 takes the first, types 2 and 3 the second. Type 3
    // differs from type 2 in preferring the shorter one at equal priority.
    jeepsort(n,
             match_type == 1   ? compare_items_callback
             : match_type == 2 ? compare_items_by_weight_callback
                               : compare_items_by_weight_shortest_callback,
             exchange_items_callback, run.engine);

    dt_lent_ds lent_mask(run.engine->pool);
    if (lent_mask.item == nullptr || !d_string_adapt_size(lent_mask.item, reach + 1))
        return;
    // A string buffer serves as one byte per word. It must be cleared because the greedy pass
    // reads every byte as free or held, and its size covers the highest end of any candidate.
    auto *mask = reinterpret_cast<uint8_t *>(get_buff_d_string(lent_mask.item));
    std::memset(mask, 0, reach + 1);

    const bool longest = run.options->longest_match_type != 0;
    uint32_t last_start = 0;
    uint32_t last_end = 0;
    uint32_t last_priority = 0;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t *r = record_at(run.engine, i);
        if (is_removed(run.lattice, r[kId]))
            continue;
        const uint32_t start = r[kStart];
        const uint32_t end = r[kEnd];
        // A tie skips the mask test, so several readings of one span can be reported. With the
        // longest option, two candidates on words 2 to 5 with priorities 9 and 4, met in
        // succession, both go out under type 1; under types 2 and 3 the second is turned away.
        const bool tie = longest && start == last_start && end == last_end &&
                         (match_type == 1 || r[kPriority] == last_priority);
        if (!tie && !is_free(mask, start, end))
            continue;
        const ti_item *item = get_item_at_ti(run.lattice, r[kId]);
        // Remembered before the enabled test, so under type 3 with the longest option an enabled
        // candidate can still go out on the same span and priority as a disabled one that has just
        // taken the words.
        last_start = start;
        last_end = end;
        last_priority = r[kPriority];
        if (!is_enabled(run.rules, item->label)) {
            // Not reported: under type 3 it still holds its words, otherwise it only shadows ties.
            if (match_type == 3)
                mark(mask, start, end);
            continue;
        }
        // The words are taken before output, so an inactive concept or a repeated fact, which
        // reports nothing, still blocks the overlapping candidates that follow.
        mark(mask, start, end);
        output_item(run, item, match_type);
    }
}

}  // namespace

int compare_items_callback(uint32_t i, uint32_t j, void *engine)
{
    const auto *e = static_cast<const li_engine *>(engine);
    const uint32_t *a = record_at(e, i);
    const uint32_t *b = record_at(e, j);
    // The arguments are swapped to put the longest first; priority, highest first, settles equal
    // lengths.
    if (int c = ascending(b[kLength], a[kLength]))
        return c;
    if (int c = ascending(b[kPriority], a[kPriority]))
        return c;
    return by_position(a, b);
}

int compare_items_by_weight_callback(uint32_t i, uint32_t j, void *engine)
{
    const auto *e = static_cast<const li_engine *>(engine);
    const uint32_t *a = record_at(e, i);
    const uint32_t *b = record_at(e, j);
    if (int c = ascending(b[kPriority], a[kPriority]))
        return c;
    if (int c = ascending(b[kLength], a[kLength]))
        return c;
    return by_position(a, b);
}

int compare_items_by_weight_shortest_callback(uint32_t i, uint32_t j, void *engine)
{
    const auto *e = static_cast<const li_engine *>(engine);
    const uint32_t *a = record_at(e, i);
    const uint32_t *b = record_at(e, j);
    if (int c = ascending(b[kPriority], a[kPriority]))
        return c;
    // Not swapped, unlike the other two orders: at equal priority the shortest comes first.
    if (int c = ascending(a[kLength], b[kLength]))
        return c;
    return by_position(a, b);
}

void exchange_items_callback(uint32_t i, uint32_t j, void *engine)
{
    // Only the index entries move; the records stay where they were written.
    int32_t *index = get_pointer_dl_tab(static_cast<li_engine *>(engine)->flush_b);
    std::swap(index[i], index[j]);
}

int compare_item_ids_callback(uint32_t i, uint32_t j, void *ids)
{
    const int32_t *v = get_pointer_dl_tab(static_cast<const dl_tab *>(ids));
    // Compares as unsigned, so an id above the signed range sorts last instead of first. Smaller
    // and equal both give 0.
    return static_cast<uint32_t>(v[i]) > static_cast<uint32_t>(v[j]) ? 1 : 0;
}

void exchange_items_ids_callback(uint32_t i, uint32_t j, void *ids)
{
    int32_t *v = get_pointer_dl_tab(static_cast<dl_tab *>(ids));
    std::swap(v[i], v[j]);
}

int flush_results_li(li_result *result, ti *lattice, li *rules, li_context *options, li_engine *engine)
{
    if (result == nullptr || lattice == nullptr || rules == nullptr || options == nullptr || engine == nullptr ||
        engine->pool == nullptr)
        return 0;
    const int32_t type = options->match_type;
    // An unknown match type reports nothing and is not treated as an error.
    if (type < 0 || type > 3)
        return 1;
    dt_engine *pool = engine->pool;
    dt_lent_ds text(pool);
    dt_lent_ds word(pool);
    dt_lent_dl rels(pool);
    dt_lent_dl ids(pool);
    // The run holds plain pointers to the lent buffers, so the four loans above must outlive it.
    flush_run run{result, lattice, rules, options, engine, text.item, word.item, rels.item, ids.item};
    if (!run.ready())
        return 0;
    if (type == 0)
        flush_every_item(run);
    else
        flush_selected(run, type);
    return 1;
}

void display_light_concepts_results(const light_concepts_results *results, FILE *out)
{
    if (results == nullptr || out == nullptr)
        return;
    // The offset, token and name tables run in parallel: entry i of each describes match i.
    for (uint32_t i = 0; i < results->nb_matches; i++)
        std::fprintf(out, "char position [%d-%d], word position [%d-%d], concept=%s\n",
                     get_at_dl_tab(results->start_offset, i), get_at_dl_tab(results->end_offset, i),
                     get_at_dl_tab(results->first_token, i), get_at_dl_tab(results->last_token, i),
                     get_at_d_strings(nullptr, results->names, i));
}
