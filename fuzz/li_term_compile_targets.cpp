// Quoted string arguments of operator rules from outside text, compiled by the plain and
// the coreference string compilers. The first byte of each line picks the compiler, the
// rule kind, the debug level and whether the rule is case-insensitive; the rest is the
// string. A compiled string must be one match (2 ... 3) and leave its term list behind.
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
#include "qvkowa/li_build/li_term_compile.h"
#include "qvkowa/li_classifier/li_classifier_builder.h"
#include "qvkowa/tests/pattern_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "rule_projects.h"

namespace {

// Compiles the lines of one input in turn, with one builder, engine, trigger and parse state for
// all of them, so what a line leaves behind is there for the next. The target sets these up and
// splits the text; compile_line() decodes the mode byte, runs one of the two compilers and traps
// if the result has the wrong shape. The term lists pile up in the engine's scratch, so each line
// is judged by how far it moved their size.
constexpr size_t kMaxInput = 8192;

// Built once and only read; one use is kept here so no builder frees it.
tokenizer_o *rule_tokenizer()
{
    // Built by the first input that gets here. A null result would be kept as well, and later
    // inputs would then leave at the target's null check.
    static tokenizer_o *tk = qv_fuzz::kept_pattern_tokenizer("[A-Za-z][A-Za-z0-9]*,2\n"
                                                             "[A-Za-z][A-Za-z]*@[A-Za-z]*,2\n"
                                                             "[:][A-Za-z][A-Za-z]*,2\n"
                                                             "_[A-Za-z][A-Za-z]*,2\n"
                                                             "_[A-Za-z][A-Za-z]*[{],6\n"
                                                             "_ref\\[[A-Za-z_]*\\][{],6\n"
                                                             "[}]_[A-Za-z],6\n"
                                                             "[}][>],6\n"
                                                             "[-{}()<>,;=!'/|.#$%&*+?^~\\[\\]],5\n"
                                                             "[ \t]+,1\n");
    return tk;
}

void compile_line(li_builder *b, li_builder_engine *e, li_parse_rule_idata *parse, li_trigger *t,
                  const std::string &line)
{
    // The fields overlap, since the two modulo values use more than their own bits. 0x44 is 68:
    // kind 68 % 3 = 2, the coreference bit is set, debug level 8 % 3 = 2, the case bit is clear
    // and bit 6 passes "title".
    const auto mode = static_cast<uint8_t>(line[0]);
    const std::string text = line.substr(1);
    parse->kind = static_cast<int32_t>(mode % 3);
    parse->coref = (mode >> 2) & 1;
    b->debug_level = (mode >> 3) % 3;
    // Nothing here takes this back, and the builder is shared, so a later line without the bit
    // still runs on a builder where it was set.
    if ((mode >> 5) & 1)
        set_cis_match_concept_li_builder(b, "rule");
    const char *fields = (mode >> 6) & 1 ? "title" : nullptr;
    li_term_scratch *s = get_term_scratch_li_builder_engine(e);
    if (s == nullptr)
        return;
    // Taken before the compile: it is both the size a failed line must leave and the index where a
    // compiled line's list must start.
    const size_t lists_before = s->term_lists.size();
    const int done = parse->coref != 0 ? match_coref_string_to_li_trigger(t, text.c_str(), fields, b, e, parse)
                                       : match_string_to_li_trigger(t, text.c_str(), fields, b, e, parse);
    // A string that does not compile is allowed, but it must not leave a partial term list behind.
    if (done == 0) {
        if (s->term_lists.size() != lists_before)
            __builtin_trap();
        return;
    }
    const int32_t *ops = get_pointer_dl_tab(t->ops);
    // The count is tested first, so the first and last elements are read only when there are at
    // least two.
    if (t->nb_ops < 2 || ops[0] != LI_TOP_START_MATCH || ops[t->nb_ops - 1] != LI_TOP_END_MATCH)
        __builtin_trap();
    // A list is its count followed by that many entries, and exactly one may be added. If the size
    // was 4 and is now 8, term_lists[4] must be 3, as 3 + 4 + 1 = 8.
    if (s->term_lists.size() <= lists_before || s->term_lists[lists_before] + lists_before + 1 != s->term_lists.size())
        __builtin_trap();
}

}  // namespace

QV_FUZZ_TARGET(li_term_compile)
{
    if (size > kMaxInput)
        return 0;
    qv_fuzz::start_rule_target();
    register_qvcl_kinds();
    tokenizer_o *tk = rule_tokenizer();
    li_builder *b = init_li_builder();
    li_builder_engine *e = init_li_builder_engine();
    li_trigger *t = init_li_trigger();
    d_string *name = init_d_string(16);
    if (tk == nullptr || b == nullptr || e == nullptr || t == nullptr || name == nullptr) {
        free_d_string(name);
        // t->owner is read before the call, so a null trigger has to be skipped here.
        if (t != nullptr)
            rm_li_trigger(t, t->owner);
        rm_li_builder_engine(e, 0);
        rm_li_builder(b, 0);
        return 0;
    }
    set_tkzo_li_classifier_builder(b->classifier, tk);
    // The same "rule" is the registered concept, the parse state's concept name and the name given
    // to the case setting, so the three must change together.
    register_symbol_li_builder(b, "rule", LI_SYMBOL_CONCEPT);
    register_symbol_li_builder(b, "dog", LI_SYMBOL_CONCEPT);
    strcpy_d_string(name, "rule");
    // Starts zeroed and only borrows the builder, engine and name, so these must outlive the loop.
    // kind and coref are set again for each line.
    li_parse_rule_idata parse{};
    parse.builder = b;
    parse.engine = e;
    parse.named = 1;
    parse.concept_name = name;
    const std::string input(reinterpret_cast<const char *>(data), size);
    for (size_t at = 0; at < input.size();) {
        size_t end = input.find('\n', at);
        if (end == std::string::npos)
            end = input.size();
        const std::string line = input.substr(at, end - at);
        at = end + 1;
        // compile_line() reads line[0], so empty lines must not reach it. A mode byte alone is
        // accepted and compiles an empty string.
        if (!line.empty() && line.find('\0') == std::string::npos)
            compile_line(b, e, &parse, t, line);
    }
    free_d_string(name);
    rm_li_trigger(t, t->owner);
    rm_li_builder_engine(e, 0);
    rm_li_builder(b, 0);
    return 0;
}

QV_FUZZ_SEEDS(li_term_compile)
{
    // The mode bytes cover both compilers, the three kinds and debug levels, a field list and
    // a case-insensitive rule.
    sink.add("\x40the _c{ big dog }>\n"
             "\x50_who{ bob }_S likes _what{ tea }_O\n"
             "\x52" "dog } big\n");
    // 0x44 and 0x54 both have the coreference bit set; they give kinds 2 and 0 and debug levels 2
    // and 1.
    sink.add("\x44Mary met _ref{ she }_F\n"
             "\x44_c{ Mary _ref[dog]{ it }_P met }\n"
             "\x44she } _ref{ it }\n"
             "\x54_ref{ she }>\n");
    // The literal is split after \x60 because B is a hex digit and would be taken into the escape.
    // 0x60 sets the case bit; the two lines after it do not.
    sink.add("\x60" "Big DOG run@V :N _w\n"
             "\x02unless dog\n"
             "\x12guarded _c{ dog }\n");
}
