// The rule-based tagger dictionary's stored record over outside bytes: whatever it accepts
// answers lookups in both case regimes and at a sentence start without leaving its arrays.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "zade/at_val.h"

namespace {

// Looks seven words up in all four pairings of sentence start and case handling, 28 lookups, then
// asks for the root under each tag found. A null dictionary, from a refused record, is passed
// over.
void use_dic(const hntagger_dic *dic)
{
    if (dic == nullptr)
        return;
    dl_tab *tags = init_dl_tab(8);
    d_string *root = init_d_string(16);
    if (tags != nullptr && root != nullptr) {
        struct forms {
            const char *word, *lower, *first_lower;
        };
        // The caller has to supply both lowered forms. They differ from each other only for
        // WALKED: lowering all letters gives walked, lowering the first alone gives wALKED.
        const forms words[] = {{"walked", "walked", "walked"}, {"Walked", "walked", "walked"},
                               {"WALKED", "walked", "wALKED"}, {"darkness", "darkness", "darkness"},
                               {"Running", "running", "running"}, {"a", "a", "a"}, {"", "", ""}};
        for (const forms &f : words)
            for (int initial = 0; initial < 2; initial++)
                for (int insensitive = 0; insensitive < 2; insensitive++) {
                    // The lookup fills in the set and the tag list together. The root call takes
                    // both from the same lookup, and n bounds the tags read.
                    uint32_t set = 0;
                    const uint32_t n = lookup_g_word_hntagger_dic(tags, &set, f.word, initial, f.lower, f.first_lower,
                                                                  insensitive, dic);
                    for (uint32_t i = 0; i < n; i++)
                        root_of_word_hntagger_dic(root, f.word, set, static_cast<uint32_t>(get_at_dl_tab(tags, i)),
                                                  dic);
                }
    }
    free_dl_tab(tags);
    free_d_string(root);
}

// A small dictionary of either mode built from text, for the seeds.
hntagger_dic *sample_dic(bool suffix)
{
    const std::string text = suffix ? "ing,:VBG;1\nness,3:NN;1\nable,:JJ;0\n"
                                    : "walked,2:VBD\nwent,4go:VBD\nwalk,:VB,:NN\nWalked,:NNP\n";
    // The builder is given a path, not text, so the lines go to a temporary file that stays in
    // scope until the build is over.
    qv_fuzz::TempFile lines(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    at_val *options = init_at_val();
    set_info_at_val(options, "dic", lines.path());
    if (suffix)
        set_info_at_val(options, "suffix_dic", "1");
    set_no_dicnum_trace(1);
    hntagger_dic *dic = build_hntagger_dic(options);
    rm_at_val(options, 0);
    return dic;
}

}   // namespace

QV_FUZZ_TARGET(hntagger_dic)
{
    qv_fuzz::MemFile in(data, size);
    hntagger_dic *dic = read_hntagger_dic(in.get());
    use_dic(dic);
    rm_hntagger_dic(dic, 0);
    return 0;
}

QV_FUZZ_SEEDS(hntagger_dic)
{
    for (bool suffix : {false, true}) {
        hntagger_dic *dic = sample_dic(suffix);
        if (dic == nullptr)
            continue;
        // Each dictionary is written once under each of the four stamps, so the two modes give
        // eight samples when both builds succeed. The stamp goes back to 0 before the next
        // dictionary is built.
        for (int32_t date : {0, 20030715, 20030611, 20030101}) {
            set_qv_write_time_stamp(date);
            sink.add(qv_fuzz::bytes_written([&](FILE *f) { return write_hntagger_dic(f, dic) == 1; }));
        }
        set_qv_write_time_stamp(0);
        rm_hntagger_dic(dic, 0);
    }
}
