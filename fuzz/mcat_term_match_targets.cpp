// Term matching over outside text. The first byte picks the unit flags, the match type and
// the mappings; the rest is the text. One matcher with a member of every token and text
// kind is built once; every hit must name words below the token count, offsets inside the
// text and a non-negative action-set number.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_diag.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_matcher_build.h"
#include "qvtcat/mcatrules/mcat_term_match.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"

namespace {

// The matcher, engine and mappings are built once and serve every input. The member initialisers
// run before the constructor body, so both mappings exist by then. A null matcher or engine after
// construction means the setup failed, and the target then skips each input.
struct term_match_fixture {
    mcat_matcher *matcher = nullptr;
    mcat_engine *engine = nullptr;
    uni_punc_mapping *punctuation = init_uni_punc_mapping();
    case_mapping *cases = init_case_mapping();

    term_match_fixture()
    {
        // The kinds are registered and the library initialised before the engine and the matcher
        // are made.
        register_qvltk_kinds();
        init_mcat();
        engine = init_mcat_engine();
        // Adds U+2019, the right single quotation mark, as an apostrophe, so the seed "l’homme"
        // can be read as "l'homme" when the mapping is passed.
        if (punctuation != nullptr)
            set_at_dl_tab(punctuation->map, 0x2019, '\'');
        // Adds one lower-case pair, Cyrillic U+0410 to U+0430.
        if (cases != nullptr)
            set_at_dl_tab(cases->lower, 0x410, 0x430);
        d_string *dir = init_d_string(64);
        if (dir == nullptr || qv_tempdir(dir) == nullptr) {
            free_d_string(dir);
            return;
        }
        const std::string root = get_buff_d_string(dir);
        const std::string entries = root + "/entries";
        // Bytes 0x80 to 0xff are in the set along with letters, digits and the slash, so it covers
        // the bytes of multi-byte UTF-8 characters.
        tokenizer_o *tk = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9/\x80-\xff]"));
        FILE *f = fopen(entries.c_str(), "w");
        const bool written = f != nullptr &&
                             fputs("plain,1\nnew york,2\nCase_C,3\nwild*,4\nW*d_C,5\nq?est,6\nQ?est_C,7\n"
                                   "QVNUMGT10,8\nlit  eral_L,9\nend ._L,10\n",
                                   f) >= 0;
        // Buffered output may fail only at the close, so a failed fclose also cancels the build.
        // After this line f is just a success mark and is not used as a stream.
        if (f != nullptr && fclose(f) != 0)
            f = nullptr;
        if (tk != nullptr && written && f != nullptr) {
            uint32_t next_set = 0, next_position = 0, exists = 0, not_exists = 0, concept_entries = 0;
            dl_tab *starts = init_dl_tab(4), *actions = init_dl_tab(4);
            // The counters point at locals and at the two tables, so these must live until the
            // build returns.
            mcat_action_counters counters{&next_set, starts, &next_position, actions};
            mcat_matcher_build_options o;
            o.tokenizer = tk;
            if (starts != nullptr && actions != nullptr) {
                // The build's progress counts are no finding.
                const qv_diag_sink previous = get_qv_diag_sink();
                set_qv_diag_sink([](uint32_t, const char *, size_t) {});
                matcher = build_mcat_matcher(entries.c_str(), &counters, &exists, &not_exists, &concept_entries, o);
                set_qv_diag_sink(previous);
            }
            free_dl_tab(starts);
            free_dl_tab(actions);
        }
        // The tokenizer is released here only when no matcher came out. After a successful build
        // it is left alone, because the matcher was built around it.
        if (tk != nullptr && matcher == nullptr)
            rm_tokenizer_o(tk, 0);
        qv_remove_tempdir(root.c_str());
        free_d_string(dir);
    }
};

term_match_fixture &fixture()
{
    static term_match_fixture shared;
    return shared;
}

}  // namespace

QV_FUZZ_TARGET(mcat_term_match)
{
    qv_fuzz::quiet_errors();
    term_match_fixture &f = fixture();
    if (f.matcher == nullptr || f.engine == nullptr || size == 0)
        return 0;
    // Bits 0 to 2 and bit 5 go to the matcher as 0 or 1, bit 3 passes the case mapping and bit 4
    // the punctuation mapping. The seed byte 0x18 is 8 + 16, so it passes both mappings with the
    // four switches at 0.
    const uint8_t flags = data[0];
    const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);   // cut at a NUL inside
    // The bound is what the matcher sees through c_str(), not the input size: "ab", a NUL and "cd"
    // give 2.
    const size_t length = strlen(text.c_str());
    mcat_engine *e = f.engine;
    uint32_t n = 0;
    int32_t content = 0;
    const uint32_t hits = match_string_mcat_matcher(
        e->hit_words, e->hit_offsets, e->hit_infos, &n, text.c_str(), nullptr, flags & 1, (flags >> 1) & 1,
        (flags >> 2) & 1, f.matcher, e, (flags & 8) != 0 ? f.cases : nullptr, 0, nullptr,
        (flags & 16) != 0 ? f.punctuation : nullptr, &content, nullptr, (flags >> 5) & 1);
    // With no words the bound stays 0 instead of becoming -1. The same is done for an empty text
    // below.
    const int32_t last_word = n == 0 ? 0 : static_cast<int32_t>(n) - 1;
    const auto last_offset = static_cast<int32_t>(length == 0 ? 0 : length - 1);
    // Each hit fills two entries in both tables, so 3 hits mean checking entries 0 to 5.
    for (uint32_t k = 0; k < 2 * hits; k++) {
        const int32_t w = get_at_dl_tab(e->hit_words, k), o = get_at_dl_tab(e->hit_offsets, k);
        if (w < 0 || w > last_word || o < 0 || o > last_offset)
            __builtin_trap();   // a hit outside the text
    }
    // The hit infos are NUL-ended strings laid end to end, one per hit, so the step is the string
    // length plus one. Testing the first character for a digit also rejects an empty string and a
    // minus sign.
    const char *info = get_buff_d_string(e->hit_infos);
    for (uint32_t k = 0; k < hits; k++, info += strlen(info) + 1)
        if (info[0] < '0' || info[0] > '9')
            __builtin_trap();   // a hit without a usable action set
    return 0;
}

QV_FUZZ_SEEDS(mcat_term_match)
{
    // The length is measured from the second byte and one is added, so a zero flag byte does not
    // end the seed. "\x00" becomes a one-byte input with no text.
    for (const char *text : {"\x03plain new  york Case wild wildly WiLd q1est QXest 12 lit   eral end .",
                             "\x18l\xe2\x80\x99homme and/or \xd0\x90\xd0\x91 \xc3\x89T\xc3\x89", "\x00", "\x07  42",
                             "\x20new york plain"})
        sink.add(std::string(text, strlen(text + 1) + 1));
}
