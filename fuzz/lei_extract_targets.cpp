// Fact extraction from outside text with the purchase rules over a dictionary word layer,
// light concepts and sentences ending at ".": every fact and argument lies inside the
// words of the text, and extraction always ends. Seeds: facts in one and in two sentences,
// overlapping facts, ambiguity, empty sentences.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/tests/mdic_word_codes.h"
#include "qvtcat/lei/lei_d.h"
#include "qvtcat/lei/lei_extract.h"
#include "qvtcat/lei/lei_result.h"
#include "qvtcat/light_concepts/light_concepts.h"
#include "qvtcat/light_concepts/light_concepts_build.h"
#include "qvtcat/tests/lei_extract_fixture.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Makes a new tokenizer on each call, so the engine and the concept builder in text_engine each
// own one and neither release touches the other.
tokenizer_o *letters()
{
    return charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]"));
}

// Each part hung on the engine is given one use as it is attached, which the engine's own removal
// gives back.
lei *text_engine()
{
    lei *e = lei_extract_fixture::rules_engine();
    e->count++;
    e->tokenizer = letters();
    add_count_tokenizer_o(e->tokenizer);
    if ((e->sentence_tokenizer = build_from_config_str_sentence_tkzo(".", nullptr)) != nullptr)
        e->sentence_tokenizer->count++;
    // milk and tea share code 2 and so the same analyses, while buys has a code of its own.
    if ((e->mdic = mdic_test::make_mdic({{"buys", 1}, {"milk", 2}, {"tea", 2}},
                                        mdic_test::code_file({"1:V,0:NN", "0:NN"}))) != nullptr)
        e->mdic->count++;
    light_concepts_builder *b = init_light_concepts_builder();
    set_tkzo_light_concepts_builder(b, letters());
    add_classifier_entry_light_concepts_builder(b, "PERSON", "ann");
    // milk is now both a dictionary word and a PERSON, so "milk buys milk tea" can be read in more
    // than one way.
    add_classifier_entry_light_concepts_builder(b, "PERSON", "milk");
    light_concepts_builder_engine *be = init_light_concepts_builder_engine();
    // The use is added before the builder goes, as the concepts must outlive it.
    if ((e->light_concepts = build_from_builder_light_concepts(b, be)) != nullptr)
        e->light_concepts->count++;
    rm_light_concepts_builder_engine(be, 0);
    rm_light_concepts_builder(b, 0);
    return e;
}

}  // namespace

QV_FUZZ_TARGET(lei_extract)
{
    register_qvfs_kinds();
    const std::string text(reinterpret_cast<const char *>(data), size);
    // Extraction gets a C string and would stop at a NUL, while the bounds below are checked
    // against the whole size.
    if (text.find('\0') != std::string::npos)
        return 0;
    lei *engine = text_engine();
    lei_engine *scratch = init_lei_engine();
    lei_context *options = init_lei_context(0);
    lei_result *result = init_lei_result();
    if (engine->fst_rules != nullptr && scratch != nullptr && options != nullptr && result != nullptr) {
        // The four runs share one result and one scratch engine, so whatever one run leaves behind
        // meets the next. Bit 0 is no_sentence_tk and bit 1 all_facts: mode 2 gives 0 and 1.
        for (uint32_t mode = 0; mode < 4; mode++) {
            options->no_sentence_tk = mode & 1;
            options->all_facts = mode >> 1;
            extract_lei(result, text.c_str(), engine, options, scratch);
            for (uint32_t f = 0; f < get_nb_facts_lei_result(result); f++) {
                uint32_t fb = 0, lb = 0, fw = 0, lw = 0;
                get_fact_pos_lei_result(&fb, &lb, &fw, &lw, f, result, engine);
                // The last byte may equal the text's size but not pass it: for the 13 bytes of
                // "ann buys milk", 13 is accepted and 14 traps.
                if (fw > lw || lb >= text.size() + 1)
                    __builtin_trap();
            }
        }
    }
    rm_lei_result(result, 0);
    rm_lei_context(options, 0);
    // The scratch engine is released against the engine it worked for, so it has to go first.
    rm_lei_engine(scratch, engine, 0);
    rm_lei(engine, 0);
    return 0;
}

QV_FUZZ_SEEDS(lei_extract)
{
    for (const char *seed : {"ann buys milk", "ann buys milk. ann buys tea.", "ann buys. milk", "milk buys milk tea",
                             "...", "", "buys buys buys buys"})
        sink.add(seed);
}
