// Outside text through the five-step stemmer, the rule stemmer's evaluation group lines and
// the morphological word splitter, over one small dictionary made once per process.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_alg_eval.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvmrph/porter_stemmer.h"
#include "qvmrph/word_spitter_morph.h"
#include "qvstd/d_string.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::MemFile;

namespace {

MemFile text_stream(const char *text)
{
    return MemFile(reinterpret_cast<const uint8_t *>(text), strlen(text));
}

// ax, ay and bz have the roots a, a and b; x has the analyses a:N, a:V and b:N; motor and
// run are their own roots. Kept for the process, with a use held so no splitter frees it.
mdic *small_dictionary()
{
    static mdic *md = [] {
        at_l13 *a = nullptr;
        {
            MemFile list = text_stream("ax,0\nay,0\nbz,0\ncq,1\nmotor,2\nrun,2\nx,3\n");
            a = lst_atl13(list.get(), 1, ',', 8);
        }
        fso *editable = a != nullptr ? at_l13_to_fsobject(a) : nullptr;
        fso *packed = editable != nullptr ? at_l13_fso_to_at_dir_13_fso(editable) : nullptr;
        rm_fsobject(editable);
        if (packed == nullptr)
            return static_cast<mdic *>(nullptr);
        MemFile codes = text_stream("4\n100\n1:N\n1:V\n0:N\n1a:N,1a:V,1b:N\n");
        mdic *made = mk_mdic_from_fso(packed, codes.get(), nullptr);
        if (made != nullptr)
            made->count++;
        return made;
    }();
    return md;
}

// Letters and digits make tokens. Kept for the process like the dictionary.
tokenizer_o *small_tokenizer()
{
    static tokenizer_o *tk = [] {
        register_qvtkzo_kinds();
        tokenizer_o *made = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
        if (made != nullptr)
            add_count_tokenizer_o(made);
        return made;
    }();
    return tk;
}

}  // namespace

// The input up to its first NUL is one word: stemmed in place, then by get_stem without and
// with the dictionary check.
QV_FUZZ_TARGET(porter_stemmer)
{
    qv_fuzz::quiet_errors();
    const std::string all = qv_fuzz::text_of(data, size);
    std::string word = all.substr(0, all.find('\0'));
    std::string copy = word;
    (void)Stem(copy.data());
    d_string *out = init_d_string(8);
    if (out != nullptr) {
        (void)get_stem(out, word.c_str(), small_dictionary(), 0, nullptr, 0);
        (void)get_stem(out, word.c_str(), small_dictionary(), 0, nullptr, 1);
        (void)get_stem(out, word.c_str(), nullptr, 0, nullptr, 1);
        free_d_string(out);
    }
    return 0;
}

QV_FUZZ_SEEDS(porter_stemmer)
{
    for (const char *word : {"caresses", "ponies", "relational", "generalizations", "hopefulness", "sky", "a",
                             "motoring", "Running", "x1y", "feed", "agreed", "controll", "triplicate", ""})
        sink.add(word);
}

// Each line of the input (cut at a NUL inside it) is one evaluation group line.
QV_FUZZ_TARGET(mdic_alg_eval)
{
    qv_fuzz::quiet_errors();
    const mdic *md = small_dictionary();
    if (md == nullptr)
        return 0;
    const std::string all = qv_fuzz::text_of(data, size);
    for (size_t at = 0; at <= all.size();) {
        size_t end = all.find('\n', at);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = all.substr(at, end - at);
        (void)count_conflations_mdic_alg(line.c_str(), md);
        at = end + 1;
    }
    return 0;
}

QV_FUZZ_SEEDS(mdic_alg_eval)
{
    sink.add("s,ax:3,ay:1,bz:2\ns,ax:5\ns,ax:1,ay:9\ns,unknown:1,other:1\nno comma\n");
    sink.add("s,x:2,ax:1,motor:4\n");
    sink.add("s,ax:,ay:x,:3,,bz\n");
}

// The input is the text file, split in each mode over the dictionary and in the stemming
// mode without one; each spitter is restarted once and drained again.
QV_FUZZ_TARGET(word_spitter_morph)
{
    qv_fuzz::quiet_errors();
    tokenizer_o *tk = small_tokenizer();
    mdic *md = small_dictionary();
    if (tk == nullptr || md == nullptr)
        return 0;
    struct run {
        mdic *dictionary;
        int32_t mode;
    };
    for (const run &r : {run{md, WSPM_CANONICAL}, run{md, WSPM_TAGS}, run{md, WSPM_CHECKED_STEM},
                         run{md, WSPM_STEM}, run{nullptr, WSPM_STEM}}) {
        MemFile in(data, size);
        word_spitter_morph *w = init_word_spitter_morph_from_tokenizer_o_file(tk, in.get(), r.dictionary, r.mode);
        if (w == nullptr)
            continue;
        for (int pass = 0; pass < 2; pass++) {
            while (spit_word_spitter_morph(w) != nullptr) {
            }
            restart_wsp_morph(w);
        }
        rm_word_spitter_morph(w, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(word_spitter_morph)
{
    sink.add("x motor run\nunknown x, ax\n\nmotoring 12 runs\n");
    sink.add("ax ay bz cq");
    sink.add(std::string("x\0run\n", 6));
}
