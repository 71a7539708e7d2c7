// The pattern tagger's memory image over outside bytes: whatever relocates tags a few texts
// and answers syntax queries without leaving its image.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmemd/mem.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/hntagger/hntagger_rules.h"
#include "qvtag/hntagger/hntagger_syntax.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_image.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "zade/at_val.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"

namespace {

void register_kinds()
{
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    register_qvmrph_kinds();
}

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

tokenizer_o *word_tokenizer()
{
    charset_tkize *cs = init_from_regset_charset_tkize("[A-Za-z0-9]");
    return cs != nullptr ? charset_tkize_to_tokenizer_o(cs) : nullptr;
}

// A wrapped tagger over a small rule-based tagger.
htagger *sample_wrapped()
{
    text_file dic("the,:DT\na,:DT\ndog,:NN\nwalk,:VB,:NN\nwalked,2:VBD\nnew,:JJ\nyork,:NN\n");
    text_file rules(":DT/:NN$DT/NN$100\n");
    text_file syntax(":NN N/NOUN\n:VB V\n:DT DET\n");
    at_val *options = init_at_val();
    if (options == nullptr)
        return nullptr;
    set_info_at_val(options, "dic", dic.path());
    hntagger *inner = init_hntagger();
    if (inner != nullptr && (inner->dictionary = build_hntagger_dic(options)) != nullptr) {
        inner->dictionary->count++;
        set_tkzo_hntagger(inner, word_tokenizer());
        add_rules_hntagger(inner, rules.path());
        set_syntax_hntagger(inner, syntax.path());
    }
    rm_at_val(options, 0);
    return inner != nullptr ? hntagger_to_htagger(inner) : nullptr;
}

// An own-form tagger of the parts that need no resource files: a tokenizer, rules, syntax
// classes and an output-tag table.
htagger *sample_own()
{
    auto *t = static_cast<htagger *>(qv_alloc0(sizeof(htagger)));
    if (t == nullptr)
        return nullptr;
    set_tkzo_htagger(t, word_tokenizer());
    text_file rules("N/V$NN/VB$20\nDT/NN$DT/NN$49999\n");
    text_file syntax("NOUN NN/NNS\nVERB VB/VBZ\nDET DT\n");
    t->rules = load_rules(rules.path());
    set_syntax_htagger(t, syntax.path());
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
    register_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        if (htagger *t = offset_pointers_htagger_with_plmr(static_cast<const htagger *>(map), extent, nullptr)) {
            use_tagger(t);
            rm_offset_htagger(t, nullptr);
        }
    });
}

QV_FUZZ_SEEDS(htagger_image)
{
    register_kinds();
    set_no_dicnum_trace(1);
    for (htagger *t : {sample_wrapped(), sample_own()}) {
        if (t == nullptr)
            continue;
        sink.add(std::string(1, '\0') +
                 qv_fuzz::bytes_written([&](FILE *f) { return serialize_to_file_htagger(f, t) > 0; }));
        rm_htagger(t, 0);
    }
}
