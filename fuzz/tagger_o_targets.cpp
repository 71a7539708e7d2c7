// The dictionary tagger union over outside bytes: a tagger with its kind word, the same as
// the body of a tokenizer of the tagger kind, and a tagger file. Whatever reads is written
// out again, tokenizes a short text and is released.
#include <cstdio>

#include "fuzz_support.h"
#include "qvcjk/dtagger/def_tagger.h"
#include "qvcjk/dtagger/tagger_o.h"
#include "qvcjk/dtagger/tagger_o_tkzo.h"
#include "qvcjk/dtagger/thai_tagger.h"
#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/dtagger_samples.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using dtagger_samples::sample_automaton;
using dtagger_samples::sample_mdic;
using dtagger_samples::sample_tokenizer;

void tokenize(tokenizer_o *tk)
{
    held_token held(tk);
    token *t = held.get();
    if (t == nullptr)
        return;
    const char text[] = "the dog. 42 cat";
    for (token *at = first_token_tokenizer_o(tk, t, text); at != nullptr; at = next_token_tokenizer_o(tk, t, text))
        (void)f_token_word(at);
}

void use_tokenizer(tokenizer_o *tk)
{
    if (tk == nullptr)
        return;
    if (FILE *out = tmpfile(); out != nullptr) {
        write_tokenizer_o(tk, out);
        p_fclose(out);
    }
    tokenize(tk);
    rm_tokenizer_o(tk, tk->owner);
}

// The tagger read takes the tokenizer's use of it.
void use_tagger(tagger_o *t)
{
    if (t == nullptr)
        return;
    tokenizer_o *tk = to_tokenizer_o_tagger_o(t);
    if (tk == nullptr) {
        rm_tagger_o(t, t->owner);
        return;
    }
    rm_tagger_o(t, t->owner);
    use_tokenizer(tk);
}

}   // namespace

QV_FUZZ_TARGET(tagger_o)
{
    qv_fuzz::quiet_errors();
    register_qvcjk_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, 3, &s))
        return 0;
    if (s.which == 2) {
        qv_fuzz::TempFile file(s.data, s.size);
        use_tagger(load_tagger_o(file.path()));
        return 0;
    }
    qv_fuzz::MemFile in(s.data, s.size);
    if (s.which == 0)
        use_tagger(fread_tagger_o(in.get()));
    else
        use_tokenizer(universal_read_tokenizer_o(in.get()));
    return 0;
}

QV_FUZZ_SEEDS(tagger_o)
{
    register_qvcjk_kinds();
    thai_tagger *thai = init_thai_tagger();
    def_tagger *def = init_def_tagger();
    if (thai != nullptr) {
        thai->mdic = sample_mdic();
        thai->tokenizer = sample_tokenizer();
        thai->sentence_tokenizer = init_sentence_tkzo();
        thai->np_grammar = sample_automaton("NN,0\nDT#NN,1\n", 2);
    }
    if (def != nullptr) {
        def->kind = 7;   // read back as the default tagger, keeping its number
        def->mdic = sample_mdic();
        def->tokenizer = sample_tokenizer();
        def->sentence_tokenizer = init_sentence_tkzo();
        def->grammar = sample_automaton("DT#NN,0\nNN,1\n", 2);
    }
    for (void *record : {static_cast<void *>(thai), static_cast<void *>(def)}) {
        auto *t = static_cast<tagger_o *>(record);
        if (t == nullptr)
            continue;
        sink.add(qv_fuzz::selected(0, qv_fuzz::bytes_written([&](FILE *f) { return fwrite_tagger_o(t, f) == 1; })));
        sink.add(qv_fuzz::selected(2, qv_fuzz::bytes_written([&](FILE *f) { return fwrite_tagger_o(t, f) == 1; })));
        set_incrmnt_count_tagger_o(t);
        tokenizer_o *tk = to_tokenizer_o_tagger_o(t);
        if (tk != nullptr) {
            // What the universal reader takes: the tag, then the tagger.
            sink.add(qv_fuzz::selected(
                1, qv_fuzz::bytes_written([&](FILE *f) { return write_tokenizer_o(tk, f) == 1; })));
            rm_tokenizer_o(tk, 0);
        }
        rm_tagger_o(t, 0);
    }
}
