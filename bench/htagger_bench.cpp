// Words tagged per second by the pattern tagger through tag_string_htagger, in both forms over
// a lexicon of the wamerican word list (a tag and root guessed from each word's ending): the
// wrapped form forwards to a rule-based tagger with its dictionary stage only; the own form
// runs its dictionary, lexical patterns, grammar automaton and priority choice. Texts are of
// those words and unknown ones with punctuation, tagged sentence-long or as one long text,
// engine and result reused. No Debian package holds a pattern tagger to compare with:
// figures only.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "hntagger_bench_support.h"
#include "qvcl/classifier.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvmrph/qvmrph_kinds.h"
#include "qvstd/d_string.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/at_val.h"

namespace {

// A scratch directory removed with its files at the end.
struct scratch_dir {
    // Stays empty when the directory could not be made; bench_taggers tests this before writing
    // anything.
    std::string path;
    std::vector<std::string> files;
    scratch_dir()
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char pattern[] = "/tmp/htagger_bench.XXXXXX";
        if (mkdtemp(pattern) != nullptr)
            path = pattern;
    }
    ~scratch_dir()
    {
        // Files go first, since rmdir removes only an empty directory. A name that was reserved
        // but never written just makes unlink fail.
        for (const std::string &f : files)
            unlink(f.c_str());
        if (!path.empty())
            rmdir(path.c_str());
    }
    // Records the name before the file exists, so whatever a saver later writes there is removed
    // as well.
    std::string at(const std::string &name)
    {
        files.push_back(path + "/" + name);
        return files.back();
    }
    // Returns the path even when the file could not be opened, so a failure shows up in whoever
    // reads it.
    std::string write(const std::string &name, const std::string &text)
    {
        const std::string file = at(name);
        FILE *out = fopen(file.c_str(), "wb");
        if (out != nullptr) {
            fwrite(text.data(), 1, text.size(), out);
            fclose(out);
        }
        return file;
    }
};

tokenizer_o *charset_words()
{
    charset_tkize *cs = init_from_regset_charset_tkize("[A-Za-z0-9']");
    return cs != nullptr ? charset_tkize_to_tokenizer_o(cs) : nullptr;
}

// The morphological dictionary of the words, their codes guessed from the endings.
bool save_dictionary(const std::vector<std::string> &sorted, const std::string &path)
{
    // Two texts built in step: the word list with line numbers, and the code lines behind a
    // two-line header that starts with the word count. Line i of one must describe the same word
    // as line i of the other. If "cats" is word 5, the list gets "cats,5" and the codes get
    // "1:NNS,1:VBZ".
    std::string list, codes = std::to_string(sorted.size()) + "\n100\n";
    for (size_t i = 0; i < sorted.size(); i++) {
        list += sorted[i] + "," + std::to_string(i) + "\n";   // a line's type is its number + 1
        codes += qv_bench::hntagger_analysis_of(sorted[i], false) + "\n";
    }
    // fmemopen reads the string's own memory, so list must stay alive and unchanged until the
    // stream is closed.
    FILE *in = fmemopen(list.data(), list.size(), "rb");
    at_l13 *a = in != nullptr ? lst_atl13(in, 1, ',', static_cast<uint32_t>(sorted.size() + 1)) : nullptr;
    if (in != nullptr)
        fclose(in);
    // The automaton goes through two forms, and a null at any step carries on down to md, which
    // makes ok false.
    fso *words_fso = a != nullptr ? at_l13_to_fsobject(a) : nullptr;
    fso *f = words_fso != nullptr ? at_l13_fso_to_at_dir_13_fso(words_fso) : nullptr;
    // This form was only the step towards f, which is what mk_mdic_from_fso takes.
    rm_fsobject(words_fso);
    FILE *code_stream = fmemopen(codes.data(), codes.size(), "rb");
    mdic *md = f != nullptr && code_stream != nullptr ? mk_mdic_from_fso(f, code_stream, nullptr) : nullptr;
    if (code_stream != nullptr)
        fclose(code_stream);
    const bool ok = md != nullptr && save_mdic(path.c_str(), md) == 1;
    rm_mdic(md, 0);
    return ok;
}

// Grammar paths of tag sequences; rule i ends in final states of type i + 1.
const char *const kGrammarPaths[] = {":DT :NN", ":JJ :NN", ":NN :NNS", ":RB :VBD", ":NN :VBZ"};
// Same order as kGrammarPaths, so that path and rule numbers agree: the third path, ":NN :NNS",
// ends in type 3 and its rule is the third line here.
const char kRuleLines[] = ":DT :NN$DT/NN$20\n:JJ :NN$JJ/NN$30\n:NN :NNS$NN/NNS$25\n:RB :VBD$RB/VBD$40\n"
                          ":NN :VBZ$NN/VBZ$35\n";

bool save_grammar(const std::string &path)
{
    at_l44 *a = init_at_l44(64);
    if (a == nullptr)
        return false;
    // The symbols are whole tags such as ":DT", not single characters, so the dictionary alphabet
    // is set before any path is added.
    set_alph_o_at_l44(a, init_alph_o_from_type(ALPH_DICTIONARY));
    // Creates state 0, from which the paths below start.
    add_state_at_l44(a);
    uint32_t rule = 1;
    // The space splits a path into its tags, so ":DT :NN" is two transitions. Rule numbers start
    // at 1 and reach 5.
    for (const char *symbols : kGrammarPaths)
        add_path_string_at_l44(a, 0, symbols, ' ', rule++);
    fso *f = at_l44_to_fsobject(a);
    const bool ok = f != nullptr && save_fso(path.c_str(), f) == 1;
    rm_fsobject(f);
    return ok;
}

// Holds both forms of the tagger over the same word list. Either pointer may stay null without
// affecting the other, so users test the one they need.
struct bench_taggers {
    htagger *wrapped = nullptr;
    htagger *own = nullptr;
    std::vector<std::string> words;

    bench_taggers()
    {
        register_qvfs_kinds();
        register_qvtkzo_kinds();
        register_qvltk_kinds();
        register_qvcl_kinds();
        register_qvmrph_kinds();
        set_no_dicnum_trace(1);
        words = qv_bench::sorted_debian_words("american-english");
        if (words.empty())
            return;
        // Local to the constructor: the scratch files vanish when it returns, so both makers run
        // before that and nothing opens these paths later.
        scratch_dir dir;
        if (dir.path.empty())
            return;
        make_wrapped(dir);
        make_own(dir);
    }
    ~bench_taggers()
    {
        rm_htagger(wrapped, 0);
        rm_htagger(own, 0);
    }

    // Here "dog's" gets "2:POS", because the possessive rule is on; the own form's dictionary has
    // it off and gives the same word "1:NNS,1:VBZ".
    void make_wrapped(scratch_dir &dir)
    {
        std::string lines;
        for (const std::string &w : words)
            lines += w + "," + qv_bench::hntagger_analysis_of(w, true) + "\n";
        at_val *options = init_at_val();
        set_info_at_val(options, "dic", dir.write("hn_dic.txt", lines).c_str());
        hntagger_dic *dic = build_hntagger_dic(options);
        rm_at_val(options, 0);
        if (dic == nullptr)
            return;
        hntagger *inner = init_hntagger();
        inner->dictionary = dic;
        set_tkzo_hntagger(inner, charset_words());
        // From here on inner is reached through wrapped, and the destructor releases only wrapped.
        wrapped = hntagger_to_htagger(inner);
    }

    // build_htagger takes file paths, so each part is built in memory, saved, released and then
    // read back. If any part fails, own stays null.
    void make_own(scratch_dir &dir)
    {
        const std::string dictionary = dir.at("dictionary.bin"), grammar = dir.at("grammar.fso");
        const std::string tokenizer = dir.at("tokenizer.bin"), lexical = dir.at("lexical.bin");
        // The grammar is not attempted when the dictionary could not be saved.
        if (!save_dictionary(words, dictionary) || !save_grammar(grammar))
            return;
        // The number after a line's last comma is the token type: 2 for words, 4 for numbers, 5
        // for marks and 1 for spaces. "dogs 42" is cut into types 2, 1 and 4.
        aut_tokenizer *at = build_aut_tokenizer(
            nullptr, dir.write("token_patterns.txt", "[A-Za-z']+,2\n[0-9][0-9.,]*,4\n[.,!?;],5\n[ ]+,1\n").c_str());
        tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
        const bool tokenizer_saved = tk != nullptr && save_tokenizer_o(tokenizer.c_str(), tk) == 1;
        rm_tokenizer_o(tk, 0);
        // Slashes separate tokens and their tags, one tag to a token: "as/well/as" is three
        // tokens, tagged CC/CC/CC.
        classifier *cl = build_classifier_with_strings(
            dir.write("lexical.txt", "new/york,NNP/NNP:-:newyorkN\nas/well/as,CC/CC/CC:15\n").c_str(), '/', ',', 1);
        const bool lexical_saved = cl != nullptr && save_classifier(lexical.c_str(), cl) == 1;
        rm_classifier(cl, 0);
        // Tested after the tokenizer and classifier are released, so returning here leaves neither
        // behind.
        if (!tokenizer_saved || !lexical_saved)
            return;
        own = build_htagger(tokenizer.c_str(), dictionary.c_str(), lexical.c_str(),
                            dir.write("rules.txt", kRuleLines).c_str(), grammar.c_str(),
                            dir.write("syntax.txt", "NOUN NN/NNS\nVERB VB/VBZ/VBD\nDET DT\n").c_str());
    }

    // Marks stuck to the word before them, as in running text.
    std::string text(size_t nb_words, uint32_t seed) const
    {
        return qv_bench::hntagger_bench_text(words, nb_words, seed, ". ", ", ");
    }
};

const bench_taggers &shared_taggers()
{
    // Both taggers are built on the first call and shared by all argument pairs, so the build is
    // never inside a timed loop.
    static const bench_taggers t;
    return t;
}

// range(0): words in the text; range(1): 0 wrapped, 1 own form.
void BM_TagString(benchmark::State &state)
{
    const bench_taggers &b = shared_taggers();
    const htagger *t = state.range(1) == 0 ? b.wrapped : b.own;
    if (t == nullptr) {
        state.SkipWithError("no wamerican word list or no tagger");
        return;
    }
    state.SetLabel(state.range(1) == 0 ? "wrapped" : "own form");
    // The seed is fixed, so for a given word count both forms tag the same text.
    const std::string text = b.text(static_cast<size_t>(state.range(0)), 7);
    htagger_engine *engine = init_htagger_engine();
    htagger_result *result = init_htagger_result(t);
    uint64_t words = 0;
    for (auto _ : state) {
        // The rate uses the counts returned by the tagger, not range(0), so it follows what each
        // form really cut from the text.
        words += tag_string_htagger(result, text.c_str(), nullptr, t, engine, nullptr, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(words), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    rm_htagger_result(result, 0);
    rm_htagger_engine(engine, 0);
}
// Three lengths times two forms give six runs. Sentences have 8 to 20 words, so 15 words make one
// or two of them, the last perhaps unfinished.
BENCHMARK(BM_TagString)->ArgsProduct({{15, 2000, 50000}, {0, 1}});

}   // namespace
