// arabic_tag: building the Arabic known-sequence tagger from its dictionary, tokenizer and
// word list, and its tagging: known sequences first, any other word its dictionary root
// nearest to the word by edit distance.
#include <cstddef>

#include "qvcjk/dtagger/arabic_tagger.h"
#include "qvcjk/dtagger/known_sequence_tag.h"
#include "qvcjk/dtagger/word_list_build.h"
#include "qvmrph/mdic/mdic.h"
#include "qvtkzo/tokenizer_file.h"

arabic_tagger *build_arabic_tagger(const char *dic_path, const char *tokenizer_path, const char *word_list_path,
                                   const char *tmp_dir)
{
    if (dic_path == nullptr || tokenizer_path == nullptr || word_list_path == nullptr)
        return nullptr;
    arabic_tagger *tagger = init_arabic_tagger();
    if (tagger == nullptr)
        return nullptr;
    tagger->mdic = load_mdic(dic_path);
    tagger->tokenizer = tagger->mdic != nullptr ? universal_load_tokenizer_o(tokenizer_path) : nullptr;
    const bool ok = tagger->tokenizer != nullptr && in_work_dir_word_list(tmp_dir, [&](const char *work) {
        return build_sequences_word_list(&tagger->words, &tagger->infos, word_list_path, work, "words") == 1;
    });
    if (!ok) {
        free_arabic_tagger(tagger);
        return nullptr;
    }
    return tagger;
}

uint32_t tag_string_arabic_tagger(dtagger_result *result, const char *text, const arabic_tagger *tagger)
{
    if (tagger == nullptr)
        return result != nullptr ? result->nb_results : 0;
    return tag_known_sequences(result, text, tagger->tokenizer, tagger->words, tagger->infos,
                               get_mdic_o_arabic_tagger(tagger), root_choice::nearest_root);
}
