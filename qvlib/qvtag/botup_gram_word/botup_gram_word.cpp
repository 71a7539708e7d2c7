// botup_gram_word: the grammar record's life cycle, its template readers, alphabet and
// dictionary changes, checks and display, and the morphology lattice reduction.
#include "qvtag/botup_gram_word/botup_gram_word.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/fso_set.h"
#include "qvfs/algo/fso_transduce.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_display.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvfs/repr/mul_dir_4_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_dic/mrph_dic_grammars.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

namespace {

const char kIncorrectSyntax[] = "Incorrect syntax:\n----\n  %s\n----\n";

// A category number stands for an index of the template table; the name automaton's
// numbers are dense, so anything above this is a damaged name automaton, not a grammar.
constexpr uint32_t kMostCategories = 1u << 24;

void hold_fso(fso *f)
{
    if (f != nullptr && f->owner == 0)
        f->count++;
}

void hold_alph(alph_o *a)
{
    if (a != nullptr && a->owner == 0)
        add_count_alph_o(a);
}

// One template line cut into its name and items; syntax errors are raised with the whole
// line and the item is kept as read.
struct template_item {
    std::string first;
    std::string second;
};

void parse_template_line(const std::string &line, std::string &name, std::vector<template_item> &items)
{
    const size_t n = line.size();
    size_t i = line.find(' ');
    if (i == std::string::npos)
        i = n;
    name.assign(line, 0, i);
    items.clear();
    while (i < n) {
        while (i < n && line[i] == ' ')
            i++;
        if (i >= n)
            break;
        template_item item;
        const size_t first = i;
        while (i < n && line[i] != '/' && line[i] != ' ')
            i++;
        item.first.assign(line, first, i - first);
        if (i >= n || line[i] != '/') {
            QV_RAISE(QV_ERR_ERROR, kIncorrectSyntax, line.c_str());
        } else {
            i++;
            const size_t second = i;
            while (i < n && line[i] != ' ' && line[i] != '/')
                i++;
            item.second.assign(line, second, i - second);
            if (i < n && line[i] != ' ') {
                QV_RAISE(QV_ERR_ERROR, kIncorrectSyntax, line.c_str());
                while (i < n && line[i] != ' ')   // the rest of the item is not read as items
                    i++;
            }
        }
        items.push_back(std::move(item));
    }
}

// The chain automaton of one template: item j labels state j -> j + 1; the last state is
// final with type 5. second_band is null for a set whose both bands are over the grammar
// alphabet.
fso *template_fso(alph_o *alph, alph_o *second_band, const std::vector<template_item> &items)
{
    alph_o *bands[2] = {alph, second_band != nullptr ? second_band : alph};
    fso *f = init_fso_from_model(2, bands, 1);
    if (f == nullptr)
        return nullptr;
    uint32_t letters[2];
    for (size_t j = 0; j < items.size(); j++) {
        letters[0] = inAddString_alph_o(alph, items[j].first.c_str());
        letters[1] = second_band != nullptr ? static_cast<uint32_t>(atol(items[j].second.c_str()))
                                            : inAddString_alph_o(alph, items[j].second.c_str());
        f->slots.addState(f);
        f->slots.addTrans(f, static_cast<uint32_t>(j), letters, static_cast<uint32_t>(j + 1));
    }
    const uint32_t last = f->slots.addState(f);
    f->slots.setStateType(f, last, FSO_FINAL);
    return f;
}

void release_table(std::vector<fso *> &table)
{
    for (fso *f : table)
        rm_fsobject(f);
    table.clear();
}

// The template file read into a new set, the sub set when sub (both bands over the grammar
// alphabet), else the top one; both readers share it. The file is closed in every case.
int add_fsos_bugw(botup_gram_word *g, fso *names, FILE *file, bool sub)
{
    if (QV_FAILED(file != nullptr))
        return 0;
    if (QV_FAILED(g != nullptr) || QV_FAILED(g->alph != nullptr) || QV_FAILED(names != nullptr)) {
        p_fclose(file);
        return 0;
    }
    fso_set **place = sub ? &g->sub : &g->top;
    alph_o *integers = nullptr;
    if (!sub && (integers = new_alp_int_alph_o(ALP_INT_PLAIN)) == nullptr) {
        p_fclose(file);
        return 0;
    }
    std::vector<fso *> table;
    std::string line, name;
    std::vector<template_item> items;
    bool ok = true;
    try {
        while (ok && read_line_mrph_dic(file, line)) {
            if (line.empty())
                continue;
            parse_template_line(line, name, items);
            const uint32_t k = transduce_string_to_long_fso(name.c_str(), ' ', names, 0, 1);
            if (k == QV_NONE || k >= kMostCategories) {
                // No category to store it at: the line is reported and left out.
                QV_RAISE(QV_ERR_ERROR, kIncorrectSyntax, line.c_str());
                continue;
            }
            fso *f = template_fso(g->alph, integers, items);
            if (f == nullptr) {
                ok = false;
                break;
            }
            if (k >= table.size())
                table.resize(static_cast<size_t>(k) + 1, nullptr);
            rm_fsobject(table[k]);   // a later line of the same name wins
            table[k] = f;
        }
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    p_fclose(file);
    fso_set *set = nullptr;
    if (ok && (set = build_from_tab_fso_fso_set(static_cast<uint32_t>(table.size()), table.data())) == nullptr)
        ok = false;
    release_table(table);
    if (integers != nullptr && integers->count == 0)
        rm_alph_o(integers, 0);
    if (!ok)
        return 0;
    rm_fso_set(*place, 0);
    *place = set;
    set->count++;
    return 1;
}

// The set's members relabelled onto alph (band 0, and band 1 too when both_bands) in a new
// set held once through *made; a null set gives null. Each member is taken out and
// relabelled alone: the combined automaton's links from state 0 carry member numbers on
// band 0, which are no letters and must not be relabelled. False after an error.
bool relabel_set(fso_set *set, alph_o *alph, bool both_bands, fso_set **made)
{
    *made = nullptr;
    if (set == nullptr)
        return true;
    std::vector<fso *> table;
    bool ok = true;
    try {
        table.assign(set->length, nullptr);
    } catch (const std::bad_alloc &) {
        return false;
    }
    for (uint32_t i = 0; ok && i < set->length && set->combined != nullptr; i++) {
        if (set->sizes[i] == 0)
            continue;
        fso *f = init_fso_from_fso_model(set->combined, 1);
        if (f == nullptr || cp_fso_fso_set(f, set, i) != 1 || !unify_alph_o_for_fso(f, alph, 0) ||
            (both_bands && !unify_alph_o_for_fso(f, alph, 1)))
            ok = false;
        table[i] = f;
    }
    if (ok && (*made = build_from_tab_fso_fso_set(set->length, table.data())) == nullptr)
        ok = false;
    release_table(table);
    if (*made != nullptr)
        (*made)->count++;
    return ok;
}

void replace_set(fso_set **place, fso_set *set)
{
    rm_fso_set(*place, 0);
    *place = set;
}

}  // namespace

// ------------------------------------------------------------------ life cycle

botup_gram_word *init_botup_gram_word()
{
    auto *g = static_cast<botup_gram_word *>(qv_alloc0(sizeof(botup_gram_word)));
    if (g != nullptr)
        g->state = BUGW_EMPTY;
    return g;
}

botup_gram_word *init_with_main_fso_botup_gram_word(fso *main)
{
    if (QV_FAILED(main != nullptr))
        return nullptr;
    alph_o *alph = main->slots.getAlph(main, 0);
    if (QV_FAILED(alph != nullptr))
        return nullptr;
    botup_gram_word *g = init_botup_gram_word();
    if (g == nullptr)
        return nullptr;
    g->main = main;
    hold_fso(main);
    g->alph = alph;
    hold_alph(alph);
    g->id_letter = static_cast<int32_t>(inAddString_alph_o(alph, "ID"));
    g->state = BUGW_WITH_MAIN_FSO;
    return g;
}

void rm_botup_gram_word(botup_gram_word *g, int32_t owner)
{
    if (!release_owned_use_record(g, owner))
        return;
    rm_alph_o(g->alph, owner);
    rm_fsobject(g->main);
    rm_fso_set(g->top, 0);
    rm_fso_set(g->sub, 0);
    rm_wdic(g->wdic, 0);
    qv_free(g);
}

void set_internal_state_botup_gram_word(botup_gram_word *g, const char *name)
{
    if (QV_FAILED(g != nullptr) || QV_FAILED(name != nullptr))
        return;
    static const char *const kNames[] = {"BUGW_EMPTY", "BUGW_WITH_MAIN_FSO", "BUGW_PARTIAL", "BUGW_COMPLETE"};
    g->state = BUGW_EMPTY;
    for (int32_t i = 0; i < 4; i++)
        if (strcmp(name, kNames[i]) == 0)
            g->state = i;
}

// ------------------------------------------------------------------ templates

int add_top_fsos_bugw(botup_gram_word *g, fso *names, FILE *file)
{
    return add_fsos_bugw(g, names, file, false);
}

int add_sub_fsos_bugw(botup_gram_word *g, fso *names, FILE *file)
{
    return add_fsos_bugw(g, names, file, true);
}

void set_term_top_fso(botup_gram_word *) {}
void set_term_sub_fso(botup_gram_word *) {}

int compress_botup_gram_word(botup_gram_word *g)
{
    if (QV_FAILED(g != nullptr))
        return 0;
    return (g->top == nullptr || compress_fso_set(g->top)) && (g->sub == nullptr || compress_fso_set(g->sub)) ? 1 : 0;
}

// ------------------------------------------------------------------ alphabet and dictionary

int set_wdic_botup_gram_word(botup_gram_word *g, struct wdic *dictionary)
{
    if (QV_FAILED(g != nullptr) || QV_FAILED(dictionary != nullptr))
        return 0;
    alph_o *alph = g->main != nullptr ? g->main->slots.getAlph(g->main, 0) : g->alph;
    if (QV_FAILED(alph != nullptr))
        return 0;
    if (!unify_alph_wdic(dictionary, alph, 0))
        return 0;
    dictionary->count++;   // before the old one goes: it may be the same
    rm_wdic(g->wdic, 0);
    g->wdic = dictionary;
    return 1;
}

int unify_alph_o_bugw(botup_gram_word *g, fso *pattern, alph_o *alph)
{
    if (QV_FAILED(g != nullptr) || QV_FAILED(pattern != nullptr) || QV_FAILED(alph != nullptr))
        return 0;
    fso_set *top = nullptr, *sub = nullptr;
    if (!relabel_set(g->top, alph, false, &top) || !relabel_set(g->sub, alph, true, &sub)) {
        rm_fso_set(top, 0);
        QV_RAISE(QV_ERR_ERROR, "The templates of the grammar cannot take the alphabet\n");
        return 0;
    }
    if (!unify_alph_o_for_fso(pattern, alph, 0)) {
        rm_fso_set(top, 0);
        rm_fso_set(sub, 0);
        QV_RAISE(QV_ERR_ERROR, "The pattern automaton cannot take the alphabet\n");
        return 0;
    }
    mul_dir_4 *compact = fso_to_mul_dir_4(pattern, 0);
    fso *converted = compact != nullptr ? mul_dir_4_to_fsobject(compact) : nullptr;
    if (converted == nullptr) {
        rm_mul_dir_4(compact, 0);
        rm_fso_set(top, 0);
        rm_fso_set(sub, 0);
        return 0;
    }
    replace_set(&g->top, top);
    replace_set(&g->sub, sub);
    hold_fso(converted);
    if (g->main != pattern)
        rm_fsobject(g->main);
    rm_fsobject(pattern);
    g->main = converted;
    hold_alph(alph);   // before the old one goes: it may be the same
    rm_alph_o(g->alph, g->owner);
    g->alph = alph;
    // The letter of "ID" is the new alphabet's: the old number means another text there.
    g->id_letter = static_cast<int32_t>(inAddString_alph_o(alph, "ID"));
    return 1;
}

// ------------------------------------------------------------------ checks and display

int assert_struct_bugw(botup_gram_word *g)
{
    if (g != nullptr && g->state == BUGW_WITH_MAIN_FSO && g->main != nullptr)
        assert_struct_fsobject(g->main);
    return 1;
}

void display_top_fso_bugw(FILE *file, botup_gram_word *g)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(g != nullptr))
        return;
    if (g->top != nullptr && g->top->combined != nullptr)
        display_fso(file, g->top->combined, 1);
}

// ------------------------------------------------------------------ lattice reduction

namespace {

enum : uint8_t { kUnseen = 0, kKept = 2, kToVisit = 3, kDropped = 4 };

// One pass over the states marked to visit, in state order; true when a transition met a
// target still unseen.
bool reduce_pass(fso *f, void *t, uint32_t boundary, uint32_t compound, std::vector<uint8_t> &mark)
{
    bool met_unseen = false;
    for (uint32_t s = 0; s < mark.size(); s++) {
        if (mark[s] != kToVisit)
            continue;
        for (void *x = f->slots.firstTransX(f, t, s); x != nullptr; x = f->slots.nextTransX(f, t)) {
            const uint32_t target = f->slots.arrStateX(f, x);
            const uint32_t letter = f->slots.labelX(f, x, 0);
            if (target >= mark.size())
                continue;
            if (mark[target] == kUnseen)
                met_unseen = true;
            if (letter == boundary || f->slots.stateType(f, target) != 0) {
                mark[s] = kKept;
                if (mark[target] == kUnseen)
                    mark[target] = kToVisit;
            } else if (letter == compound) {
                mark[target] = mark[target] != kUnseen ? kToVisit : kKept;
            }
        }
        if (mark[s] != kKept)
            mark[s] = kDropped;
    }
    return met_unseen;
}

}  // namespace

int reduce_morph_fso(fso *f)
{
    if (QV_FAILED(f != nullptr))
        return 0;
    alph_o *alph = f->slots.getAlph(f, 0);
    props *p = f->slots.props != nullptr ? f->slots.props(f) : nullptr;
    if (QV_FAILED(alph != nullptr) || QV_FAILED(p != nullptr) || QV_FAILED(p->epsilon != nullptr))
        return 0;
    const uint32_t boundary = inString_alph_o(alph, "##", nullptr);
    const uint32_t compound = inString_alph_o(alph, "#c", nullptr);
    if (p->epsilon[0] == QV_NONE)
        p->epsilon[0] = inAddString_alph_o(alph, "<E>");
    const uint32_t epsilon = p->epsilon[0];
    p->epsilon_transitions = PROP_YES;
    const uint32_t n = f->nb_states;
    if (n == 0)
        return 1;
    if (f->slots.chgLabelX == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The lattice's representation %u cannot relabel its transitions\n", f->type);
        return 0;
    }
    fso_trans_iterator it(f);
    if (!it.ok())
        return 0;
    std::vector<uint8_t> mark;
    try {
        mark.assign(n, kUnseen);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    mark[0] = kToVisit;
    // A pass depends on the marks alone: marks a pass leaves as it found them would be
    // left so by every later pass, so the walk ends there too rather than run for ever.
    std::vector<uint8_t> before;
    for (;;) {
        before = mark;
        if (!reduce_pass(f, it.get(), boundary, compound, mark) || before == mark)
            break;
    }
    for (uint32_t s = 0; s < n; s++) {
        if (mark[s] != kDropped)
            continue;
        for (void *x = it.first(s); x != nullptr; x = it.next())
            f->slots.chgLabelX(f, x, 0, epsilon);
    }
    supp_epsi_simple_fsobject(f, nullptr);
    return 1;
}
