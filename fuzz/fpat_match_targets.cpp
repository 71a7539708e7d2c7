// Phrase matching over texts from outside: the fuzzer's bytes give the entries (lines up to
// the first NUL) and the text (the rest). Every match type, the whole-string questions, word
// matching and the incremental matcher run over it, and the incremental matcher must hand
// out exactly what match type 0 reports: over the bytes, and over the words with the
// entries in their normal form (/w1/w2/) and a ring that holds the whole word string.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_build.h"
#include "qvltk/fpat_incremental.h"
#include "qvltk/fpat_match.h"
#include "qvltk/fpat_result.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

constexpr size_t MAX_ENTRIES = 64;
constexpr size_t MAX_ENTRY = 32;
constexpr size_t MAX_TEXT = 4096;

bool incremental_agrees(fpat *m, const char *text, dl_tab *occ, dl_tab *infos, uint32_t n, size_t ring)
{
    fpat_state *st = init_fpat_state();
    set_ringbuffer_size_fpat_state(st, ring);
    set_warnings_fpat_state(st, 0);
    uint32_t k = 0;
    bool same = true;
    for (int found = first_match_inc_fpat(st, m, text); found == 1 && same; found = next_match_inc_fpat(st), k++) {
        int32_t start = 0, end = 0, info = 0;
        get_match_fpat_state(&start, &end, &info, st);
        same = k < n && start == get_at_dl_tab(occ, 2 * k) && end == get_at_dl_tab(occ, 2 * k + 1) &&
               info == get_at_dl_tab(infos, k);
    }
    free_fpat_state(st);
    return same && k == n;
}

const char *const kSamples[] = {
    "he\nshe\nhis\nhers", "ushers", "ab\nb",   "ab",   "ab\nbcd",    "abcd",      "new/york\nyork",
    "in new york",         "a sb",   "a/b a",   "ab",   "a b/ab a/b", "a\na\naa", "aaaa aa a",
};

}  // namespace

namespace {

// A matcher of the first MAX_ENTRIES lines of list, each cut to MAX_ENTRY bytes and framed
// as given.
fpat *matcher_of(const std::string &list, const char *frame, unsigned which)
{
    d_strings *entries = init_d_strings(16);
    uint32_t n = 0;
    for (size_t from = 0; from <= list.size() && n < MAX_ENTRIES; n++) {
        size_t to = list.find('\n', from);
        if (to == std::string::npos)
            to = list.size();
        const std::string e = frame + list.substr(from, std::min(to - from, MAX_ENTRY)) + frame;
        d_strings_add_str(entries, e.c_str());
        from = to + 1;
    }
    fpat *m = build_from_multiple_str_fpat(n, entries);
    rm_d_strings(entries, 0);
    if (m != nullptr && (which & 1) != 0)
        at_l13_at_dir_13_fpat(m, static_cast<int>(which >> 1));
    return m;
}

}  // namespace

QV_FUZZ_TARGET(fpat_match)
{
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 4, &s))
        return 0;
    static const int registered = register_qvltk_kinds();
    (void)registered;
    const std::string all = qv_fuzz::text_of(s.data, s.size);
    const size_t cut = all.find('\0');
    const std::string list = all.substr(0, cut);
    const std::string text = cut == std::string::npos ? std::string() : all.substr(cut + 1, MAX_TEXT);
    dl_tab *occ = init_dl_tab(16), *chars = init_dl_tab(16), *infos = init_dl_tab(16);
    if (fpat *m = matcher_of(list, "", s.which)) {
        for (int32_t type = 0; type <= 3; type++)
            match_string_fpat(occ, nullptr, infos, text.c_str(), m, type);
        match_string_fpat_insensitive(occ, nullptr, infos, text.c_str(), m, 1);
        match_string_fpat_old(occ, nullptr, infos, text.c_str(), m, 2);
        int32_t out = 0;
        lookup_string_fpat(&out, nullptr, text.c_str(), m);
        string_is_prefix_fpat(&out, text.c_str(), m);
        string_has_prefix_fpat(&out, text.c_str(), m);
        const uint32_t n = match_string_fpat(occ, nullptr, infos, text.c_str(), m, 0);
        if (!incremental_agrees(m, text.c_str(), occ, infos, n, 16))
            __builtin_trap();
        rm_fpat(m, 0);
    }
    if (fpat *m = matcher_of(list, "/", s.which)) {
        add_tkzo_fpat(m, charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[a-z/]")), nullptr);
        fpat_engine *engine = init_fpat_engine();
        const uint32_t w = match_word_string_fpat(occ, chars, nullptr, infos, text.c_str(), 0, m, engine);
        if (!incremental_agrees(m, text.c_str(), chars, infos, w, 2 * text.size() + 16))
            __builtin_trap();
        // A ring too small for the text loses occurrences, never memory.
        incremental_agrees(m, text.c_str(), chars, infos, w, 1 + s.which * 5);
        rm_fpat_engine(engine, 0);
        rm_fpat(m, 0);
    }
    free_dl_tab(occ);
    free_dl_tab(chars);
    free_dl_tab(infos);
    return 0;
}

QV_FUZZ_SEEDS(fpat_match)
{
    for (size_t k = 0; k + 1 < sizeof(kSamples) / sizeof(kSamples[0]); k += 2)
        for (char which = 0; which < 4; which++)
            sink.add(std::string(1, which) + kSamples[k] + std::string(1, '\0') + kSamples[k + 1]);
}
