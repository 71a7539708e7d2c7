// The pattern tagger's stored record over outside bytes: whatever the reader accepts answers
// its accessors and syntax queries, and is written out again, without leaving its tables.
#include <cstdio>
#include <string>

#include "fuzz_support.h"
#include "tagger_samples.h"
#include "qvcl/classifier.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvstd/common_options.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Reads outside bytes as a pattern tagger's stored record, then calls its accessors, queries its
// syntax classes and writes it out again. The seeds are records of two taggers, one with its own
// tables and one wrapped around a rule-based tagger, each written under several time stamps. The
// own-table sample is put together in two steps: the builder loads rules and syntax from text,
// then the remaining parts are made here and attached.
void use_tagger(const htagger *t)
{
    if (t == nullptr)
        return;
    get_internal_encoding_htagger(t);
    get_chmap_htagger(t);
    if (dl_tab *list = init_dl_tab(8); list != nullptr) {
        for (const char *name : {"NOUN", "VERB", "DT", "", "WORD", "zz"})
            get_pps_syntax_htagger(list, name, t);
        free_dl_tab(list);
    }
    // Only the writer's walk over the tables matters: its result is ignored and the file is never
    // read back.
    if (FILE *out = tmpfile(); out != nullptr) {
        write_htagger(out, t);
        p_fclose(out);
    }
}

using text_file = qv_fuzz::TextFile;

mdic *sample_mdic()
{
    FILE *words = tmpfile();
    FILE *codes = tmpfile();
    mdic *md = nullptr;
    if (words != nullptr && codes != nullptr) {
        fputs("dog,0\nthe,1\n", words);   // a line's type is its number + 1
        // The last two lines follow the word numbers: dog, number 0, gets NN and VB, and the,
        // number 1, gets DT.
        fputs("2\n100\n0:NN,0:VB\n0:DT\n", codes);
        // Both streams stand at their end after the writes, so without rewinding the readers would
        // find nothing.
        rewind(words);
        rewind(codes);
        // The word list becomes an automaton, then a packed one. The first is only a stage and is
        // released once packed, while the packed one goes into the mdic.
        fso *list = at_l13_to_fsobject(lst_atl13(words, 1, ',', 3));
        fso *packed = list != nullptr ? at_l13_fso_to_at_dir_13_fso(list) : nullptr;
        rm_fsobject(list);
        if (packed != nullptr)
            md = mk_mdic_from_fso(packed, codes, nullptr);
    }
    // Either tmpfile call may have failed, and fclose must not be given null.
    if (words != nullptr)
        fclose(words);
    if (codes != nullptr)
        fclose(codes);
    return md;
}

fso *sample_grammar()
{
    at_l44 *a = init_at_l44(8);
    if (a == nullptr)
        return nullptr;
    // The alphabet goes in before the paths, whose words are turned into its letters, and state 0
    // must exist before paths can start from it.
    set_alph_o_at_l44(a, new_alp_dic_d143_alph_o(4));
    add_state_at_l44(a);
    // The two paths repeat the patterns of the rules file in sample_own_tagger, in the same order,
    // and the values 1 and 2 tell them apart.
    add_path_string_at_l44(a, 0, ":DT :NN", ' ', 1);
    add_path_string_at_l44(a, 0, ":NN :VB", ' ', 2);
    return at_l44_to_fsobject(a);
}

// An own-form tagger with every part and a tag map.
htagger *sample_own_tagger()
{
    qv_fuzz::register_tagger_kinds();
    set_no_dicnum_trace(1);
    text_file syntax("NOUN NN/NNS\nVERB VB/VBZ\nDET DT\n");
    text_file rules(":DT :NN$DT/NN$20\n:NN :VB$NN/VB$30\n");
    text_file lexical("new/york,NNP/NNP:-:corvaneN\n");
    htagger *t = build_htagger(nullptr, nullptr, nullptr, rules.path(), nullptr, syntax.path());
    if (t == nullptr)
        return nullptr;
    t->mdic = sample_mdic();
    t->grammar = sample_grammar();
    // Slashes part the words and the comma ends them, so new/york,NNP/NNP:-:corvaneN is keyed by
    // the two words new and york.
    t->lexical_patterns = build_classifier_with_strings(lexical.path(), '/', ',', 1);
    set_tkzo_htagger(t, qv_fuzz::word_tokenizer());
    return t;
}

htagger *sample_wrapped_tagger()
{
    qv_fuzz::register_tagger_kinds();
    set_no_dicnum_trace(1);
    hntagger *inner = qv_fuzz::hntagger_over_dic("the,:DT\ndog,:NN\nwalk,:VB,:NN\n");
    return inner != nullptr ? hntagger_to_htagger(inner) : nullptr;
}

}   // namespace

QV_FUZZ_TARGET(htagger)
{
    qv_fuzz::register_tagger_kinds();
    qv_fuzz::MemFile in(data, size);
    htagger *t = read_htagger(in.get());
    use_tagger(t);
    rm_htagger(t, 0);
    return 0;
}

QV_FUZZ_SEEDS(htagger)
{
    for (bool wrapped : {false, true}) {
        htagger *t = wrapped ? sample_wrapped_tagger() : sample_own_tagger();
        if (t == nullptr)
            return;
        // Three stamps for each of the two forms give six records when every write succeeds.
        for (int32_t date : {0, 20050101, 20000101}) {
            set_qv_write_time_stamp(date);
            sink.add(qv_fuzz::bytes_written([&](FILE *f) { return write_htagger(f, t) == 1; }));
        }
        set_qv_write_time_stamp(0);
        rm_htagger(t, 0);
    }
}
