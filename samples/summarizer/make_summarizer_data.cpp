// make_summarizer_data: builds the summariser's sample resources from the lists beside it,
// with the project's own builders: the word tokenizer (tokens.txt), the sentence tokenizer,
// the concept, special-concept and name matchers (concepts.list, special.list, names.list,
// one "phrase,info" a line) and the name patterns that find the longer forms of names
// (name_patterns.list, "word/word,info" lines).
// Usage: make_summarizer_data SOURCE_DIR OUT_DIR
#include <cstdio>
#include <string>

#include "qvcl/clmatcher.h"
#include "qvcl/qvcl_kinds.h"
#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/aut_tokenizer.h"
#include "qvltk/qvltk_kinds.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_build.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/tx/tx_build.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_data_io.h"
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
    const std::string src = std::string(argv[1]) + "/";
    const std::string out = std::string(argv[2]) + "/";

    aut_tokenizer *at = build_aut_tokenizer(nullptr, (src + "tokens.txt").c_str());
    tokenizer_o *tk = at != nullptr ? aut_tokenizer_to_tokenizer_o(at) : nullptr;
    if (tk == nullptr)
        return fail("Cannot make the word tokenizer from " + src + "tokens.txt.");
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
    return status;
}
