// The search query's record: life cycle, terms and their weights, validity, and the values
// REL, FIELD_WEIGHTS and GLOBAL_FT.
#include "qvix/query/rux_search_query.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvix/index/field_mapping.h"
#include "qvix/index/rux.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_engine.h"
#include "qvix/index/rux_error_log.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/vterm.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/hash_string.h"
#include "zade/trie.h"

namespace {

constexpr char kMissingLocation[] = "Missing location for geographical search";
constexpr char kNoSortExpression[] = "can not parse sortexpr";

// Both init_ and clear_ call this, so a reused record starts with the same ccd_ values as a new
// one.
void set_ccd_defaults(rux_search_query *query)
{
    query->ccd_line_width = RUX_CCD_LINE_WIDTH;
    query->ccd_prev_words = RUX_CCD_PREV_WORDS;
    query->ccd_next_words = RUX_CCD_NEXT_WORDS;
    query->ccd_nb_shown = RUX_CCD_NB_SHOWN;
    query->ccd_max_lines = RUX_CCD_MAX_LINES;
    query->ccd_max_lines_per_word = RUX_CCD_MAX_LINES_PER_WORD;
    query->ccd_disp = RUX_CCD_DISP;
}

// Every string the record owns, so that init_, clear_ and rm_ cannot miss one.
template <class F>
void for_each_string(rux_search_query *query, F f)
{
    // The walk yields the address of each member, not its value, so one list serves to allocate,
    // clear and free. A new d_string the record owns belongs here; field_row stays out because it
    // is cleared in another way, and is handled by hand in all three places.
    for (d_string **s : {&query->sort_field, &query->request, &query->get_doc_url, &query->query_text,
                         &query->isearch_terms, &query->dump_field, &query->dump_term, &query->index_prefix,
                         &query->clustering_field, &query->reldoc_query, &query->reldoc_query_field,
                         &query->reldoc_constraints, &query->session_key})
        f(s);
}

// Tables of int32_t. term_ids and term_types run parallel to term_weights in the next walk: entry
// i of the three describes one term, and nb_terms tells how many entries count.
template <class F>
void for_each_dl_tab(rux_search_query *query, F f)
{
    for (dl_tab **t : {&query->term_ids, &query->term_types, &query->blnsort, &query->global_ft,
                       &query->reldoc_term_ids})
        f(t);
}

// Tables of float. field_weights is indexed by standard field id, unlike term_weights, which is
// indexed by term number.
template <class F>
void for_each_df_tab(rux_search_query *query, F f)
{
    for (df_tab **t : {&query->term_weights, &query->blnfbal, &query->field_weights})
        f(t);
}

template <class F>
void for_each_strings(rux_search_query *query, F f)
{
    for (d_strings **t : {&query->blnrtn, &query->reldoc_fields, &query->reldoc_values})
        f(t);
}

// These are released through free_hash_string, which takes no owner, whereas the d_strings of the
// walk above need the owner passed to rm_d_strings.
template <class F>
void for_each_hash(rux_search_query *query, F f)
{
    for (hash_string **t : {&query->reldoc_terms, &query->reldoc_ignore})
        f(t);
}

// The digits at text as an unsigned number; *end past them. Saturates rather than wraps.
uint64_t read_digits(const char *text, const char **end)
{
    uint64_t n = 0;
    while (*text >= '0' && *text <= '9') {
        // The test bounds n before it is multiplied, so the 64-bit product cannot overflow however
        // many digits follow. Digits past that point are still consumed, so that *end lands after
        // the whole number. For 99999999999, n stops growing at 9999999999 and the clamp below
        // returns 4294967295.
        if (n < UINT32_MAX)
            n = n * 10 + static_cast<uint64_t>(*text - '0');
        text++;
    }
    if (n > UINT32_MAX)
        n = UINT32_MAX;
    *end = text;
    return n;
}

}  // namespace

// Gives a record with every container allocated, or null with nothing left behind. The zeroed
// allocation matters: members not yet reached stay null, which lets rm_rux_search_query take a
// half-built record.
rux_search_query *init_rux_search_query()
{
    auto *query = static_cast<rux_search_query *>(qv_alloc0(sizeof(rux_search_query)));
    if (query == nullptr)
        return nullptr;
    bool ok = true;
    query->ccd_trie = init_trie(RUX_SEARCH_QUERY_ROOM);
    query->field_row = init_d_string(RUX_SEARCH_QUERY_ROOM);
    query->constraints = init_rux_constraints();
    query->vterms = init_vterm_set();
    ok = query->ccd_trie != nullptr && query->field_row != nullptr && query->constraints != nullptr &&
         query->vterms != nullptr;
    // Once ok is false the short circuit skips every later allocation, in this walk and the
    // following ones, so one check at the end is enough.
    for_each_string(query, [&](d_string **s) { ok = ok && (*s = init_d_string(RUX_SEARCH_QUERY_ROOM)) != nullptr; });
    for_each_dl_tab(query, [&](dl_tab **t) { ok = ok && (*t = init_dl_tab(RUX_SEARCH_QUERY_ROOM)) != nullptr; });
    for_each_df_tab(query, [&](df_tab **t) { ok = ok && (*t = init_df_tab(RUX_SEARCH_QUERY_ROOM)) != nullptr; });
    for_each_strings(query,
                     [&](d_strings **t) { ok = ok && (*t = init_d_strings(RUX_SEARCH_QUERY_ROOM)) != nullptr; });
    for_each_hash(query,
                  [&](hash_string **t) { ok = ok && (*t = init_hash_string(RUX_SEARCH_QUERY_ROOM, 0)) != nullptr; });
    if (!ok) {
        rm_rux_search_query(query, 0);
        return nullptr;
    }
    // Non-zero defaults, needed on top of the zeroed memory. clear_rux_search_query repeats the
    // values of to and concept_return, so a change to either must be made in both places.
    query->to = 10;
    query->concept_return = QV_NONE;
    query->ccd_wanted = 1;
    set_ccd_defaults(query);
    return query;
}

// Makes the record ready for another request while keeping its containers allocated. The counts go
// back to 0 along with the tables they measure, since readers of a table go by its count.
void clear_rux_search_query(rux_search_query *query)
{
    query->kind = RUX_QUERY_NONE;
    query->mergeable = 0;
    clear_rux_constraints(query->constraints);
    clear_vterm_set(query->vterms);
    query->nb_terms = 0;
    query->nb_types = 0;
    query->from = 0;
    query->to = 10;
    query->blndisp = 0;
    query->nb_blnrtn = 0;
    query->nb_blnsort = 0;
    query->nb_blnfbal = 0;
    query->ping = 0;
    clear_trie(query->ccd_trie);
    query->nb_ccd_paths = 0;
    query->get_doc = 0;
    query->language = 0;
    // field_row is outside the string walk, so it is emptied here, and its last character position
    // is set back to 0 as a separate step.
    clean_d_string(query->field_row);
    set_last_char_pos_d_string(query->field_row, 0);
    query->next_min_match = 0;
    query->time_sampling = RUX_TIME_SAMPLING_NONE;
    query->isearch = 0;
    query->concept_return = QV_NONE;
    query->nb_concept_return = 0;
    query->rel_cosine = 0;
    query->rel_proximity = 0;
    query->rel_position = 0;
    query->rel_density = 0;
    query->rel_freshness = 0;
    query->field_weights_given = 0;
    query->nb_global_ft = 0;
    set_ccd_defaults(query);
    query->reldoc = 0;
    query->global_info_reply = 0;
    query->reldoc_nb_entries = 0;
    query->reldoc_from = 0;
    query->reldoc_to = 0;
    query->reldoc_from_date = 0;
    query->reldoc_to_date = 0;
    // The record drops this pointer without releasing what it points to, and rm_rux_search_query
    // does not release it either.
    query->sort_expression = nullptr;
    query->type_logic_and = 0;
    query->auth_pass = 0;
    for_each_string(query, [](d_string **s) {
        // A string that one large request made grow should not hold its memory for the life of the
        // record, hence the shrink with its two sizes. When the shrink reports 0, the content is
        // emptied by the plain clear.
        if (shrink_d_string(*s, RUX_SEARCH_QUERY_KEEP, RUX_SEARCH_QUERY_ROOM) == 0)
            clear_d_string(*s);
    });
    for_each_dl_tab(query, [](dl_tab **t) { clear_dl_tab(*t); });
    for_each_df_tab(query, [](df_tab **t) { clear_df_tab(*t); });
    for_each_strings(query, [](d_strings **t) { clear_d_strings(*t); });
    for_each_hash(query, [](hash_string **t) { clear_hash_string(*t); });
}

// Null is accepted, and so is a record that init_ could not finish. The members go first and the
// record last, because the walks read the pointers out of it.
void rm_rux_search_query(rux_search_query *query, int32_t owner)
{
    if (query == nullptr)
        return;
    rm_rux_constraints(query->constraints, owner);
    rm_vterm_set(query->vterms, owner);
    if (query->ccd_trie != nullptr)
        rm_trie(query->ccd_trie, owner);
    free_d_string(query->field_row);
    for_each_string(query, [](d_string **s) { free_d_string(*s); });
    for_each_dl_tab(query, [](dl_tab **t) { free_dl_tab(*t); });
    for_each_df_tab(query, [](df_tab **t) { free_df_tab(*t); });
    for_each_strings(query, [owner](d_strings **t) {
        if (*t != nullptr)
            rm_d_strings(*t, owner);
    });
    for_each_hash(query, [](hash_string **t) { free_hash_string(*t); });
    qv_free(query);
}

uint32_t add_ccd_path_rux_search_query(rux_search_query *query, const int32_t *ids, uint32_t n)
{
    // A path number of 0 means the path was not added, so the count rises only for a non-zero
    // number, and the caller gets that number back unchanged.
    const uint32_t number = add_long_path_trie(query->ccd_trie, ids, n);
    if (number != 0)
        query->nb_ccd_paths++;
    return number;
}

int add_or_vterm_rux_search_query(rux_search_query *query, vterm *v, int32_t type, float weight)
{
    const uint32_t at = query->nb_terms;
    // The three tables are written at the same index and nb_terms rises only after all three
    // succeed. If one write fails, the entries already written lie past the count, are not read as
    // a term, and are overwritten by the next call. v must not be null; its own type changes on
    // success only.
    if (set_at_df_tab(query->term_weights, at, weight) == nullptr || set_at_dl_tab(query->term_types, at, type) == nullptr ||
        set_at_dl_tab(query->term_ids, at, v->id) == nullptr)
        return 0;
    v->type = type;
    query->nb_terms++;
    return 1;
}

// Scales the weights so that the types, not the terms, add up to 1. With types 1, 1, 2 and weights
// 2, 2, 3, the sum is 2 + 3 = 5 and the weights become 0.4, 0.4 and 0.6. Terms of one type are
// expected to carry the same weight, as only the first is summed.
void normalize_type_weights_rux_search_query(rux_search_query *query)
{
    // Each type counts once, by the weight of its first term.
    double sum = 0;
    for (uint32_t i = 0; i < query->nb_terms; i++) {
        const int32_t type = get_at_dl_tab(query->term_types, i);
        bool first = true;
        // Looks back for an earlier term of the same type and stops at the first one found. The
        // cost grows with the square of the number of terms.
        for (uint32_t j = 0; j < i && first; j++)
            first = get_at_dl_tab(query->term_types, j) != type;
        if (first) {
            float w = 0;
            get_df_tab(query->term_weights, i, &w);
            sum += w;
        }
    }
    // A zero sum (every group weighted 0) would turn every weight into NaN.
    if (sum == 0)
        return;
    for (uint32_t i = 0; i < query->nb_terms; i++) {
        float w = 0;
        get_df_tab(query->term_weights, i, &w);
        set_at_df_tab(query->term_weights, i, static_cast<float>(w / sum));
    }
}

// An FSEARCH hands over each of its terms, a BSEARCH its root alone. Ids that the set does not
// resolve are passed over, and a query of any other kind adds nothing.
void add_ccd_rux_search_query(rux_search_query *query)
{
    if (query->kind == RUX_QUERY_FSEARCH) {
        for (uint32_t i = 0; i < query->nb_terms; i++) {
            vterm *v = get_vterm_vterm_set(query->vterms, static_cast<uint32_t>(get_at_dl_tab(query->term_ids, i)));
            if (v != nullptr)
                add_to_ccd_vterm(v, query);
        }
    } else if (query->kind == RUX_QUERY_BSEARCH && query->root_vterm_id >= 0) {
        vterm *root = get_vterm_vterm_set(query->vterms, static_cast<uint32_t>(query->root_vterm_id));
        if (root != nullptr)
            add_to_ccd_vterm(root, query);
    }
}

int query_is_valid_rux_search_query(const rux_search_query *query)
{
    const rux_constraints *c = query->constraints;
    // A maximum distance needs a point to measure from, but a single coordinate is enough to pass:
    // the test fails only when x, y and z are all absent.
    if (c->has_max_dist && !c->has_loc_x && !c->has_loc_y && !c->has_loc_z) {
        QV_RAISE(QV_ERR_WARNING, "%s", kMissingLocation);
        return 0;
    }
    if (query->sort == RUX_SORT_BY_EXPRESSION && query->sort_expression == nullptr) {
        QV_RAISE(QV_ERR_WARNING, "%s", kNoSortExpression);
        return 0;
    }
    return 1;
}

// Gives 1 only when four things hold together: the constraints carry an auth part, it was asked
// for, the session key is not empty, and the index has authorisation data. The index is tested for
// null before it is questioned.
int require_authentication_rux_search_query(const rux_search_query *query, const rux *index)
{
    const rux_auth_constraint *auth = query->constraints->auth;
    const bool user = query->session_key != nullptr && get_buff_d_string(query->session_key)[0] != '\0';
    return auth != nullptr && auth->asked != 0 && user && index != nullptr && general_has_auth_rux(index) != 0 ? 1 : 0;
}

int set_mergeable_rux_search_query(rux_search_query *query, rux_engine *)
{
    const char *text = get_buff_d_string(query->request);
    // A leading underscore marks the request, so a request that already has one keeps its text and
    // a second call adds nothing. Otherwise FSEARCH becomes _FSEARCH.
    if (text[0] != '_') {
        // The copy is needed because writing the underscore overwrites the buffer that text points
        // into.
        d_string *copy = strdup_d_string(text);
        if (copy == nullptr)
            return 0;
        const int ok = strcpy_d_string(query->request, "_") && fast_strcat_d_string(query->request, get_buff_d_string(copy));
        free_d_string(copy);
        if (!ok)
            return 0;
    }
    query->mergeable = 1;
    return 1;
}

// Orders by number, then by address, so two different elements holding the same number are not
// reported as equal; 0 comes back only for an element compared with itself. Both pointers must lie
// in the same array for the address comparison to mean anything.
int long_comp_rux_search_query(const uint32_t *a, const uint32_t *b)
{
    if (*a != *b)
        return *a < *b ? -1 : 1;
    if (a == b)
        return 0;
    return a < b ? -1 : 1;
}

void display_rux_search_query(const rux_search_query *query, const rux_alph *alph, FILE *file, uint32_t depth)
{
    auto indent = [&](uint32_t d) {
        for (uint32_t i = 0; i < d; i++)
            std::fputs("   ", file);
    };
    indent(depth);
    // The header line is printed before the null test, so a null query still shows up in the dump.
    std::fprintf(file, "(RUX_SEARCH_QUERY)(%p)\n", static_cast<const void *>(query));
    if (query == nullptr)
        return;
    if (query->kind == RUX_QUERY_FSEARCH) {
        indent(depth);
        std::fputs("type = FSEARCH\n", file);
        indent(depth);
        std::fputs("ors =\n", file);
        for (uint32_t i = 0; i < query->nb_terms; i++)
            display_vterm(get_vterm_vterm_set(query->vterms, static_cast<uint32_t>(get_at_dl_tab(query->term_ids, i))),
                          alph, file, depth + 2);
    } else if (query->kind == RUX_QUERY_BSEARCH) {
        indent(depth);
        std::fputs("type = BSEARCH\n", file);
        indent(depth);
        std::fputs("root_vt =\n", file);
        // A negative id means there is no root; it must be caught before the cast, which would
        // turn it into a huge unsigned id.
        display_vterm(query->root_vterm_id < 0
                          ? nullptr
                          : get_vterm_vterm_set(query->vterms, static_cast<uint32_t>(query->root_vterm_id)),
                      alph, file, depth + 2);
    } else {
        indent(depth);
        std::fputs("type = UNKNOWN\n", file);
    }
}

// Turns the five numbers into shares of their sum: COSINE:3,POSITION:1 gives 0.75 and 0.25, and 0
// for the other three.
void set_rel_rux_search_query(rux_search_query *query, const char *text)
{
    // The keys are tried once each, in this order, and a missing one is skipped without moving p.
    // The comma belongs to the key, so a text that leaves out COSINE must still start with a comma
    // to be recognised, and a key that comes out of order ends the recognition.
    static const char *const keys[5] = {"COSINE:", ",PROXIMITY:", ",POSITION:", ",DENSITY:", ",FRESHNESS:"};
    uint64_t numbers[5] = {0, 0, 0, 0, 0};
    uint64_t sum = 0;
    const char *p = text;
    for (int k = 0; k < 5; k++) {
        const size_t n = std::strlen(keys[k]);
        if (std::strncmp(p, keys[k], n) != 0)
            continue;
        numbers[k] = read_digits(p + n, &p);
        sum += numbers[k];
    }
    float *weights[5] = {&query->rel_cosine, &query->rel_proximity, &query->rel_position, &query->rel_density,
                         &query->rel_freshness};
    // Nothing recognised, or only zeros: the weights of a request without REL, never 0/0.
    for (int k = 0; k < 5; k++)
        *weights[k] = sum == 0 ? 0.0f : static_cast<float>(numbers[k]) / static_cast<float>(sum);
}

// Reads name:weight pairs separated by single spaces, up to a quote or the end of the text. With
// title:3 body:1 and both names known, the stored weights are 0.75 and 0.25; if body is unknown,
// title still gets 0.75.
int set_field_weights_rux_search_query(rux_search_query *query, const char *text, const rux_router *router)
{
    const field_mapping *mapping = router != nullptr ? router->fields : nullptr;
    double sum = 0;
    uint32_t highest = 0;
    bool any = false;
    const char *p = text;
    std::string name;
    while (*p != '\0' && *p != '"') {
        const char *end = p;
        while (*end != '\0' && *end != ' ' && *end != '"')
            end++;
        // The search stays within the current pair, so a colon in a later pair cannot hide one
        // missing here. Two spaces in a row make an empty pair, which has no colon and is refused.
        const char *colon = static_cast<const char *>(std::memchr(p, ':', static_cast<size_t>(end - p)));
        if (colon == nullptr) {
            write_to_error_log_rux("wrong field weight format\n");
            return 0;
        }
        name.assign(p, static_cast<size_t>(colon - p));
        const double weight = std::strtod(std::string(colon + 1, end).c_str(), nullptr);
        sum += weight;
        // Without a router or a mapping no name resolves: the text is still checked for its
        // format, but no weight is stored.
        const uint32_t id = mapping != nullptr ? get_std_field_id_field_mapping(name.c_str(), mapping) : QV_NONE;
        if (id != QV_NONE) {
            if (set_at_df_tab(query->field_weights, id, static_cast<float>(weight)) == nullptr)
                return 0;
            if (!any || id > highest)
                highest = id;
            any = true;
        }
        // Steps over one space; at a quote or the terminator p stays on it, and the loop condition
        // ends the reading.
        p = *end == ' ' ? end + 1 : end;
    }
    // The sum counts unknown names too; a zero sum leaves the numbers as given.
    if (any && sum != 0) {
        for (uint32_t id = 0; id <= highest; id++) {
            float w = 0;
            get_df_tab(query->field_weights, id, &w);
            set_at_df_tab(query->field_weights, id, static_cast<float>(w / sum));
        }
    }
    // Set only once the whole text has been read, so a refused text does not raise the flag even
    // if some weights were already stored.
    query->field_weights_given = 1;
    return 1;
}

// Appends a comma-separated list of numbers to global_ft: 12,7 adds two entries, and an empty text
// adds none and succeeds. A refusal does not take back the entries stored before it.
int add_global_ft_rux_search_query(rux_search_query *query, const char *text)
{
    const char *p = text;
    while (*p != '\0') {
        if (*p < '0' || *p > '9')
            return 0;
        const uint64_t n = read_digits(p, &p);
        if (*p == ',') {
            // A comma promises another number, so a text that ends in one is refused before the
            // number in front of it is stored.
            p++;
            if (*p == '\0')
                return 0;
        } else if (*p != '\0') {
            return 0;
        }
        // The table holds signed entries, so the unsigned number is kept by its bit pattern:
        // 4294967295 is stored as -1.
        if (set_at_dl_tab(query->global_ft, query->nb_global_ft, static_cast<int32_t>(static_cast<uint32_t>(n))) ==
            nullptr)
            return 0;
        query->nb_global_ft++;
    }
    return 1;
}

// Builds the text of a BSEARCH for one value of one field. The prefix and the field name go in
// unescaped, so characters that could end or split their part of the request make the call return
// 0; the value may hold anything, as it is escaped.
int compose_reldoc_query_rux_search_query(d_string *out, const char *prefix, const char *field, const char *value)
{
    if (std::strchr(prefix, '"') != nullptr || field[0] == '\0' || std::strpbrk(field, "\" :={}\\") != nullptr)
        return 0;
    // An empty value does not parse: without a prefix the option is left out.
    std::string text = "BSEARCH ";
    if (prefix[0] != '\0')
        text = text + "INDEX_PREFIX=\"" + prefix + "\" ";
    text += "FROM=0 TO=0 FROMDATE=0 TODATE=99999999 SORT=24 BLNDISP=1 QUERY={_";
    text += field;
    text += ":\"";
    // A backslash goes before each character listed, so that it is taken as part of the value: a"b
    // is written as a\"b, and a star does not act as an operator.
    for (const char *p = value; *p != '\0'; p++) {
        if (std::strchr("\\^\"{}*", *p) != nullptr)
            text += '\\';
        text += *p;
    }
    text += "\"} ENDRQ";
    return strcpy_d_string(out, text.c_str()) != 0 ? 1 : 0;
}
