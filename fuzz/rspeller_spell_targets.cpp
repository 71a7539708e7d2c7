// Fuzz target of the dictionary speller's spelling run: any bytes as a query, in either mode
// with any context, over a small speller with every list; then the edit distance between
// the query's first two words. The segments must lie inside the query's words and text.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "speller_samples.h"
#include "qvcl/classifier.h"
#include "zedaziz/rspeller/rspeller.h"
#include "zedaziz/rspeller/rspeller_result.h"
#include "zedaziz/rspeller/rspeller_spell.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core_build.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_tokenizer.h"

using qv_fuzz::MemFile;

namespace {

// "notebook" and "book" are words but "note" is not, so the query "note book" has a natural merge.
// "coal" and "coat" differ by one letter and compete as corrections.
const char *const kWords[] = {"a", "an", "and", "book", "cat", "coal", "coat", "new", "notebook", "the", "york"};
const char kPhase[] = "1\t0\tmandatory\n1\t0\tdo_insertion\n1\t0\tdo_deletion\n1\t0\tdo_transposition\n"
                      "1\t0\tdo_replacement\n1.5\t0\tthreshold\n";

// The temporary file lasts only until this function returns, so the list has to be fully built
// from it by then.
classifier *sample_list(const char *text, int patterns)
{
    qv_fuzz::TempFile source(reinterpret_cast<const uint8_t *>(text), strlen(text));
    set_trace_build_classifier(0);
    return build_classifier_with_strings(source.path(), '/', ',', patterns);
}

// One dictionary speller for the process: a small core, one phase, every list.
rspeller *sample_rspeller()
{
    // The static initialiser runs once, on the first input, and later inputs share the result. The
    // caller gets it as const, since a change made by one input would make the next depend on it.
    static rspeller *rs = [] {
        qv_fuzz::start_spellers();
        speller *sp = new_speller();
        speller_core *core = build_speller_core(kWords, sizeof kWords / sizeof kWords[0], english_phonetic_code, 1);
        rspeller *made = init_rspeller();
        // A failed setup aborts instead of returning, as the target would otherwise run without
        // testing anything.
        if (sp == nullptr || core == nullptr || made == nullptr || set_core_speller(sp, core) == 0)
            std::abort();
        // The minus one leaves the string's closing zero out of the phase text.
        MemFile phase(reinterpret_cast<const uint8_t *>(kPhase), sizeof kPhase - 1);
        set_phase_speller(sp, read_ascii_speller_phase(phase.get()), 0);
        made->ts = init_thread_speller(sp, nullptr);
        if (made->ts == nullptr)
            std::abort();
        made->ts->count++;
        made->ts->phrases = sample_list("yrok,york\ncta,cat::coat:\n", 0);
        // Each row names a member of the record through a member pointer, so one loop can build,
        // store and check every list. A new list needs only a new row.
        struct {
            classifier *rspeller::*slot;
            const char *text;
            int patterns;
        } const lists[] = {
            {&rspeller::variations, "cat,cats:kat\nyork,yorks\n", 0},
            {&rspeller::simple_freq, "cat,12\ncoat,40\n", 0},
            {&rspeller::user_simple_freq, "coal,20\n", 0},
            {&rspeller::compound_freq, "york,new/_x;40:_x/_x;2:/;\nnote book,note/book;3\n", 0},
            {&rspeller::user_compound_freq, "cat,_x/coat;7\n", 0},
            {&rspeller::compound_predefined, "new/yrok,new york:\n", 1},
            {&rspeller::blacklist, "coal,1\n", 1},
        };
        for (const auto &l : lists)
            if ((made->*l.slot = sample_list(l.text, l.patterns)) == nullptr)
                std::abort();
        // The flag is kept apart from the list pointer and has to agree with it.
        made->has_blacklist = 1;
        made->restrict_whitespace = 1;
        return made;
    }();
    return rs;
}

}  // namespace

// Input: a switch byte (1 suggest mode, 2 merges, 4 simple spelling, 8 correct to phrase),
// the minimum word length byte (taken modulo 8), then the query, cut at its first zero byte.
QV_FUZZ_TARGET(rspeller_spell)
{
    // Two bytes of settings are required. An input of exactly two is valid and spells the empty
    // query.
    if (size < 2)
        return 0;
    const rspeller *rs = sample_rspeller();
    const uint8_t switches = data[0];
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    // Cuts the string to what the speller sees through c_str(), because the check on end below
    // relies on size(). For the bytes "ab", zero, "cd" the size becomes 2, so end may be at most
    // 1.
    text.resize(strlen(text.c_str()));
    rspeller_engine *engine = init_rspeller_engine();
    rspeller_context *context = init_rspeller_context();
    rspeller_result *result = init_rspeller_result();
    if (engine != nullptr && context != nullptr && result != nullptr) {
        context->min_word_length = data[1] % 8;
        context->enable_merges = (switches & 2) != 0;
        context->simple_spelling = (switches & 4) != 0;
        context->correct_to_phrase = (switches & 8) != 0;
        const int done = (switches & 1) != 0
            ? suggest_correct_string_rspeller(result, text.c_str(), rs, context, engine)
            : spell_string_rspeller(result, text.c_str(), rs, context, engine);
        // Every query, the empty one included, has to be handled with a result of 1.
        if (done != 1)
            std::abort();
        const uint32_t n = get_nb_words_rspeller_result(result);
        for (uint32_t i = 0; i < get_nb_incorrect_rspeller_result(result); i++) {
            int32_t first = 0, last = 0, start = 0, end = 0;
            get_word_pos_rspeller_result(&first, &last, i, result);
            get_pos_rspeller_result(&start, &end, i, result);
            // Both ranges are inclusive. In "new yrok city" a segment for "yrok" would be words 1
            // to 1 and characters 4 to 7, within 3 words and 13 characters. The signs are tested
            // first, so the casts to unsigned never see a negative number. A segment without a
            // suggestion also counts as a failure.
            if (first < 0 || first > last || static_cast<uint32_t>(last) >= n || start < 0 || start > end ||
                static_cast<size_t>(end) >= text.size() || nb_suggestions_rspeller_result(i, result) == 0)
                std::abort();
        }
        if (n >= 2) {
            const std::string u = get_word_rspeller_result(result, 0), v = get_word_rspeller_result(result, 1);
            const float d = get_edit_distance_rspeller(u.c_str(), v.c_str(), rs, context, engine);
            // NaN needs its own test, because every ordering comparison with it is false and it
            // would pass as not negative. The no-distance value is exempt from the sign check.
            if (std::isnan(d) || (d != RSPELLER_NO_DISTANCE && d < 0.0f))
                std::abort();
        }
    }
    rm_rspeller_engine(engine, 0);
    rm_rspeller_result(result, 0);
    rm_rspeller_context(context, 0);
    return 0;
}

QV_FUZZ_SEEDS(rspeller_spell)
{
    // Builds the input in the order the target reads it: switches, minimum word length, query.
    const auto seed = [&](uint8_t switches, uint8_t min_length, const std::string &text) {
        sink.add(std::string(1, static_cast<char>(switches)) + static_cast<char>(min_length) + text);
    };
    // This seed and the next differ only in bit 0, so the same merge is tried in spelling and in
    // suggest mode.
    seed(2, 2, "note book");
    seed(3, 2, "note book");
    seed(0, 1, "new yrok city");
    seed(1, 1, "new yrok cta");
    seed(8, 0, "the coat, coal and cat");
    seed(4, 3, "yrok cta boook");
    seed(2, 0, "a b c d e f");
    // With a minimum of 7, "notebok" just reaches the length while "new" and "york" fall below it.
    seed(1, 7, "notebok new york");
}
