// Fact engine building from outside text: builder configuration files read into their
// attributes, and fact grammar lines parsed and compiled. Seeds: configuration files with
// every key and noise, and grammar lines of every element form.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvltk/parse_repository.h"
#include "qvltk/ty.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/lei/lei_builder.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_gram.h"
#include "zade/at_val.h"

namespace {

void ensure_repository()
{
    qv_fuzz::quiet_errors();
    if (get_parse_repository() == nullptr)
        create_parse_repository();
}

// The compiled tables must describe exactly the grammar's rules.
void check_compiled(const lei_gram *gram, const lei *engine)
{
    if (engine->nb_rules != gram->nb_rules)
        __builtin_trap();
    uint32_t expected = 0;
    for (uint32_t r = 0; r < engine->nb_rules; r++) {
        const uint32_t start = engine->rule_starts[r], length = engine->rule_lengths[r];
        if (start != expected || start + length >= engine->nb_elements ||
            engine->element_inputs[start + length] != QV_END_OF_LIST)
            __builtin_trap();
        expected = start + length + 1;
    }
    if (expected != engine->nb_elements)
        __builtin_trap();
}

}   // namespace

// Outside bytes as a configuration file: every value kept holds no line end.
QV_FUZZ_TARGET(lei_builder_config)
{
    qv_fuzz::quiet_errors();
    qv_fuzz::TempFile file(data, size);
    if (!file.ok())
        return 0;
    lei_builder *builder = make_from_config_file_lei_builder(file.path());
    if (builder == nullptr)
        return 0;
    for (uint32_t i = 0; i < nb_attributes_at_val(builder->attributes); i++) {
        const char *name = get_attribute_at_val(builder->attributes, i);
        const char *value = name != nullptr ? get_info_value_at_val(name, builder->attributes) : nullptr;
        if (value != nullptr && (std::strchr(value, '\n') != nullptr))
            __builtin_trap();
    }
    rm_lei_builder(builder, 0);
    return 0;
}

QV_FUZZ_SEEDS(lei_builder_config)
{
    sink.add("TOKENIZER: tk\r\nSENTENCE_TOKENIZER:s\nMDIC:m\nGRAM:g\nCONCEPTS:c\nHNTAGGER:h\n"
             "SSEMDB:db\nFSRULES:f\nDERIVED_FIRSTNAMES:n\nNH_HISTORY_RULES:r\n");
    sink.add("# noise\nGRAM:\nGRAM:second\n MDIC:x\nTOKENIZER");
}

// Outside bytes as grammar lines, parsed and compiled.
QV_FUZZ_TARGET(lei_gram)
{
    ensure_repository();
    const qv_diag_sink previous = get_qv_diag_sink();
    if (!qv_fuzz::verbose())
        set_qv_diag_sink([](uint32_t, const char *, size_t) {});   // every refused line is warned of
    const std::string text = qv_fuzz::text_of(data, size);
    ty *grammar = build_ty_lei_gram();
    ty_engine *parser = init_ty_engine();
    lei_gram *gram = init_lei_gram();
    if (grammar != nullptr && parser != nullptr && gram != nullptr) {
        size_t at = 0;
        while (at <= text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            parse_line_lei_gram(gram, text.substr(at, end - at).c_str(), grammar, parser);
            at = end + 1;
        }
        if (lei *engine = lei_gram_to_lei(gram)) {
            check_compiled(gram, engine);
            rm_lei(engine, 0);
        }
    }
    rm_lei_gram(gram, 0);
    rm_ty_engine(parser, 0);
    rm_ty(grammar, 0);
    set_qv_diag_sink(previous);
    return 0;
}

QV_FUZZ_SEEDS(lei_gram)
{
    sink.add("a/x/[ADD/5 b//ADD]/\nc///\na//ADD/1 b///\n");
    sink.add("w/o/ADDW/3 w//[ADDW]/ w///7 w//ADD_FACTI/ bad/x//\n/// x");
}
