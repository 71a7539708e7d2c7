// The rule-language classifier block from outside bytes: what reads is asked through its
// getters, extracts from a fixed text and is written again at every layout. Seeds: the
// writer's block of a small classifier (a plain entry, an export entry with its records, a
// REGEX entry with its template) at each of the nine layouts, and one cut in half.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvkowa/li_classifier/li_classifier.h"
#include "qvkowa/li_classifier/li_classifier_results.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/treg.h"
#include "qvmemd/mem.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/dt_engine.h"

using qv_fuzz::bytes_written;

namespace {

// "new york 42": three tokens, their framed string maps and offsets.
const char kText[] = "new york 42";
// Same length as kText, with a slash where the space was, so a byte offset means the same place in
// both strings.
const char kTokens[] = "new/york/42";
// Reads against the framed "/new/york/42/", 13 characters: each slash counts with the token after
// it, so index 4 gives 1 ("york"), and the last slash gives 3, the number of tokens. kCharToToken
// is the same map without that last entry.
const int32_t kTokenMap[] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 3};
const int32_t kCharToToken[] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2};
const int32_t kStarts[] = {0, 4, 9};
// Ends are inclusive: "york" runs from byte 4 to byte 7, not 8.
const int32_t kEnds[] = {2, 7, 10};
const int32_t kSentences[] = {0, 0, 0};

void register_kinds()
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
}

// Gives the classifier heap memory of its own, since the sources in sample() are locals and
// literals it must not point into. The copy is bytewise, so T has to be a plain type; for text, n
// must include the terminating zero.
template <typename T> T *copy_of(const T *values, size_t n)
{
    auto *a = static_cast<T *>(qv_alloc(n * sizeof(T)));
    if (a != nullptr)
        memcpy(a, values, n * sizeof(T));
    return a;
}

static_dl2_tab *one_row(int32_t value)
{
    static_dl2_tab *t = init_semi_static_dl2_tab(1);
    if (t != nullptr) {
        add_row_static_dl2_tab(t, &value, 1);
        freeze_static_dl2_tab(t);
    }
    return t;
}

// Fills every field by hand, so counts, starts and arrays must be kept in step when one changes.
// The caller owns the result and releases it with rm_li_classifier.
li_classifier *sample()
{
    li_classifier *c = init_li_classifier();
    if (c == nullptr)
        return nullptr;
    d_strings *names = init_d_strings(4);
    // The order fixes the concept numbers used below: CITY is 0, NUM is 1, PLACE is 2. The one
    // concept set holds 0, and the export entry has concept_id 1, so NUM.
    for (const char *n : {"CITY", "NUM", "PLACE"})
        d_strings_add_str(names, n);
    c->nb_concepts = 3;
    c->concept_names = d_strings_to_static_d_strings(3, names);
    rm_d_strings(names, 0);
    c->plain = build_from_str_fpat("/new/york/");
    c->nb_concept_sets = 1;
    const int32_t one = 1;
    c->concept_set_sizes = copy_of(&one, 1);
    c->concept_sets = one_row(0);
    c->regex = regex_to_fso_treg("[0-9]+", nullptr, nullptr, nullptr);
    // Nonzero state types are all brought to 1, whatever the compiled expression left there;
    // states of type 0 stay as they are, so the same states remain marked.
    if (c->regex != nullptr)
        for (uint32_t s = 0; s < nbStates_fsobject(c->regex); s++)
            if (c->regex->slots.stateType(c->regex, s) != 0)
                c->regex->slots.setStateType(c->regex, s, 1);
    c->nb_entry_sets = 1;
    c->entry_set_sizes = copy_of(&one, 1);
    c->entry_sets = one_row(0);
    c->nb_export_entries = 1;
    const int32_t concept_id = 1, exports = 1, start = 0;
    c->entry_concepts = copy_of(&concept_id, 1);
    c->entry_export_counts = copy_of(&exports, 1);
    c->entry_export_starts = copy_of(&start, 1);
    const uint32_t records[] = {2, 0, 1, 1, 100000000};
    // Counts values, not records: the entry has one export, yet it takes up all five numbers.
    c->export_records_count = 5;
    c->export_records = copy_of(records, 5);
    // Text lengths include the terminating zero: "num" is 3 + 1 = 4, "1" is 2, and the template
    // "0:a,b:cd" is 8 + 1 = 9.
    c->export_strings_length = 4;
    c->export_strings = copy_of("num", 4);
    const uint32_t flag_start = 0;
    c->coref_starts = copy_of(&flag_start, 1);
    c->coref_flags_length = 2;
    c->coref_flags = copy_of("1", 2);
    const uint32_t template_start = 0;
    c->nb_templates = 1;
    c->template_starts = copy_of(&template_start, 1);
    c->templates_length = 9;
    c->templates = copy_of("0:a,b:cd", 9);
    return c;
}

void exercise(const li_classifier *c)
{
    li_classifier_results *r = init_li_classifier_results(0, 0, 0, nullptr);
    dt_engine *pool = init_dt_engine();
    // Matches are looked at only after a return of 1; the getters below run in either case, since
    // they need just the classifier.
    if (r != nullptr && pool != nullptr &&
        extract_li_classifier(r, kText, kText, kTokens, kTokenMap, kCharToToken, kTokens, kTokenMap, kStarts, kEnds,
                              kSentences, 3, c, pool) == 1) {
        for (uint32_t i = 0; i < get_nb_export_matches_li_classifier_result(r); i++)
            get_entry_set_info_li_classifier_result(nullptr, r, i);
        for (uint32_t i = 0; i < get_nb_concept_matches_li_classifier_result(r); i++)
            get_concept_set_info_li_classifier_result(nullptr, r, i);
    }
    rm_dt_engine(pool, 0);
    rm_li_classifier_results(r);
    dl_tab *record = init_dl_tab(4);
    // The counts come from the block that was read and may be huge, so each loop also stops at 64;
    // a nested pair then makes at most 64 * 64 = 4096 rounds.
    for (uint32_t e = 0; e < c->nb_export_entries && e < 64; e++) {
        get_concept_id_li_classifier(c, e);
        get_is_coref_export_li_classifier(c, e);
        for (uint32_t k = 0; k < nb_exports_li_classifier(c, e) && k < 64; k++) {
            get_export_concept_id_li_classifier(c, e, k, record);
            get_export_string_li_classifier(c, e, k);
        }
    }
    free_dl_tab(record);
    for (uint32_t s = 0; s < c->nb_concept_sets && s < 64; s++)
        for (uint32_t k = 0; k < get_nb_concepts_for_concept_set_li_classifier(c, s) && k < 64; k++)
            get_concept_name_li_classifier(c, get_concept_in_concept_set_li_classifier(c, s, k));
    for (uint32_t s = 0; s < c->nb_entry_sets && s < 64; s++)
        for (uint32_t k = 0; k < get_nb_entries_for_entry_set_li_classifier(c, s) && k < 64; k++)
            get_entry_in_entry_set_li_classifier(c, s, k);
    // Layouts are numbered from 1 and the last is included. The bytes are dropped here; only the
    // writing matters.
    for (int32_t layout = 1; layout <= LI_CLASSIFIER_LAST_LAYOUT; layout++)
        bytes_written([c, layout](FILE *f) { return write_layout_li_classifier(f, c, layout) == 1; });
}

}  // namespace

QV_FUZZ_TARGET(li_classifier)
{
    // Runs for every input, so registering the same kinds again has to be harmless. It comes
    // before any reading, building or writing, here and in the seeds.
    register_kinds();
    qv_fuzz::MemFile in(data, size);
    if (in.get() == nullptr)
        return 0;
    // A refused block gives null and ends the run quietly; only an accepted one is exercised and
    // then released.
    if (li_classifier *c = read_li_classifier(in.get())) {
        exercise(c);
        rm_li_classifier(c, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(li_classifier)
{
    register_kinds();
    li_classifier *c = sample();
    if (c == nullptr)
        return;
    for (int32_t layout = 1; layout <= LI_CLASSIFIER_LAST_LAYOUT; layout++) {
        const std::string block =
            bytes_written([c, layout](FILE *f) { return write_layout_li_classifier(f, c, layout) == 1; });
        sink.add(block);
        // The cut seed is made from the last layout alone: a block of 101 bytes would leave its
        // first 50, so the reader meets the end of input midway.
        if (layout == LI_CLASSIFIER_LAST_LAYOUT)
            sink.add(block.substr(0, block.size() / 2));
    }
    rm_li_classifier(c, 0);
}
