// Finite-state fact rules: the phrase matcher that finds where a rule can start, the
// four-band rule automaton, and per output letter what it describes.
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/fpat.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_d_stream.h"

namespace {

constexpr int32_t kFstRulesVersion = 1;
constexpr uint32_t kTableRoom = 100;

dl_tab *lei_fst_rules::*const kTables[4] = {
    &lei_fst_rules::out_concepts,
    &lei_fst_rules::out_positions,
    &lei_fst_rules::out_predicate_letters,
    &lei_fst_rules::out_predicates,
};

void release_fso(fso *f, int32_t owner)
{
    if (f != nullptr && f->slots.rmO != nullptr)
        f->slots.rmO(f, owner);
}

}  // namespace

lei_fst_rules *init_lei_fst_rules()
{
    auto *rules = static_cast<lei_fst_rules *>(qv_alloc0(sizeof(lei_fst_rules)));
    if (rules == nullptr)
        return nullptr;
    for (dl_tab *lei_fst_rules::*table : kTables) {
        if ((rules->*table = init_dl_tab(kTableRoom)) == nullptr) {
            rm_lei_fst_rules(rules, 0);
            return nullptr;
        }
    }
    return rules;
}

void rm_lei_fst_rules(lei_fst_rules *rules, int32_t owner)
{
    if (!last_use_lei(rules, owner))
        return;
    rm_fpat(rules->matcher, owner);
    release_fso(rules->automaton, owner);
    for (dl_tab *lei_fst_rules::*table : kTables)
        free_dl_tab(rules->*table);
    qv_free(rules);
}

int write_lei_fst_rules(FILE *file, lei_fst_rules *rules)
{
    if (file == nullptr || rules == nullptr)
        return 0;
    lei_writer w{file};
    w.word(LEI_FST_RULES_TYPE);
    w.word(kFstRulesVersion);
    w.optional(LEI_FPAT_MARK, rules->matcher, write_fpat);
    w.optional(LEI_FSO_MARK, rules->automaton, [](FILE *f, fso *a) { return write_fsobject(a, f); });
    w.word(rules->nb_outputs);
    for (dl_tab *lei_fst_rules::*table : kTables) {
        // A table lost to a failed build is written empty, so that the record still reads back.
        if (rules->*table != nullptr) {
            w.ok = w.ok && write_dl_tab(file, rules->*table) == 1;
        } else {
            dl_tab *empty = init_dl_tab(1);
            w.ok = w.ok && empty != nullptr && write_dl_tab(file, empty) == 1;
            free_dl_tab(empty);
        }
    }
    return w.ok ? 1 : 0;
}

// The tables replace the empty ones of a new record.
lei_fst_rules *read_lei_fst_rules(FILE *file)
{
    return read_record_lei(
        file, LEI_FST_RULES_TYPE, "Unknown file type", init_lei_fst_rules, rm_lei_fst_rules,
        [](lei_reader &r, lei_fst_rules *rules) {
            bool ok = r.optional(LEI_FPAT_MARK, &rules->matcher, read_fpat, [](fpat *m) { m->top.count++; }) &&
                      r.optional(LEI_FSO_MARK, &rules->automaton, read_fsobject) && r.word(&rules->nb_outputs);
            for (dl_tab *lei_fst_rules::*table : kTables) {
                if (!ok)
                    break;
                free_dl_tab(rules->*table);
                ok = (rules->*table = read_dl_tab(r.file)) != nullptr;
            }
            return ok;
        },
        __LINE__, __func__);
}

int get_output_info_lei_fst_rules(uint32_t *concept_letter, uint32_t *position, uint32_t *predicate_letter,
                                  uint32_t *predicate, uint32_t output, const lei_fst_rules *rules)
{
    if (rules == nullptr || output == QV_NONE || output >= rules->nb_outputs)
        return 0;
    uint32_t *const outs[4] = {concept_letter, position, predicate_letter, predicate};
    for (int i = 0; i < 4; i++)
        if (outs[i] != nullptr)
            *outs[i] = static_cast<uint32_t>(get_at_dl_tab(rules->*kTables[i], output));
    return 1;
}
