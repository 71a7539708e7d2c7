// The name-history resources: the history record, its named-human part (derived first
// names and the rules that find named humans) and the generic part, which holds nothing.
#include <cstring>
#include <initializer_list>

#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_d_stream.h"

namespace {

constexpr int32_t kHistoryVersion = 1;

template <class T> T *new_record()
{
    return static_cast<T *>(qv_alloc0(sizeof(T)));
}

bool equals_any(const char *name, std::initializer_list<const char *> names)
{
    if (name == nullptr)
        return false;
    for (const char *n : names)
        if (std::strcmp(name, n) == 0)
            return true;
    return false;
}

}  // namespace

lei_history *init_lei_history()
{
    return new_record<lei_history>();
}

void rm_lei_history(lei_history *history, int32_t owner)
{
    if (!last_use_lei(history, owner))
        return;
    rm_lei_nh_history(history->nh_history, owner);
    rm_lei_gen_history(history->gen_history, owner);
    qv_free(history);
}

int write_lei_history(FILE *file, lei_history *history)
{
    if (file == nullptr || history == nullptr)
        return 0;
    lei_writer w{file};
    w.word(LEI_HISTORY_TYPE);
    w.word(kHistoryVersion);
    w.optional(LEI_NH_HISTORY_TYPE, history->nh_history, write_lei_nh_history);
    return w.ok ? 1 : 0;
}

lei_history *read_lei_history(FILE *file)
{
    return read_record_lei(
        file, LEI_HISTORY_TYPE, "Incorrect file type", init_lei_history, rm_lei_history,
        [](lei_reader &r, lei_history *h) {
            return r.optional(LEI_NH_HISTORY_TYPE, &h->nh_history, read_lei_nh_history);
        },
        __LINE__, __func__);
}

lei_nh_history *init_lei_nh_history()
{
    return new_record<lei_nh_history>();
}

void rm_lei_nh_history(lei_nh_history *history, int32_t owner)
{
    if (!last_use_lei(history, owner))
        return;
    rm_classifier(history->first_names, owner);
    rm_lei_fst_rules(history->nh_rules, owner);
    qv_free(history);
}

int write_lei_nh_history(FILE *file, lei_nh_history *history)
{
    if (file == nullptr || history == nullptr)
        return 0;
    lei_writer w{file};
    w.word(LEI_NH_HISTORY_TYPE);
    w.word(kHistoryVersion);
    w.optional(LEI_CLASSIFIER_MARK, history->first_names, write_classifier);
    w.optional(LEI_FST_RULES_TYPE, history->nh_rules, write_lei_fst_rules);
    return w.ok ? 1 : 0;
}

lei_nh_history *read_lei_nh_history(FILE *file)
{
    return read_record_lei(
        file, LEI_NH_HISTORY_TYPE, "Incorrect file type", init_lei_nh_history, rm_lei_nh_history,
        [](lei_reader &r, lei_nh_history *h) {
            return r.optional(LEI_CLASSIFIER_MARK, &h->first_names, read_classifier,
                              [](classifier *cl) { cl->top.count++; }) &&
                   r.optional(LEI_FST_RULES_TYPE, &h->nh_rules, read_lei_fst_rules);
        },
        __LINE__, __func__);
}

lei_gen_history *init_lei_gen_history()
{
    return new_record<lei_gen_history>();
}

void rm_lei_gen_history(lei_gen_history *history, int32_t owner)
{
    if (last_use_lei(history, owner))
        qv_free(history);
}

int write_lei_gen_history(FILE *file, lei_gen_history *history)
{
    if (file == nullptr || history == nullptr)
        return 0;
    lei_writer w{file};
    w.word(LEI_GEN_HISTORY_TYPE);
    w.word(kHistoryVersion);
    return w.ok ? 1 : 0;
}

lei_gen_history *read_lei_gen_history(FILE *file)
{
    return read_record_lei(
        file, LEI_GEN_HISTORY_TYPE, "Incorrect file type", init_lei_gen_history, rm_lei_gen_history,
        [](lei_reader &, lei_gen_history *) { return true; }, __LINE__, __func__);
}

int is_input_concept_lei_nh_history(const char *concept_name)
{
    return equals_any(concept_name, {"NHUM_PRO", "NHUM", "PERSON", "MYNHUM"}) ? 1 : 0;
}

int is_input_concept_lei_gen_history(const char *concept_name)
{
    return equals_any(concept_name, {"COMP"}) ? 1 : 0;
}
