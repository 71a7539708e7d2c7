// The segmentation walk over words and dictionaries from outside: the input's first byte
// gives the word's length, the word follows, and the rest is a segmenting dictionary's body.
// A body that reads is walked by every kind's roots and lookup, so an entry number, offset
// or span the walk trusted without checking, or a walk that did not end, would show.
#include <string>

#include "fuzz_support.h"
#include "qvmrph/mdic_o/ar_mdic.h"
#include "qvmrph/mdic_o/def_mdic.h"
#include "qvmrph/mdic_o/kr_mdic.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"

using qv_fuzz::MemFile;
using qv_fuzz::TempFile;

namespace {

// Words stay short: a dictionary made to branch at every byte still walks in time.
constexpr size_t kLongestWord = 12;

void walk_every_kind(const seg_mdic *d, const char *word)
{
    d_strings *roots = init_d_strings(4);
    d_strings *tags = init_d_strings(4);
    get_roots_ar_mdic(roots, tags, word, d);
    get_roots_kr_mdic(roots, tags, word, d);
    get_roots_def_mdic(roots, tags, word, d);
    rm_d_strings(roots, 0);
    rm_d_strings(tags, 0);
    seg_mdic_result *r = init_ar_mdic_result();
    lookup_ar_mdic(r, word, d);
    lookup_kr_mdic(r, word, d);
    d_string *buffer = init_d_string(16);
    for (uint32_t n = 0; n < get_nb_results_seg_mdic_result(r); n++)
        for (uint32_t i = 0; i < get_nb_segs_seg_mdic_result(r, n); i++)
            get_term_seg_mdic_result(buffer, r, n, i);
    free_d_string(buffer);
    free_seg_mdic_result(r);
}

std::string with_word(const std::string &word, const std::string &body)
{
    return std::string(1, static_cast<char>(word.size())) + word + body;
}

}  // namespace

QV_FUZZ_TARGET(seg_mdic_walk)
{
    register_qvmrph_kinds();
    if (size == 0)
        return 0;
    const size_t length = data[0] % (kLongestWord + 1);
    if (size < 1 + length)
        return 0;
    std::string word(reinterpret_cast<const char *>(data + 1), length);
    for (char &c : word)
        if (c == '\0')
            c = 'a';   // the walk's words end at their first NUL
    MemFile in(data + 1 + length, size - 1 - length);
    seg_mdic *d = fread_seg_mdic_body(in.get(), MDIC_O_AR_SEG);
    if (d != nullptr)
        walk_every_kind(d, word.c_str());
    free_seg_mdic(d);
    return 0;
}

QV_FUZZ_SEEDS(seg_mdic_walk)
{
    register_qvmrph_kinds();
    const std::string stems = "w,w:CONJ\nktb,ktb:V\nh,h:SF$3MS\nl,:PF$x\na,a:N\nXb,b:V\n";
    const std::string affixes = "^a,A\nb$,\nab,aXb\n";
    const std::string sequences = "CONJ/V/\nCONJ/V/SF$3MS/\nPF$x/V/\nN/V/\n";
    TempFile stem_file(reinterpret_cast<const uint8_t *>(stems.data()), stems.size());
    TempFile affix_file(reinterpret_cast<const uint8_t *>(affixes.data()), affixes.size());
    TempFile sequence_file(reinterpret_cast<const uint8_t *>(sequences.data()), sequences.size());
    TempFile empty(reinterpret_cast<const uint8_t *>(""), 0);
    if (!stem_file.ok() || !affix_file.ok() || !sequence_file.ok() || !empty.ok())
        return;
    seg_mdic *d = build_ar_mdic(stem_file.path(), empty.path(), affix_file.path(), empty.path(),
                                sequence_file.path(), nullptr);
    if (d == nullptr)
        return;
    const std::string body = qv_fuzz::bytes_written([d](FILE *f) { return fwrite_seg_mdic_body(d, f) == 1; });
    for (const char *word : {"wktbh", "lktb", "ab", ""})
        sink.add(with_word(word, body));
    free_seg_mdic(d);
}
