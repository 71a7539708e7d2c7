// The dictionary taggers' stored bodies over outside bytes: the first byte chooses the member,
// the rest is read (several times, so cookie references resolve) and every tagger accepted is
// written out again and freed once.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tagger_samples.h"
#include "qvcjk/dtagger/dtagger_file.h"
#include "qvcjk/tests/dtagger_samples.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/common_options.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

using dtagger_samples::sample_automaton;
using dtagger_samples::sample_mdic;
using dtagger_samples::sample_tokenizer;

// Must equal the number of cases in the target's switch, default included. A selector is also the
// first byte of each seed, so new members go at the end to keep stored inputs meaningful.
constexpr unsigned kMembers = 7;


// Reads, writes back and frees one member's taggers; a tagger a cookie gives twice is freed once.
template <class T> void use_member(FILE *in, T *(*read)(FILE *), int (*write)(const T *, FILE *), void (*free_t)(T *))
{
    std::vector<T *> read_back;
    // A seed holds two bodies, so the third read meets the end of the stream. A null stops the
    // loop, but taggers read before it are still written and freed.
    for (int i = 0; i < 3; i++) {
        T *t = read(in);
        if (t == nullptr)
            break;
        // Compares pointers, not contents: a cookie reference can return the object already read,
        // and freeing that twice would corrupt the heap. Two equal taggers at different addresses
        // are both kept.
        bool seen = false;
        for (T *r : read_back)
            seen = seen || r == t;
        if (!seen)
            read_back.push_back(t);
    }
    if (FILE *out = tmpfile(); out != nullptr) {
        // The write's result is ignored, since a tagger that was read may still be refused by the
        // writer; what counts is that writing it does no harm.
        for (T *t : read_back)
            write(t, out);
        p_fclose(out);
    }
    for (T *t : read_back)
        free_t(t);
}

d_strings *sample_infos()
{
    d_strings *v = init_d_strings(4);
    if (v != nullptr) {
        d_strings_add_str(v, "the/DT dog/NN");
        d_strings_add_str(v, "dog/NN");
    }
    return v;
}

// Fills the five parts that the ar, fa and kr taggers have in common, under the same field names.
// Null passes straight through, so an init call can be nested in the argument and its failure
// tested afterwards. The parts belong to the tagger from here on.
template <class T> T *grammar_member(T *t)
{
    if (t == nullptr)
        return nullptr;
    t->mdic = sample_mdic();
    t->tokenizer = sample_tokenizer();
    t->sentence_tokenizer = init_sentence_tkzo();
    t->grammar = sample_automaton("DT#NN,0\nNN,1\n", 2);
    t->np_grammar = sample_automaton("JJ#NN,0\nNN,1\n", 2);
    return t;
}

// Every body twice in one stream (the second a cookie reference where the layout has one).
template <class T> void add_seed(qv_fuzz::SeedSink &sink, unsigned which, T *t, int (*write)(const T *, FILE *))
{
    if (t == nullptr)
        return;
    // The second write runs only if the first succeeded, and the selector goes in front as the
    // first byte.
    sink.add(qv_fuzz::selected(
        which, qv_fuzz::bytes_written([&](FILE *f) { return write(t, f) == 1 && write(t, f) == 1; })));
}

}   // namespace

QV_FUZZ_TARGET(dtagger)
{
    // Comes before any read or write of a tagger, here and in the seeds, because the stored parts
    // are read by registered kind.
    qv_fuzz::register_tagger_kinds();
    qv_fuzz::Selected s;
    if (!qv_fuzz::select_reader(data, size, kMembers, &s))
        return 0;
    qv_fuzz::MemFile in(s.data, s.size);
    // The case numbers must match those given to add_seed below; otherwise a seed would be fed to
    // another member's reader.
    switch (s.which) {
    case 0:
        use_member(in.get(), fread_ar_tagger, fwrite_ar_tagger, free_ar_tagger);
        break;
    case 1:
        use_member(in.get(), fread_fa_tagger, fwrite_fa_tagger, free_fa_tagger);
        break;
    case 2:
        use_member(in.get(), fread_kr_tagger, fwrite_kr_tagger, free_kr_tagger);
        break;
    case 3:
        use_member(in.get(), fread_arabic_tagger, fwrite_arabic_tagger, free_arabic_tagger);
        break;
    case 4:
        use_member(in.get(), fread_korean_tagger, fwrite_korean_tagger, free_korean_tagger);
        break;
    case 5:
        use_member(in.get(), fread_def_tagger, fwrite_def_tagger, free_def_tagger);
        break;
    default:
        use_member(in.get(), fread_thai_tagger, fwrite_thai_tagger, free_thai_tagger);
        break;
    }
    return 0;
}

QV_FUZZ_SEEDS(dtagger)
{
    qv_fuzz::register_tagger_kinds();
    // Each member is written under three stamps, which makes 21 seeds when every init succeeds.
    // The taggers are built anew for each stamp and freed at the end of the round.
    for (int32_t date : {0, 20120214, 20120213}) {
        set_qv_write_time_stamp(date);
        ar_tagger *ar = grammar_member(init_ar_tagger());
        fa_tagger *fa = grammar_member(init_fa_tagger());
        kr_tagger *kr = grammar_member(init_kr_tagger());
        if (kr != nullptr)
            kr->consolidate = 1;
        arabic_tagger *arabic = init_arabic_tagger();
        korean_tagger *korean = init_korean_tagger();
        def_tagger *def = init_def_tagger();
        thai_tagger *thai = init_thai_tagger();
        if (arabic != nullptr) {
            arabic->mdic = sample_mdic();
            arabic->tokenizer = sample_tokenizer();
            arabic->words = sample_automaton("dog,0\nthe#dog,1\n", 2);
            arabic->infos = sample_infos();
        }
        if (korean != nullptr) {
            korean->mdic = sample_mdic();
            korean->tokenizer = sample_tokenizer();
            korean->words = sample_automaton("dog,0\nthe#dog,1\n", 2);
            korean->infos = sample_infos();
            korean->np_patterns = sample_automaton("NN,0\n", 1);
            // Exclusions are present only under stamp 0, so the seeds hold the Korean body both
            // with and without this optional part.
            korean->np_exclusions = date == 0 ? sample_automaton("NN#NN,0\n", 1) : nullptr;
        }
        if (def != nullptr) {
            def->mdic = sample_mdic();
            def->tokenizer = sample_tokenizer();
            def->sentence_tokenizer = init_sentence_tkzo();
            def->grammar = sample_automaton("DT#NN,0\n", 1);
        }
        if (thai != nullptr) {
            thai->mdic = sample_mdic();
            thai->tokenizer = sample_tokenizer();
            thai->sentence_tokenizer = init_sentence_tkzo();
            thai->np_grammar = sample_automaton("NN,0\n", 1);
        }
        add_seed(sink, 0, ar, fwrite_ar_tagger);
        add_seed(sink, 1, fa, fwrite_fa_tagger);
        add_seed(sink, 2, kr, fwrite_kr_tagger);
        add_seed(sink, 3, arabic, fwrite_arabic_tagger);
        add_seed(sink, 4, korean, fwrite_korean_tagger);
        add_seed(sink, 5, def, fwrite_def_tagger);
        add_seed(sink, 6, thai, fwrite_thai_tagger);
        // add_seed only borrows the taggers, so each is freed here, once, after its seed is
        // written.
        free_ar_tagger(ar);
        free_fa_tagger(fa);
        free_kr_tagger(kr);
        free_arabic_tagger(arabic);
        free_korean_tagger(korean);
        free_def_tagger(def);
        free_thai_tagger(thai);
    }
    // The stamp is a process-wide setting; put back to 0 so that later writers do not inherit the
    // last one of the loop.
    set_qv_write_time_stamp(0);
}
