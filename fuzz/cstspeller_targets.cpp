// Readers of the context-sensitive speller: its stored form from a stream and a saved file
// by its path, and the rule lines of outside text, both as a configuration file and line by
// line into a builder over a small tagger. What is read matches a few texts, so a table or
// an automaton that lets a vote leave its rows would show.
#include <string>

#include "fuzz_support.h"
#include "sample_seeds.h"
#include "tagger_samples.h"
#include "qvstd/line_reader.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/htagger/htagger.h"
#include "zedaziz/cstspeller/cstspeller.h"
#include "zedaziz/cstspeller/cstspeller_build.h"
#include "zedaziz/cstspeller/cstspeller_result.h"

using qv_fuzz::MemFile;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::TempFile;

namespace {

const char kRules[] = "_QVW_/:NN$their$there/they're$100\n_QVW_/:VBZ$there$their$100\n"
                      ":JJR/_QVW_$than$then$150\na\\$b/_w/_QVW_$to$too$-5\n_w/_w$to$too$1\n";

void use_cstspeller(const cstspeller *s)
{
    cstspeller_engine *engine = init_cstspeller_engine();
    cstspeller_result *result = init_cstspeller_result();
    cstspeller_context *context = init_cstspeller_context();
    if (engine != nullptr && result != nullptr && context != nullptr)
        for (const char *text : {"", "there car is big", "their is then the too to", "a$b x too", "\xff there"}) {
            (void)match_cstspeller(result, text, s, context, engine);
            for (uint32_t i = 0; i < get_nb_suggestions_cstspeller_result(result); i++)
                (void)get_suggested_word_cstspeller_result(result, i);
        }
    rm_cstspeller_context(context, 0);
    rm_cstspeller_result(result, 0);
    rm_cstspeller_engine(engine, 0);
}

// A wrapped tagger over a dictionary of the rules' words; null when it failed.
htagger *sample_tagger()
{
    qv_fuzz::register_tagger_kinds();
    hntagger *inner = qv_fuzz::hntagger_over_dic("the,:DT\nthere,:EX\ntheir,:PRPS\ncar,:NN\nis,:VBZ\n"
                                                 "bigger,:JJR\nthen,:RB\nthan,:IN\nto,:TO\ntoo,:RB\n");
    return inner != nullptr ? hntagger_to_htagger(inner) : nullptr;
}

// The speller of the rule lines over the sample tagger; null when no rule was kept.
cstspeller *speller_of_lines(FILE *in)
{
    htagger *tagger = sample_tagger();
    acquire_htagger(tagger);   // ours until the speller holds its own use
    cstspeller_builder *b = init_cstspeller_builder();
    cstspeller_builder_engine *e = init_cstspeller_builder_engine();
    cstspeller *s = nullptr;
    if (b != nullptr && e != nullptr) {
        set_components_cstspeller_builder(b, nullptr, nullptr, tagger);
        line_reader lines(in);
        while (lines.next())
            (void)add_rule_cstspeller_builder(b, lines.text(), e);
        s = build_cstspeller_from_builder(b, e);
    }
    rm_cstspeller_builder(b);
    rm_cstspeller_builder_engine(e, 0);
    rm_htagger(tagger, 0);
    return s;
}

}   // namespace

QV_FUZZ_TARGET(cstspeller_file)
{
    qv_fuzz::register_tagger_kinds();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    cstspeller *c = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_cstspeller(in); }, [](const char *path) { return load_cstspeller(path); });
    if (c != nullptr) {
        use_cstspeller(c);
        rm_cstspeller(c, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(cstspeller_file)
{
    MemFile rules(reinterpret_cast<const uint8_t *>(kRules), sizeof kRules - 1);
    cstspeller *c = speller_of_lines(rules.get());
    if (c == nullptr)
        return;
    qv_fuzz::add_stream_and_file_seeds(sink, 1, CSTSPELLER_TYPE, [&](FILE *f) { return write_cstspeller(f, c) == 1; });
    rm_cstspeller(c, 0);
}

QV_FUZZ_TARGET(cstspeller_rules)
{
    qv_fuzz::register_tagger_kinds();
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    cstspeller *c = nullptr;
    if (s.which == 0) {
        MemFile in(s.data, s.size);
        c = speller_of_lines(in.get());
    } else {
        TempFile config(s.data, s.size);
        c = build_cstspeller_from_config(config.path());
    }
    if (c != nullptr) {
        use_cstspeller(c);
        rm_cstspeller(c, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(cstspeller_rules)
{
    sink.add(selected(0, kRules));
    sink.add(selected(0, "bad\n$x$y$1\na//b$c$d$2\n_QVW_$too$to/$3\n"));
    sink.add(selected(1, std::string("build_mode: debug\nunknown\n\n") + kRules + "# c\n\n  x$y$z$1\n"));
    sink.add(selected(1, std::string("_QVW_$to$too$1\n") + kRules));
}
