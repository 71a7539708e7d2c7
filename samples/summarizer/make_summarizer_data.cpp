// make_summarizer_data: builds the summariser's sample resources from the lists beside it,
// with the project's own builders: the word tokenizer (word_tokenizer.conf with
// abbreviations.list), the sentence tokenizer,
// the concept, special-concept and name matchers (concepts.list, special.list, names.list,
// one "phrase,info" a line) and the name patterns that find the longer forms of names
// (name_patterns.list, "word/word,info" lines); the Chinese dictionary tokenizer
// (chinese_words.list, "word,info" lines) with the character map it converts through, and
// the word tagger of the older summarising path (tagger_words.list, "word,Tag" lines).
// Usage: make_summarizer_data SOURCE_DIR OUT_DIR
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qvcjk/qvcjk_kinds.h"
#include "qvcjk/tests/c_mdic_utkzo_support.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/clmatcher.h"
#include "qvcl/tests/small_chmap.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/gram_tokenizer.h"
#include "qvltk/lang_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_dic/mrph_dic_build_with_syntax_file.h"
#include "qvmrph/mrph_dic/mrph_dic_builder.h"
#include "qvmrph/wdic/wdic.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvtag/tests/wtagger_model_sample.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_build.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/tx/tx_build.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"
#include "qvtkzo/case.h"
#include "qvuni/u_tokenizer.h"
#include "qvtkzo/qvtkzo_kinds.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

int fail(const std::string &what)
{
    std::fprintf(stderr, "Error:  %s\n", what.c_str());
    return 1;
}

// A phrase list saved as a matcher over tk; false after the builder's message.
bool save_matcher(const std::string &list, const std::string &out, tokenizer_o *tk)
{
    d_string *message = init_d_string(64);
    clmatcher *cm = build_synonym_list(list.c_str(), 1, tk, message);
    if (cm == nullptr)
        std::fprintf(stderr, "Error:  %s: %s", list.c_str(), get_buff_d_string(message));
    free_d_string(message);
    const bool saved = cm != nullptr && save_clmatcher(out.c_str(), cm) == 1;
    rm_clmatcher(cm, 0);
    return saved;
}


// The "first,second" lines of a list (blank lines and lines without a comma skipped).
std::vector<std::pair<std::string, std::string>> read_pairs(const std::string &path)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t comma = line.rfind(',');
        if (comma != std::string::npos && comma > 0)
            pairs.emplace_back(line.substr(0, comma), line.substr(comma + 1));
    }
    return pairs;
}

// The word tokenizer: the grammar kind, whose full stops, question and exclamation marks end
// sentences (the automaton kind marks none, and the summariser cuts Western text with its word
// tokenizer alone). Byte classes and language come from word_tokenizer.conf; the abbreviations
// (abbreviations.list, one a line) stay whole tokens, so "M. Jones" ends no sentence. The
// configuration names its automaton by path: it is written beside the output for the reading.
tokenizer_o *make_word_tokenizer(const std::string &src, const std::string &out)
{
    std::ifstream settings(src + "word_tokenizer.conf");
    std::ifstream words(src + "abbreviations.list");
    if (!settings || !words)
        return nullptr;
    std::stringstream config;
    config << settings.rdbuf();
    at_l13 *a = init_at_l13(100);
    if (a == nullptr)
        return nullptr;
    add_state_atl13(a);
    std::string word;
    while (std::getline(words, word))
        if (!word.empty())
            add_path_tree_atl13(a, 0, word.c_str(), 1);
    at_dir_13 *direct = at_l13_to_at_dir_13(a, nullptr, 0);
    free_at_l13(a);
    const std::string automaton = out + "abbreviations.dir";
    const bool saved = direct != nullptr && save_at_dir_13(automaton.c_str(), direct) == 1;
    rm_at_dir_13(direct, 0);
    std::string text = config.str() + "ABREV=" + automaton + "\n";
    gram_tokenizer *gt = nullptr;
    if (saved)
        if (FILE *in = fmemopen(text.data(), text.size(), "r")) {
            gt = read_ascii_gram_tokenizer(in);
            p_fclose(in);
        }
    std::remove(automaton.c_str());
    if (gt != nullptr && gt->abbreviations == nullptr) {
        rm_gram_tokenizer(gt, 0);
        return nullptr;
    }
    tokenizer_o *tk = gt != nullptr ? gram_tokenizer_to_tokenizer_o(gt) : nullptr;
    if (tk == nullptr)
        rm_gram_tokenizer(gt, 0);
    return tk;
}

// The Chinese dictionary tokenizer of the words (the lattice kind, with the library's ASCII
// tokenizer for Latin runs), saved as a Unicode tokenizer file.
bool save_chinese_tokenizer(const std::string &list, const std::string &out)
{
    std::vector<qv_cmdic::entry> entries;
    for (const auto &[word, info] : read_pairs(list))
        entries.push_back({word, info});
    if (entries.empty())
        return false;
    u_tokenizer_o *tk = c_mdic_utkzo_support::spcmdic_tokenizer(true, entries);
    if (tk == nullptr)
        return false;
    tk->count++;
    const bool saved = save_u_tokenizer_o(out.c_str(), tk) == 1;
    tk->slots.rm(tk, 0);
    return saved;
}

// The word tagger: a dictionary whose codes are the tags of the list, each tag's reading
// the tag then the word (the syntax-file grammar), the English lexer with a Latin case table
// so that a capitalised word is also looked up in lower case, and a model without
// preferences (every word here has one reading).
wtagger *make_tagger(const std::string &src, const std::string &out)
{
    const auto words = read_pairs(src + "tagger_words.list");
    std::vector<std::string> tags;
    for (const auto &[word, tag] : words)
        if (std::find(tags.begin(), tags.end(), tag) == tags.end())
            tags.push_back(tag);
    if (tags.empty())
        return nullptr;
    const std::string syntax = out + "tagger_syntax.txt";
    std::string codes = std::to_string(tags.size()) + "\ntags\n";
    if (FILE *f = std::fopen(syntax.c_str(), "w")) {
        for (const std::string &tag : tags) {
            std::fprintf(f, "%s /%s/WORD\n", tag.c_str(), tag.c_str());
            codes += ":" + tag + "\n";
        }
        std::fclose(f);
    }
    mrph_dic *md = nullptr;
    if (set_build_mrph_dic_syntax_file(syntax.c_str()) == 1)
        if (FILE *in = fmemopen(codes.data(), codes.size(), "r")) {
            md = build_mrph_dic(in, ',', 0, nullptr, gram_with_syntax_file, gram_default_with_syntax_file);
            std::fclose(in);
        }
    end_wdic_compile();
    std::remove(syntax.c_str());

    at_l13 *a = init_at_l13(100);
    fso *list = nullptr;
    if (a != nullptr) {
        add_state_atl13(a);
        for (const auto &[word, tag] : words)
            add_path_tree_atl13(a, 0, word.c_str(),
                                static_cast<uint32_t>(std::find(tags.begin(), tags.end(), tag) - tags.begin()) + 1);
        list = at_l13_to_fsobject(a);
    }
    // The direct-access form, as stored dictionaries hold it.
    fso *automaton = list != nullptr ? at_l13_fso_to_at_dir_13_fso(list) : nullptr;
    rm_fsobject(list);

    std::string case_text = "CASE_STANDARD\n";
    for (char c = 'A'; c <= 'Z'; c++)
        case_text += std::string{c, static_cast<char>(c + 32), '\n'};
    case_text += "\nSTART_UPPER: [START_UPPER][LOWER]\nLOWER: [LOWER]\nFIRST_WORD LOWER: [LOWER]\n"
                 "FIRST_WORD START_UPPER: [START_UPPER][LOWER]\n";
    case_semantic *cs = nullptr;
    if (FILE *in = fmemopen(case_text.data(), case_text.size(), "r")) {
        cs = read_from_txt_file_case_semantic(in);
        std::fclose(in);
    }
    tokenizer_o *tk = lang_tokenizer_to_tokenizer_o(init_lang_tokenizer(2, nullptr));
    if (md == nullptr || automaton == nullptr || tk == nullptr || cs == nullptr) {
        rm_mrph_dic(md, 0);
        rm_fsobject(automaton);
        rm_tokenizer_o(tk, 0);
        rm_case_semantic(cs, 0);
        return nullptr;
    }
    tk->slots.setCaseSemantic(tk, cs);
    wdic *dictionary = make_wdic_from_fso(automaton, md, tk, nullptr);
    if (dictionary == nullptr)
        return nullptr;
    fso *model = wtagger_test::make_model(dictionary->mrph_dic->alph, {});
    wtagger *t = model != nullptr ? build_wtagger(dictionary, model, nullptr) : nullptr;
    if (t == nullptr) {
        rm_wdic(dictionary, 0);
        rm_fsobject(model);
    }
    return t;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_summarizer_data SOURCE_DIR OUT_DIR\n");
        return 2;
    }
    register_qvfs_kinds();
    register_qvtkzo_kinds();
    register_qvltk_kinds();
    register_qvcl_kinds();
    register_qvcjk_kinds();
    const std::string src = std::string(argv[1]) + "/";
    const std::string out = std::string(argv[2]) + "/";

    tokenizer_o *tk = make_word_tokenizer(src, out);
    if (tk == nullptr)
        return fail("Cannot make the word tokenizer from " + src + "word_tokenizer.conf.");
    tk->count++;
    int status = 0;
    if (save_tokenizer_o((out + "english.tkzo").c_str(), tk) != 1)
        status = fail("Cannot write " + out + "english.tkzo.");
    for (const char *name : {"concepts", "special", "names"})
        if (status == 0 && !save_matcher(src + name + ".list", out + name + ".cm", tk))
            status = fail("Cannot write " + out + name + ".cm.");
    rm_tokenizer_o(tk, 0);

    sentence_tkzo *sentences = build_from_config_str_sentence_tkzo(".,!,?,\xE3\x80\x82,\xEF\xBC\x81,\xEF\xBC\x9F", ",");
    if (status == 0 && (sentences == nullptr || save_sentence_tkzo((out + "english.stkzo").c_str(), sentences) != 1))
        status = fail("Cannot write " + out + "english.stkzo.");
    rm_sentence_tkzo(sentences, 0);

    // The pattern configuration names its files by path, so it is written beside the output.
    const std::string config = out + "name_patterns.conf";
    if (FILE *f = std::fopen(config.c_str(), "w")) {
        std::fprintf(f, "TOKENIZER=%senglish.tkzo\nNBP=1\nPATTERN_0=CL\nNAME=Person\nTEXT=%sname_patterns.list\n",
                     out.c_str(), src.c_str());
        std::fclose(f);
    }
    tx_data *patterns = status == 0 ? build_txdata(config.c_str()) : nullptr;
    std::remove(config.c_str());
    if (status == 0 && (patterns == nullptr || save_tx_data((out + "names.tx").c_str(), patterns) != 1))
        status = fail("Cannot write " + out + "names.tx.");
    rm_tx_data(patterns, 0);

    // The concept extractor: noise words and generated phrases, built under a work prefix.
    const std::string concepts_config = out + "concepts.conf", prefix = out + "concepts_work";
    if (FILE *f = std::fopen(concepts_config.c_str(), "w")) {
        std::fprintf(f, "TOKENIZER=%senglish.tkzo\nCONCEPT=NOISE:CLASSIFIER/I:%snoise.list\n"
                        "CONCEPT=GENERATED_PHRASE:CLASSIFIER/I:%sphrases.list\n",
                     out.c_str(), src.c_str(), src.c_str());
        std::fclose(f);
    }
    concepts *extractor = status == 0 ? build_concepts(concepts_config.c_str(), prefix.c_str()) : nullptr;
    std::remove(concepts_config.c_str());
    std::remove((prefix + ".config").c_str());
    if (status == 0 && (extractor == nullptr || save_concepts((out + "english.concepts").c_str(), extractor) != 1))
        status = fail("Cannot write " + out + "english.concepts.");
    rm_concepts(extractor, 0);

    if (status == 0 && !save_chinese_tokenizer(src + "chinese_words.list", out + "chinese.utkzo"))
        status = fail("Cannot write " + out + "chinese.utkzo.");
    // UTF-8 needs no table of its own, but a map is written only with every table it has.
    chmap *map = status == 0 ? qv_test::small_chmap() : nullptr;
    if (status == 0 && (map == nullptr || save_chmap((out + "utf8.chmap").c_str(), map) != 1))
        status = fail("Cannot write " + out + "utf8.chmap.");
    rm_chmap(map, 0);

    wtagger *tagger = status == 0 ? make_tagger(src, out) : nullptr;
    if (status == 0 && (tagger == nullptr || save_wtagger((out + "english.wtg").c_str(), tagger) != 1))
        status = fail("Cannot write " + out + "english.wtg.");
    rm_wtagger(tagger, 0);
    return status;
}
