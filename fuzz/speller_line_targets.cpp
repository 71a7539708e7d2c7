// Fuzz target of the speller over running text: any bytes as a line to check and as a text
// whose word at any given positions is corrected in context, with and without the TeX
// switch, the context-match switch and byte maps. The text must come back as it was and the
// suggestions must lie inside the reply.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "speller_samples.h"
#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/token.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_core_build.h"
#include "zedaziz/speller/speller_line.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_tokenizer.h"

using qv_fuzz::MemFile;

namespace {

const char *const kWords[] = {"a", "an", "and", "cat", "coal", "coat", "coax", "his", "near", "the", "then"};
const char kPhase[] = "1\t0\tmandatory\n1\t0\tdo_insertion\n1\t0\tdo_deletion\n1\t0\tdo_transposition\n"
                      "1\t0\tdo_replacement\n1.5\t0\tthreshold\n";
const char kPhrases[] = "his coat,ok\ncoal near,ok\nthe cat and,ok\n";

// A phrase matcher over the speller's word tokenizer, built from a file it removes again.
clmatcher *sample_matcher()
{
    const qv_fuzz::TextFile phrases(kPhrases);
    if (!phrases.ok())
        return nullptr;
    d_string *message = init_d_string(100);
    qv_fuzz::StdoutAway away;
    clmatcher *cm = build_synonym_list(phrases.path(), 1, init_tokenizer_o_speller_tokenizer(), message);
    free_d_string(message);
    return cm;
}

// One speller for the process: a small core, one correction phase and a context matcher.
speller *sample_speller()
{
    static speller *sp = [] {
        qv_fuzz::start_spellers();
        speller *made = new_speller();
        speller_core *core = build_speller_core(kWords, sizeof kWords / sizeof kWords[0], english_phonetic_code, 1);
        if (made == nullptr || core == nullptr || set_core_speller(made, core) == 0) {
            std::abort();
        }
        MemFile phase(reinterpret_cast<const uint8_t *>(kPhase), sizeof kPhase - 1);
        set_phase_speller(made, read_ascii_speller_phase(phase.get()), 0);
        made->context_matcher = sample_matcher();
        made->input_map = static_cast<unsigned char *>(qv_alloc0(256));
        made->output_map = static_cast<unsigned char *>(qv_alloc0(256));
        if (made->context_matcher == nullptr || made->input_map == nullptr || made->output_map == nullptr)
            std::abort();
        return made;
    }();
    return sp;
}

int16_t read_int16(const uint8_t *data) { return static_cast<int16_t>(data[0] | (data[1] << 8)); }

}  // namespace

// Input: int16 start, int16 end (little-endian), a switch byte (1 TeX, 2 context match, 4
// byte maps swapping 'k' and 'K'), then the text, cut at its first zero byte.
QV_FUZZ_TARGET(speller_line)
{
    if (size < 5)
        return 0;
    speller *sp = sample_speller();
    const int32_t start = read_int16(data), end = read_int16(data + 2);
    const uint8_t switches = data[4];
    std::string text(reinterpret_cast<const char *>(data + 5), size - 5);
    text.resize(strlen(text.c_str()));
    sp->context_match = (switches & 2) != 0 ? 1 : 0;
    const bool maps = (switches & 4) != 0;
    sp->input_map['k'] = sp->output_map['k'] = maps ? 'K' : 0;
    sp->input_map['K'] = sp->output_map['K'] = maps ? 'k' : 0;

    prob_set *set = init_prob_set();
    prob *scratch = init_prob();
    token *t = init_token();
    d_string *out = init_d_string(100);
    dl_tab *offsets = init_dl_tab(100);
    if (set != nullptr && scratch != nullptr && t != nullptr && out != nullptr && offsets != nullptr) {
        std::string line = text;
        const uint32_t found = incorrect_words_in_line_speller(set, line.data(), sp, t, scratch, switches & 1);
        if (line != text || found != set->nb_probs)
            std::abort();
        for (uint32_t i = 0; i < found; i++) {
            const prob *p = get_prob_from_prob_set(set, i);
            if (p->start < 0 || p->start > p->end || static_cast<size_t>(p->end) >= text.size())
                std::abort();
        }
        const uint32_t n = correct_word_in_context_speller(out, offsets, '|', line.data(), start, end, sp);
        if (line != text)
            std::abort();
        for (uint32_t i = 0; i < n; i++)
            if (get_at_dl_tab(offsets, i) < 0 || get_at_dl_tab(offsets, i) > get_at_dl_tab(offsets, i + 1) ||
                static_cast<uint64_t>(get_at_dl_tab(offsets, i + 1)) > last_c_d_string(out))
                std::abort();
    }
    free_dl_tab(offsets);
    free_d_string(out);
    rm_token(t, 0);
    rm_prob(scratch, 0);
    rm_prob_set(set, 0);
    return 0;
}

QV_FUZZ_SEEDS(speller_line)
{
    const auto seed = [&](int16_t start, int16_t end, uint8_t switches, const std::string &text) {
        std::string bytes;
        bytes += static_cast<char>(start & 0xFF);
        bytes += static_cast<char>((start >> 8) & 0xFF);
        bytes += static_cast<char>(end & 0xFF);
        bytes += static_cast<char>((end >> 8) & 0xFF);
        bytes += static_cast<char>(switches);
        sink.add(bytes + text);
    };
    seed(4, 7, 0, "his coak near the cat");
    seed(4, 7, 2, "his coak near the cat");
    seed(4, 7, 6, "his coaK. near");
    seed(0, 3, 2, "coal naer the cat and");
    seed(6, 10, 1, "\\emph{coaat} abc2");
    seed(4, 8, 0, "his coak");
    seed(-1, 2, 2, "then");
}
