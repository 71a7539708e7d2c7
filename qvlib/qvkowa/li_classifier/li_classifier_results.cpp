// The two match tables of a rule-language classifier extraction, and the scratch engine.
#include "qvkowa/li_classifier/li_classifier_results.h"

#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/dt_engine.h"

namespace {

// Both fallbacks apply only when a caller passes 0. The row fallback serves the export and the
// concept table alike.
constexpr uint32_t DEFAULT_ROOM = 16;
constexpr uint32_t DEFAULT_INFO_ROOM = 256;

// Zero means "no preference", so a caller cannot ask for an empty table: (0, 16) gives 16, while
// (5, 16) gives 5.
uint32_t room_or_default(uint32_t room, uint32_t fallback) { return room != 0 ? room : fallback; }

// The loop goes on after a failed allocation, so every slot has been assigned by the time the
// caller decides whether to tear the whole set down.
bool init_columns(dl_tab **columns, uint32_t n, uint32_t room)
{
    bool ok = true;
    for (uint32_t k = 0; k < n; k++) {
        columns[k] = init_dl_tab(room);
        ok = ok && columns[k] != nullptr;
    }
    return ok;
}

void free_columns(dl_tab **columns, uint32_t n)
{
    for (uint32_t k = 0; k < n; k++)
        free_dl_tab(columns[k]);
}

// Writes one row past the count, column by column; the caller moves the count only when
// every column and the text took it, so a memory failure leaves at most stale values
// behind the count.
bool put_row(dl_tab **columns, uint32_t row, const int32_t *values, uint32_t n)
{
    // Suppose the count is 3 and column 4 fails: columns 0 to 3 already hold values at row 3. The
    // getters refuse index 3 while the count stays at 3, and the next add writes over the same
    // row.
    for (uint32_t k = 0; k < n; k++)
        if (set_at_dl_tab(columns[k], row, values[k]) == nullptr)
            return false;
    return true;
}

// A missing text becomes "", so each added row stores a string and the text index stays equal to
// the row index.
const char *info_text(const d_string *info)
{
    if (info == nullptr)
        return "";
    const char *text = get_buff_d_string(info);
    return text != nullptr ? text : "";
}

// The result is the pointer from the text table, or "" when that has none; out is optional and
// only receives a copy.
const char *info_at(d_string *out, const d_strings *infos, uint32_t i)
{
    const char *text = get_at_d_strings(nullptr, infos, i);
    if (text == nullptr)
        text = "";
    if (out != nullptr)
        strcpy_d_string(out, text);
    return text;
}

// Cells are stored as int32_t, and the cast restores the unsigned value: 4294967295 goes in as -1
// and comes back unchanged. The row is not checked here, so callers must first compare it with
// their table's count.
uint32_t column_at(dl_tab *const *columns, uint32_t column, uint32_t row)
{
    return static_cast<uint32_t>(get_at_dl_tab(columns[column], row));
}

}  // namespace

// Returns either a fully built object or null. The engine argument is ignored, and each room given
// as 0 takes its default.
li_classifier_results *init_li_classifier_results(uint32_t export_room, uint32_t concept_room, uint32_t info_room,
                                                  dt_engine *)
{
    // The zeroed block matters: the two match counts are not set anywhere below, and the tokenizer
    // field is still null if the release routine has to run.
    auto *r = static_cast<li_classifier_results *>(qv_alloc0(sizeof(li_classifier_results)));
    if (r == nullptr)
        return nullptr;
    const uint32_t exports = room_or_default(export_room, DEFAULT_ROOM);
    const uint32_t concepts = room_or_default(concept_room, DEFAULT_ROOM);
    const uint32_t info = room_or_default(info_room, DEFAULT_INFO_ROOM);
    bool ok = init_columns(r->exports, LI_CLASSIFIER_EXPORT_COLUMNS, exports);
    // The call stands to the left of && so that it runs even when the export columns failed; the
    // other way round, short-circuiting would skip it.
    ok = init_columns(r->concepts, LI_CLASSIFIER_CONCEPT_COLUMNS, concepts) && ok;
    r->export_infos = init2_d_strings(exports, info);
    r->concept_infos = init2_d_strings(concepts, info);
    r->sentence = init_sent_info();
    // One check after all the allocations gives a single failure path, which releases whatever was
    // obtained.
    if (!ok || r->export_infos == nullptr || r->concept_infos == nullptr || r->sentence == nullptr) {
        rm_li_classifier_results(r);
        return nullptr;
    }
    return r;
}

li_classifier_results *init_li_classifier_results() { return init_li_classifier_results(0, 0, 0, nullptr); }

void clear_li_classifier_results(li_classifier_results *r)
{
    if (r == nullptr)
        return;
    // The column cells keep their old values. Resetting the counts is enough to hide them, since
    // the getters test the index against the count, and later adds overwrite from row 0.
    r->nb_exports = 0;
    r->nb_concepts = 0;
    // The texts are rewritten from row 0; emptying the buffers keeps them from growing
    // across texts.
    clear_d_strings(r->export_infos);
    clear_d_strings(r->concept_infos);
}

// There is no use count here, unlike the engine below: the first call releases everything, so the
// object needs exactly one holder.
void rm_li_classifier_results(li_classifier_results *r)
{
    if (r == nullptr)
        return;
    free_columns(r->exports, LI_CLASSIFIER_EXPORT_COLUMNS);
    free_columns(r->concepts, LI_CLASSIFIER_CONCEPT_COLUMNS);
    rm_d_strings(r->export_infos, 0);
    rm_d_strings(r->concept_infos, 0);
    // The sentence is released with its own owner tag and the tokenizer recorded in r, so this has
    // to come before r itself is freed. The tokenizer is only passed along, not released here.
    if (r->sentence != nullptr)
        rm_sent_info(r->sentence, r->tokenizer, r->sentence->owner);
    qv_free(r);
}

// Returns 1 once the row is complete, and 0 for a null table or a failed write, in which case the
// count is unchanged.
int add_match_export_li_classifier_results(li_classifier_results *r, uint32_t entry_set, uint32_t first_token,
                                           uint32_t last_token, uint32_t first_char, uint32_t last_char,
                                           uint32_t field, int32_t origin, const d_string *info)
{
    if (r == nullptr)
        return 0;
    // The order of these values must agree with the LI_CLASSIFIER_COL_ indexes, because the
    // getters read the columns back through them.
    const int32_t row[LI_CLASSIFIER_EXPORT_COLUMNS] = {
        static_cast<int32_t>(entry_set), static_cast<int32_t>(first_token), static_cast<int32_t>(last_token),
        static_cast<int32_t>(first_char), static_cast<int32_t>(last_char),  static_cast<int32_t>(field),
        origin};
    // The text goes under the same index as the columns, and is not attempted when a column write
    // has failed.
    if (!put_row(r->exports, r->nb_exports, row, LI_CLASSIFIER_EXPORT_COLUMNS) ||
        set_at_d_strings(r->export_infos, r->nb_exports, info_text(info)) == 0)
        return 0;
    r->nb_exports++;
    return 1;
}

// Works like the export version on the concept table, whose rows have six columns because no
// origin is kept.
int add_match_li_classifier_results(li_classifier_results *r, uint32_t concept_set, uint32_t first_token,
                                    uint32_t last_token, uint32_t first_char, uint32_t last_char, uint32_t field,
                                    const d_string *info)
{
    if (r == nullptr)
        return 0;
    const int32_t row[LI_CLASSIFIER_CONCEPT_COLUMNS] = {
        static_cast<int32_t>(concept_set), static_cast<int32_t>(first_token), static_cast<int32_t>(last_token),
        static_cast<int32_t>(first_char),  static_cast<int32_t>(last_char),   static_cast<int32_t>(field)};
    if (!put_row(r->concepts, r->nb_concepts, row, LI_CLASSIFIER_CONCEPT_COLUMNS) ||
        set_at_d_strings(r->concept_infos, r->nb_concepts, info_text(info)) == 0)
        return 0;
    r->nb_concepts++;
    return 1;
}

// A null table counts as empty, so a loop over the matches simply does not run.
uint32_t get_nb_export_matches_li_classifier_result(const li_classifier_results *r)
{
    return r != nullptr ? r->nb_exports : 0;
}

uint32_t get_nb_concept_matches_li_classifier_result(const li_classifier_results *r)
{
    return r != nullptr ? r->nb_concepts : 0;
}

// Valid indexes run from 0 to the count minus 1: with 3 matches, index 3 yields QV_NONE.
uint32_t get_entry_set_id_li_classifier_result(const li_classifier_results *r, uint32_t i)
{
    if (r == nullptr || i >= r->nb_exports)
        return QV_NONE;
    return column_at(r->exports, LI_CLASSIFIER_COL_SET, i);
}

// Null means there is no such match, while "" means the match has no text. In the null case out is
// left untouched.
const char *get_entry_set_info_li_classifier_result(d_string *out, const li_classifier_results *r, uint32_t i)
{
    if (r == nullptr || i >= r->nb_exports)
        return nullptr;
    return info_at(out, r->export_infos, i);
}

uint32_t get_concept_set_id_li_classifier_result(const li_classifier_results *r, uint32_t i)
{
    if (r == nullptr || i >= r->nb_concepts)
        return QV_NONE;
    return column_at(r->concepts, LI_CLASSIFIER_COL_SET, i);
}

const char *get_concept_set_info_li_classifier_result(d_string *out, const li_classifier_results *r, uint32_t i)
{
    if (r == nullptr || i >= r->nb_concepts)
        return nullptr;
    return info_at(out, r->concept_infos, i);
}

// The six output pointers are written without a test, so all must be valid. When 0 is returned
// none of them has been changed.
int get_export_match_li_classifier_result(uint32_t *first_token, uint32_t *last_token, uint32_t *first_char,
                                          uint32_t *last_char, uint32_t *field, int32_t *origin,
                                          const li_classifier_results *r, uint32_t i)
{
    if (r == nullptr || i >= r->nb_exports)
        return 0;
    *first_token = column_at(r->exports, LI_CLASSIFIER_COL_FIRST_TOKEN, i);
    *last_token = column_at(r->exports, LI_CLASSIFIER_COL_LAST_TOKEN, i);
    *first_char = column_at(r->exports, LI_CLASSIFIER_COL_START, i);
    *last_char = column_at(r->exports, LI_CLASSIFIER_COL_END, i);
    *field = column_at(r->exports, LI_CLASSIFIER_COL_FIELD, i);
    *origin = static_cast<int32_t>(column_at(r->exports, LI_CLASSIFIER_COL_ORIGIN, i));
    return 1;
}

// Same contract as the export getter, minus the origin.
int get_concept_match_li_classifier_result(uint32_t *first_token, uint32_t *last_token, uint32_t *first_char,
                                           uint32_t *last_char, uint32_t *field, const li_classifier_results *r,
                                           uint32_t i)
{
    if (r == nullptr || i >= r->nb_concepts)
        return 0;
    *first_token = column_at(r->concepts, LI_CLASSIFIER_COL_FIRST_TOKEN, i);
    *last_token = column_at(r->concepts, LI_CLASSIFIER_COL_LAST_TOKEN, i);
    *first_char = column_at(r->concepts, LI_CLASSIFIER_COL_START, i);
    *last_char = column_at(r->concepts, LI_CLASSIFIER_COL_END, i);
    *field = column_at(r->concepts, LI_CLASSIFIER_COL_FIELD, i);
    return 1;
}

uint32_t get_nb_entries_for_match_li_classifier_result(const li_classifier_results *, uint32_t) { return 0; }

uint32_t get_entry_id_classifier_result(const li_classifier_results *, uint32_t, uint32_t) { return 0; }

// An engine is handed out only together with its pool; if the pool cannot be made, the engine
// block is freed and null returned.
li_classifier_engine *init_li_classifier_engine()
{
    auto *e = static_cast<li_classifier_engine *>(qv_alloc0(sizeof(li_classifier_engine)));
    if (e == nullptr)
        return nullptr;
    e->pool = init_dt_engine();
    if (e->pool == nullptr) {
        qv_free(e);
        return nullptr;
    }
    return e;
}

// A call whose owner tag differs from the engine's does nothing, not even lower the count.
void rm_li_classifier_engine(li_classifier_engine *e, int32_t owner)
{
    if (e == nullptr || owner != e->owner)
        return;
    // With a count of 2, the first call lowers it to 1 and the second frees the engine. A count of
    // 0 is freed at once, just like 1.
    if (e->count > 1) {
        e->count--;
        return;
    }
    // The pool is the engine's own: released under its own tag, so that an engine tagged
    // after creation does not leak a pool still tagged 0.
    rm_dt_engine(e->pool, e->pool->owner);
    qv_free(e);
}
