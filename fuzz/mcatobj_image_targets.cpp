// The categoriser's memory image: any bytes mapped read-only and relocated; what relocates
// answers its access functions and matches a document with its rule set, all within the
// mapping. Seeds are the writer's images of a categoriser with every part and of a bare one.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "mcat_fuzz_match.h"
#include "mcatobj_small_sample.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/mem_image.h"
#include "qvstd/temp_files.h"
#include "qvtcat/mcatobj/mcat_thesaurus.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatobj/mcatobj_image.h"
#include "qvtcat/mcatobj/mcatobj_match.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvstd/dl_tab.h"
#include "qvtcat/mcatrules/mcat_match.h"
#include "qvtcat/tests/mcatobj_sample.h"
#include "qvuni/case_mapping.h"

using qv_fuzz::bytes_written;

namespace {

// Calls the readers of a relocated categoriser one after another and ignores what they return. The
// point is that each one follows the image's offsets and tables, so a bad one shows up as a bad
// memory access.
void use(const mcatobj *obj)
{
    d_string *out = init_d_string(16);
    d_strings *names = init_d_strings(4);
    // One buffer takes the name, rule and expansion of each category in turn. The loop does not
    // start if the buffer could not be made.
    for (uint32_t i = 0; out != nullptr && i < get_nb_cats_mcatobj(obj); i++) {
        get_catname_mcatobj(out, i, obj);
        get_rule_mcatobj(out, i, obj);
        get_expansion_mcatobj(out, i, obj);
    }
    if (names != nullptr)
        get_all_rulenames_mcatobj(names, obj);
    rm_d_strings(names, 0);
    free_d_string(out);
    const char *text = "John ate an apple and a pear. Wild 42 football car";
    qv_fuzz::match_text_mcatrules(obj->rules, text, {0, 4});
    // The categoriser's own matching reads its tables, weights, cut-offs and thesaurus.
    static mcatobj_engine *engine = init_mcatobj_engine();
    // The context and result are made anew for each image, so no setting or row carries over from
    // the previous one. Only the engine is kept between calls.
    mcatobj_context *context = init_mcatobj_context();
    mcatobj_result *result = init_mcatobj_result();
    dl_tab *positions = init_dl_tab(8);
    d_string *found = init_d_string(16);
    // The same text is matched twice, first with weight mode 0 and no cut-off, then with mode 2
    // and the cut-off on, so the second pass also needs the weight and cut-off tables.
    for (int32_t mode : {0, 2}) {
        set_compute_weight_mcatobj_context(context, mode);
        use_relevancy_cutoff_mcatobj_context(context, mode != 0);
        matchpos_mcatobj(result, text, obj, context, engine);
    }
    match_thesaurus_mcatobj(positions, found, "football", obj, engine);
    free_d_string(found);
    free_dl_tab(positions);
    rm_mcatobj_result(result, 0);
    rm_mcatobj_context(context, 0);
}

}  // namespace

QV_FUZZ_TARGET(mcatobj_image)
{
    qv_fuzz::quiet_errors();
    register_qvltk_kinds();
    // The static makes the initialisation run once per process, and its result is kept for later
    // inputs.
    static const int ready = init_mcat();
    if (ready != 1)
        return 0;
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, void *map, const image_extent *extent) {
        // A null result means the image was refused, which is a normal outcome for arbitrary bytes
        // and no finding.
        mcatobj *obj = offset_pointers_mcatobj(static_cast<const mcatobj *>(map), extent);
        if (obj == nullptr)
            return;
        use(obj);
        // The relocated object is released by its own function while the mapping still stands, and
        // not by rm_mcatobj, which the seeds use for categorisers built in memory.
        rm_offset_mcatobj(obj);
    });
}

QV_FUZZ_SEEDS(mcatobj_image)
{
    qv_fuzz::quiet_errors();
    d_string *dir = init_d_string(64);
    const char *path = qv_tempdir(dir);
    mcatobj *full = qv_fuzz::small_full_mcatobj(path);
    mcatobj *bare = mcatobj_sample::make_bare();
    // Both categorisers go through the real writer, so the inputs start from images the reader
    // should accept. The leading 0 is the selector that the target's callback ignores.
    for (const mcatobj *obj : {static_cast<const mcatobj *>(full), static_cast<const mcatobj *>(bare)})
        sink.add(qv_fuzz::selected(0, bytes_written([obj](FILE *f) { return serialize_to_file_mcatobj(f, obj) > 0; })));
    rm_mcatobj(full, 0);
    rm_mcatobj(bare, 0);
    mcatobj_sample::remove_thesaurus_dir(path);
    // The directory string is freed last, after path has been used to remove the thesaurus
    // directory.
    free_d_string(dir);
}
