/*
 * Adds the entries of one match result to another and builds the trees that show which items and
 * rules led to an entry. add_rule_tree_li_result follows the lattice's rule pairs down from the
 * newest entry's item, and item_nodes remembers an item's node so that several parents can share
 * it. append_li_result copies a chunk's entries with their tree paths, either keeping positions or
 * moving them to the whole text, and then adds the chunk's counts. Those counts shift the next
 * chunk, so chunks have to be appended in text order.
 */
#include "qvkowa/li/li_result_merge.h"

#include <string>
#include <vector>

#include "qvkowa/li/li.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_result.h"
#include "qvkowa/li/li_result_append.h"
#include "qvkowa/li/li_rule_tree.h"
#include "qvkowa/ti/ti.h"
#include "qvkowa/ti/ti_rel.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtag/htagger/htagger_result.h"
#include "zade/alph_o.h"
#include "zade/dt_tree.h"
#include "zade/hash_long.h"
#include "zade/static_hash_long.h"

namespace {

constexpr const char *kModule = "VXQV.qvkowa.li.li_result";

// Owns the buffer in which a label's text is built. Copying is deleted because two holders would
// free the same string.
struct scratch_text {
    d_string *s = init_d_string(64);
    ~scratch_text() { free_d_string(s); }
    scratch_text() = default;
    scratch_text(const scratch_text &) = delete;
    scratch_text &operator=(const scratch_text &) = delete;
    // The returned text lies in s and lasts until the next call or the end of the holder. A failed
    // allocation, a lattice without alphabet or an unknown label gives "". The lattice itself is
    // not tested, so it must not be null.
    const char *label(const ti *lattice, uint32_t label)
    {
        if (!s || !lattice->alphabet) return "";
        clear_d_string(s);
        if (getDString_alph_o(lattice->alphabet, s, label) != 1) return "";
        return get_buff_d_string(s);
    }
};

// A source entry's string read in place: the source is only read while it is appended, and a
// text that lies in a destination vector's own buffer is one set_at_d_strings takes, so no
// copy per entry is needed. Past the last index, as a copy would read, "".
const char *text_at(const d_strings *strings, uint32_t index)
{
    return index <= strings->last_index ? get_at_d_strings(nullptr, strings, index) : "";
}

// The cast brings table values to the unsigned type of LI_RESULT_NONE, so that they can be
// compared with it and shifted.
uint32_t value(const dl_tab *table, uint32_t index) { return static_cast<uint32_t>(get_at_dl_tab(table, index)); }
uint32_t value2(const dl2_tab *table, uint32_t row, uint32_t column)
{
    return static_cast<uint32_t>(get_at_dl2_tab(table, row, column));
}

// Gives a complete node or null, never one with half its info. The node belongs to the caller
// until add_child_dt_tree accepts it; after a refusal the caller has to remove it.
dt_tree_node *make_node(const char *term, uint32_t rule)
{
    dt_tree_node *node = init_dt_tree_node();
    if (node == nullptr)
        return nullptr;
    // The rule goes in as signed decimal text, so 4294967295 is stored as "-1".
    if (!set_info_dt_tree_node(node, "RULE_TERM", term) ||
        !set_info_dt_tree_node(node, "RULE_ID", std::to_string(static_cast<int32_t>(rule)).c_str())) {
        rm_dt_tree_node(node, 0);
        return nullptr;
    }
    return node;
}

ti_rules *rule_pairs(const ti *lattice) { return static_cast<ti_rules *>(lattice->rule_pairs); }

// Items on the way down from the entry's node: rule pairs that lead back to one of them would
// otherwise recurse without end.
struct tree_walk {
    li_result *result;
    ti *lattice;
    const li *set;
    // May be null, in which case item and label numbers are used without an offset.
    li_engine *engine;
    // Holds the items whose pairs are being expanded right now, outermost first. add_pairs_of
    // pushes and pops in balance, so an item seen in one branch does not block it in a sibling
    // branch.
    std::vector<uint32_t> path;
};

void add_children(tree_walk &walk, uint32_t item, uint32_t label, uint32_t parent);

// Hangs the children of item under node, one for each of its rule pairs, and recurses through
// add_children.
void add_pairs_of(tree_walk &walk, uint32_t item, uint32_t node)
{
    const int32_t *pairs = nullptr;
    uint32_t n = get_pairs_ti_rules(&pairs, rule_pairs(walk.lattice), item);
    if (n == 0)
        return;
    // With pairs leading 5 to 8 and 8 back to 5, the path is {5, 8} when 5 comes up again, and the
    // descent stops here.
    for (uint32_t p : walk.path)
        if (p == item)
            return;
    walk.path.push_back(item);
    // The pairs lie flat as label, item, label, item. For n = 2 and {7, 12, 9, 15}, the first
    // child is item 12 with label 7 and the second is item 15 with label 9.
    for (uint32_t k = 0; k < n; k++)
        add_children(walk, static_cast<uint32_t>(pairs[2 * k + 1]), static_cast<uint32_t>(pairs[2 * k]), node);
    walk.path.pop_back();
}

// Handles three cases: a bare label becomes a leaf, an item met for the first time gets a new
// node, and a known item has its existing node linked under this parent too.
void add_children(tree_walk &walk, uint32_t item, uint32_t label, uint32_t parent)
{
    li_result *r = walk.result;
    uint32_t offset = walk.engine ? walk.engine->item_offset : 0;
    // No item stands behind such a child, so there are no pairs to follow and the walk ends with
    // the leaf.
    if (item == TI_NONE) {
        dt_tree_node *node = create_node_from_label_id(label, walk.lattice, walk.engine);
        if (node == nullptr)
            return;
        // The "L" keeps labels apart from items among the children of a parent: with offset 100,
        // label 7 is named "L107" and item 7 is named "107".
        std::string name = "L" + std::to_string(static_cast<int32_t>(label + offset));
        // A refused node, for instance a second leaf of the same name under this parent, still
        // belongs to this function and is freed.
        if (add_child_dt_tree(r->rules_tree, parent, name.c_str(), node) == QV_NONE)
            rm_dt_tree_node(node, 0);
        return;
    }
    // The same sum is the key in item_nodes and, as text, the node's name. add_rule_tree_li_result
    // computes it in the same way; if the two differed, an item would no longer be found and would
    // get a second node.
    auto key = static_cast<int32_t>(item + offset);
    uint32_t node_id = get_info_hash_long(key, r->item_nodes);
    if (node_id == QV_NONE) {
        dt_tree_node *node = create_node_from_ti_item(item, walk.lattice, walk.set, walk.engine);
        if (node == nullptr)
            return;
        node_id = add_child_dt_tree(r->rules_tree, parent, std::to_string(key).c_str(), node);
        if (node_id == QV_NONE) {
            rm_dt_tree_node(node, 0);
            QV_RAISE_AT(kModule, __LINE__, "add_children_for_ti_items_li_result", "DT TREE NODE already exists");
            return;
        }
        // Recorded before the item's own pairs are followed, so that a descendant leading back to
        // it finds this node instead of creating another.
        add_elt_hash_long(r->item_nodes, key, node_id);
    } else {
        // Linking an item on the way down under its own descendant would make the tree cyclic.
        for (uint32_t p : walk.path)
            if (p == item)
                return;
        // One item may stand under several parents; a second link under the same parent is refused.
        add_child_dt_tree(r->rules_tree, parent, std::to_string(key).c_str(), get_node_dt_tree(node_id, r->rules_tree));
    }
    // Reached for new and for linked nodes alike; add_pairs_of returns at once when the item has
    // no pairs.
    add_pairs_of(walk, item, node_id);
}

// Moves a position by the count already in the destination, 5 by 40 giving 45. The none marker has
// to pass unchanged, because adding to it would turn it into an ordinary-looking position.
uint32_t shifted(uint32_t position, uint32_t by) { return position == LI_RESULT_NONE ? position : position + by; }

// Whole-text characters of words start .. end - 1 of the chunk.
uint32_t absolute_start(uint32_t word, const ti *lattice)
{
    return word == LI_RESULT_NONE ? LI_RESULT_NONE : get_absolute_char_start_pos_ti(word, lattice);
}
uint32_t absolute_end(uint32_t end, const ti *lattice)
{
    return end == LI_RESULT_NONE ? LI_RESULT_NONE : get_absolute_char_end_pos_ti(end, lattice);
}

// Carries what is common to all entries of one append. With keep set, stored positions are copied
// as they are; otherwise words, sentences and paragraphs are shifted and characters are computed
// anew from the lattice.
struct chunk_append {
    li_result *d;
    const ti *lattice;
    const li_result *c;
    li_engine *engine;
    bool keep;
    // The destination's counts from before this chunk. They are copies, so adding the chunk's own
    // counts later does not disturb the shift.
    uint32_t words, sentences, paragraphs;

    uint32_t word(uint32_t w) const { return keep ? w : shifted(w, words); }

    // Copies the path to the entry's node into the destination tree and records the copy under the
    // entry's new index. It needs the engine for its append map. A source tree of at most one node
    // has nothing below the root and is skipped.
    void tree(uint32_t index, const hash_long *source_map, uint32_t s, hash_long *dest_map, const char *function)
    {
        if (!engine || !c->rules_tree || c->rules_tree->nb_nodes <= 1 || !d->rules_tree)
            return;
        // The map is keyed by the storage index s in the source, whereas the result is stored
        // below under index, the entry's place in the destination.
        uint32_t node = get_info_hash_long(static_cast<int32_t>(s), source_map);
        if (node == QV_NONE)
            return;
        uint32_t copied = copy_path_rule_tree(d->rules_tree, c->rules_tree, node, engine->append, function);
        if (copied != QV_NONE)
            add_elt_hash_long(dest_map, static_cast<int32_t>(index), copied);
    }

    // s is a storage index of the chunk result, not a place in its order. The fact goes in first,
    // because its arguments and its tree path are attached through the new index f.
    void fact(uint32_t s)
    {
        // Kept as the chunk's own word numbers: the lattice needs them unshifted to find the
        // characters, and word() shifts them only for the destination.
        uint32_t start = value(c->fact_start, s), end = value(c->fact_end, s);
        uint32_t f = append_fact_li_result(
            d, text_at(c->fact_predicate, s), word(start), word(end),
            keep ? value(c->fact_start_char, s) : absolute_start(start, lattice),
            keep ? value(c->fact_end_char, s) : absolute_end(end, lattice), text_at(c->fact_text, s),
            text_at(c->fact_context, s), value(c->fact_rule, s),
            keep ? value(c->fact_sentence, s) : shifted(value(c->fact_sentence, s), sentences),
            keep ? value(c->fact_paragraph, s) : shifted(value(c->fact_paragraph, s), paragraphs), c->project_id);
        uint32_t args = value(c->fact_nb_args, s);
        for (uint32_t j = 0; j < args; j++) {
            uint32_t a = value2(c->arg_start, s, j), b = value2(c->arg_end, s, j);
            append_fact_arg_li_result(d, f, get_at_d2_strings(c->arg_label, s, j), word(a), word(b),
                                      keep ? value2(c->arg_start_char, s, j) : absolute_start(a, lattice),
                                      keep ? value2(c->arg_end_char, s, j) : absolute_end(b, lattice),
                                      get_at_d2_strings(c->arg_text, s, j));
        }
        tree(f, c->fact_nodes, s, d->fact_nodes, "append_fact_node_path_li_result");
    }

    // Root and export are kept apart from the concept, which holds only an index for each, or
    // LI_RESULT_NONE. They are resolved here, and an absent one is passed on as null so that none
    // is stored.
    void concept_entry(uint32_t s)
    {
        uint32_t start = value(c->concept_start, s), end = value(c->concept_end, s);
        uint32_t root_index = value(c->concept_root, s);
        uint32_t e = value(c->concept_export, s);
        bool has_export = e != LI_RESULT_NONE;
        // Without an export the four positions stay at the none marker, which word() passes
        // through unchanged in both modes.
        uint32_t xs = has_export ? value(c->export_start, e) : LI_RESULT_NONE;
        uint32_t xe = has_export ? value(c->export_end, e) : LI_RESULT_NONE;
        uint32_t xsc = has_export ? value(c->export_start_char, e) : LI_RESULT_NONE;
        uint32_t xec = has_export ? value(c->export_end_char, e) : LI_RESULT_NONE;
        // The stored export characters give way to whole-text ones. This must use the unshifted
        // words xs and xe, as for the concept itself.
        if (has_export && !keep) {
            xsc = absolute_start(xs, lattice);
            xec = absolute_end(xe, lattice);
        }
        uint32_t n = append_concept_li_result(
            d, text_at(c->concept_name, s), word(start), word(end),
            keep ? value(c->concept_start_char, s) : absolute_start(start, lattice),
            keep ? value(c->concept_end_char, s) : absolute_end(end, lattice), text_at(c->concept_text, s),
            text_at(c->concept_info, s), root_index == LI_RESULT_NONE ? nullptr : text_at(c->roots, root_index),
            word(xs), word(xe), xsc, xec, has_export ? text_at(c->exports, e) : nullptr, value(c->concept_rule, s),
            keep ? value(c->concept_sentence, s) : shifted(value(c->concept_sentence, s), sentences),
            keep ? value(c->concept_paragraph, s) : shifted(value(c->concept_paragraph, s), paragraphs),
            c->project_id);
        tree(n, c->concept_nodes, s, d->concept_nodes, "append_concept_node_path_li_result");
    }
};

}  // namespace

// Gives null when the item does not exist. The caller owns the node returned.
dt_tree_node *create_node_from_ti_item(uint32_t item, const ti *lattice, const li *set, li_engine *)
{
    const ti_item *it = lattice ? get_item_at_ti(lattice, item) : nullptr;
    if (it == nullptr)
        return nullptr;
    uint32_t label = it->label;
    // An item made by the expansion rule shows the label it was expanded from: if
    // expanded_concepts maps 31 to 12, the node carries the term of label 12. The rule id stays
    // that of the expansion, and a label not in the map is kept.
    if (it->rule_id == LI_MORPHOLOGY_EXPNASION_RULE && set && set->expanded_concepts) {
        uint32_t from = get_info_static_hash_long(static_cast<int32_t>(label), set->expanded_concepts);
        if (from != QV_NONE)
            label = from;
    }
    // Must live until make_node returns, since the term passed there lies in its buffer.
    scratch_text term;
    return make_node(term.label(lattice, label), it->rule_id);
}

dt_tree_node *create_node_from_label_id(uint32_t label, const ti *lattice, li_engine *)
{
    scratch_text term;
    // There is no item and hence no rule to name, so the rule id is 0. A null lattice gives an
    // empty term.
    return make_node(lattice ? term.label(lattice, label) : "", 0);
}

// Builds the tree for the entry stored last, so it has to be called after that entry is added and
// before the next one. Kind 1 means a fact, any other value a concept. It returns 1 in every case,
// also when there is nothing to do.
int add_rule_tree_li_result(li_result *r, int32_t kind, uint32_t item, ti *lattice, const li *set,
                            li_engine *engine)
{
    if (!r || !lattice || !r->rules_tree)
        return 1;
    ti_rules *rules = rule_pairs(lattice);
    if (rules == nullptr || nb_elt_hash_long(rules->keys) == 0)
        return 1;
    bool fact = kind == 1;
    uint32_t count = fact ? r->nb_facts : r->nb_concepts;
    if (count == 0)
        return 1;
    // New entries go to the end of storage, so the last index is the entry just added.
    uint32_t s = count - 1;
    auto key = static_cast<int32_t>(item + (engine ? engine->item_offset : 0));
    uint32_t node_id = get_info_hash_long(key, r->item_nodes);
    if (node_id == QV_NONE) {
        dt_tree_node *node = create_node_from_ti_item(item, lattice, set, engine);
        if (node == nullptr)
            return 1;
        // Parent 0 is the root, so the entry's item starts at the top level with its derivation
        // below it.
        node_id = add_child_dt_tree(r->rules_tree, 0, std::to_string(key).c_str(), node);
        if (node_id == QV_NONE) {
            rm_dt_tree_node(node, 0);
            QV_RAISE_AT(kModule, __LINE__, "add_rule_tree_li_result", "DT TREE NODE already exists");
            return 1;
        }
        add_elt_hash_long(r->item_nodes, key, node_id);
        add_elt_hash_long(fact ? r->fact_nodes : r->concept_nodes, static_cast<int32_t>(s), node_id);
    }
    // The path starts empty; add_pairs_of puts the entry's own item on it before going down, which
    // stops pairs that lead back to the top.
    tree_walk walk{r, lattice, set, engine, {}};
    add_pairs_of(walk, item, node_id);
    return 1;
}

// Adds a single child and what lies below it under a given parent, which must be a node id of r's
// tree. It uses the same walk as add_rule_tree_li_result.
int add_children_for_ti_items_li_result(li_result *r, uint32_t item, uint32_t label, uint32_t parent, ti *lattice,
                                        const li *set, li_engine *engine)
{
    if (!r || !lattice || !r->rules_tree)
        return 1;
    tree_walk walk{r, lattice, set, engine, {}};
    add_children(walk, item, label, parent);
    return 1;
}

int append_li_result(li_result *d, const char *, ti *lattice, const li_result *c, const li_context *context,
                     const li *set, li_engine *engine, int32_t keep)
{
    if (!d || !c || !lattice)
        return 1;
    // Takes the counts before anything is added. With 120 words already in d, a concept on the
    // chunk's words 3 to 5 is stored at 123 to 125 unless keep is set.
    chunk_append a{d, lattice, c, engine, keep != 0, d->nb_words, d->nb_sentences, d->nb_paragraphs};
    // Going through the order table stores the facts in the chunk's order: with order {2, 0, 1},
    // storage index 2 is appended first.
    for (uint32_t i = 0; i < c->nb_facts; i++)
        a.fact(value(c->fact_order, i));
    for (uint32_t i = 0; i < c->nb_concepts; i++)
        a.concept_entry(value(c->concept_order, i));
    if (context && get_output_tagger_result_li_context(context) && set && lattice->tagger_result) {
        if (const htagger *tagger = get_htagger_from_li(set)) {
            // Created when the first chunk with tagger output arrives and then reused, so later
            // chunks add to the same tagger result.
            if (d->tagger_result == nullptr)
                d->tagger_result = init_htagger_result(tagger);
            if (d->tagger_result)
                append_htagger_results_with_offset_and_para_id(
                    d->tagger_result, lattice->tagger_result, static_cast<int32_t>(lattice->chunk_start),
                    static_cast<int32_t>(a.sentences), static_cast<int32_t>(a.paragraphs));
        }
    }
    // The chunk result counts nothing itself: the lattice knows the chunk's words, sentences
    // and paragraphs.
    d->nb_words += lattice->nb_words;
    d->nb_sentences += lattice->nb_sentences;
    d->nb_paragraphs += lattice->nb_paragraphs;
    return 1;
}

int append_li_result_by_filter_type(li_result *d, const char *text, ti *lattice, const li_result *source,
                                    const li_context *context, const li *set, li_engine *engine)
{
    // Without a context there is no filter, which counts as type 0. That case appends everything
    // with keep set, so the source's positions must already be those of the destination.
    int32_t type = context ? get_match_filter_type_li_context(context) : 0;
    if (type == 0)
        return append_li_result(d, text, lattice, source, context, set, engine, 1);
    // The engine's append map serves for copying rule trees; without an engine none are carried
    // over.
    merge_by_filter_type_li_result(d, source, type, engine ? engine->append : nullptr);
    return 1;
}

// Copies what lies below source_node under destination_node, not source_node itself. The node ids
// belong to different trees, and the engine is required for its append map.
int append_children_li_result(li_result *d, uint32_t destination_node, uint32_t source_node, const li_result *source,
                              li_engine *engine)
{
    if (!d || !source || !d->rules_tree || !source->rules_tree || !engine)
        return 1;
    return copy_children_rule_tree(d->rules_tree, destination_node, source->rules_tree, source_node, engine->append);
}
