/*
 * Answers Boolean expressions such as (and,_title:"red car",(not,"old")) over an index. The text
 * is parsed into a tree, the lists are worked out children first, and the root's list is copied
 * into the query result. With a thesaurus, the text is rewritten before parsing, so that a field
 * term with entries becomes an or over them. Term nodes draw their lists from postings; operator
 * nodes merge their children's lists and release the children on the way. The merges walk forward
 * only, so they rely on lists in ascending group order.
 */
#include "qvidx/qv_index/qv_index_complete_bool.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvcl/classifier.h"
#include "qvidx/gf_collection/bigram_to_num.h"
#include "qvidx/qv_index/qv_doc_table.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_bool_preprocess.h"
#include "qvidx/qv_index/qv_index_query_result.h"
#include "qvidx/qv_index/qv_td_list.h"
#include "qvidx/qv_index/qv_index_release.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvmemd/mem.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_string.h"

namespace {

constexpr char QUOTE = '"';

// One node's list while it is worked on; stored back into the node's tables at the end.
struct doc_list {
    // The vectors run in parallel: entry i of each describes the same group. docs holds group
    // numbers, and a group can repeat when several of its documents have the word. An or counts in
    // matches how many children named the group; occurrences adds up the terms met.
    std::vector<int32_t> docs;
    std::vector<int32_t> matches;
    std::vector<int32_t> occurrences;
    std::vector<float> weights;
    void push(int32_t d, int32_t m, int32_t o, float w)
    {
        docs.push_back(d);
        matches.push_back(m);
        occurrences.push_back(o);
        weights.push_back(w);
    }
    size_t size() const { return docs.size(); }
};

// Works on a copy, so the joins can release the child node before they merge its list.
doc_list load_list(const complete_bool_node *n)
{
    doc_list l;
    l.docs.reserve(n->count);
    for (uint32_t i = 0; i < n->count; i++) {
        float w = 0;
        get_df_tab(n->weights, i, &w);
        l.push(get_at_dl_tab(n->docs, i), get_at_dl_tab(n->matches, i), get_at_dl_tab(n->occurrences, i), w);
    }
    return l;
}

void store_list(complete_bool_node *n, const doc_list &l)
{
    const auto k = static_cast<uint32_t>(l.size());
    // The count is cleared first and set last. If a copy fails half way, the tables may hold mixed
    // data, but a count of 0 keeps readers away from it.
    n->count = 0;
    if (k == 0)
        return;
    if (!lcpy_from_to_dl_tab(n->docs, 0, k, l.docs.data()) ||
        !lcpy_from_to_dl_tab(n->matches, 0, k, l.matches.data()) ||
        !lcpy_from_to_dl_tab(n->occurrences, 0, k, l.occurrences.data()) ||
        !lcpy_from_to_df_tab(n->weights, 0, k, l.weights.data()))
        return;   // out of memory: the node keeps no list
    n->count = k;
}

// A slot whose child was released reads as null, so callers test the result before using it.
complete_bool_node *child_at(const complete_bool_node *n, uint32_t i)
{
    return static_cast<complete_bool_node *>(get_at_dp_tab(n->children, i));
}

void release_child(complete_bool_node *n, uint32_t i)
{
    complete_bool_node *c = child_at(n, i);
    if (c == nullptr)
        return;
    // Clearing the slot right after the release lets later walks, such as the one in
    // rm_complete_bool, pass over it instead of releasing the child twice.
    rm_complete_bool(c, c->owner);
    call_set_at_dp_tab(n->children, i, nullptr);
}

// ---------------------------------------------------------------- parsing

bool text_prefix(const char *p, const char *lower, const char *upper)
{
    // Names are accepted wholly in lower or wholly in upper case, so "And" is refused. strncmp
    // stops at the terminator, so a short text is not read past its end.
    const size_t n = strlen(lower);
    return strncmp(p, lower, n) == 0 || strncmp(p, upper, n) == 0;
}

struct op_name {
    const char *lower;
    const char *upper;
    uint32_t kind;
    bool numbered;
};

// Tested in this order: minoc before min and orddist before or, whose names begin theirs.
const op_name OPERATORS[] = {
    {"and", "AND", COMPLETE_BOOL_AND, false},       {"sent", "SENT", COMPLETE_BOOL_SENT, false},
    {"minoc", "MINOC", COMPLETE_BOOL_MINOC, true},  {"min", "MIN", COMPLETE_BOOL_MIN, true},
    {"dist", "DIST", COMPLETE_BOOL_DIST, true},     {"orddist", "ORDDIST", COMPLETE_BOOL_ORDDIST, true},
    {"or", "OR", COMPLETE_BOOL_OR, false},          {"parpos", "PARPOS", COMPLETE_BOOL_PARPOS, true},
    {"not", "NOT", COMPLETE_BOOL_NOT, false},
};

// Reads the operator name at p into n's operator record; the position after it, or null.
const char *read_operator(const char *p, complete_bool_node *n)
{
    // Only the start of the text is compared; what follows is judged by parse_at. In "(android,"
    // the name and matches, but the next character is neither "," nor ")", so the expression is
    // refused.
    for (const op_name &o : OPERATORS) {
        if (!text_prefix(p, o.lower, o.upper))
            continue;
        p += strlen(o.lower);
        n->op->kind = o.kind;
        if (!o.numbered)
            return p;
        // A numbered operator needs its underscore. The digits may be absent: "min_" reads as 0,
        // which keeps every group of the joined list.
        if (*p != '_')
            return nullptr;
        p++;
        uint32_t v = 0;
        for (; *p >= '0' && *p <= '9'; p++)
            v = v * 10 + static_cast<uint32_t>(*p - '0');   // wraps on absurd numbers, harmlessly
        if (o.kind == COMPLETE_BOOL_MIN || o.kind == COMPLETE_BOOL_MINOC)
            n->op->minimum = v;
        else if (o.kind == COMPLETE_BOOL_PARPOS)
            n->op->paragraph = v;
        else
            n->op->distance = v;
        return p;
    }
    return nullptr;
}

// The quoted text at p (p at the opening quote) into n as a term; the position after the
// closing quote, or null.
const char *read_term_text(const char *p, complete_bool_node *n)
{
    const char *start = p + 1;
    const char *end = strchr(start, QUOTE);
    if (end == nullptr)
        return nullptr;
    const std::string text(start, end);
    if (text.find("???") != std::string::npos)
        return nullptr;
    if (!strcpy_d_string(n->text, text.c_str()))
        return nullptr;
    n->is_term = 1;
    n->op->kind = COMPLETE_BOOL_TERM;
    return end + 1;
}

// Recursive descent over one expression: an operator in parentheses, a field term or a quoted
// term. *position moves only on success, to just past the expression. Blanks between the parts are
// not skipped, so (and, "a") fails at the blank.
complete_bool_node *parse_at(const char **position, int32_t from, int32_t to, uint32_t depth)
{
    complete_bool_node *n = init_complete_bool(from, to);
    if (n == nullptr)
        return nullptr;
    const char *p = *position;
    bool ok = false;
    if (*p == '(') {
        // The depth limit bounds the recursion, both here and later when the tree is evaluated and
        // released.
        p = depth < COMPLETE_BOOL_MAX_DEPTH ? read_operator(p + 1, n) : nullptr;
        while (p != nullptr && *p == ',') {
            const char *q = p + 1;
            complete_bool_node *c = parse_at(&q, from, to, depth + 1);
            // nb_children grows only after the slot is filled, so a child that could not be stored
            // is released here and is not reached again through its parent.
            if (c == nullptr || call_set_at_dp_tab(n->children, n->nb_children, c) == nullptr) {
                rm_complete_bool(c, 0);
                p = nullptr;
                break;
            }
            n->nb_children++;
            p = q;
        }
        // An operator needs at least one child, and not takes exactly one.
        ok = p != nullptr && *p == ')' && n->nb_children > 0 &&
             !(n->op->kind == COMPLETE_BOOL_NOT && n->nb_children > 1);
        if (ok)
            p++;
    } else if (*p == '_') {
        const char *f = p + 1;
        // The field name stops at the first ":", quote, "," or ")", and must be followed directly
        // by :" to count. For _title:"red car" the field becomes title, without the underscore,
        // and the text red car.
        const char *e = f + strcspn(f, ":\",)");
        if (e[0] == ':' && e[1] == QUOTE && strncpy_d_string(n->field, f, static_cast<uint64_t>(e - f))) {
            p = read_term_text(e + 1, n);
            ok = p != nullptr;
        }
    } else if (*p == QUOTE) {
        p = read_term_text(p, n);
        ok = p != nullptr;
    }
    if (!ok) {
        // Releasing the node also releases the children attached so far, so a failure deep inside
        // leaves nothing of the partial tree.
        rm_complete_bool(n, 0);
        return nullptr;
    }
    *position = p;
    return n;
}

// ---------------------------------------------------------------- term lists

// What every term of one evaluation shares.
struct eval_context {
    const qv_index *index;
    // Whether the main documents are dated newest first, which lets a date below the range
    // end a word's walk; worked out at the first such date (-1: not yet).
    int newest_first = -1;
};

bool dates_newest_first(const qv_index_docs *docs)
{
    if (docs == nullptr || docs->dates == nullptr)
        return false;
    // Equal neighbours are allowed: 30, 20, 20, 10 passes, while 30, 10, 20 fails at the third
    // document.
    for (uint32_t d = 1; d < docs->nb_docs; d++)
        if (get_at_dl_tab(docs->dates, d) > get_at_dl_tab(docs->dates, d - 1))
            return false;
    return true;
}

// stop says that the date lies below the range. Whether the walk may really end there is decided
// by the caller, who knows the order of the dates.
enum class date_fit { counts, skip, stop };

date_fit fit_date(const qv_index_docs *docs, uint32_t d, int32_t from, int32_t to)
{
    if (docs->dates == nullptr)
        return date_fit::counts;
    const int32_t start = get_at_dl_tab(docs->dates, d);
    // With date ranges, a document counts when its span overlaps the asked one, both ends
    // included: 5 to 12 meets 10 to 20. stop is not used here, since the order of start dates
    // tells nothing about later end dates.
    if (docs->date_range) {
        const int32_t end = docs->end_dates == nullptr ? start : get_at_dl_tab(docs->end_dates, d);
        return start <= to && end >= from ? date_fit::counts : date_fit::skip;
    }
    // For a range of 10 to 20, a date of 9 gives stop, 21 gives skip, and 10 and 20 both count.
    if (start < from)
        return date_fit::stop;
    return start > to ? date_fit::skip : date_fit::counts;
}

struct contribution {
    int32_t group;
    float score;
};

// The counting postings of term in one index, as groups offset by base.
void collect_postings(std::vector<contribution> &out, eval_context &cx, const qv_index *x, uint32_t term,
                      uint32_t field, double w, int32_t from, int32_t to, uint32_t base, bool may_stop)
{
    const qv_index_docs *docs = x->docs;
    if (docs == nullptr)
        return;
    dl_tab *ds = init_dl_tab(16);
    dl_tab *fs = init_dl_tab(16);
    // If either table could not be made, n is 0 and the term contributes nothing from this index.
    const uint32_t n = ds != nullptr && fs != nullptr ? get_docs_and_fdts_qv_index(ds, fs, term, x) : 0;
    for (uint32_t k = 0; k < n; k++) {
        const auto d = static_cast<uint32_t>(get_at_dl_tab(ds, k));
        if (get_doc_type_qv_index_docs(d, docs) != field)
            continue;
        const date_fit fit = fit_date(docs, d, from, to);
        if (fit == date_fit::stop) {
            // Checking the order walks the whole date table, so it is done at most once per
            // evaluation and kept in cx. When the dates fall steadily, the postings after this one
            // are too old as well; otherwise only this one is passed over.
            if (may_stop && cx.newest_first < 0)
                cx.newest_first = dates_newest_first(docs) ? 1 : 0;
            if (may_stop && cx.newest_first == 1)
                break;
            continue;
        }
        if (fit == date_fit::skip)
            continue;
        // A document the table keeps no group for belongs to none: lumping it into group 0
        // would match it with an unrelated document.
        const uint32_t g = get_group_qv_index_docs(d, docs);
        if (g == QV_INDEX_DOCS_END)
            continue;
        const double score = static_cast<double>(get_at_dl_tab(fs, k)) * w;
        // base shifts the groups of the auxiliary index past the document numbers of the main one,
        // so the two cannot be mistaken for each other in a list.
        out.push_back({static_cast<int32_t>(g + base), static_cast<float>(score)});
    }
    free_dl_tab(ds);
    free_dl_tab(fs);
}

void contributions_of(std::vector<contribution> &out, eval_context &cx, uint32_t term, uint32_t field,
                      double w, const complete_bool_node *n)
{
    out.clear();
    const qv_index *x = cx.index;
    // The main index comes first with base 0, then the auxiliary one with the larger base, which
    // keeps the combined groups in step with the forward merges. Only the first call may stop
    // early, because newest_first is worked out from the main documents.
    collect_postings(out, cx, x, term, field, w, n->date_from, n->date_to, 0, true);
    if (x->aux != nullptr)
        collect_postings(out, cx, x->aux, term, field, w, n->date_from, n->date_to, get_nb_doc_qv_index(x), false);
}

// Keeps the entries of l whose group a contribution names, in one forward walk; with
// add_score the contribution's score joins the weight.
void intersect(doc_list &l, const std::vector<contribution> &cs, bool add_score)
{
    // Survivors are moved to the front of the same vectors; written never overtakes pos, so no
    // unread entry is overwritten. For groups 2, 5, 9 and contributions 5, 9, 11, the list becomes
    // 5, 9. Both sides must ascend.
    size_t pos = 0, written = 0;
    for (const contribution &c : cs) {
        while (pos < l.size() && l.docs[pos] < c.group)
            pos++;
        if (pos >= l.size())
            break;
        if (l.docs[pos] != c.group)
            continue;
        l.docs[written] = c.group;
        l.weights[written] = add_score ? l.weights[pos] + c.score : l.weights[pos];
        written++;
        pos++;
    }
    l.docs.resize(written);
    l.weights.resize(written);
    // These counts are only brought to the new length here; term_list sets their values once the
    // list is final.
    l.matches.assign(written, 0);
    l.occurrences.assign(written, 0);
}

tokenizer_o *make_pair_tokenizer()
{
    std::string cls = "[A-Za-z0-9";
    cls += latin1_letters_boolquery();
    cls += "]";
    charset_tkize *cs = init_from_regset_charset_tkize(cls.c_str());
    return cs == nullptr ? nullptr : charset_tkize_to_tokenizer_o(cs);
}

void rm_tokenizer(tokenizer_o *tk)
{
    // Released through the tokenizer's own slot, since the concrete type behind it is not known
    // here.
    if (tk != nullptr && tk->slots.rm != nullptr)
        tk->slots.rm(tk, 0);
}

std::vector<std::string> tokens_of(tokenizer_o *tk, const char *text)
{
    std::vector<std::string> words;
    if (tk == nullptr)
        return words;
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return words;
    // The same token t is filled again at each step, so its text has to be copied before moving
    // on.
    for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr; at = next_token_tokenizer_o(tk, t, text))
        words.emplace_back(t->text->buff);
    rmToken_tokenizer_o(tk, t, t->owner);
    return words;
}

bool has_non_alnum(const char *text)
{
    // Only ASCII letters and digits count as alphanumeric, so an accented letter also leads to the
    // pair step. That step changes nothing when the text yields fewer than two words.
    for (const char *p = text; *p != '\0'; p++) {
        const auto c = static_cast<unsigned char>(*p);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return true;
    }
    return false;
}

void term_list(complete_bool_node *n, eval_context &cx)
{
    const qv_index *x = cx.index;
    doc_list l;
    const uint32_t field = x->docs == nullptr || x->docs->field_mapping == nullptr
                               ? COMPLETE_BOOL_NO_FIELD
                               : get_info_hash_string(n->field->buff, x->docs->field_mapping);
    // A missing field mapping and an unknown field name are brought to one marker, so a single
    // test below covers both.
    const uint32_t type = field == QV_NONE ? COMPLETE_BOOL_NO_FIELD : field;
    if (type == COMPLETE_BOOL_NO_FIELD) {
        // No document type has it; the walk would only meet documents past the table,
        // whose type reads as the same marker.
        store_list(n, l);
        return;
    }
    const qv_index *aux = x->aux;
    alph_o *words = aux != nullptr && aux->alph != nullptr ? aux->alph : x->alph;
    // The added 1 keeps the ratio below above 1 even for a word that occurs in every document;
    // without it such a word would weigh nothing.
    const double total = static_cast<double>(get_nb_doc_qv_index(x)) + 1.0 +
                         (aux != nullptr ? static_cast<double>(get_nb_doc_qv_index(aux)) : 0.0);

    std::vector<contribution> cs;
    bool started = false;
    if (words != nullptr) {
        for (const std::string &w : tokens_of(x->tokenizer, n->text->buff)) {
            const uint32_t id = inString_alph_o(words, w.c_str(), nullptr);
            // A word the table does not know is passed over and does not empty the list, so the
            // remaining words alone decide the result.
            if (id == QV_NONE)
                continue;
            double f = static_cast<double>(static_cast<uint32_t>(get_at_dl_tab(x->ft, id)));
            // The auxiliary frequency is read only up to its max_term, because a word of the
            // shared table may have no entry there.
            if (aux != nullptr && id <= aux->max_term)
                f += static_cast<uint32_t>(get_at_dl_tab(aux->ft, id));
            if (f <= 0)
                f = 1;   // a word without postings contributes nothing; keep the factor finite
            // The squared logarithm favours rare words. With 999 documents, total is 1000; a word
            // in 10 of them has ln(100) = 4.61 and so a weight of about 21.2, and a posting with
            // frequency 3 scores about 63.6.
            const double lg = std::log(total / f);
            contributions_of(cs, cx, id, type, lg * lg, n);
            // started tells "no word yet" from "nothing left". Testing for an empty list instead
            // would let the next word refill an intersection that had already come out empty.
            if (!started) {
                for (const contribution &c : cs)
                    l.push(c.group, 0, 0, c.score);
                started = true;
            } else {
                intersect(l, cs, true);
            }
        }
    }
    if (has_non_alnum(n->text->buff)) {
        tokenizer_o *pt = make_pair_tokenizer();
        const std::vector<std::string> pt_words = tokens_of(pt, n->text->buff);
        rm_tokenizer(pt);
        // Writing the bound as i + 1 keeps it right for an empty word list, where size() - 1 would
        // wrap. "red sports car" gives the pairs "red sports" and "sports car".
        for (size_t i = 0; i + 1 < pt_words.size(); i++) {
            const std::string pair = pt_words[i] + " " + pt_words[i + 1];
            // Pairs are looked up as ordinary words under a key made of "__c" and the pair's
            // number printed as a signed 32-bit value. The key must match the word table character
            // for character, so the cast matters for large numbers.
            const std::string key = "__c" + std::to_string(static_cast<int32_t>(bigram_to_num(pair.c_str())));
            const uint32_t id = words == nullptr ? QV_NONE : inString_alph_o(words, key.c_str(), nullptr);
            if (id == QV_NONE) {
                l = doc_list{};   // the words never stand side by side
                break;
            }
            // Pairs only filter: their weight is 0 and intersect leaves the scores alone, so the
            // ranking comes from the single words.
            contributions_of(cs, cx, id, type, 0.0, n);
            if (!started) {
                for (const contribution &c : cs)
                    l.push(c.group, 0, 0, 0.0f);
                started = true;
            } else {
                intersect(l, cs, false);
            }
        }
    }
    // Each entry counts as one occurrence of this term, so an and or an or above can add up how
    // many terms met in a group.
    l.occurrences.assign(l.size(), 1);
    l.matches.assign(l.size(), 0);
    store_list(n, l);
}

int evaluate(complete_bool_node *n, eval_context &cx)
{
    // A term's list is computed once and then reused. An operator node must be evaluated only
    // once, since its join releases the children and a second pass would find none and store an
    // empty list.
    if (n->is_term) {
        if (!n->evaluated) {
            term_list(n, cx);
            n->evaluated = 1;
        }
        return n->is_term;
    }
    for (uint32_t i = 0; i < n->nb_children; i++)
        if (complete_bool_node *c = child_at(n, i))
            evaluate(c, cx);
    switch (n->op->kind) {
    case COMPLETE_BOOL_AND: join_and_complete_bool(n); break;
    case COMPLETE_BOOL_OR:
    case COMPLETE_BOOL_MIN: join_or_min_complete_bool(n); break;
    case COMPLETE_BOOL_NOT: join_not_complete_bool(n); break;
    default: break;   // no join defined: the list stays empty
    }
    return n->is_term;
}

std::string lower_entry(const std::string &e)
{
    std::string out;
    for (char c : e) {
        // Parentheses become blanks, so "Auto (UK)" turns into "auto  uk " with the length
        // unchanged. The cast to unsigned char is needed because tolower is undefined for negative
        // values other than EOF.
        if (c == '(' || c == ')')
            out += ' ';
        else
            out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

}   // namespace

// ---------------------------------------------------------------- nodes

complete_bool_node *init_complete_bool(int32_t date_from, int32_t date_to)
{
    // Zeroed memory matters for the failure path below: members not reached yet are null when a
    // partly built node is handed to rm_complete_bool.
    auto *n = static_cast<complete_bool_node *>(qv_alloc0(sizeof(complete_bool_node)));
    if (n == nullptr)
        return nullptr;
    n->use_count = 1;
    // Tables start small and grow: an expression of many terms must not cost a full
    // table per node up front.
    n->docs = init_dl_tab(1);
    n->docs_other = init_dl_tab(1);
    n->matches = init_dl_tab(1);
    n->matches_other = init_dl_tab(1);
    n->occurrences = init_dl_tab(1);
    n->occurrences_other = init_dl_tab(1);
    n->weights = init_df_tab(1);
    n->weights_other = init_df_tab(1);
    n->text = init_d_string(16);
    n->field = init_d_string(16);
    n->op = static_cast<complete_bool_operator *>(qv_alloc0(sizeof(complete_bool_operator)));
    n->children = init_dp_tab(4);
    n->date_from = date_from;
    n->date_to = date_to;
    if (n->docs == nullptr || n->docs_other == nullptr || n->matches == nullptr || n->matches_other == nullptr ||
        n->occurrences == nullptr || n->occurrences_other == nullptr || n->weights == nullptr ||
        n->weights_other == nullptr || n->text == nullptr || n->field == nullptr || n->op == nullptr ||
        n->children == nullptr) {
        rm_complete_bool(n, 0);
        return nullptr;
    }
    return n;
}

void rm_complete_bool(complete_bool_node *n, int32_t owner)
{
    // Nothing is freed until last_release_qv_index reports the last reference; then the children
    // go first, recursively, and the node's tables after them.
    if (!last_release_qv_index(n, owner))
        return;
    if (n->children != nullptr) {
        for (uint32_t i = 0; i < n->nb_children; i++)
            release_child(n, i);
        free_dp_tab(n->children);
    }
    free_dl_tab(n->docs);
    free_dl_tab(n->docs_other);
    free_dl_tab(n->matches);
    free_dl_tab(n->matches_other);
    free_dl_tab(n->occurrences);
    free_dl_tab(n->occurrences_other);
    free_df_tab(n->weights);
    free_df_tab(n->weights_other);
    free_d_string(n->text);
    free_d_string(n->field);
    qv_free(n->op);
    qv_free(n);
}

complete_bool_node *parse_complete_bool(const char **position, int32_t date_from, int32_t date_to)
{
    if (position == nullptr || *position == nullptr)
        return nullptr;
    return parse_at(position, date_from, date_to, 0);
}

int evaluate_complete_bool(complete_bool_node *node, const qv_index *index)
{
    // The value returned is the root's is_term, not a sign of success: an operator root gives 0
    // after a normal evaluation too.
    if (node == nullptr || index == nullptr)
        return 0;
    eval_context cx{index};
    return evaluate(node, cx);
}

void compute_terminal_doclist_complete_bool(complete_bool_node *node, const qv_index *index)
{
    if (node == nullptr || index == nullptr)
        return;
    eval_context cx{index};
    // Bypasses the evaluated mark: the list is computed on each call, and a later evaluation of
    // the node computes it again.
    term_list(node, cx);
}

// ---------------------------------------------------------------- joins

void join_and_complete_bool(complete_bool_node *n)
{
    // Children that are not a not are intersected first and the excluded ones subtracted
    // afterwards, so the place of a not among its siblings has no effect. With 1, 4, 7 and 4, 7, 9
    // and an excluded 7, the list goes from 4, 7 to 4. If there are only not children, the result
    // is empty.
    doc_list l;
    bool started = false;
    for (uint32_t i = 0; i < n->nb_children; i++) {
        complete_bool_node *c = child_at(n, i);
        if (c == nullptr || c->op->kind == COMPLETE_BOOL_NOT)
            continue;
        const doc_list cl = load_list(c);
        release_child(n, i);
        // The first list is taken as it is. As in term_list, a flag is needed because an empty
        // first list must keep the result empty.
        if (!started) {
            l = cl;
            started = true;
            continue;
        }
        doc_list out;
        size_t a = 0, b = 0;
        while (a < l.size() && b < cl.size()) {
            if (l.docs[a] < cl.docs[b]) {
                a++;
            } else if (l.docs[a] > cl.docs[b]) {
                b++;
            } else {
                // Weights and occurrences of both sides are added, while matches comes from the
                // left side alone, as an and does not use it.
                out.push(l.docs[a], l.matches[a], l.occurrences[a] + cl.occurrences[b], l.weights[a] + cl.weights[b]);
                a++;
                b++;
            }
        }
        l = std::move(out);
    }
    for (uint32_t i = 0; i < n->nb_children; i++) {
        complete_bool_node *c = child_at(n, i);
        if (c == nullptr || c->op->kind != COMPLETE_BOOL_NOT)
            continue;
        const doc_list cl = load_list(c);
        release_child(n, i);
        // The child is released before this test, so it is freed even when there is nothing to
        // subtract.
        if (!started || cl.size() == 0)
            continue;
        doc_list out;
        size_t a = 0, b = 0;
        while (a < l.size()) {
            // The end of cl is tested first, so cl.docs[b] is not read past the list; from there
            // on the remaining entries are kept.
            if (b >= cl.size() || l.docs[a] < cl.docs[b]) {
                out.push(l.docs[a], l.matches[a], l.occurrences[a], l.weights[a]);
                a++;
            } else if (l.docs[a] > cl.docs[b]) {
                b++;
            } else {
                a++;   // each excluded document cancels one entry
                b++;
            }
        }
        l = std::move(out);
    }
    store_list(n, l);
}

void join_or_min_complete_bool(complete_bool_node *n)
{
    doc_list l;
    for (uint32_t i = 0; i < n->nb_children; i++) {
        complete_bool_node *c = child_at(n, i);
        if (c == nullptr)
            continue;
        // An excluded list has no meaning in a union, so a not child adds nothing and is simply
        // released.
        if (c->op->kind == COMPLETE_BOOL_NOT) {
            release_child(n, i);
            continue;
        }
        const doc_list cl = load_list(c);
        release_child(n, i);
        doc_list out;
        size_t a = 0, b = 0;
        // A full merge: the loop runs until both lists are used up, and each index is checked
        // before its entry is read.
        while (a < l.size() || b < cl.size()) {
            if (b >= cl.size() || (a < l.size() && l.docs[a] < cl.docs[b])) {
                out.push(l.docs[a], l.matches[a], l.occurrences[a], l.weights[a]);
                a++;
            } else if (a >= l.size() || l.docs[a] > cl.docs[b]) {
                // The child's own matches value is replaced by 1, because the count is about
                // children of this node and not about what was joined further down.
                out.push(cl.docs[b], 1, cl.occurrences[b], cl.weights[b]);
                b++;
            } else {
                out.push(l.docs[a], l.matches[a] + 1, l.occurrences[a] + cl.occurrences[b],
                         l.weights[a] + cl.weights[b]);
                a++;
                b++;
            }
        }
        l = std::move(out);
    }
    // With minimum 2 and the children 3, 7 and 7, 9 and 7, the counts are 1 for 3, 3 for 7 and 1
    // for 9, so only 7 stays.
    if (n->op->kind == COMPLETE_BOOL_MIN) {
        doc_list kept;
        for (size_t a = 0; a < l.size(); a++)
            if (static_cast<uint32_t>(l.matches[a]) >= n->op->minimum)
                kept.push(l.docs[a], l.matches[a], l.occurrences[a], l.weights[a]);
        l = std::move(kept);
    }
    store_list(n, l);
}

void join_not_complete_bool(complete_bool_node *n)
{
    doc_list l;
    // The list holds the groups to exclude, not their complement; join_and_complete_bool does the
    // subtraction. Weights are 0, as excluded groups carry no score.
    if (n->nb_children == 1 && child_at(n, 0) != nullptr) {
        const doc_list cl = load_list(child_at(n, 0));
        for (int32_t d : cl.docs)
            l.push(d, 0, 0, 0.0f);
        release_child(n, 0);
    }
    store_list(n, l);
}

// ---------------------------------------------------------------- thesaurus

uint32_t check_term_complete_bool_ths(d_strings *out, const char *term, const qv_index *index)
{
    if (out == nullptr || term == nullptr || index == nullptr || index->thesaurus == nullptr)
        return 0;
    // Blanks become "/", and a comma gets a "/" on each side exactly once. "car, red", "car,red"
    // and "car , red" all become car/,/red, so the spacing the user chose does not affect the
    // lookup.
    std::string key;
    for (const char *p = term; *p != '\0'; p++) {
        if (*p == ' ') {
            key += '/';
        } else if (*p == ',') {
            if (key.empty() || key.back() != '/')
                key += '/';
            key += ',';
            if (p[1] != ' ')
                key += '/';
        } else {
            key += *p;
        }
    }
    d_string *info = init_d_string(64);
    classifier_engine *engine = init_classifier_engine();
    uint32_t count = 0;
    if (info != nullptr && engine != nullptr &&
        lookup_string_entry_classifier(info, key.c_str(), '/', index->thesaurus, engine)) {
        std::string entry;
        const char *s = info->buff;
        for (const char *p = s;; p++) {
            // Commas separate the entries found, and the end of the string closes the last one,
            // which is dropped when empty: "a/b,c," gives "a b" and "c". Only entries that were
            // really added are counted.
            if (*p == ',' || *p == '\0') {
                if (*p == ',' || !entry.empty()) {
                    if (d_strings_add_str(out, entry.c_str()))
                        count++;
                }
                entry.clear();
                if (*p == '\0')
                    break;
            } else if (*p == '/' && p[1] == '\\' && p[2] == 'c') {
                // The sequence /\c stands for a comma inside an entry, as a plain one would split
                // it: car/\c/red reads "car, red". The characters are tested in order, so p[2] is
                // not read beyond the terminator.
                entry += ',';
                p += 2;
            } else if (*p == '/') {
                entry += ' ';
            } else {
                entry += *p;
            }
        }
    }
    rm_classifier_engine(engine, 0);
    free_d_string(info);
    return count;
}

int expand_complete_bool_thsrs(d_string *out, const char *text, const qv_index *index)
{
    if (out == nullptr || text == nullptr)
        return 0;
    clear_d_string(out);
    std::string o;
    const char *p = text;
    while (*p != '\0') {
        if (*p == QUOTE) {
            // A quoted text is copied whole: a "_" inside it starts no field term.
            const char *end = strchr(p + 1, QUOTE);
            const char *stop = end == nullptr ? p + strlen(p) : end + 1;
            o.append(p, stop);
            p = stop;
            continue;
        }
        // A field term begins an expression: at the start or after ",". Elsewhere "_" is
        // the number mark of an operator such as min_2 and is copied.
        if (*p != '_' || (p != text && p[-1] != ',')) {
            o += *p++;
            continue;
        }
        const char *colon = strchr(p, ':');
        // A malformed field term ends the copy. Inside an operator the cut text then stops after a
        // "," and lacks its closing parenthesis, so the parser refuses it.
        if (colon == nullptr || colon[1] != QUOTE)
            break;
        // The name keeps its leading underscore, so it can be put unchanged in front of each
        // entry.
        const std::string name(p, colon);
        const char *start = colon + 2;
        const char *close = strchr(start, QUOTE);
        if (close == nullptr)
            break;
        const std::string term(start, close);
        d_strings *entries = init_d_strings(16);
        if (entries == nullptr)
            return 0;
        const uint32_t n = check_term_complete_bool_ths(entries, term.c_str(), index);
        if (n == 0) {
            o += name + ":\"" + term + "\"";
        } else {
            // With the entries "Car" and "Auto", _ti:"car" becomes (or,_ti:"car",_ti:"auto"). The
            // or adds one level of nesting, which counts towards COMPLETE_BOOL_MAX_DEPTH. Only the
            // entries found are listed, not the term as it was typed.
            o += "(or,";
            for (uint32_t i = 0; i < n; i++) {
                o += name + ":\"" + lower_entry(get_at_d_strings(nullptr, entries, i)) + "\"";
                if (i + 1 < n)
                    o += ',';
            }
            o += ")";
        }
        rm_d_strings(entries, 0);
        p = close + 1;
        if (*p != '\0')
            o += *p++;
    }
    return strcpy_d_string(out, o.c_str());
}

// ---------------------------------------------------------------- the query

int complete_bool(query_result *result, const char *text, const qv_index *index, int32_t date_from, int32_t date_to)
{
    if (result == nullptr)
        return 0;
    // The result is reset before anything can fail, so a caller who reuses it does not see the
    // count or error mark of an earlier query.
    result->count = 0;
    result->syntax_error = 0;
    if (text == nullptr || index == nullptr)
        return 0;
    d_string *expanded = nullptr;
    if (index->thesaurus != nullptr) {
        expanded = init_d_string(strlen(text) + 16);
        if (expanded == nullptr || !expand_complete_bool_thsrs(expanded, text, index)) {
            free_d_string(expanded);
            return 0;
        }
        text = expanded->buff;
    }
    const char *p = text;
    complete_bool_node *root = parse_complete_bool(&p, date_from, date_to);
    // The expanded text can go as soon as parsing ends, because the nodes hold their own copies of
    // texts and fields.
    free_d_string(expanded);
    if (root == nullptr) {
        // A syntax error is an answer, not a failure: the call returns 1 with the mark set, while
        // 0 stands for missing arguments or memory.
        result->syntax_error = 1;
        return 1;
    }
    evaluate_complete_bool(root, index);
    int ok = 1;
    const uint32_t n = root->count;
    // One entry more than needed is asked for, so the size is not 0 when the list is empty. The
    // count is set only after all entries are copied.
    if (!dl_tab_adjust_size(result->docs, n + 1) || !df_tab_adjust_size(result->weights, n + 1)) {
        ok = 0;
    } else {
        for (uint32_t i = 0; i < n; i++) {
            float w = 0;
            get_df_tab(root->weights, i, &w);
            set_at_dl_tab(result->docs, i, get_at_dl_tab(root->docs, i));
            set_at_df_tab(result->weights, i, w);
        }
        result->count = n;
    }
    rm_complete_bool(root, root->owner);
    return ok;
}

#ifdef QVIDX_COMPLETE_BOOL_ID_FILE
#include <mutex>

void compute_terminal_doclist_complete_bool_old(complete_bool_node *node)
{
    // The stream and the opened flag are shared by all calls, and each call takes the next line of
    // the file. The file is tried once; if it is missing, this and later calls store an empty
    // list.
    static std::mutex lock;
    static FILE *ids = nullptr;
    static bool opened = false;
    if (node == nullptr)
        return;
    std::string line;
    {
        // The lock covers opening and reading, so that two threads cannot share out the characters
        // of one line; the parsing below works on a local copy.
        std::lock_guard<std::mutex> guard(lock);
        if (!opened) {
            ids = fopen("fake_ids.txt", "r");
            opened = true;
        }
        for (int c; ids != nullptr && (c = fgetc(ids)) != EOF && c != '\n';)
            line += static_cast<char>(c);
    }
    doc_list l;
    for (const char *p = line.c_str(); *p != '\0';) {
        char *end = nullptr;
        const long v = strtol(p, &end, 10);
        // When strtol finds no number, one character is skipped, otherwise the loop would not
        // advance. "12,7" gives 12, then passes the comma, then gives 7. The numbers keep the
        // order of the line.
        if (end == p) {
            p++;
            continue;
        }
        l.push(static_cast<int32_t>(v), 0, 1, 0.0f);
        p = end;
    }
    store_list(node, l);
}
#endif
