// Readers of the misuse check: its body from a stream and its file behind the header.
// Whatever loads checks a few sentences.
#include <string>

#include "fuzz_support.h"
#include "sample_seeds.h"
#include "thesaurus_samples.h"
#include "qvcl/classifier.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvthsrs/thesaurus.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "zedaziz/thsrs_speller/thsrs_speller.h"

using qv_fuzz::Selected;
using qv_fuzz::select_reader;
using qv_fuzz::TextFile;

namespace {

// The sentences hold the first word of a sample entry where a sample phrase has the second: "a
// peace of cake" against peace|piece and piece/of/cake. A lone word and an empty text are the
// short cases.
void use_thsrs_speller(const thsrs_speller *ts)
{
    tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-zA-Z]"));
    d_string *phrase = init_d_string(16);
    dl_tab *span = init_dl_tab(2);
    // If one of the three could not be made, the checks are skipped and only the clean-up runs.
    if (tk != nullptr && phrase != nullptr && span != nullptr)
        for (const char *text : {"a peace of cake", "over their", "see you next weak", "peace", ""})
            (void)check_misuse_str_thsrs_speller(phrase, span, text, tk, ts);
    free_dl_tab(span);
    free_d_string(phrase);
    rm_tokenizer_o(tk, 0);
}

// A small record: a thesaurus of three entries and phrases.
thsrs_speller *seed_thsrs_speller()
{
    static const char *const words[3] = {"peace", "their", "weak"};
    // "peace|piece;" and "their|there;" take 12 bytes each, which gives the offsets 0, 12 and 24.
    thesaurus *th = qv_fuzz::small_thesaurus("peace|piece;their|there;weak|week;", "0\n12\n24\n", words);
    if (th == nullptr)
        return nullptr;
    set_trace_build_classifier(0);
    // One phrase a line: '/' parts its words and ',' sets off the number, matching the separators
    // passed to the classifier build.
    const TextFile phrases("piece/of/cake,1\nover/there,1\nnext/week,1\n");
    classifier *cl = build_classifier_with_strings(phrases.path(), '/', ',', 1);
    if (cl == nullptr) {
        rm_thesaurus(th);
        rm_classifier(cl, 0);
        return nullptr;
    }
    // Both parts go into the record and are not released here; the caller removes only the record.
    return build_thsrs_speller(th, cl);
}

enum ThsrsSpellerReader : unsigned { THSRS_SPELLER_BODY, THSRS_SPELLER_FILE, THSRS_SPELLER_READERS };

}  // namespace

QV_FUZZ_TARGET(thsrs_speller)
{
    // The record contains a thesaurus, so its reader needs the same automaton kinds registered
    // first.
    qv_fuzz::register_thesaurus_kinds();
    Selected s;
    if (!select_reader(data, size, THSRS_SPELLER_READERS, &s))
        return 0;
    // read_stream_or_file gives selection 0 to the stream reader, so reordering the enum would
    // pair seeds with the wrong reader.
    static_assert(THSRS_SPELLER_BODY == 0, "reader 0 takes the stream");
    thsrs_speller *ts = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_thsrs_speller(in); }, [](const char *path) { return load_thsrs_speller(path); });
    if (ts != nullptr) {
        use_thsrs_speller(ts);
        rm_thsrs_speller(ts, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(thsrs_speller)
{
    qv_fuzz::register_thesaurus_kinds();
    thsrs_speller *ts = seed_thsrs_speller();
    // When the sample cannot be built the target simply gets no seeds.
    if (ts == nullptr)
        return;
    qv_fuzz::add_stream_and_file_seeds(sink, 1, THSRS_SPELLER_TYPE,
                                       [&](FILE *f) { return write_thsrs_speller(f, ts) == 1; });
    rm_thsrs_speller(ts, 0);
}
