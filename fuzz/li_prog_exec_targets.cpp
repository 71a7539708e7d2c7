// Program records from outside bytes executed over a small lattice of eight words and a few
// items. Each record is: a type selector, a memory count and that many value bytes, a
// trailing count and that many code bytes. Value bytes: 0xFF closes a group, 0xFE is the end
// value, 0xFD the export code, 0x80 and above a label, anything else itself (an item id or
// a code). Afterwards the lattice's indexes are checked. Seeds: the records of each program
// kind the unit tests build.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvkowa/li/li_context.h"
#include "qvkowa/li/li_engine.h"
#include "qvkowa/li/li_prog_exec.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/ti/ti.h"
#include "qvstd/dl_tab.h"

namespace {

constexpr uint32_t kTypes[] = {LIT_PROGT_PREDICATE_SEQUENCE, LIT_PROGT_CONCEPT_SEQUENCE, LIT_PROGT_REMOVE_ITEM,
                               LIT_PROGT_NO_BREAK,           LIT_PROGT_PREDICATE_SEQUENCE_UNIQ,
                               LIT_PROGT_COREF_SEQUENCE,     LIT_PROGT_COREF_RULE,
                               LIT_PROGT_INTERNAL_CONCEPT,   12};

uint32_t decode(uint8_t b)
{
    if (b == 0xFF)
        return 100000100;
    if (b == 0xFE)
        return 100000000;
    if (b == 0xFD)
        return LI_TOP_EXPORT;
    if (b >= 0x80)
        return 300 + (b & 15);
    return b;
}

void fill(ti *lattice)
{
    const char *text = "the big dog saw the big cat run";
    lattice->text = text;
    uint32_t at = 0;
    for (uint32_t w = 0; w < 8; ++w) {
        const std::string &t = lattice->text;
        uint32_t end = at;
        while (end < t.size() && t[end] != ' ')
            ++end;
        lattice->words.push_back(t.substr(at, end - at));
        lattice->word_start.push_back(at);
        lattice->word_end.push_back(end - 1);
        lattice->word_label.push_back(200 + (w % 6));
        at = end + 1;
    }
    lattice->nb_words = 8;
    auto add = [&](uint32_t label, uint32_t start, uint32_t end) {
        ti_item *item = get_ti_item(lattice);
        item->label = label;
        item->start = start;
        item->end = end;
        add_item_ti(lattice, item);
    };
    for (uint32_t w = 0; w < 8; ++w)
        add(200 + (w % 6), w, w + 1);
    add(300, 0, 3);
    add(301, 4, 7);
    add(302, 2, 3);
}

}  // namespace

QV_FUZZ_TARGET(li_prog_exec)
{
    li_engine *engine = init_li_engine();
    li_context *options = init_li_context();
    if (engine == nullptr || options == nullptr) {
        rm_li_engine(engine, nullptr, 0);
        rm_li_context(options, 0);
        return 0;
    }
    set_match_type_li_context(options, size > 0 ? data[0] % 4 : 0);
    ti *lattice = engine->lattice;
    fill(lattice);
    trigset_match_result *result = engine->match_a;
    clear_trigset_match_result(result);
    size_t i = 0;
    for (uint32_t records = 0; i < size && records < 16; ++records) {
        pli_prog_env *env = next_prog_trigset_match_result(result);
        if (env == nullptr)
            break;
        env->type = kTypes[data[i++] % (sizeof kTypes / sizeof kTypes[0])];
        env->arg = 10;
        const uint32_t nb_mem = i < size ? data[i++] % 32 : 0;
        env->nb_mem = 0;
        for (uint32_t k = 0; k < nb_mem && i < size; ++k)
            set_at_dl_tab(env->mem, env->nb_mem++, static_cast<int32_t>(decode(data[i++])));
        const uint32_t nb_trailing = i < size ? data[i++] % 32 : 0;
        for (uint32_t k = 0; k < nb_trailing && i < size; ++k)
            set_at_dl_tab(env->trailing, env->nb_trailing++, static_cast<int32_t>(decode(data[i++])));
    }
    execute_all_trigset_matches_li(result, lattice, nullptr, options, engine);
    // The programs' dynamic triggers feed a second round, as the driver's re-run does.
    execute_all_trigset_matches_li(result, lattice, nullptr, options, engine);
    if (assert_ti(lattice) != 1)
        __builtin_trap();
    for (uint32_t id = 0; id < lattice->nb_items; ++id) {
        const ti_item *item = lattice->items[id].get();
        if (item->in_lattice == 1 && lattice->deleted[id] == 0 && item->start > item->end)
            __builtin_trap();
    }
    rm_li_context(options, 0);
    rm_li_engine(engine, nullptr, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_prog_exec)
{
    // type, memory count, memory, trailing count, trailing
    const std::vector<std::vector<uint8_t>> records = {
        {1, 4, 0x80, 2, 1, 0xFF, 2, 58, 6},                                     // concept
        {1, 5, 0xFD, 0x80, 1, 0, 0xFF, 2, 58, 8},                               // exported concept
        {1, 3, 0x80, 2, 0xFF, 3, 38, 8, 39},                                    // canonical link
        {1, 5, 0x80, 3, 2, 1, 0xFF, 9, 61, 58, 9, 62, 36, 1, 2, 20, 63},       // rule parameters
        {0, 7, 0x80, 0x81, 3, 0xFF, 0x82, 0, 0xFF, 4, 32, 7, 67, 0x81},        // fact, rule info
        {4, 7, 0x80, 0x81, 4, 0xFF, 0x82, 0, 0xFF, 0},                          // unique fact
        {0, 9, 0x80, 0x83, 5, 4, 0xFF, 0x84, 1, 0, 0xFF, 15, 62, 1, 2, 3, 0x81, 0, 1, 3, 0x82, 1, 1, 63, 65, 1, 2},
        {2, 5, 0xFD, 0x80, 1, 0, 0xFF, 0},                                      // removal with export
        {3, 5, 0x80, 2, 1, 0, 0xFF, 0},                                         // no break
        {7, 4, 0x80, 1, 0, 0xFF, 0},                                            // internal concept
        {5, 5, 0x80, 2, 1, 0, 0xFF, 14, 36, 0, 0, 37, 0x81, 2, 2, 39, 0x80, 0, 0, 61, 58, 3},   // coreference
        {6, 8, 0x80, 4, 3, 0xFF, 0x80, 1, 0, 0xFF, 15, 36, 0, 0, 1, 37, 0x81, 1, 0, 1, 41, 0x80, 0, 1, 1},
    };
    std::string all;
    for (const auto &r : records) {
        sink.add(std::string(r.begin(), r.end()));
        all.append(r.begin(), r.end());
    }
    sink.add(all);
}
