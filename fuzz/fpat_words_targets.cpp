// Word-dictionary lookups and lattice matching over texts from outside: the fuzzer's bytes
// give the entries (lines up to the first NUL; '/' joins the words of a phrase) and the
// text (the rest). The lookups run over the text; a linear lattice of the text must give
// exactly the occurrences string matching gives.
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/tr_d143.h"
#include "qvfs/repr/tr_d143_fso.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_match.h"
#include "qvltk/fpat_result.h"
#include "qvltk/fpat_words.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// These caps bound the work of one input: at most 64 entries of 32 bytes each, looked up in at
// most 2048 bytes of text.
constexpr size_t MAX_ENTRIES = 64;
constexpr size_t MAX_ENTRY = 32;
constexpr size_t MAX_TEXT = 2048;

// Splits at line feeds, skips empty lines and cuts each entry to MAX_ENTRY bytes. "ab\n\nab\nb"
// gives {"ab", "b"}. The cap counts entries before duplicates are dropped, so 64 equal lines end
// as one entry.
std::vector<std::string> lines_of(const std::string &list)
{
    std::vector<std::string> out;
    for (size_t from = 0; from <= list.size() && out.size() < MAX_ENTRIES;) {
        size_t to = list.find('\n', from);
        if (to == std::string::npos)
            to = list.size();
        const std::string e = list.substr(from, std::min(to - from, MAX_ENTRY));
        if (!e.empty())
            out.push_back(e);
        // When no line feed is left, to equals list.size(), so from becomes size + 1 and the loop
        // ends.
        from = to + 1;
    }
    // Sorting brings equal entries together for unique. It has to follow the cut to MAX_ENTRY, as
    // two long lines may become equal only there.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// A word-dictionary matcher of the entries, words of [a-z], or null.
fpat *word_dictionary_of(const std::vector<std::string> &entries)
{
    at_l13_stack *stack = init_at_l13_stack();
    if (stack == nullptr)
        return nullptr;
    for (const std::string &e : entries)
        add_word_at_l13_stack(stack, e.c_str(), 1, 0);
    // Each step passes null on when the one before it failed, so the single test of tr below
    // covers the whole chain, after the wrapper and the stack have been released.
    at_l13 *a = at_l13_stack_to_at_l13(stack);
    fso *wrapped = a != nullptr ? at_l13_to_fsobject(a) : nullptr;
    tr_d143 *tr = wrapped != nullptr ? order_fso_tr_d143(wrapped, nullptr, 0) : nullptr;
    if (wrapped != nullptr)
        free_fso_surface(&wrapped);
    rm_at_l13_stack(stack, 0);
    if (tr == nullptr)
        return nullptr;
    fpat *m = init_fpat();
    m->single_words = 1;
    m->forward = tr_d143_to_fsobject(tr);
    // The matcher becomes the holder of this automaton, and the count of 1 stands for its
    // reference.
    m->forward->count = 1;
    add_tkzo_fpat(m, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z]")), nullptr);
    return m;
}

// State k stands for the position before byte k, so n bytes need n + 1 states, and an empty text
// gives one state without transitions.
fso *linear_lattice(const std::string &text)
{
    at_l13 *a = init_at_l13(static_cast<uint32_t>(text.size() + 2));
    for (size_t k = 0; k <= text.size(); k++)
        add_state_atl13(a);
    // The cast to unsigned char keeps bytes from 0x80 up as labels 128 to 255; a signed char would
    // widen to a huge label instead.
    for (size_t k = 0; k < text.size(); k++)
        add_tr_atl13_ordered(a, static_cast<uint32_t>(k), static_cast<unsigned char>(text[k]),
                             static_cast<uint32_t>(k + 1));
    return at_l13_to_fsobject(a);
}

// Entries and text alternate. In "ushers" the entries she, he and hers overlap; "a b x c" starts
// the phrase a/b/c but breaks off at x.
const char *const kSamples[] = {
    "new\nnew/york\nyork", "new york",   "new\nnew/york\nyork", "new, -- yolk york",
    "he\nshe\nhis\nhers",  "ushers",     "a/b/c\na/b\nc",      "a b c a b x c",
    "ab\nb",               "abab;b ab",
};

}  // namespace

QV_FUZZ_TARGET(fpat_words)
{
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 2, &s))
        return 0;
    static const int registered = register_qvltk_kinds();
    (void)registered;
    const std::string all = qv_fuzz::text_of(s.data, s.size);
    const size_t cut = all.find('\0');
    const std::vector<std::string> entries = lines_of(all.substr(0, cut));
    // Without a NUL the whole input is the list and the text is empty. The test is needed because
    // npos + 1 wraps to 0, which would make the list the text as well.
    std::string text = cut == std::string::npos ? std::string() : all.substr(cut + 1, MAX_TEXT);
    text = text.substr(0, text.find('\0'));   // the text the lookups see, and the lattice too
    // The same tables serve all the calls below, so each result must be used before the next call
    // overwrites it.
    dl_tab *occ = init_dl_tab(16), *words = init_dl_tab(16), *infos = init_dl_tab(16);
    fpat_engine *engine = init_fpat_engine();
    if (fpat *m = word_dictionary_of(entries)) {
        // Here occ holds a start and an exclusive end per phrase: entry 2k - 1 is the end of the
        // previous phrase, which the next start may touch but not precede.
        const uint32_t n = match_s_word_string_fpat(words, occ, nullptr, infos, text.c_str(), 0, m, engine);
        // Phrases do not overlap and lie inside the text.
        for (uint32_t k = 0; k < n; k++)
            if (get_at_dl_tab(occ, 2 * k) >= get_at_dl_tab(occ, 2 * k + 1) ||
                get_at_dl_tab(occ, 2 * k + 1) > static_cast<int32_t>(text.size()) ||
                (k > 0 && get_at_dl_tab(occ, 2 * k) < get_at_dl_tab(occ, 2 * k - 1)))
                __builtin_trap();
        match_fword_string_fpat(words, occ, nullptr, infos, text.c_str(), 0, m, engine);
        match_fword_string_fpat_insensitive(words, occ, nullptr, infos, text.c_str(), 0, m, engine);
        rm_fpat(m, 0);
    }
    d_strings *list = init_d_strings(16);
    for (const std::string &e : entries)
        d_strings_add_str(list, e.c_str());
    fpat *m = entries.empty() ? nullptr : build_from_multiple_str_fpat(static_cast<uint32_t>(entries.size()), list);
    rm_d_strings(list, 0);
    if (m != nullptr) {
        // Selector 1 converts the matcher first, so both forms are held to the same comparison.
        if (s.which == 1)
            at_l13_at_dir_13_fpat(m, 1);
        std::set<std::pair<int32_t, int32_t>> want, got;
        const uint32_t n = match_string_fpat(occ, nullptr, infos, text.c_str(), m, 0);
        // String matching reports the last byte of an occurrence, the lattice the state after it.
        // For "she" in "ushers" that is (1, 3) against (1, 4), hence the + 1. The set must be
        // filled before match_fso_fpat reuses occ.
        for (uint32_t k = 0; k < n; k++)
            want.insert({get_at_dl_tab(occ, 2 * k), get_at_dl_tab(occ, 2 * k + 1) + 1});
        fso *lattice = linear_lattice(text);
        const uint32_t l = match_fso_fpat(occ, nullptr, lattice, m, 0);
        for (uint32_t k = 0; k < l; k++)
            got.insert({get_at_dl_tab(occ, 2 * k), get_at_dl_tab(occ, 2 * k + 1)});
        // The sets compare occurrences without regard to order; the test of l also traps when the
        // lattice match reports the same occurrence twice.
        if (got != want || l != got.size())
            __builtin_trap();
        rm_fsobject(lattice);
        rm_fpat(m, 0);
    }
    rm_fpat_engine(engine, 0);
    free_dl_tab(occ);
    free_dl_tab(words);
    free_dl_tab(infos);
    return 0;
}

QV_FUZZ_SEEDS(fpat_words)
{
    // Each pair gives two seeds, laid out as the target reads them: selector byte, entries, NUL,
    // text. The NUL is added as a counted string because a "\0" literal would append nothing.
    for (size_t k = 0; k + 1 < sizeof(kSamples) / sizeof(kSamples[0]); k += 2)
        for (char which = 0; which < 2; which++)
            sink.add(std::string(1, which) + kSamples[k] + std::string(1, '\0') + kSamples[k + 1]);
}
