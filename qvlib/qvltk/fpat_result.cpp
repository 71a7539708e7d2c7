// Match results, word-matching scratch and match-type contexts of the phrase matcher.
#include "qvltk/fpat_result.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"

namespace {

constexpr uint32_t RESULT_ROOM = 100;
constexpr uint32_t WORD_STRING_ROOM = 10000;
constexpr uint32_t WORD_TABLE_ROOM = 10000;
constexpr uint32_t OCCURRENCE_ROOM = 1000;

// Engines and contexts release alike: only their owner acts, freeing at a count below 2.
template <typename Record> bool release_use(Record *record, int32_t owner)
{
    // A null record and a foreign owner tag both answer false, which the two callers take as
    // "leave it alone", so nothing behind the pointer is touched.
    if (record == nullptr || owner != record->owner)
        return false;
    // A count of 0, as the zeroed allocation leaves it, and a count of 1 both mean a single use.
    // With a count of 2 the first release lowers it to 1 and the next one returns true, which
    // tells the caller to free.
    if (record->count >= 2) {
        record->count--;
        return false;
    }
    return true;
}

}  // namespace

fpat_result *init_fpat_result()
{
    auto *result = static_cast<fpat_result *>(qv_alloc0(sizeof(fpat_result)));
    if (result == nullptr)
        return nullptr;
    // All five tables are attempted before the one check below, so a single failure path gives
    // back whatever was made; the zeroed record needs no other setup, since its match_count is
    // already 0.
    result->matches = init_dl_tab(RESULT_ROOM);
    result->match_infos = init_dl_tab(RESULT_ROOM);
    result->submatch_counts = init_dl_tab(RESULT_ROOM);
    result->submatches = init_dl2_tab(RESULT_ROOM);
    result->submatch_infos = init_dl2_tab(RESULT_ROOM);
    if (result->matches == nullptr || result->match_infos == nullptr || result->submatch_counts == nullptr ||
        result->submatches == nullptr || result->submatch_infos == nullptr) {
        free_fpat_result(result);
        return nullptr;
    }
    return result;
}

void free_fpat_result(fpat_result *result)
{
    if (result == nullptr)
        return;
    free_dl_tab(result->matches);
    free_dl_tab(result->match_infos);
    free_dl_tab(result->submatch_counts);
    free_dl2_tab(result->submatches);
    free_dl2_tab(result->submatch_infos);
    qv_free(result);
}

// Keeps the tables for reuse and leaves old starts, ends and informations in their cells, so
// readers must stay below match_count and below each occurrence's sub-match count.
void clear_fpat_result(fpat_result *result)
{
    result->match_count = 0;
    clear_dl_tab(result->submatch_counts);
}

int32_t add_match_fpat_result(fpat_result *result, int32_t start, int32_t end, int32_t info)
{
    // The next free index is the current count. Occurrence 3 takes cells 6 and 7 of matches and
    // cell 3 of the two one-cell tables.
    const uint32_t k = result->match_count;
    // The sub-match count goes first: a slot left from before a clear must not leak in.
    if (set_at_dl_tab(result->submatch_counts, k, 0) == nullptr ||
        set_at_dl_tab(result->matches, 2 * k + 1, end) == nullptr ||
        set_at_dl_tab(result->matches, 2 * k, start) == nullptr ||
        set_at_dl_tab(result->match_infos, k, info) == nullptr)
        return -1;
    // The count rises only after all four writes succeeded. After a failure the occurrence stays
    // uncounted and the next call writes over the same cells.
    result->match_count = k + 1;
    return static_cast<int32_t>(k);
}

// Appends to the row of an occurrence whose index came from add_match_fpat_result. The index is
// not compared with match_count here, so keeping it in range is up to the caller.
int add_submatch_fpat_result(fpat_result *result, uint32_t match, int32_t start, int32_t end, int32_t info)
{
    const auto n = static_cast<uint32_t>(get_at_dl_tab(result->submatch_counts, match));
    // With two sub-matches already in the row, n is 2: the new one takes cells 4 and 5 of
    // submatches and cell 2 of submatch_infos. The count is written last, so a failed write leaves
    // the row's earlier length in force.
    if (set_at_dl2_tab(result->submatches, match, 2 * n + 1, end) == nullptr ||
        set_at_dl2_tab(result->submatches, match, 2 * n, start) == nullptr ||
        set_at_dl2_tab(result->submatch_infos, match, n, info) == nullptr ||
        set_at_dl_tab(result->submatch_counts, match, static_cast<int32_t>(n + 1)) == nullptr)
        return 0;
    return 1;
}

void get_match_info_fpat_result(const fpat_result *result, uint32_t match, int32_t *start, int32_t *end,
                                int32_t *info, int32_t *submatch_count)
{
    // Each output is looked up on its own, so a caller can ask for the sub-match count alone and
    // then loop over get_submatch_info_fpat_result. The index must lie below match_count, because
    // cells past it can hold values from before a clear.
    if (start != nullptr)
        *start = get_at_dl_tab(result->matches, 2 * match);
    if (end != nullptr)
        *end = get_at_dl_tab(result->matches, 2 * match + 1);
    if (info != nullptr)
        *info = get_at_dl_tab(result->match_infos, match);
    if (submatch_count != nullptr)
        *submatch_count = get_at_dl_tab(result->submatch_counts, match);
}

void get_submatch_info_fpat_result(const fpat_result *result, uint32_t match, uint32_t submatch, int32_t *start,
                                   int32_t *end, int32_t *info)
{
    if (start != nullptr)
        *start = get_at_dl2_tab(result->submatches, match, 2 * submatch);
    if (end != nullptr)
        *end = get_at_dl2_tab(result->submatches, match, 2 * submatch + 1);
    if (info != nullptr)
        *info = get_at_dl2_tab(result->submatch_infos, match, submatch);
}

fpat_engine *init_fpat_engine()
{
    auto *engine = static_cast<fpat_engine *>(qv_alloc0(sizeof(fpat_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->words = init_d_string(WORD_STRING_ROOM);
    engine->byte_to_word = init_dl_tab(WORD_TABLE_ROOM);
    engine->word_offsets = init_dl_tab(WORD_TABLE_ROOM);
    engine->occurrences = init_dl_tab(OCCURRENCE_ROOM);
    if (engine->words == nullptr || engine->byte_to_word == nullptr || engine->word_offsets == nullptr ||
        engine->occurrences == nullptr) {
        // Passing the engine's own tag satisfies the owner test, and the zeroed count is below 2,
        // so this releases the partly built engine at once.
        rm_fpat_engine(engine, engine->owner);
        return nullptr;
    }
    return engine;
}

void rm_fpat_engine(fpat_engine *engine, int32_t owner)
{
    if (!release_use(engine, owner))
        return;
    // The tables go before the record, because their pointers are read from it.
    free_d_string(engine->words);
    free_dl_tab(engine->byte_to_word);
    free_dl_tab(engine->word_offsets);
    free_dl_tab(engine->occurrences);
    qv_free(engine);
}

// The zeroed context starts with owner 0 and count 0, so one release with owner 0 frees it unless
// these fields are changed first.
fpat_context *init_fpat_context() { return static_cast<fpat_context *>(qv_alloc0(sizeof(fpat_context))); }

void rm_fpat_context(fpat_context *context, int32_t owner)
{
    if (release_use(context, owner))
        qv_free(context);
}

void set_match_type_fpat_context(fpat_context *context, int32_t match_type) { context->match_type = match_type; }

// The match type set earlier stays in force after this call.
void clear_fpat_context(fpat_context *) {}
