// Outside text through phrase extraction with outside capacities: a small package over a
// tagger of one tag per word (A, N, Npl, PN), made once. The first bytes choose the byte and kind capacities and the kinds
// requested, the rest (up to a NUL) is the text; nothing may be written past either capacity.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "fuzz_targets.h"
#include "tagger_samples.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvfs/repr/at_l44.h"
#include "qvfs/repr/at_l44_fso.h"
#include "qvmemd/mem.h"
#include "qvltk/lang_tokenizer.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_builder.h"
#include "qvmrph/mrph_dic/mrph_dic_grammars.h"
#include "qvmrph/wdic/wdic.h"
#include "qvtkzo/case.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tlp/language_pkg.h"
#include "qvtcat/tlp/language_pkg_context.h"
#include "qvtcat/tlp/language_pkg_phrases.h"
#include "qvtag/tests/wtagger_model_sample.h"
#include "qvtcat/tests/label_paths_support.h"
#include "zade/alph_o.h"

namespace {

constexpr size_t kRoom = 320;      // bytes offered at most
constexpr size_t kKinds = 24;      // kinds offered at most
constexpr char kUnwritten = '\x7f';

// Each code's tag as written, then the word.
int tag_as_written(mrph_dic_path *path, const char *tag, uint32_t, uint32_t word, alph_o *alph)
{
    clear_mrph_dic_path(path);
    return push_string_mrph_dic_path(path, alph, tag) == 1 && push_mrph_dic_path(path, word) == 1 ? 1 : -1;
}
int tag_unknown(mrph_dic_path *path, uint32_t word, alph_o *alph)
{
    return tag_as_written(path, "inc", 0, word, alph);
}

// Lower-case words are looked up as they are, capitalised ones also lowered.
case_semantic *case_rules()
{
    std::string text = "CASE_STANDARD\n";
    for (char c = 'A'; c <= 'Z'; c++)
        text += std::string(1, c) + static_cast<char>(c + 32) + "\n";
    text += "\nSTART_UPPER: [START_UPPER][LOWER]\nLOWER: [LOWER]\nFIRST_WORD LOWER: [LOWER]\n"
            "FIRST_WORD START_UPPER: [START_UPPER][LOWER]\nANY_WORD UPPER: [LOWER]\n";
    FILE *in = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    if (in == nullptr)
        return nullptr;
    case_semantic *cs = read_from_txt_file_case_semantic(in);
    fclose(in);
    return cs;
}

// Adjectives, nouns, plurals and names: "red", "car", "cars", "john".
wtagger *small_tagger()
{
    static const char codes[] = "4\nphrase codes\n:A\n:N\n:Npl\n:PN\n";
    FILE *in = fmemopen(const_cast<char *>(codes), sizeof(codes) - 1, "r");
    if (in == nullptr)
        return nullptr;
    mrph_dic *md = build_mrph_dic(in, ',', 0, nullptr, tag_as_written, tag_unknown);
    fclose(in);
    at_l13 *a = init_at_l13(100);
    if (md == nullptr || a == nullptr)
        return nullptr;
    add_state_atl13(a);
    uint32_t code = 1;
    for (const char *word : {"red", "car", "cars", "john"})
        add_path_tree_atl13(a, 0, word, code++);
    fso *list = at_l13_to_fsobject(a);
    fso *words = list != nullptr ? at_l13_fso_to_at_dir_13_fso(list) : nullptr;
    rm_fsobject(list);
    tokenizer_o *tk = lang_tokenizer_to_tokenizer_o(init_lang_tokenizer(2, nullptr));
    case_semantic *cs = case_rules();
    if (tk == nullptr || cs == nullptr)
        return nullptr;
    tk->slots.setCaseSemantic(tk, cs);
    wdic *w = words != nullptr ? make_wdic_from_fso(words, md, tk, nullptr) : nullptr;
    if (w == nullptr)
        return nullptr;
    fso *model = wtagger_test::make_model(w->mrph_dic->alph, {{"A", 1}, {"N", 1}, {"Npl", 1}, {"PN", 1}, {"inc", 1}});
    return model != nullptr ? build_wtagger(w, model, nullptr) : nullptr;
}

int32_t tag_of(alph_o *alph, const char *tag)
{
    return static_cast<int32_t>(inString_alph_o(alph, tag, nullptr));
}

// Made once and kept for the process; every run only reads the package and reuses the engine.
struct phrase_sample {
    language_pkg *pkg = nullptr;
    language_pkg_mem_engine *engine = nullptr;
};

const phrase_sample &sample()
{
    static phrase_sample s = [] {
        phrase_sample p;
        qv_fuzz::register_tagger_kinds();
        wtagger *t = small_tagger();
        if (t == nullptr)
            return p;
        alph_o *alph = t->dictionary->mrph_dic->alph;
        for (const char *meta : {"##", "#w", "#cap", "#alpha"})
            inAddString_alph_o(alph, meta);
        p.pkg = static_cast<language_pkg *>(qv_alloc0(sizeof(language_pkg)));
        p.engine = init_language_pkg_mem_engine(p.pkg);
        if (p.pkg == nullptr || p.engine == nullptr)
            return phrase_sample{};
        p.pkg->tagger = t;
        p.pkg->adj_tag = tag_of(alph, "A");
        p.pkg->noun_tag = tag_of(alph, "N");
        p.pkg->npl_tag = tag_of(alph, "Npl");
        p.pkg->pn_tag = tag_of(alph, "PN");
        p.pkg->np_grammar = label_paths::tree_of_paths(
            alph, {"## N car", "## Npl cars", "## A red ## N car", "## A red ## Npl cars", "## A red ## A red ## Npl cars"});
        p.pkg->pn_grammar = label_paths::tree_of_paths(alph, {"## PN john", "## PN john ## PN john"});
        return p;
    }();
    return s;
}

// The bytes from capacity on are as they were, and every phrase below it is NUL-ended.
void check_buffer(const char *out, size_t capacity, uint32_t count)
{
    for (size_t i = capacity; i < kRoom; i++)
        if (out[i] != kUnwritten)
            __builtin_trap();
    size_t at = 0;
    for (uint32_t k = 0; k < count; k++) {
        const void *nul = at < capacity ? memchr(out + at, '\0', capacity - at) : nullptr;
        if (nul == nullptr)
            __builtin_trap();
        at = static_cast<size_t>(static_cast<const char *>(nul) - out) + 1;
    }
}

}  // namespace

QV_FUZZ_TARGET(language_pkg_phrases)
{
    const phrase_sample &p = sample();
    if (p.pkg == nullptr || p.engine == nullptr || size < 3)
        return 0;
    const size_t capacity = data[0] % kRoom;
    const size_t kinds_capacity = data[1] % kKinds;
    const size_t nb_requested = std::min<size_t>(data[2] % 12, size - 3);
    int32_t requested[12];
    for (size_t i = 0; i < nb_requested; i++)
        requested[i] = static_cast<int32_t>(data[3 + i] % 12) - 1;
    const std::string text(std::string(reinterpret_cast<const char *>(data + 3 + nb_requested),
                                       size - 3 - nb_requested).c_str());
    char out[kRoom];
    int32_t kinds[kKinds];
    memset(out, kUnwritten, sizeof(out));
    for (int32_t &k : kinds)
        k = -100;
    const uint32_t n = phrase_extract(out, static_cast<uint32_t>(capacity), kinds, static_cast<uint32_t>(kinds_capacity),
                                      text.c_str(), requested, static_cast<uint32_t>(nb_requested), p.pkg, p.engine);
    if (n > kinds_capacity)
        __builtin_trap();
    for (size_t i = 0; i < kKinds; i++)
        if ((i < n && (kinds[i] < 1 || kinds[i] > 9)) || (i >= kinds_capacity && kinds[i] != -100))
            __builtin_trap();
    check_buffer(out, capacity, n);
    for (auto *extract : {np_extract_language_pkg, pn_extract_language_pkg}) {
        memset(out, kUnwritten, sizeof(out));
        const uint32_t m = extract(out, static_cast<uint32_t>(capacity), text.c_str(), p.pkg, p.engine);
        check_buffer(out, capacity, m);
    }
    return 0;
}

QV_FUZZ_SEEDS(language_pkg_phrases)
{
    const std::string kinds("\xc8\x0c\x0a\x04\x05\x08\x02\x03\x06\x07\x09\x0a\x0b", 13);   // every kind
    sink.add(kinds + "john john red car red red cars");
    sink.add(kinds + "cars and car cars");
    sink.add(std::string("\x10\x02\x02\x05\x0a", 5) + "red red cars john");
    sink.add(std::string("\x01\x05\x01\x04", 4) + "john red car");
    sink.add(std::string("\xff\x17\x00", 3) + "red car\0cars");
}
