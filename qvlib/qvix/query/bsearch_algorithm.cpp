// The evaluation of a BSEARCH: the match loop, the record pool, the fill and comparison
// tables and the writing of the kept documents into the result set. See bsearch_algorithm.h.
#include "qvix/query/bsearch_algorithm.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "qvix/index/rux.h"
#include "qvix/index/rux_alph.h"
#include "qvix/query/rux_boolean_return.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/query/rux_concordance_snippets.h"
#include "qvix/query/rux_constraints.h"
#include "qvix/index/rux_engine.h"
#include "qvix/query/rux_result.h"
#include "qvix/query/rux_result_side.h"
#include "qvix/index/rux_router.h"
#include "qvix/query/rux_search_query.h"
#include "qvix/query/sortexpr.h"
#include "qvix/query/vterm.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

namespace {

// Runs a search by walking the matches of the query's root term, filling one pooled record per
// virtual document and keeping the best in a bounded heap. The sort number picks a fill function
// and a comparison from two tables with the same index, so a fill must set each field its
// comparison reads. Afterwards the heap is emptied into the result from the last rank to the
// first, and the display fields and the Boolean return are added. Records travel from the pool to
// the heap and back, and the pool also lends the current query to the expression comparison.
const char kDumpFileName[] = "rux_dump.txt";
const char kDumpOpenError[] = "sdl;afjkwoeirjdkslk32";
const char kDumpNoUrl[] = "asjd;2-390odskjf";
const char kNoCoordinates[] = "ERROR CODE 43897560: this sort method is not supported for the index";

constexpr double kWeightTolerance = 1e-5;
constexpr double kRadiansPerDegree = 3.14 / 180;   // 3.14, not pi: distances compare with stored ones
constexpr double kEarthRadiusMiles = 3959.864;
constexpr uint32_t kScratchRoom = 100;
constexpr uint32_t kBoolIdsRoom = 16;

// Off until the operator turns it on: a request alone must not make the server write files.
std::atomic<int> dump_enabled{0};

const bsearch_result *record_of(const void *p) { return static_cast<const bsearch_result *>(p); }

// Gives 0 when the index has no dates or vdoc lies past its documents, so an undated document
// compares as the smallest date.
uint32_t date_of(const rux *index, uint32_t vdoc)
{
    const uint32_t *dates = get_date_rux(index);
    return dates != nullptr && vdoc < get_nb_vdocs_rux(index) ? dates[vdoc] : 0;
}

bool is_empty(const d_string *s)
{
    return s == nullptr || get_buff_d_string(s) == nullptr || get_buff_d_string(s)[0] == '\0';
}

// ---- Fill functions ---------------------------------------------------------------------

enum fill : unsigned {
    FILL_WEIGHT = 1,
    FILL_DATE = 2,
    FILL_TEXT = 4,
    FILL_NUMBER = 8,   // the text as a number; implies FILL_TEXT
};

// Sets the document id and the fields named by the template bits; the others keep the cleared
// values of a pooled record. The weight is asked for by doc, the field-level number, while date
// and text belong to the virtual document in match->vdoc.
template <unsigned Fields>
void fill_record(bsearch_result *record, const match_pos *match, uint32_t doc, vterm *root,
                 const rux_search_query *query, const rux *index)
{
    record->doc = match->vdoc;
    if constexpr ((Fields & FILL_WEIGHT) != 0) {
        float weight = 0;
        get_weight_vterm(&weight, root, doc, 0, query, index);
        record->weight = weight;
    }
    if constexpr ((Fields & FILL_DATE) != 0)
        record->date = date_of(index, match->vdoc);
    if constexpr ((Fields & (FILL_TEXT | FILL_NUMBER)) != 0) {
        const char *name = query->sort_field != nullptr ? get_buff_d_string(query->sort_field) : nullptr;
        general_get_info_field_rux(record->text, index, match->vdoc, name != nullptr ? name : "");
    }
    if constexpr ((Fields & FILL_NUMBER) != 0) {
        // The decimal value kept in 32 bits: a negative one wraps, and so sorts as a large one.
        const long long value = std::strtoll(get_buff_d_string(record->text), nullptr, 10);
        // The conversion works modulo 2 to the 32nd: -1 becomes 4294967295 and 4294967301 becomes
        // 5. Text that does not begin with a number gives 0.
        record->key = static_cast<uint32_t>(static_cast<unsigned long long>(value));
    }
}

// The document's coordinates and the query's point; false after raising when either is missing.
bool coordinates(const rux_search_query *query, const rux *index, uint32_t vdoc, float *x, float *y, float *px,
                 float *py)
{
    const float *xs = get_x_coord_rux(index);
    const float *ys = get_y_coord_rux(index);
    const rux_constraints *c = query->constraints;
    if (xs == nullptr || ys == nullptr || c == nullptr || c->has_loc_x == 0 || c->has_loc_y == 0) {
        QV_RAISE(QV_ERR_ERROR, "%s", kNoCoordinates);
        return false;
    }
    // A document past the coordinate tables is turned down here without raising an error.
    if (vdoc >= get_nb_vdocs_rux(index))
        return false;
    *x = xs[vdoc];
    *y = ys[vdoc];
    *px = c->loc_x;
    *py = c->loc_y;
    return true;
}

// ---- Comparisons --------------------------------------------------------------------------

enum class by { date_desc, date_asc, weight_desc, weight_asc, doc_desc, doc_asc, key_desc, key_asc, text_desc,
                text_asc };

// Compares instead of subtracting, because an unsigned difference wraps: 1 - 4294967295 would be 2
// and look positive.
int unsigned_order(uint32_t x, uint32_t y)
{
    return x > y ? 1 : (x < y ? -1 : 0);
}

// Within the tolerance, or not comparable at all (NaN), two weights are equal.
int weight_order(double x, double y)
{
    // Weights 0.500001 and 0.500004 differ by less than the tolerance and count as equal, which
    // leaves the decision to the next key of the comparison.
    const double d = x - y;
    return d > kWeightTolerance ? 1 : (d < -kWeightTolerance ? -1 : 0);
}

int text_order(const bsearch_result *x, const bsearch_result *y)
{
    // Byte order, not numeric order: "10" comes before "9". The sorts that need numbers compare
    // the key instead.
    const int c = std::strcmp(get_buff_d_string(x->text), get_buff_d_string(y->text));   // unsigned bytes
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

// Tries the keys in the order given and returns the first difference. A positive result means that
// a ranks ahead of b: the desc keys let the larger value win and the asc keys negate the same
// test. With date_desc and doc_desc, documents 7 and 3 of equal date give a positive result for 7
// against 3.
template <by... Keys>
int compare_records(const void *a, const void *b)
{
    const bsearch_result *x = record_of(a);
    const bsearch_result *y = record_of(b);
    for (by key : {Keys...}) {
        int r = 0;
        switch (key) {
        case by::date_desc: r = unsigned_order(x->date, y->date); break;
        case by::date_asc: r = -unsigned_order(x->date, y->date); break;
        case by::weight_desc: r = weight_order(x->weight, y->weight); break;
        case by::weight_asc: r = -weight_order(x->weight, y->weight); break;
        case by::doc_desc: r = unsigned_order(x->doc, y->doc); break;
        case by::doc_asc: r = -unsigned_order(x->doc, y->doc); break;
        case by::key_desc: r = unsigned_order(x->key, y->key); break;
        case by::key_asc: r = -unsigned_order(x->key, y->key); break;
        case by::text_desc: r = text_order(x, y); break;
        case by::text_asc: r = -text_order(x, y); break;
        }
        if (r != 0)
            return r;
    }
    return 0;
}

// ---- The run ------------------------------------------------------------------------------

// The dump file, private (0600) and never reached through a link: an earlier dump of ours is
// rewritten; a link, a non-regular file, a file of another user or one with other names
// (hard links) is refused. Null when refused or it cannot be opened.
FILE *open_dump_file()
{
    // Opened without O_TRUNC, so the contents of a file that is then refused stay as they were.
    // The emptying waits for the checks below.
    const int fd = ::open(kDumpFileName, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    // The checks use the open descriptor, so they concern the very file that will be written. The
    // mode is set again because the one given to open applies just to a newly created file, and
    // ftruncate comes last, after the other tests have passed.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || st.st_nlink != 1 ||
        fchmod(fd, 0600) != 0 || ftruncate(fd, 0) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE *file = fdopen(fd, "w");
    // When fdopen fails it has not taken over the descriptor, which must then be closed here.
    if (file == nullptr)
        ::close(fd);
    return file;
}

// What the steps of one search share. The pointers are borrowed from the caller and the engine.
// The source is built from the address of terms, so both stay in this one record, which is passed
// by reference.
struct run_state {
    rux_result *result;
    rux_search_query *query;
    rux *index;
    rux_engine *engine;
    bsearch_result_engine *pool;
    afpheap *heap;
    bool counting;   // BLNRTN prefixes given
    index_boolean_terms terms;
    boolean_term_source source;
};

// The finished record of one document into the heap, and its terms into the Boolean return
// whether the heap keeps it or not. False when memory ran out.
bool keep(run_state &run, bsearch_result *record)
{
    // Read before the push: a record the heap refuses goes back to the pool, or is freed when the
    // pool's stack cannot grow, and must not be touched after that.
    const uint32_t vdoc = record->doc;
    push_afpheap(run.heap, record);   // a refused or evicted record goes back to the pool
    return !run.counting ||
           count_boolean_terms_boolean_return(run.pool->bln_counts, vdoc, boolean_return_request_of(run.query), run.source) != 0;
}

// Walks every match of the root; the number of matching documents, or QV_NONE when memory
// ran out (the heap is then emptied back into the pool).
uint32_t match_loop(run_state &run, FILE *dump)
{
    rux_search_query *query = run.query;
    const int32_t sort = query->sort;
    // A negative root id means there is no root term. That is a finished search with 0 matches,
    // not a failure.
    vterm *root = query->root_vterm_id >= 0
                      ? get_vterm_vterm_set(query->vterms, static_cast<uint32_t>(query->root_vterm_id))
                      : nullptr;
    if (root == nullptr)
        return 0;
    // The sort number is used as an index without a check; do_bsearch_search_query_rux has already
    // refused numbers outside the table and empty slots.
    const bsearch_result_populate_callback populate = bsearch_result_populate_callback_table[sort];
    // The distances are the weights there: a term weight added to one would move the document.
    const bool add_weights = sort != RUX_SORT_NONE && sort != RUX_SORT_PLANE_DISTANCE &&
                             sort != RUX_SORT_SPHERE_DISTANCE;
    const char *dump_field = dump != nullptr ? get_buff_d_string(query->dump_field) : nullptr;
    const char *dump_term = dump != nullptr ? get_buff_d_string(query->dump_term) : nullptr;

    initiate_vterm(root, run.index, run.engine);
    match_pos start{};
    match_pos match{};
    const match_flags flags{0, 1, 0, 0, 0};
    bsearch_result *current = nullptr;
    uint32_t nb_matching = 0;
    bool failed = false;
    const uint32_t nb_docs = get_nb_docs_rux(run.index);
    // A document's record is held in current until a match of another virtual document arrives,
    // because later fields may still add to it. If docs 4 and 5 both belong to virtual document 2
    // with weights 0.5 and 0.25, and weights are added, one record with 0.75 reaches the heap and
    // nb_matching rises by 1.
    for (;;) {
        const uint32_t doc = next_min_match_vterm(&match, root, run.index, &start, &flags, 0, run.engine);
        // A doc behind the start or past the table would restart the walk or wrap the next
        // start past 0: either ends it.
        if (doc == QV_NONE || doc < start.doc || doc >= nb_docs)
            break;
        // The next search starts just after this doc. As doc is below nb_docs here, the sum cannot
        // wrap.
        start.doc = doc + 1;
        // Only the record in hand is compared, so the fields of one virtual document are joined
        // when their matches follow each other directly.
        if (current != nullptr && current->doc == match.vdoc) {
            // Another field of the same virtual document.
            if (add_weights) {
                float weight = 0;
                get_weight_vterm(&weight, root, doc, 0, query, run.index);
                current->weight += weight;
            }
            // The populate call counted the matches of the first field; those of each further
            // field are added here.
            if (sort == RUX_SORT_MATCH_COUNT_REL)
                current->key += get_match_count_vterm(root, doc, query);
            continue;
        }
        if (current != nullptr && !keep(run, current)) {
            // The record was already handed to the heap, so the pointer is dropped; otherwise the
            // cleanup after the loop would release it a second time.
            current = nullptr;
            failed = true;
            break;
        }
        current = get_bsearch_result_bsearch_result_engine(run.pool);
        if (current == nullptr) {
            failed = true;
            break;
        }
        // The record comes cleared from the pool, which matters because each populate function
        // sets no more than the fields its sort needs.
        populate(current, &match, doc, root, query, run.index);
        if (query->time_sampling != 0)
            add_time_sample_rux_result(run.result, match.vdoc, run.index);
        if (dump != nullptr)
            dump_for_rux_patch_bsearch_algorithm(dump, match.vdoc, dump_field, dump_term, run.index, run.engine);
        nb_matching++;
    }
    // The last document is still in hand when the walk ends, since no later match pushed it out.
    if (current != nullptr) {
        if (failed)
            release_bsearch_result_bsearch_result_engine(run.pool, current);
        else if (!keep(run, current))
            failed = true;
    }
    if (failed) {
        // Hands the records back through the heap's free callback. The QV_NONE result then keeps
        // the caller from reading the heap or marking the result as done.
        clear_afpheap(run.heap);
        return QV_NONE;
    }
    return nb_matching;
}

// The heap, worst first, into ranks n-1 .. 0; every record back to the pool. The number kept.
uint32_t collect(run_state &run)
{
    rux_result *result = run.result;
    const uint32_t n = get_size_afpheap(run.heap);
    for (uint32_t i = 0; i < n; i++) {
        auto *record = static_cast<bsearch_result *>(pop_afpheap(run.heap));
        // The worst record is popped first and takes the last rank: with 3 records the ranks are
        // 2, 1 and 0.
        const uint32_t rank = n - 1 - i;
        set_at_dl_tab(result->doc_id, rank, static_cast<int32_t>(record->doc));
        // The key is 0 for sorts that do not use it, because the record was cleared before it was
        // filled.
        set_at_dl_tab(result->sort_value, rank, static_cast<int32_t>(record->key));
        set_at_df_tab(result->wt, rank, static_cast<float>(record->weight));
        // Released after its fields are copied, as the next user of the record clears it.
        release_bsearch_result_bsearch_result_engine(run.pool, record);
    }
    result->nb_doc_returned = n;
    return n;
}

// What the reply shows of each kept document.
void describe(run_state &run, uint32_t n)
{
    rux_result *result = run.result;
    const rux_search_query *query = run.query;
    const rux *index = run.index;
    // One scratch string serves the access, Boolean and concordance texts in turn. Each is stored
    // in the result before the next one is written.
    d_string *scratch = run.pool->scratch[1];
    const bool with_auth = require_authentication_rux_search_query(query, index) != 0;
    const bool with_bln = query->blndisp != 0;
    const bool with_ccd = query->ccd_wanted != 0 && query->ccd_disp != 0 && has_concordance_general_rux(index) != 0;
    for (uint32_t rank = 0; rank < n; rank++) {
        // The id is read back from the result, because the records have already returned to the
        // pool. The date is looked up again for the same reason, and because some sorts never fill
        // it.
        const auto vdoc = static_cast<uint32_t>(get_at_dl_tab(result->doc_id, rank));
        set_at_dl_tab(result->date, rank, static_cast<int32_t>(date_of(index, vdoc)));
        set_at_dl_tab(result->word_count, rank, 1);
        const char *url = general_get_url_rux(index, vdoc);
        const char *info = general_get_info_rux(index, vdoc);
        set_at_d_strings(result->url, rank, url != nullptr ? url : "");
        set_at_d_strings(result->info, rank, info != nullptr ? info : "");
        if (with_auth) {
            uint32_t length = 0;
            const char *access = general_get_auth_rux(&length, index, vdoc);
            // Without this, a document that has no access text would be given the one of the
            // document before it.
            clear_d_string(scratch);
            if (access != nullptr)
                memcpy_d_string(scratch, access, length);
            set_at_d_strings(result->auth, rank, get_buff_d_string(scratch));
            set_at_dl_tab(result->auth_value, rank, general_get_auth_type_rux(index, vdoc));
        }
        if (with_bln) {
            general_get_bool_strings_rux(scratch, index, vdoc);
            set_at_d_strings(result->bln, rank, get_buff_d_string(scratch));
        }
        if (with_ccd) {
            clear_d_string(scratch);
            get_concordance_rux_concordance(scratch, vdoc, index, query, run.engine);
            set_at_d_strings(result->ccd, rank, get_buff_d_string(scratch));
        }
    }
}

// The Boolean return of every matching document, each prefix's best terms with their scores.
void rank_terms(run_state &run, uint32_t nb_matching, uint32_t nb_kept)
{
    rux_result *result = run.result;
    // The number of matches per kept document: 200 matches with 50 kept give 4. The separate case
    // for 0 kept avoids a division by zero.
    const float scale = nb_kept == 0 ? static_cast<float>(QV_NONE)
                                     : static_cast<float>(nb_matching) / static_cast<float>(nb_kept);
    // The list carries the number of terms by value and the two tables by pointer.
    rux_boolean_return list{result->nb_blnrtns, result->blnrtn, result->blnrtn_count};
    rank_boolean_return(&list, run.pool->bln_counts, {nb_matching, scale, 1.0F}, boolean_return_request_of(run.query), run.source);
    // The ranking changed the number in the local list alone, so it has to be copied back to the
    // result.
    result->nb_blnrtns = list.nb_terms;
}

}  // namespace

// ---- Tables -------------------------------------------------------------------------------

void sort0_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                            const rux_search_query *q, const rux *i)
{
    // The comparison of this sort reads the date and the document. The weight is filled as well
    // because collect writes it to the result.
    fill_record<FILL_WEIGHT | FILL_DATE>(r, m, d, v, q, i);
}
void sort1_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                            const rux_search_query *q, const rux *i)
{
    fill_record<FILL_WEIGHT | FILL_DATE>(r, m, d, v, q, i);
}
// No date is needed in the record: the comparison uses weight and document, and describe looks up
// the date shown in the reply.
void sort2_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                            const rux_search_query *q, const rux *i)
{
    fill_record<FILL_WEIGHT>(r, m, d, v, q, i);
}
void sort3_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                            const rux_search_query *q, const rux *i)
{
    fill_record<FILL_WEIGHT | FILL_DATE>(r, m, d, v, q, i);
}
void sort4_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                            const rux_search_query *q, const rux *i)
{
    fill_record<FILL_WEIGHT | FILL_DATE>(r, m, d, v, q, i);
}
void sort5_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                            const rux_search_query *q, const rux *i)
{
    fill_record<FILL_WEIGHT>(r, m, d, v, q, i);
}
// Leaves the sort field's number in key. This sort and the next fill the same fields and differ in
// the direction of their comparison.
void sort6_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                            const rux_search_query *q, const rux *i)
{
    fill_record<FILL_WEIGHT | FILL_NUMBER>(r, m, d, v, q, i);
}
void sort7_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                            const rux_search_query *q, const rux *i)
{
    fill_record<FILL_WEIGHT | FILL_NUMBER>(r, m, d, v, q, i);
}
// The text itself is compared here, so no number is derived and key stays 0.
void sort8_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                            const rux_search_query *q, const rux *i)
{
    fill_record<FILL_WEIGHT | FILL_TEXT>(r, m, d, v, q, i);
}
void sort9_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                            const rux_search_query *q, const rux *i)
{
    fill_record<FILL_WEIGHT | FILL_TEXT>(r, m, d, v, q, i);
}
void sort21_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t, vterm *,
                                             const rux_search_query *q, const rux *i)
{
    r->doc = m->vdoc;
    float x = 0, y = 0, px = 0, py = 0;
    if (!coordinates(q, i, m->vdoc, &x, &y, &px, &py))
        return;
    const float dx = x - px;
    const float dy = y - py;
    // The square root is left out since it would not change which of two distances is larger. For
    // a query point (1, 2) and a document at (4, 6), dx is 3, dy is 4 and the weight becomes 25,
    // which is also the value the result carries.
    const float squared = dx * dx + dy * dy;
    r->weight = squared;
}
// Number and date are both filled because the comparison falls back on the date when two keys are
// equal.
void sort22_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                             const rux_search_query *q, const rux *i)
{
    fill_record<FILL_WEIGHT | FILL_NUMBER | FILL_DATE>(r, m, d, v, q, i);
}
void sort23_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                             const rux_search_query *q, const rux *i)
{
    fill_record<FILL_WEIGHT | FILL_NUMBER>(r, m, d, v, q, i);
}
void sort24_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                             const rux_search_query *q, const rux *i)
{
    // With no field bits set, just the document id is stored. The order depends on it alone, and
    // the weight stays 0.
    fill_record<0>(r, m, d, v, q, i);
}
void sort25_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                             const rux_search_query *q, const rux *i)
{
    fill_record<FILL_WEIGHT>(r, m, d, v, q, i);
    // Holds the match count of the first field. For RUX_SORT_MATCH_COUNT_REL, match_loop adds the
    // counts of further fields of the same document.
    r->key = get_match_count_vterm(v, d, q);
}
void sort26_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t, vterm *,
                                             const rux_search_query *q, const rux *i)
{
    r->doc = m->vdoc;
    float x = 0, y = 0, px = 0, py = 0;
    if (!coordinates(q, i, m->vdoc, &x, &y, &px, &py))
        return;
    // The great-circle angle between two points, x being the latitude and y the longitude in
    // degrees. Taking atan2 of sine and cosine parts stays accurate for very near points, where an
    // arc cosine loses digits. With equal longitudes and latitudes 10 and 11, across is 0 and the
    // angle is one degree, 3.14 / 180, which times the radius gives about 69.08 miles.
    const double phi1 = x * kRadiansPerDegree;
    const double phi2 = px * kRadiansPerDegree;
    const double dlambda = (y - static_cast<double>(py)) * kRadiansPerDegree;
    const double across = std::cos(phi1) * std::sin(dlambda);
    const double along = std::cos(phi2) * std::sin(phi1) - std::cos(phi1) * std::sin(phi2) * std::cos(dlambda);
    const double over = std::sin(phi1) * std::sin(phi2) + std::cos(phi1) * std::cos(phi2) * std::cos(dlambda);
    r->weight = kEarthRadiusMiles * std::atan2(std::sqrt(across * across + along * along), over);
}
void sort27_bsearch_result_populate_callback(bsearch_result *r, const match_pos *m, uint32_t d, vterm *v,
                                             const rux_search_query *q, const rux *i)
{
    fill_record<FILL_WEIGHT | FILL_DATE>(r, m, d, v, q, i);
}

int sort0_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::date_desc, by::doc_desc>(a, b);
}
// Oldest first, and the larger document id first within a date. An undated document has date 0 and
// so comes before the dated ones.
int sort1_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::date_asc, by::doc_desc>(a, b);
}
int sort2_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::weight_desc, by::doc_desc>(a, b);
}
int sort3_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::date_desc, by::doc_desc>(a, b);
}
// The exact reverse of the sort 3 order, as both the date and the tie on the document are turned
// round.
int sort4_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::date_asc, by::doc_asc>(a, b);
}
int sort5_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::doc_desc>(a, b);
}
// Larger numbers come first. A negative field value has wrapped to a large key, so it ranks ahead
// of the small positive ones.
int sort6_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::key_desc, by::doc_desc>(a, b);
}
int sort7_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::key_asc, by::doc_desc>(a, b);
}
// Descending byte order of the text, so "9" ranks ahead of "10"; equal texts fall back on the
// larger document id.
int sort8_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::text_desc, by::doc_desc>(a, b);
}
int sort9_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::text_asc, by::doc_desc>(a, b);
}
// The weight holds a distance here, so the smaller one ranks ahead. Distances within the weight
// tolerance are ordered by document id.
int sort21_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::weight_asc, by::doc_desc>(a, b);
}
int sort22_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::key_desc, by::date_desc, by::doc_desc>(a, b);
}
// Uses the weight when the numbers are equal, and the document id when the weights are also within
// the tolerance.
int sort23_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::key_desc, by::weight_desc, by::doc_desc>(a, b);
}
int sort24_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::doc_asc>(a, b);
}
int sort25_bsearch_result_heap_compare_callback(const void *a, const void *b, void *)
{
    return compare_records<by::key_desc, by::weight_desc, by::doc_asc>(a, b);
}
// Both distance sorts order alike. The table below names the sort 21 function directly in slot 26,
// so a change made here alone would not affect a search.
int sort26_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool)
{
    return sort21_bsearch_result_heap_compare_callback(a, b, pool);
}
int sort27_bsearch_result_heap_compare_callback(const void *a, const void *b, void *pool)
{
    // The third argument is the pool given to reinit_afpheap, through which the query and its
    // expression are reached. It must stay set while the heap is in use, since a push or a pop can
    // call this. An expression that finds two records equal leaves the smaller document id ahead.
    auto *context = static_cast<bsearch_result_engine *>(pool);
    const sortexpr *expression = context->query != nullptr ? context->query->sort_expression : nullptr;
    int32_t comparison = 0;
    if (expression != nullptr)
        evaluate_sortexpr(&comparison, expression, record_of(a), record_of(b), context);
    return comparison != 0 ? comparison : compare_records<by::doc_asc>(a, b);
}

// Indexed by sort number. Slots 10 to 20 are null and mark numbers that are refused. The refusal
// looks at this table alone, so the comparison table must have its functions in the same slots.
const bsearch_result_populate_callback bsearch_result_populate_callback_table[BSEARCH_NB_SORTS] = {
    sort0_bsearch_result_populate_callback,  sort1_bsearch_result_populate_callback,
    sort2_bsearch_result_populate_callback,  sort3_bsearch_result_populate_callback,
    sort4_bsearch_result_populate_callback,  sort5_bsearch_result_populate_callback,
    sort6_bsearch_result_populate_callback,  sort7_bsearch_result_populate_callback,
    sort8_bsearch_result_populate_callback,  sort9_bsearch_result_populate_callback,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    sort21_bsearch_result_populate_callback, sort22_bsearch_result_populate_callback,
    sort23_bsearch_result_populate_callback, sort24_bsearch_result_populate_callback,
    sort25_bsearch_result_populate_callback, sort26_bsearch_result_populate_callback,
    sort27_bsearch_result_populate_callback,
};

const afpheap_compare bsearch_result_heap_compare_callback_table[BSEARCH_NB_SORTS] = {
    sort0_bsearch_result_heap_compare_callback,  sort1_bsearch_result_heap_compare_callback,
    sort2_bsearch_result_heap_compare_callback,  sort3_bsearch_result_heap_compare_callback,
    sort4_bsearch_result_heap_compare_callback,  sort5_bsearch_result_heap_compare_callback,
    sort6_bsearch_result_heap_compare_callback,  sort7_bsearch_result_heap_compare_callback,
    sort8_bsearch_result_heap_compare_callback,  sort9_bsearch_result_heap_compare_callback,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    sort21_bsearch_result_heap_compare_callback, sort22_bsearch_result_heap_compare_callback,
    sort23_bsearch_result_heap_compare_callback, sort24_bsearch_result_heap_compare_callback,
    sort25_bsearch_result_heap_compare_callback, sort21_bsearch_result_heap_compare_callback,
    sort27_bsearch_result_heap_compare_callback,
};

// ---- Evaluation ---------------------------------------------------------------------------

void do_bsearch_search_query_rux(rux_result *result, rux_search_query *query, rux *index, rux_engine *engine)
{
    // The refusals below, a dump file that cannot be opened included, all come before the first
    // write to the result, so it stays as the caller passed it.
    const int32_t sort = query->sort;
    if (sort < 0 || static_cast<uint32_t>(sort) >= BSEARCH_NB_SORTS ||
        bsearch_result_populate_callback_table[sort] == nullptr)
        return;
    if (engine == nullptr || engine->bsearch_results == nullptr || engine->afp_heap == nullptr || index == nullptr)
        return;
    // An expression this index cannot evaluate is refused once, not at every comparison.
    if (sort == RUX_SORT_EXPRESSION &&
        (query->sort_expression == nullptr || check_index_sortexpr(query->sort_expression, query, index) == 0))
        return;

    FILE *dump = nullptr;
    // The file is opened only when the operator's switch is on and the request names both a field
    // and a term.
    if (get_dump_enabled_bsearch_algorithm() != 0 && !is_empty(query->dump_field) && !is_empty(query->dump_term)) {
        dump = open_dump_file();
        if (dump == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "%s", kDumpOpenError);
            return;
        }
    }
    if (query->time_sampling != 0)
        result->time_sampling_unit = static_cast<uint32_t>(query->time_sampling);

    bsearch_result_engine *pool = engine->bsearch_results;
    run_state run{result, query, index, engine, pool, engine->afp_heap, query->nb_blnrtn > 0, {}, {}};
    // Filled before the source is built from its address in the next statement.
    run.terms = {index, engine, nullptr, pool->bool_ids};
    run.source = boolean_term_source_of_index(&run.terms);
    // The counts belong to the engine's pool and still hold the terms of an earlier search, which
    // would be added to this one.
    if (run.counting)
        clear_boolean_return_counts(pool->bln_counts);

    // TO+1, yet never more than there are documents to keep: the heap takes its room at once.
    const uint64_t wanted = static_cast<uint64_t>(query->to) + 1;
    // For TO 9 the heap gets 10 places, but 5 in an index of 5 documents. The sum is made in 64
    // bits so that the largest 32-bit TO does not wrap to 0, and an empty index still gives room
    // for 1.
    const uint64_t room = std::min<uint64_t>(wanted, std::max<uint32_t>(get_nb_vdocs_rux(index), 1));
    // Set before the heap gets its comparison, because the one for expression sorts reads the
    // query through the pool.
    pool->query = query;
    pool->index = index;
    // Starts as the failure value, so a heap that could not be prepared is treated like a walk
    // that ran out of memory.
    uint32_t nb_matching = QV_NONE;
    if (reinit_afpheap(run.heap, static_cast<uint32_t>(room), bsearch_result_heap_compare_callback_table[sort],
                       bsearch_result_heap_free_callback, pool) != 0)
        nb_matching = match_loop(run, dump);
    if (nb_matching != QV_NONE) {
        // This order is fixed: describe and rank_terms need the number kept, and describe reads
        // the ids that collect has written. The state becomes 1 last, when the result is complete.
        const uint32_t nb_kept = collect(run);
        describe(run, nb_kept);
        result->nb_doc = nb_matching;
        if (run.counting)
            rank_terms(run, nb_matching, nb_kept);
        result->state = 1;
    }
    // The pool lives on in the engine after this call, so the borrowed query and index are
    // dropped, after collect has made its last comparison.
    pool->query = nullptr;
    pool->index = nullptr;
    if (dump != nullptr)
        fclose(dump);
}

void set_dump_enabled_bsearch_algorithm(int enabled)
{
    // Any nonzero argument is stored as 1. The value is atomic, so it can be changed while
    // searches in other threads read it.
    dump_enabled.store(enabled != 0 ? 1 : 0);
}

int get_dump_enabled_bsearch_algorithm()
{
    return dump_enabled.load();
}

// Writes one line with the document's URL, an arrow and field:term. Gives 1, or 0 when the
// document has no URL, after raising an error, or when the write failed. The match loop does not
// look at the result, so neither case ends the search.
int dump_for_rux_patch_bsearch_algorithm(FILE *file, uint32_t vdoc, const char *field, const char *term,
                                         const rux *index, rux_engine *)
{
    const char *url = general_get_url_rux(index, vdoc);
    if (url == nullptr || url[0] == '\0') {
        QV_RAISE(QV_ERR_ERROR, "%s", kDumpNoUrl);
        return 0;
    }
    return std::fprintf(file, "%s <== %s:%s\n", url, field != nullptr ? field : "", term != nullptr ? term : "") < 0
               ? 0
               : 1;
}

// ---- Pool and records ---------------------------------------------------------------------

bsearch_result *init_bsearch_result()
{
    auto *record = static_cast<bsearch_result *>(qv_alloc0(sizeof(bsearch_result)));
    if (record == nullptr)
        return nullptr;
    record->text = init_d_string(BSEARCH_RESULT_TEXT_ROOM);
    if (record->text == nullptr) {
        qv_free(record);
        return nullptr;
    }
    // QV_NONE marks a record without a document, since 0 is an ordinary document number.
    record->doc = QV_NONE;
    return record;
}

// Resets every field a fill function may set. A fill that skips a field relies on this, or it
// would show the value of the record's previous document.
void clear_bsearch_result(bsearch_result *record)
{
    record->doc = QV_NONE;
    record->weight = 0;
    record->date = 0;
    clear_d_string(record->text);
    record->key = 0;
}

void free_bsearch_result(bsearch_result *record)
{
    if (record == nullptr)
        return;
    free_d_string(record->text);
    qv_free(record);
}

bsearch_result_engine *init_bsearch_result_engine()
{
    auto *pool = static_cast<bsearch_result_engine *>(qv_alloc0(sizeof(bsearch_result_engine)));
    if (pool == nullptr)
        return nullptr;
    pool->free_records = init_dp_tab(BSEARCH_RESULT_POOL_ROOM);
    for (d_string *&s : pool->scratch)
        s = init_d_string(kScratchRoom);
    pool->bln_counts = init_boolean_return_counts();
    pool->bool_ids = init_dl_tab(kBoolIdsRoom);
    // The parts are all requested before this one test. On failure the free function gets a partly
    // built pool, which is why it tests the record stack for null before walking it.
    if (pool->free_records == nullptr || pool->scratch[0] == nullptr || pool->scratch[1] == nullptr ||
        pool->bln_counts == nullptr || pool->bool_ids == nullptr) {
        free_bsearch_result_engine(pool);
        return nullptr;
    }
    return pool;
}

void free_bsearch_result_engine(bsearch_result_engine *pool)
{
    if (pool == nullptr)
        return;
    if (pool->free_records != nullptr) {
        // Frees the records on the stack. Those still held by a heap are not reached here, so they
        // must be returned before the pool is freed.
        for (uint32_t i = 0; i < pool->nb_free; i++)
            free_bsearch_result(static_cast<bsearch_result *>(get_at_dp_tab(pool->free_records, i)));
        free_dp_tab(pool->free_records);
    }
    for (d_string *s : pool->scratch)
        free_d_string(s);
    free_boolean_return_counts(pool->bln_counts);
    free_dl_tab(pool->bool_ids);
    qv_free(pool);
}

bsearch_result *get_bsearch_result_bsearch_result_engine(bsearch_result_engine *pool)
{
    if (pool->nb_free > 0) {
        pool->nb_free--;
        // The stack is used from the top: nb_free is lowered first and then names the slot to
        // take. The slot is set to null so that the stack keeps no second pointer to a record now
        // in use.
        auto *record = static_cast<bsearch_result *>(get_at_dp_tab(pool->free_records, pool->nb_free));
        call_set_at_dp_tab(pool->free_records, pool->nb_free, nullptr);
        clear_bsearch_result(record);
        return record;
    }
    bsearch_result *record = init_bsearch_result();
    // Counts the records that exist, whether lent out or on the stack, so taking one from the
    // stack does not change it.
    if (record != nullptr)
        pool->nb_records++;
    return record;
}

void release_bsearch_result_bsearch_result_engine(bsearch_result_engine *pool, bsearch_result *record)
{
    if (record == nullptr)
        return;
    if (call_set_at_dp_tab(pool->free_records, pool->nb_free, record) == nullptr) {
        // The stack could not grow: the record leaves the pool rather than leak.
        free_bsearch_result(record);
        pool->nb_records--;
        return;
    }
    // Raised after the record is stored, so that nb_free always equals the number of valid slots.
    pool->nb_free++;
}

// The heap calls this for a record it gives up, passing the pool as its context. That is how
// refused and evicted records become available for the next document during the walk.
void bsearch_result_heap_free_callback(void *record, void *pool)
{
    release_bsearch_result_bsearch_result_engine(static_cast<bsearch_result_engine *>(pool),
                                                 static_cast<bsearch_result *>(record));
}
