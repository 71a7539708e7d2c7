// The pattern tagger's memory image over outside bytes: whatever relocates tags a few texts
// and answers syntax queries without leaving its image.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "tagger_samples.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_rules.h"
#include "qvtag/hntagger/hntagger_syntax.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_image.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

// Relocates outside bytes as a pattern tagger's image, then tags texts and asks for syntax classes
// through it. The seeds cover both forms a tagger can take: one wrapped around a rule-based
// tagger, and one whose own tables are filled directly. The sample builders do not register the
// object kinds themselves, so the seed function does that before calling them.
void use_tagger(const htagger *t)
{
    htagger_engine *engine = init_htagger_engine();
    htagger_result *result = init_htagger_result(t);
    dl_tab *list = init_dl_tab(8);
    if (engine != nullptr && result != nullptr && list != nullptr) {
        for (const char *text : {"the walk new york walk", "Apple walked to IBM. the dog went 3rd 1,000"})
            tag_string_htagger(result, text, nullptr, t, engine, nullptr, nullptr);
        for (const char *name : {"N", "V", "zz", ""})
            get_pps_syntax_htagger(list, name, t);
    }
    free_dl_tab(list);
    rm_htagger_result(result, 0);
    rm_htagger_engine(engine, 0);
}

using text_file = qv_fuzz::TextFile;

// A wrapped tagger over a small rule-based tagger.
htagger *sample_wrapped()
{
    text_file rules(":DT/:NN$DT/NN$100\n");
    text_file syntax(":NN N/NOUN\n:VB V\n:DT DET\n");
    hntagger *inner =
        qv_fuzz::hntagger_over_dic("the,:DT\na,:DT\ndog,:NN\nwalk,:VB,:NN\nwalked,2:VBD\nnew,:JJ\nyork,:NN\n");
    if (inner != nullptr && inner->dictionary != nullptr) {
        add_rules_hntagger(inner, rules.path());
        set_syntax_hntagger(inner, syntax.path());
    }
    // The caller is left holding only the wrapper, and releases only that.
    return inner != nullptr ? hntagger_to_htagger(inner) : nullptr;
}

// An own-form tagger of the parts that need no resource files: a tokenizer, rules, syntax
// classes and an output-tag table.
htagger *sample_own()
{
    // Zeroed memory leaves each part not set below as null, so the image is written from a tagger
    // with absent parts.
    auto *t = static_cast<htagger *>(qv_alloc0(sizeof(htagger)));
    if (t == nullptr)
        return nullptr;
    set_tkzo_htagger(t, qv_fuzz::word_tokenizer());
    // A line holds pattern, output and priority between dollar signs: the first has pattern N/V,
    // output NN/VB and priority 20.
    text_file rules("N/V$NN/VB$20\nDT/NN$DT/NN$49999\n");
    text_file syntax("NOUN NN/NNS\nVERB VB/VBZ\nDET DT\n");
    t->rules = load_rules(rules.path());
    set_syntax_htagger(t, syntax.path());
    // This table is only a building stage for the static one, which is what the tagger keeps, so
    // it is freed right after the conversion. If it can't be made, the tagger simply has no
    // output-tag table.
    hash_string *tags = init_hash_string(10, 1);
    if (tags != nullptr) {
        add_string_elt_hash_string(tags, "NN", "N");
        add_string_elt_hash_string(tags, "VB", "V");
        t->output_tags = hash_string_to_static_hash_string(tags);
        free_hash_string(tags);
    }
    return t;
}

}   // namespace

// The image as a file written directly (places are file offsets).
QV_FUZZ_TARGET(htagger_image)
{
    qv_fuzz::register_tagger_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        // A null result means the image was refused, and there is then nothing to use or release.
        // An accepted one is released with the offset call, not with rm_htagger as the built
        // samples are.
        if (htagger *t = offset_pointers_htagger_with_plmr(static_cast<const htagger *>(map), extent, nullptr)) {
            use_tagger(t);
            rm_offset_htagger(t, nullptr);
        }
    });
}

QV_FUZZ_SEEDS(htagger_image)
{
    qv_fuzz::register_tagger_kinds();
    set_no_dicnum_trace(1);
    // Both samples are built before the first pass of the loop. A null one is skipped, so the
    // other still gives its seed.
    for (htagger *t : {sample_wrapped(), sample_own()}) {
        if (t == nullptr)
            continue;
        // One zero byte goes ahead of the image, and a serializer result above 0 counts as
        // written.
        sink.add(std::string(1, '\0') +
                 qv_fuzz::bytes_written([&](FILE *f) { return serialize_to_file_htagger(f, t) > 0; }));
        rm_htagger(t, 0);
    }
}
