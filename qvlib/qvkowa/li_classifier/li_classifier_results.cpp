// The two match lists of a rule-language classifier extraction, and the scratch engine.
#include "qvkowa/li_classifier/li_classifier_results.h"

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "zade/dt_engine.h"

namespace {

constexpr uint32_t DEFAULT_ROOM = 16;
constexpr uint32_t DEFAULT_INFO_ROOM = 256;

uint32_t room_or_default(uint32_t room, uint32_t fallback) { return room != 0 ? room : fallback; }

// Writes one cell at the list's end; the tail value is written first so the table grows once.
bool put_cell(dl_tab *table, uint32_t index, const int32_t *values, uint32_t n)
{
    const uint32_t at = index * n;
    if (set_at_dl_tab(table, at + n - 1, values[n - 1]) == nullptr)
        return false;
    for (uint32_t k = 0; k + 1 < n; k++)
        set_at_dl_tab(table, at + k, values[k]);
    return true;
}

const char *info_at(d_string *out, const d_strings *infos, uint32_t i)
{
    const char *text = get_at_d_strings(nullptr, infos, i);
    if (text == nullptr)
        text = "";
    if (out != nullptr)
        strcpy_d_string(out, text);
    return text;
}

}  // namespace

li_classifier_results *init_li_classifier_results(uint32_t export_room, uint32_t concept_room, uint32_t info_room,
                                                  dt_engine *)
{
    auto *r = static_cast<li_classifier_results *>(qv_alloc0(sizeof(li_classifier_results)));
    if (r == nullptr)
        return nullptr;
    const uint32_t exports = room_or_default(export_room, DEFAULT_ROOM);
    const uint32_t concepts = room_or_default(concept_room, DEFAULT_ROOM);
    const uint32_t info = room_or_default(info_room, DEFAULT_INFO_ROOM);
    r->exports = init_dl_tab(exports * LI_CLASSIFIER_EXPORT_CELL);
    r->concepts = init_dl_tab(concepts * LI_CLASSIFIER_CONCEPT_CELL);
    r->export_infos = init2_d_strings(exports, info);
    r->concept_infos = init2_d_strings(concepts, info);
    if (r->exports == nullptr || r->concepts == nullptr || r->export_infos == nullptr || r->concept_infos == nullptr) {
        rm_li_classifier_results(r);
        return nullptr;
    }
    return r;
}

void clear_li_classifier_results(li_classifier_results *r)
{
    if (r == nullptr)
        return;
    r->nb_exports = 0;
    r->nb_concepts = 0;
    clear_d_strings(r->export_infos);
    clear_d_strings(r->concept_infos);
}

void rm_li_classifier_results(li_classifier_results *r)
{
    if (r == nullptr)
        return;
    free_dl_tab(r->exports);
    free_dl_tab(r->concepts);
    rm_d_strings(r->export_infos, 0);
    rm_d_strings(r->concept_infos, 0);
    qv_free(r);
}

int add_match_export_li_classifier_results(li_classifier_results *r, uint32_t entry_set, uint32_t first_token,
                                           uint32_t last_token, uint32_t first_char, uint32_t last_char,
                                           uint32_t sentence, int32_t origin, const char *info)
{
    if (r == nullptr)
        return 0;
    const int32_t cell[LI_CLASSIFIER_EXPORT_CELL] = {
        static_cast<int32_t>(entry_set), static_cast<int32_t>(first_token), static_cast<int32_t>(last_token),
        static_cast<int32_t>(first_char), static_cast<int32_t>(last_char),  static_cast<int32_t>(sentence),
        origin};
    if (!put_cell(r->exports, r->nb_exports, cell, LI_CLASSIFIER_EXPORT_CELL) ||
        set_at_d_strings(r->export_infos, r->nb_exports, info != nullptr ? info : "") == 0)
        return 0;
    r->nb_exports++;
    return 1;
}

int add_match_li_classifier_results(li_classifier_results *r, uint32_t concept_set, uint32_t first_token,
                                    uint32_t last_token, uint32_t first_char, uint32_t last_char, uint32_t sentence,
                                    const char *info)
{
    if (r == nullptr)
        return 0;
    const int32_t cell[LI_CLASSIFIER_CONCEPT_CELL] = {
        static_cast<int32_t>(concept_set), static_cast<int32_t>(first_token), static_cast<int32_t>(last_token),
        static_cast<int32_t>(first_char),  static_cast<int32_t>(last_char),   static_cast<int32_t>(sentence)};
    if (!put_cell(r->concepts, r->nb_concepts, cell, LI_CLASSIFIER_CONCEPT_CELL) ||
        set_at_d_strings(r->concept_infos, r->nb_concepts, info != nullptr ? info : "") == 0)
        return 0;
    r->nb_concepts++;
    return 1;
}

uint32_t get_nb_export_matches_li_classifier_result(const li_classifier_results *r)
{
    return r != nullptr ? r->nb_exports : 0;
}

uint32_t get_nb_concept_matches_li_classifier_result(const li_classifier_results *r)
{
    return r != nullptr ? r->nb_concepts : 0;
}

uint32_t get_entry_set_id_li_classifier_result(const li_classifier_results *r, uint32_t i)
{
    if (r == nullptr || i >= r->nb_exports)
        return QV_NONE;
    return static_cast<uint32_t>(get_at_dl_tab(r->exports, i * LI_CLASSIFIER_EXPORT_CELL));
}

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
    return static_cast<uint32_t>(get_at_dl_tab(r->concepts, i * LI_CLASSIFIER_CONCEPT_CELL));
}

const char *get_concept_set_info_li_classifier_result(d_string *out, const li_classifier_results *r, uint32_t i)
{
    if (r == nullptr || i >= r->nb_concepts)
        return nullptr;
    return info_at(out, r->concept_infos, i);
}

int get_export_match_li_classifier_result(uint32_t *first_token, uint32_t *last_token, uint32_t *first_char,
                                          uint32_t *last_char, uint32_t *sentence, int32_t *origin,
                                          const li_classifier_results *r, uint32_t i)
{
    if (r == nullptr || i >= r->nb_exports)
        return 0;
    const int32_t *cell = get_pointer_dl_tab(r->exports) + i * LI_CLASSIFIER_EXPORT_CELL;
    *first_token = static_cast<uint32_t>(cell[1]);
    *last_token = static_cast<uint32_t>(cell[2]);
    *first_char = static_cast<uint32_t>(cell[3]);
    *last_char = static_cast<uint32_t>(cell[4]);
    *sentence = static_cast<uint32_t>(cell[5]);
    *origin = cell[6];
    return 1;
}

int get_concept_match_li_classifier_result(uint32_t *first_token, uint32_t *last_token, uint32_t *first_char,
                                           uint32_t *last_char, uint32_t *sentence, const li_classifier_results *r,
                                           uint32_t i)
{
    if (r == nullptr || i >= r->nb_concepts)
        return 0;
    const int32_t *cell = get_pointer_dl_tab(r->concepts) + i * LI_CLASSIFIER_CONCEPT_CELL;
    *first_token = static_cast<uint32_t>(cell[1]);
    *last_token = static_cast<uint32_t>(cell[2]);
    *first_char = static_cast<uint32_t>(cell[3]);
    *last_char = static_cast<uint32_t>(cell[4]);
    *sentence = static_cast<uint32_t>(cell[5]);
    return 1;
}

uint32_t get_nb_entries_for_match_li_classifier_result(const li_classifier_results *, uint32_t) { return 0; }

uint32_t get_entry_id_classifier_result(const li_classifier_results *, uint32_t, uint32_t) { return 0; }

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

void rm_li_classifier_engine(li_classifier_engine *e)
{
    if (e == nullptr)
        return;
    rm_dt_engine(e->pool, 0);
    qv_free(e);
}
