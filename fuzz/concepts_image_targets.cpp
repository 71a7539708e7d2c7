// The concept extractor's memory image: any bytes mapped read-only and relocated; what
// relocates names its concepts and extracts from a text, all within the mapping. Seeds are
// the writer's images of an extractor over pattern data with a level pattern, with and
// without its relation table.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_image.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/tests/tx_image_sample.h"
#include "qvtcat/tests/tx_level_sample.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/hash_string.h"

using qv_fuzz::bytes_written;

namespace {

void register_kinds()
{
    // The static initializer registers the kinds once per process, although the target and the
    // seeds both call this function.
    static const bool done = [] {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        return true;
    }();
    (void)done;
}

// Reads an extractor the way a client would, with its own output buffer, engine, options and
// result. Results are not compared: the aim is that every read stays within the mapping.
void use(const concepts *c)
{
    d_string *out = init_d_string(32);
    concepts_engine *engine = init_concepts_engine();
    concepts_context *options = init_concepts_context();
    concepts_result *result = init_concepts_result(c);
    if (out != nullptr && engine != nullptr && options != nullptr && result != nullptr) {
        // The concept count comes from the image and may be huge, so at most four names are read.
        for (uint32_t id = 0; id < get_nb_concepts(c) && id < 4; id++) {
            get_str_concepts(out, id, c);
            get_full_str_concepts(out, id, c);
        }
        to_string_concepts(out, c, engine);
        extract_concepts(result, "we go to new york, to new jersey", c, options, engine);
    }
    // The result was made from the extractor, so it is released here, before the caller lets go of
    // the extractor.
    rm_concepts_result(result, 0);
    rm_concepts_context(options, 0);
    rm_concepts_engine(engine, 0);
    free_d_string(out);
}

// One concept GO, pattern 0 of the level sample, optionally a relation with its arguments.
concepts *go_extractor(bool relation)
{
    concepts *c = init_concepts();
    alph_o *alph = nullptr;
    tx_data *tx = tx_level_sample::open_go_data(true, &alph);
    // Until the assignment below, the extractor does not hold the pattern data, so a failure has
    // to release both separately.
    if (c == nullptr || tx == nullptr || !tx_image_sample::freeze_pattern_alphabet(tx)) {
        rm_tx_data(tx, 0);
        rm_concepts(c, 0);
        return nullptr;
    }
    c->ref_count = 1;
    // From here the extractor holds the pattern data, and the caller releases the extractor alone.
    c->tx = tx;
    c->nb_concepts = 1;
    c->names = init_d_string(16);
    c->name_offsets = init_dl_tab(1);
    c->levels = init_hash_string(17, 0);
    // The length of 3 takes in the closing NUL, so the name that starts at offset 0 ends inside
    // the buffer.
    memcat_d_string(c->names, "GO", 3);
    set_at_dl_tab(c->name_offsets, 0, 0);
    add_elt_hash_string(c->levels, "GO", 0);
    // Without a relation both fields stay as init_concepts left them, which gives the writer an
    // image of the other shape.
    if (relation) {
        c->relations = init_hash_string(17, 0);
        c->relation_arguments = init_d_string(16);
        add_elt_hash_string(c->relations, "GO", 0);
        // Eight bytes are the seven characters of "FROM,TO" and their NUL.
        memcat_d_string(c->relation_arguments, "FROM,TO", 8);
    }
    return c;
}

}  // namespace

QV_FUZZ_TARGET(concepts_image)
{
    qv_fuzz::quiet_errors();
    // Kinds are registered before any image is relocated, since the parts inside it are rebuilt
    // through them.
    register_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [](unsigned, void *map, const image_extent *extent) {
        // Null means the image was refused, so there is nothing to use or release.
        concepts *c = offset_pointers_concepts(static_cast<const concepts *>(map), extent);
        if (c == nullptr)
            return;
        use(c);
        // The extractor lies in the mapping, so it is released with the counterpart of
        // offset_pointers_concepts and not with rm_concepts, which the seeds use for one built on
        // the heap.
        rm_offset_concepts(c);
    });
}

QV_FUZZ_SEEDS(concepts_image)
{
    qv_fuzz::quiet_errors();
    register_kinds();
    // Gives one seed without the relation table and one with it. An extractor that could not be
    // built adds no seed.
    for (bool relation : {false, true}) {
        concepts *c = go_extractor(relation);
        if (c != nullptr)
            sink.add(qv_fuzz::selected(
                0, bytes_written([c](FILE *f) { return serialize_to_file_concepts(f, c) > 0; })));
        rm_concepts(c, 0);
    }
}
