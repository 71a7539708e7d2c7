// The rule-based tagger's stored record and its memory image over outside bytes: whatever a
// reader accepts tags a short text, searches its concepts and answers syntax queries without
// leaving its tables.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "tagger_samples.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_concept.h"
#include "qvtag/hntagger/hntagger_file.h"
#include "qvtag/hntagger/hntagger_image.h"
#include "qvtag/hntagger/hntagger_lexical.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtag/hntagger/hntagger_rules.h"
#include "qvtag/hntagger/hntagger_syntax.h"

namespace {

// Feeds outside bytes to the rule-based tagger's two readers, the stored record and the memory
// image, and runs whatever they accept through the same tagging, concept and syntax calls. The
// seeds come from the matching writers, run over one small tagger built from text files. Object
// kinds are registered before anything is read or built. The write time stamp is state held
// outside the tagger, so the record seeds change it and then set it back.
void use_tagger(const hntagger *t)
{
    if (t == nullptr)
        return;
    hntagger_engine *engine = init_hntagger_engine();
    hntagger_result *result = init_hntagger_result(t);
    dl_tab *list = init_dl_tab(8);
    // One engine and one result serve both texts and both calls, so the second text runs over
    // whatever state the first left behind.
    if (engine != nullptr && result != nullptr && list != nullptr) {
        for (const char *text : {"the walk new york walk", "Apple walked to IBM. the dog went 3rd"}) {
            tag_string_hntagger(result, text, t, engine, nullptr, nullptr);
            match_concept_hntagger(result, text, t, engine, nullptr);
        }
        // The sample's syntax file defines :NN and :DT, while zz and the empty name are misses.
        // The list is reused across all four queries.
        for (const char *name : {":NN", ":DT", "zz", ""})
            get_pps_syntax_hntagger(list, name, t);
    }
    free_dl_tab(list);
    rm_hntagger_result(result, 0);
    rm_hntagger_engine(engine, 0);
}

using text_file = qv_fuzz::TextFile;

// A small tagger with every part; concept grammars only when asked.
hntagger *sample_tagger(bool with_concepts)
{
    qv_fuzz::register_tagger_kinds();
    set_no_dicnum_trace(1);
    text_file rules(":DT/:NN$DT/NN$100\n:NP/:NN$NN/NN$300\n");
    text_file lexical("new/york,NNP/NNP:-:NP\ndog,VB:30\nyork/city,;place\n");
    text_file concepts(":DT/:JJ/:NN,1\n_place,2\n:NNP/:NNP,3\n");
    text_file syntax(":NN N/NOUN\n:VB V\n:DT DET\n");
    // These words are picked to meet the texts in use_tagger: walk carries two tags, :VB and :NN,
    // so tagging has a choice to make, while Apple, IBM and 3rd are missing and go the
    // unknown-word way.
    hntagger *t = qv_fuzz::hntagger_over_dic("the,:DT\na,:DT\ndog,:NN\nwalk,:VB,:NN\nwalked,2:VBD\n"
                                             "went,4go:VBD\nnew,:JJ\nyork,:NN\ncity,:NN\nbig,:JJ\n");
    // Parts are added only to a tagger that has its dictionary. Otherwise t is returned as it
    // stands, and callers test it only for null.
    if (t != nullptr && t->dictionary != nullptr) {
        if (tokenizer_o *words = qv_fuzz::word_tokenizer(); words != nullptr)
            set_stkzo_hntagger(t, build_sentence_tkzo(words));
        add_rules_hntagger(t, rules.path());
        add_lexical_hntagger(t, lexical.path());
        if (with_concepts)
            add_concept_hntagger(t, concepts.path());
        set_syntax_hntagger(t, syntax.path());
    }
    return t;
}

}   // namespace

QV_FUZZ_TARGET(hntagger)
{
    qv_fuzz::register_tagger_kinds();
    qv_fuzz::MemFile in(data, size);
    hntagger *t = read_hntagger(in.get());
    use_tagger(t);
    rm_hntagger(t, 0);
    return 0;
}

QV_FUZZ_SEEDS(hntagger)
{
    hntagger *t = sample_tagger(true);
    if (t == nullptr)
        return;
    // The same tagger is written four times and only the stamp changes between the records.
    for (int32_t date : {0, 20041227, 20030625, 20030611}) {
        set_qv_write_time_stamp(date);
        sink.add(qv_fuzz::bytes_written([&](FILE *f) { return write_hntagger(f, t) == 1; }));
    }
    // Without this, later writes in the same process would carry 20030611, the last date of the
    // loop.
    set_qv_write_time_stamp(0);
    rm_hntagger(t, 0);
}

// The image as a file written directly (places are file offsets).
QV_FUZZ_TARGET(hntagger_image)
{
    qv_fuzz::register_tagger_kinds();
    return qv_fuzz::read_mapped_image(data, size, 1, [&](unsigned, void *map, const image_extent *extent) {
        // A relocated tagger has its own release call; rm_hntagger is for taggers that were read
        // or built.
        if (hntagger *t = offset_pointers_hntagger_with_plmr(static_cast<const hntagger *>(map), extent, nullptr)) {
            use_tagger(t);
            rm_offset_hntagger(t);
        }
    });
}

QV_FUZZ_SEEDS(hntagger_image)
{
    // Two images, so that the seeds show the layout both without and with concept grammars.
    for (bool with_concepts : {false, true}) {
        hntagger *t = sample_tagger(with_concepts);
        if (t == nullptr)
            return;
        sink.add(std::string(1, '\0') +
                 qv_fuzz::bytes_written([&](FILE *f) { return serialize_to_file_hntagger(f, t) > 0; }));
        rm_hntagger(t, 0);
    }
}
