// Operator rule bodies from outside text parsed with the built operator grammar; every
// accepted body is flattened as a rule and per OR set. A flattened rule holds no nested
// place, and every alternative segment is opened by 18 and closed by 19 with its set number.
// Seeds: every operator, nested ORs, REMOVE_ITEM, field-restricted and escaped strings.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_parse_rule.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"

namespace {

constexpr size_t kMaxInput = 4096;

ty *grammar()
{
    static ty *built = [] {
        treg_engine *engine = init_treg_engine();
        ty *g = build_ty_li_rules(engine);
        rm_treg_engine(engine, 0);
        return g;
    }();
    return built;
}

uint32_t op_at(const li_trigger *t, uint32_t k) { return static_cast<uint32_t>(get_at_dl_tab(t->ops, k)); }

void check_flattening(li_parse_rule_idata *state)
{
    li_trigger *target = init_li_trigger();
    if (target == nullptr)
        return;
    if (flatten_trigger_li_trigger(target, get_top_trigger_li_parse_rule_idata(state), state, 3,
                                   LI_PARSE_NO_ALTERNATIVE) == 1 &&
        target->nb_nested != 0)
        __builtin_trap();
    for (uint32_t k = 0; k < state->nb_alternative_sets; k++) {
        auto *set = static_cast<li_trigger *>(get_at_dp_tab(state->alternative_sets, k));
        if (flatten_trigger_li_trigger(target, set, state, 3, static_cast<int32_t>(k)) != 1)
            continue;
        for (uint32_t i = 0; i < target->nb_nested; i++) {
            auto *segment = static_cast<li_trigger *>(get_at_dp_tab(target->nested, i));
            const uint32_t n = segment->nb_ops;
            if (n < 4 || op_at(segment, 0) != LI_TOP_CF_RTN_HEAD || op_at(segment, 1) != k + 4 ||
                op_at(segment, n - 2) != LI_TOP_CF_RTN_TAIL || op_at(segment, n - 1) != k + 4)
                __builtin_trap();
        }
    }
    rm_li_trigger(target, 0);
}

}  // namespace

QV_FUZZ_TARGET(li_parse_rule)
{
    if (size > kMaxInput)
        return 0;
    qv_fuzz::quiet_errors();
    ty *g = grammar();
    li_builder *b = init_li_builder();
    li_parse_rule_idata *state = init_li_parse_rule_idata();
    if (g == nullptr || b == nullptr || state == nullptr) {
        rm_li_builder(b, 0);
        rm_li_parse_rule_idata(state, 0);
        return 0;
    }
    state->builder = b;
    state->grammar = g;
    const std::string input(reinterpret_cast<const char *>(data), size);
    // The first byte chooses the string compiler; the rest is the rule body.
    state->coref = !input.empty() && (input[0] & 1) != 0 ? 1 : 0;
    const std::string text = input.empty() ? input : input.substr(1);
    clear_li_parse_rule_idata(state);
    if (parse_str_ty(state, text.c_str(), g, state->parser) == 1)
        check_flattening(state);
    // A second rule on the same state starts clean.
    clear_li_parse_rule_idata(state);
    if (parse_str_ty(state, "(AND, \"a\", (OR, \"b\", \"c\"))", g, state->parser) != 1 ||
        state->nb_alternative_sets != 1)
        __builtin_trap();
    rm_li_parse_rule_idata(state, 0);
    rm_li_builder(b, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_parse_rule)
{
    sink.add(" (SENT_3, \"a\", (OR, \"b\", (AND, \"c\", \"d\"), \"e\"), _TITLE:\"f g\")");
    sink.add(" REMOVE_ITEM \"x\" (ALIGNED, \"a\", _/doc/title:\"b\")");
    sink.add(" (DIST_17, (ORDDIST_2, \"a\", \"b\"), (SENTSTART_2, \"c\"), (SENTEND_1, \"d\"))");
    sink.add(" (PARA, (ORD, (BEFORE, \"a\", \"b\"), (AFTER, \"c\", \"d\")), (NOT, \"e\"))");
    sink.add("\x01(UNLESS, \"_c{a}\", \"say \\\"hi\\\"\", \"a\"\"b\", _F\\sub=\"v\":\"\")");
    sink.add(" (OR, (OR, (OR, \"a\"), \"b\"), \"c\")");
}
