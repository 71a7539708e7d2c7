// German compound analysis over outside words: every line of the input analysed, stemmed and
// looked up with one small germanic dictionary (made once, then only read), hyphens, upper
// case, Latin-1 bytes and empty lines included. The first line may also switch on the
// dictionary's optional tables, as a loaded dictionary may have them.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvmrph/mdic/mdic_germanic.h"
#include "qvmrph/mdic/mdic_germanic_loops.h"
#include "qvmrph/mdic/mdic_germanic_stem.h"
#include "qvmrph/morph_result.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_string.h"

using qv_fuzz::MemFile;

namespace {

// The numbers after the commas run from 0 to 5 and pick a line of codes in kCodes, counted from 0:
// fahrt,2 gets 0:N.F, laufen,4 gets 2e:V.INF, and !zzz,5 the empty last line.
const char kList[] = "!bank,3\n!fahrt,2\n!haus,0\n!laufen,4\n!tor#,1\n!tor,1\n!zzz,5\nauto#,0\nauto,0\n"
                     "bahnhof,0\nbank,3\nfahrt,2\nhaus#,0\nhaus,0\nlaufen,4\nqqq#,0\nschiff#f,0\nschiff,0\n"
                     "tor,1\n";
const char kCodes[] = "6\n16\n0:N\n0:N.M\n0:N.F\n0:N.F,0:N.M\n2e:V.INF\n\n";

// Turns the list into an automaton in stages, each fed by the one before: the plain list, the form
// with loops, then the determinized one the dictionary is built on. A failed stage leaves a null
// that the next one tests, so the result is a finished dictionary or null.
mdic *make_dictionary()
{
    set_no_dicnum_trace(1);
    MemFile list(reinterpret_cast<const uint8_t *>(kList), sizeof kList - 1);
    at_l13 *a = dicnum_aut(list.get(), ',', 65536, DICT_WORD_NUMBER);
    if (a == nullptr)
        return nullptr;
    fso *source = at_l13_to_fsobject(a);
    fso *loops = source != nullptr ? make_german_loops_fso(source) : nullptr;
    rm_fsobject(source);
    fso *words = loops != nullptr ? det_fsobject(nullptr, loops, 1) : nullptr;
    rm_fsobject(loops);
    if (words == nullptr)
        return nullptr;
    MemFile codes(reinterpret_cast<const uint8_t *>(kCodes), sizeof kCodes - 1);
    // On success the dictionary goes on using words, so they are released here only when it could
    // not be made.
    mdic *md = mk_mdic_from_fso(words, codes.get(), nullptr);
    if (md == nullptr) {
        rm_fsobject(words);
        return nullptr;
    }
    md->germanic = 1;
    return md;
}

}  // namespace

QV_FUZZ_TARGET(germanic_words)
{
    qv_fuzz::quiet_errors();
    // Made on the first input and kept for the process. A null from a failed build is kept too,
    // and later inputs then return at once.
    static mdic *md = make_dictionary();
    if (md == nullptr)
        return 0;
    mrph_engine *engine = init_mrph_engine();
    morph_result *result = init_morph_result();
    d_string *factors = init_d_string(16), *analyses = init_d_string(16), *out = init_d_string(16);
    mdic_context *context = load_config_mdic_context(nullptr);
    if (engine != nullptr && result != nullptr && factors != nullptr && analyses != nullptr && out != nullptr &&
        context != nullptr) {
        const std::string text(reinterpret_cast<const char *>(data), size);
        size_t start = 0;
        // With <= an empty input still gives one empty word, and so does the end of a text after
        // its last newline: "a\n" gives "a" at start 0, "" at start 2, and stops at 3.
        for (int line = 0; start <= text.size(); line++) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string word = text.substr(start, end - start);   // up to an inner NUL
            const char *w = word.c_str();
            for (int split = 0; split < 2; split++) {
                (void)analyze_gcompound_internal_mdic(factors, analyses, w, md, engine, split, line & 1, line & 2);
                (void)analyze_gcompound_internal_mdic_words_only(factors, analyses, w, md, engine, split, 1, 0);
                (void)analyze_gcompound_mdic_old(factors, analyses, w, md, engine, split);
            }
            (void)lookup_g_word_mdic(out, w, md, engine);
            (void)istem_germanic_mdic(out, w, md, 0, engine);
            (void)istem_2_germanic_mdic(out, w, md, 0, engine);
            (void)get_root_expansions_mdic(out, w, md, context, engine);
            (void)lookup_word_germanic_mdic_morph_result(result, w, md, nullptr, engine);
            for (uint32_t i = 0; get_root_morph_result(out, result, i) != nullptr; i++)
                (void)get_pps_morph_result(out, result, i);
            start = end + 1;
        }
    }
    rm_mdic_context(context, 0);
    free_d_string(factors);
    free_d_string(analyses);
    free_d_string(out);
    rm_morph_result(result, 0);
    rm_mrph_engine(engine, 0);
    return 0;
}

QV_FUZZ_SEEDS(germanic_words)
{
    // Schiffahrt has one f fewer than schiff plus fahrt, the case of the list's schiff#f.
    sink.add("Haustor\nhau-stor\nauto-bahn\nSchiffahrt\nhaustorbank\nqqqzzz\n");
    sink.add("hauslaufen\n-haus\nhaus-\n\nbahnhof\nh\xe4user\n");
}
