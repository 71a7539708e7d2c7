// Normalisers from outside bytes: the first byte chooses the stream record (read_normalizer),
// a normaliser file (load_normalizer) or a memory image mapped from a file; what loads greps
// and rewrites a fixed text. Seeds: the writer's record, its file with the header and the
// direct image of a small date normaliser, and the record cut in half.
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/lang_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtcat/normalizer/normalizer.h"
#include "qvtcat/normalizer/normalizer_image.h"
#include "qvtcat/normalizer/normalizer_io.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"

using qv_fuzz::bytes_written;
using qv_fuzz::selected;

namespace {

const char kText[] = "on dec 10 1998, the dec jan \xE9\xFF and jan";

void register_kinds()
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
}

// What a read normaliser must survive: a grep whose spans stay in the text, and rewritings.
void exercise(const normalizer *n)
{
    tag_engine *e = init_tag_engine();
    dl_tab *matches = init_dl_tab(8);
    d_string *out = init_d_string(16);
    if (e != nullptr && matches != nullptr && out != nullptr) {
        const uint32_t nb = lgrep_str_normalizer(matches, kText, n, e);
        for (uint32_t k = 0; k < nb; k++) {
            const int32_t start = get_at_dl_tab(matches, 2 * k), end = get_at_dl_tab(matches, 2 * k + 1);
            if (start < 0 || start >= end || static_cast<size_t>(end) >= sizeof kText)
                __builtin_trap();   // a span lies inside the text
        }
        normalize_str_normalizer(out, kText, n, e);
        normalize_str_normalizer(out, "dec 10", n, e);
    }
    free_d_string(out);
    free_dl_tab(matches);
    rm_tag_engine(e, 0);
}

// "dec 10" rewritten 12/10/, "the" dropped, "jan" rewritten 01; the recogniser finds both.
normalizer *sample(tokenizer_o *tk)
{
    alph_o *alph = init_default_alph_o(16);
    fso *match = at_l44_to_fsobject(init_at_l44(8));
    alph_o *bands[2] = {alph, alph};
    fso *rewrite = init_fso_from_model(2, bands, 1);
    if (match == nullptr || rewrite == nullptr || tk == nullptr)
        return nullptr;
    match->slots.setAlph(match, 0, alph);
    const char *const in[] = {"the", "dec", "10", "jan"};
    const char *const out[] = {"<E>", "12", "/10/", "01"};
    uint32_t letters[4][2];
    for (int i = 0; i < 4; i++)
        letters[i][0] = inAddString_alph_o(alph, in[i]), letters[i][1] = inAddString_alph_o(alph, out[i]);
    for (int s = 0; s < 4; s++)
        match->slots.addState(match), rewrite->slots.addState(rewrite);
    // 0 -dec-> 1 -10-> 2 (final); 0 -jan-> 3 (final); the transducer also loops "the" on 0.
    match->slots.addTrans(match, 0, &letters[1][0], 1);
    match->slots.addTrans(match, 1, &letters[2][0], 2);
    match->slots.addTrans(match, 0, &letters[3][0], 3);
    rewrite->slots.addTrans(rewrite, 0, letters[0], 0);
    rewrite->slots.addTrans(rewrite, 0, letters[1], 1);
    rewrite->slots.addTrans(rewrite, 1, letters[2], 2);
    rewrite->slots.addTrans(rewrite, 0, letters[3], 3);
    for (fso *f : {match, rewrite})
        f->slots.setStateType(f, 2, FSO_FINAL), f->slots.setStateType(f, 3, FSO_FINAL);
    rewrite->slots.props(rewrite)->epsilon[1] = letters[0][1];
    normalizer *n = build_normalizer(match, rewrite, tk, 1);
    rm_fsobject(match);
    rm_fsobject(rewrite);
    if (n == nullptr)
        rm_tokenizer_o(tk, 0);
    return n;
}

}  // namespace

QV_FUZZ_TARGET(normalizer)
{
    register_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 2) {
        qv_fuzz::read_mapped_image(data, size, 3, [](unsigned, void *map, const image_extent *extent) {
            if (normalizer *n = offset_pointers_normalizer(static_cast<const normalizer *>(map), extent)) {
                exercise(n);
                rm_offset_normalizer(n, nullptr);
            }
        });
        return 0;
    }
    normalizer *n = qv_fuzz::read_stream_or_file(
        s, [](FILE *in) { return read_normalizer(in); }, [](const char *path) { return load_normalizer(path); });
    if (n != nullptr) {
        exercise(n);
        rm_normalizer(n, 0);
    }
    return 0;
}

QV_FUZZ_SEEDS(normalizer)
{
    register_kinds();
    if (normalizer *n = sample(ascii_gram_tokenizer_o())) {
        const std::string record = bytes_written([n](FILE *f) { return write_normalizer(f, n) == 1; });
        sink.add(selected(0, record));
        sink.add(selected(0, record.substr(0, record.size() / 2)));   // cut inside the transducer
        sink.add(selected(1, bytes_written([n](FILE *f) {
                              return write_file_type(f, NORMALIZER_VERSION, NORMALIZER_TYPE) == 1 &&
                                     write_normalizer(f, n) == 1;
                          })));
        rm_normalizer(n, 0);
    }
    if (normalizer *n = sample(lang_tokenizer_to_tokenizer_o(init_lang_tokenizer(2, nullptr)))) {
        sink.add(selected(2, bytes_written([n](FILE *f) { return serialize_to_file_normalizer(f, n) == mem_normalizer(n); })));
        rm_normalizer(n, 0);
    }
}
