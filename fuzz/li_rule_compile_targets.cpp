// Rule texts from outside compiled by every rule compiler. The first byte picks the rule
// kind and the debug level; the rest is the rule text. The first trigger a rule stores holds
// its program part, and the build's count of OR sets grows by the rule's sets only.
// Seeds: each rule kind with groups, coreference markers, fields and nested ORs.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvkowa/li_build/li_builder.h"
#include "qvkowa/li_build/li_builder_engine.h"
#include "qvkowa/li_build/li_parse_rule.h"
#include "qvkowa/li_build/li_rule.h"
#include "qvkowa/li_build/li_rule_compile.h"
#include "qvkowa/li_build/li_trigger_store.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvkowa/tests/pattern_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "rule_projects.h"

namespace {

// Each input drives one rule compile on a fresh builder and engine, while the tokenizer and the
// grammar are static and shared by all inputs of the process. The target wires these shared parts
// into the builder's classifier and the engine's parse state, then lets compile() choose a
// compiler from the low four bits of the first byte. The compiler's return value is ignored: the
// verdict comes from the builder afterwards, from the shape of trigger 0 and from the OR set
// count. A failed check traps.
constexpr size_t kMaxInput = 4096;

// Built once and only read; one use is kept here so no builder frees them.
tokenizer_o *rule_tokenizer()
{
    // A static local is set once, so a null result would stay too, and later inputs would all
    // leave at the target's null check. Each line of the list is a pattern, a comma and a number;
    // "\\[" arrives there as \[, while "\t" is already a tab.
    static tokenizer_o *tk = qv_fuzz::kept_pattern_tokenizer("[A-Za-z][A-Za-z0-9]*,2\n"
                                                             "[:][A-Za-z][A-Za-z]*,2\n"
                                                             "_[A-Za-z][A-Za-z]*[{],6\n"
                                                             "_ref\\[[A-Za-z_]*\\][{],6\n"
                                                             "[}]_[A-Za-z],6\n"
                                                             "[}][>],6\n"
                                                             "[-{}()<>,;=!'/|.#$%&*+?^~\\[\\]],5\n"
                                                             "[ \t]+,1\n");
    return tk;
}

ty *grammar()
{
    static ty *built = [] {
        treg_engine *engine = init_treg_engine();
        ty *g = build_ty_li_rules(engine);
        // The engine serves the build only; g is used long after it is gone.
        rm_treg_engine(engine, 0);
        return g;
    }();
    return built;
}

int compile(li_builder *b, li_builder_engine *e, uint32_t kind, const char *text)
{
    // Only a debugging build passes a rule id; at level 0 the compilers get LI_BUILDER_NONE.
    const uint32_t id = b->debug_level != 0 ? 12 : LI_BUILDER_NONE;
    // The target passes 0 to 15, so 10 to 15 wrap round to cases 0 to 5: a low nibble of 0x0c runs
    // case 2.
    switch (kind % 10) {
    case 0: return compile_concept_li_rule(b, e, "rule", text, 0, id, 0);
    case 1: return compile_concept_li_rule(b, e, "rule", text, 0, id, 1);
    case 2: return compile_coref_concept_li_rule(b, e, "rule", text, 0, id);
    case 3: return compile_concept_rule_li_rule(b, e, "rule", text, 0, id, get_concept_rule_kind_li_rule(0, text), 0);
    case 4: return compile_concept_rule_li_rule(b, e, "rule", text, 0, id, get_concept_rule_kind_li_rule(1, text), 1);
    case 5: return compile_predicate_rule_li_rule(b, e, "rule", text, 0, id, 1);
    case 6: return compile_sequence_li_rule(b, e, "rule", text, 0, id, 0);
    case 7: return compile_no_break_li_rule(b, e, "rule", text);
    case 8: return compile_internal_concept_li_rule(b, e, "rule", text, 1);
    default: return compile_concept_rule_li_rule(b, e, "rule", text, 0, id, get_concept_rule_kind_li_rule(0, text), 1);
    }
}

}  // namespace

QV_FUZZ_TARGET(li_rule_compile)
{
    // Byte 0 is read below, so an empty input must stop here. The limit counts that byte, which
    // leaves 0 to 4095 bytes of rule text.
    if (size < 1 || size > kMaxInput)
        return 0;
    qv_fuzz::quiet_errors();
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    tokenizer_o *tk = rule_tokenizer();
    ty *g = grammar();
    li_builder *b = init_li_builder();
    li_builder_engine *e = init_li_builder_engine();
    // Stays null when the engine is missing, so the test below covers e through state.
    li_parse_rule_idata *state = e != nullptr ? get_li_parse_rule_idata(e) : nullptr;
    if (tk == nullptr || g == nullptr || b == nullptr || state == nullptr) {
        rm_li_builder_engine(e, 0);
        rm_li_builder(b, 0);
        return 0;
    }
    state->grammar = g;
    set_tkzo_li_classifier_builder(b->classifier, tk);
    register_symbol_li_builder(b, "dog", LI_SYMBOL_CONCEPT);
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
    // The compilers take a C string, which would end at the first NUL, so such texts are skipped
    // instead of being compiled cut short.
    if (text.find('\0') == std::string::npos) {
        // The high nibble modulo 3: 0x25 gives level 2, 0x14 gives 1 and 0x30 gives 0.
        b->debug_level = (data[0] >> 4) % 3;
        // A start other than 0 lets the last check tell a count that was added to from one that
        // was overwritten.
        b->nb_sub_triggers = 5;
        compile(b, e, data[0] & 0x0f, text.c_str());
        if (get_nb_triggers_li_builder(b) > 0) {
            const uint32_t *first = get_trigger_sequence_li_builder(b, 0);
            // The length leaves out the end marker, which is why first[n] is read below. A stored
            // trigger of length 0 has no program pointer and traps.
            const uint32_t n = get_trigger_length_li_builder(b, 0);
            bool program = false;
            for (uint32_t k = 0; k < n && !program; k++)
                program = first[k] == LI_TOP_SET_PROG_POINTER;
            if (!program || first[n] != LI_TRIGGER_LONG_END)
                __builtin_trap();
        }
        // Either the count is untouched or it grew by the sets the parse state counted: with 2
        // sets, 5 and 7 pass and 6 traps. state was obtained from e, so this must run before e is
        // removed.
        if (b->nb_sub_triggers != 5 + state->nb_alternative_sets && b->nb_sub_triggers != 5)
            __builtin_trap();
    }
    rm_li_builder_engine(e, 0);
    rm_li_builder(b, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_rule_compile)
{
    sink.add(std::string("\x00") + "_TITLE:big dog");
    // 0x21 picks case 1 at debug level 2; the second group is left open.
    sink.add(std::string("\x21") + "the _c{ big dog } _c{ x");
    sink.add(std::string("\x12") + "_c{ the _ref[pet]{ dog }_P } _ref{ x }>");
    sink.add(std::string("\x03") + "(AND, \"a\", (OR, \"b\", (AND, \"c\", \"d\"), \"e\"), _TITLE:\"f g\")");
    sink.add(std::string("\x14") + "REMOVE_ITEM \"x\" (ALIGNED, \"a\", \"b\")");
    sink.add(std::string("\x25") + "(UNLESS, \"_x{ big }_a\", (OR, \"c\", (OR, \"d\", \"e\")))");
    sink.add(std::string("\x26") + "a _x{ big }> dog }_b cat");
    sink.add(std::string("\x07") + "Mr _c{ . } Smith");
    sink.add(std::string("\x18") + "_c{ a }>");
    sink.add(std::string("\x09") + "(SENT_3, \"_ref{ he }_F\", (OR, \"dog\", \"_c{ cat }\"))");
    // A closing brace with no opening one, for the coreference compiler at debug level 0.
    sink.add(std::string("\x02") + "dog } x");
}
