// Outside text as a question parsed with a small synonym dictionary, then its equivalents
// and the result's display. Seeds: questions that parse, that almost parse, and noise.
#include <cstdio>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvqa/syndic/syndic.h"
#include "qvqa/syndic/syndic_build.h"
#include "qvqa/syndic/syndic_engine.h"
#include "qvqa/syndic/syndic_result.h"
#include "qvqa/syndic/syndic_tkzo.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtkzo/qvtkzo_kinds.h"

namespace {

// The labels COUNTRY, LOC and PERSON are the ones the patterns in kEntries name, and LOC also
// stands in a seed as "<LOC>", so a renamed label has to change in all these places.
constexpr char kConcepts[] = "[COUNTRY] france\n[COUNTRY] spain\n[LOC] paris\n[LOC] new york\n[PERSON] obama\n";
// The digits tie a word of the first field to its counterpart in the second. In the first entry
// president3 and COUNTRY5 come back in swapped order, while who1, is2 and of4 have no counterpart.
constexpr char kEntries[] =
    "who1 is2 president3 of4 COUNTRY5;COUNTRY5 president3;Q;T;[T:AFF]\n"
    "name the president1 of COUNTRY2;COUNTRY2 president1;Q;T;[T:AFF]\n"
    "where1 is2 LOC3;LOC3 is2 located;Q;T;[T:AFF]\n"
    "LOC1 is2 located3;LOC1 is2 located3;Q;T;\n"
    "from1 LOC2 to3 LOC4;to3 LOC4 from1 LOC2;Q;T;\n"
    "where1 was2 PERSON3 born;PERSON3 was2 born in;Q;T;\n";
constexpr char kNoise[] = "the\nin\nof\n";

struct dictionary {
    concepts *extractor = nullptr;
    syndic *dic = nullptr;
    // The kinds are registered before the extractor is made, and a failure at any step leaves dic
    // null. The size given for kConcepts leaves out its closing zero byte.
    dictionary()
    {
        register_qvtkzo_kinds();
        register_syndic_tokenizer_kind();
        extractor = concepts_word_list::make_extractor(kConcepts, sizeof kConcepts - 1);
        qv_fuzz::TextFile entries(kEntries), noise(kNoise);
        if (extractor != nullptr && entries.ok() && noise.ok())
            dic = build_syndic(extractor, entries.path(), noise.path());
    }
    // The reverse of the building order: the dictionary goes first because it was built over the
    // extractor.
    ~dictionary()
    {
        rm_syndic(dic, 0);
        rm_concepts(extractor, 0);
    }
};

// Built on the first call and kept for the whole process, so inputs share one dictionary. A failed
// build is not tried again: the null stays and the target returns at once for each input.
const syndic *shared_dictionary()
{
    static dictionary made;
    return made.dic;
}

}  // namespace

QV_FUZZ_TARGET(syndic_question)
{
    qv_fuzz::quiet_errors();
    const syndic *dic = shared_dictionary();
    if (dic == nullptr)
        return 0;
    const std::string question = qv_fuzz::text_of(data, size);
    syndic_engine *engine = init_syndic_engine();
    syndic_result *result = init_syndic_result();
    if (engine != nullptr && result != nullptr && parse_syndic(result, question.c_str(), dic, engine) == 1) {
        // Runs only after a parse that returned 1, and before the display, so that the display
        // works on a result that already went through this step.
        generate_equic_syndic(result, dic, 1, engine);
        if (FILE *sink = std::fopen("/dev/null", "w")) {
            display_syndic_result(sink, result, dic, engine);
            std::fclose(sink);
        }
    }
    // Result and engine belong to this one input and are given back whether or not it parsed; the
    // shared dictionary stays.
    rm_syndic_result(result, 0);
    rm_syndic_engine(engine, 0);
    return 0;
}

QV_FUZZ_SEEDS(syndic_question)
{
    for (const char *q : {"who is president of france", "name the president of spain", "where is new york",
                          "from paris to new york", "where was obama born", "who is president of",
                          "president is who of france", "where is where is paris", "<LOC> is located", ""})
        sink.add(q);
}
