// Grammar-rule tagging driven by outside bytes: they choose the grammar (per element an
// input and output label out of a small set, an operator id, a signed weight; a zero byte
// closes a rule) and the last bytes the sentence over words x and y. Whatever the rules,
// tagging ends, every relation joins items of the lattice and every item stays inside the
// sentence. Seeds: each operator over one word, the span operators, rules over their own
// output, chain markers.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvstd/qv_diag.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_gram.h"
#include "qvtcat/lei/lei_tag.h"
#include "qvtcat/tei/tei.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char *const kLabels[] = {"x", "y", ":N", ":V", "#wp", "NP", "r_a", ""};

// Three bytes an element: labels (low and high half of the first), operator, weight.
lei_gram *grammar_of(const uint8_t *data, size_t size)
{
    lei_gram *gram = init_lei_gram();
    if (gram == nullptr)
        return nullptr;
    for (size_t at = 0; at + 3 <= size; at += 3) {
        if (data[at] == 0) {
            close_lei_rule(gram, nullptr);
            at -= 2;
            continue;
        }
        add_elt_lei_gram(gram, kLabels[data[at] % 8], kLabels[(data[at] >> 4) % 8], data[at + 1] % 9,
                         static_cast<int8_t>(data[at + 2]));
    }
    return gram;
}

void check(const tei *lattice)
{
    for (uint32_t r = 0; r < lattice->relations->nb_relations; r++) {
        uint32_t source = 0, target = 0;
        int32_t type = 0;
        get_rel_info_tei(&source, &target, &type, r, lattice);
        if (source >= lattice->nb_items || target >= lattice->nb_items)
            __builtin_trap();
    }
    for (uint32_t i = 0; i < lattice->nb_items; i++) {
        const tei_item *item = get_item_tei(lattice, i);
        if (item->range->end.low > lattice->nb_words || item->range->start.low > item->range->end.low)
            __builtin_trap();
    }
}

}  // namespace

QV_FUZZ_TARGET(lei_tag)
{
    register_qvfs_kinds();
    qv_fuzz::quiet_errors();
    size_t words = size > 0 ? data[size - 1] % 6 : 1;
    std::string sentence;
    for (size_t w = 0; w < words; w++)
        sentence += (w % 3 == 2 ? "y " : "x ");
    lei_gram *gram = grammar_of(data, size > 0 ? size - 1 : 0);
    lei *engine = gram != nullptr ? lei_gram_to_lei(gram) : nullptr;
    rm_lei_gram(gram, 0);
    lei_engine *scratch = init_lei_engine();
    if (engine != nullptr && scratch != nullptr) {
        engine->count++;
        engine->tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
        add_count_tokenizer_o(engine->tokenizer);
        engine->mdic = mdic_test::make_mdic({{"x", 1}, {"y", 2}}, mdic_test::code_file({"1a:N,1a:V", "1b:N"}));
        if (engine->mdic != nullptr) {
            engine->mdic->count++;
            const qv_diag_sink previous = get_qv_diag_sink();
            set_qv_diag_sink([](uint32_t, const char *, size_t) {});
            set_string_tei(scratch->lattice, sentence.c_str());
            tag_lei(scratch->lattice, engine, scratch);
            set_qv_diag_sink(previous);
            check(scratch->lattice);
        }
    }
    rm_lei_engine(scratch, engine, 0);
    rm_lei(engine, 0);
    return 0;
}

QV_FUZZ_SEEDS(lei_tag)
{
    // Element bytes: label byte (input low half, output high half), operator, weight.
    const std::string seeds[] = {
        std::string("\x52\x01\x02", 3) + "\x03",                           // :N -> NP ADD 2
        std::string("\x50\x02\x01\x01\x03\x00", 6) + "\x04",               // x [ADD, y ADD]
        std::string("\x20\x05\x03\x01\x06\x05", 6) + "\x05",               // [ADDW ... ADDW]
        std::string("\x22\x01\x00", 3) + "\x02",                           // :N -> :N ADD: feeds itself
        std::string("\x04\x04\x05\x50\x02\x01\x04\x03\x00", 9) + "\x05",   // chain markers
    };
    for (const std::string &seed : seeds)
        sink.add(seed);
}
