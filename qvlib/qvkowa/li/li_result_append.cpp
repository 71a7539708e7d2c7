#include "qvkowa/li/li_result_append.h"

#include "qvkowa/li/li_result.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/tables_2d.h"

namespace {

void put(dl_tab *table, uint32_t index, uint32_t value)
{
    set_at_dl_tab(table, index, static_cast<int32_t>(value));
}

const char *or_empty(const char *text) { return text ? text : ""; }

}  // namespace

uint32_t append_concept_li_result(li_result *r, const char *name, uint32_t start, uint32_t end,
                                  uint32_t start_char, uint32_t end_char, const char *text, const char *info,
                                  const char *root, uint32_t export_start, uint32_t export_end,
                                  uint32_t export_start_char, uint32_t export_end_char, const char *export_text,
                                  uint32_t rule, uint32_t sentence, uint32_t paragraph, uint32_t project)
{
    uint32_t s = r->nb_concepts++;
    put(r->concept_order, s, s);
    set_at_d_strings(r->concept_name, s, or_empty(name));
    put(r->concept_start, s, start);
    put(r->concept_end, s, end);
    put(r->concept_start_char, s, start_char);
    put(r->concept_end_char, s, end_char);
    set_at_d_strings(r->concept_text, s, or_empty(text));
    set_at_d_strings(r->concept_info, s, or_empty(info));
    if (root) {
        put(r->concept_root, s, get_nb_strings_d_strings(r->roots));
        d_strings_add_str(r->roots, root);
    } else {
        put(r->concept_root, s, LI_RESULT_NONE);
    }
    if (export_text) {
        uint32_t e = get_nb_strings_d_strings(r->exports);
        d_strings_add_str(r->exports, export_text);
        put(r->export_start, e, export_start);
        put(r->export_end, e, export_end);
        put(r->export_start_char, e, export_start_char);
        put(r->export_end_char, e, export_end_char);
        put(r->concept_export, s, e);
    } else {
        put(r->concept_export, s, LI_RESULT_NONE);
    }
    put(r->concept_rule, s, rule);
    put(r->concept_sentence, s, sentence);
    put(r->concept_paragraph, s, paragraph);
    put(r->concept_project, s, project);
    return s;
}

uint32_t append_fact_li_result(li_result *r, const char *predicate, uint32_t start, uint32_t end,
                               uint32_t start_char, uint32_t end_char, const char *text, const char *context,
                               uint32_t rule, uint32_t sentence, uint32_t paragraph, uint32_t project)
{
    uint32_t s = r->nb_facts++;
    put(r->fact_order, s, s);
    set_at_d_strings(r->fact_predicate, s, or_empty(predicate));
    put(r->fact_nb_args, s, 0);
    put(r->fact_start, s, start);
    put(r->fact_end, s, end);
    put(r->fact_start_char, s, start_char);
    put(r->fact_end_char, s, end_char);
    set_at_d_strings(r->fact_text, s, or_empty(text));
    set_at_d_strings(r->fact_context, s, or_empty(context));
    put(r->fact_rule, s, rule);
    put(r->fact_sentence, s, sentence);
    put(r->fact_paragraph, s, paragraph);
    put(r->fact_project, s, project);
    return s;
}

int append_fact_arg_li_result(li_result *r, uint32_t fact, const char *label, uint32_t start, uint32_t end,
                              uint32_t start_char, uint32_t end_char, const char *text)
{
    if (!r || fact >= r->nb_facts)
        return 0;
    uint32_t j = static_cast<uint32_t>(get_at_dl_tab(r->fact_nb_args, fact));
    set_at_dl2_tab(r->arg_start, fact, j, static_cast<int32_t>(start));
    set_at_dl2_tab(r->arg_end, fact, j, static_cast<int32_t>(end));
    set_at_dl2_tab(r->arg_start_char, fact, j, static_cast<int32_t>(start_char));
    set_at_dl2_tab(r->arg_end_char, fact, j, static_cast<int32_t>(end_char));
    set_at_d2_strings(r->arg_label, fact, j, or_empty(label));
    set_at_d2_strings(r->arg_text, fact, j, or_empty(text));
    put(r->fact_nb_args, fact, j + 1);
    return 1;
}
