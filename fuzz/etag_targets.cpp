// Keyword tags over outside bytes: the bytes read as a tag-weight list and as a stop-word
// list of a small tagger (a hand-made dictionary and a word-list concept extractor, made
// once and then only read), then tagged as a document, with the first byte choosing the
// maximum. Every term kept must have a non-zero score, scores must not rise along the
// result, and there must be no more terms than the maximum.
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/tokenizer_o_2.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvtcat/etag/etag.h"
#include "qvtcat/etag/etag_compute.h"
#include "qvtcat/tests/concepts_word_list.h"
#include "qvtkzo/tokenizer_o.h"

using qv_fuzz::MemFile;

namespace {

const char kWords[] = "Cats,0\nParis,0\nX.,0\ncan,3\ndog,1\ndogs,2\nempty,4\nhouse,1\nnew,1\ntree,1\nyork,1\n";
const char kCodes[] = "5\n100\n0:PN\n0:N\n1:Npl\n0:N,0:V\n5:N\n";

mdic *make_dictionary()
{
    MemFile list(reinterpret_cast<const uint8_t *>(kWords), sizeof kWords - 1);
    at_l13 *a = lst_atl13(list.get(), 1, ',', 12);
    fso *words = a != nullptr ? at_l13_to_fsobject(a) : nullptr;
    if (words == nullptr)
        return nullptr;
    MemFile codes(reinterpret_cast<const uint8_t *>(kCodes), sizeof kCodes - 1);
    mdic *md = mk_mdic_from_fso(words, codes.get(), nullptr);
    if (md == nullptr)
        rm_fsobject(words);
    return md;
}

struct shared_resources {
    tokenizer_o *tokenizer = regset_to_tokenizer_o("[A-Za-z0-9.]");
    sentence_tkzo *sentences = build_from_config_str_sentence_tkzo("!", nullptr);
    mdic *dictionary = make_dictionary();
    concepts *extractor = concepts_word_list::build_list_concepts({{"CITY", "new york"}, {"ANIMAL", "dog"}});
    // The fuzzer's own use of each, so that a tagger's release never frees them.
    shared_resources()
    {
        if (tokenizer != nullptr)
            add_count_tokenizer_o(tokenizer);
        if (sentences != nullptr)
            add_count_sentence_tkzo(sentences);
        if (dictionary != nullptr)
            dictionary->count++;
    }
    bool ready() const
    {
        return tokenizer != nullptr && sentences != nullptr && dictionary != nullptr && extractor != nullptr;
    }
};

}  // namespace

QV_FUZZ_TARGET(etag)
{
    qv_fuzz::quiet_errors();
    static shared_resources *shared = new shared_resources;
    if (!shared->ready())
        return 0;
    etag *tagger = init_etag();
    etag_engine *engine = init_etag_engine();
    etag_result *result = init_etag_result();
    if (tagger != nullptr && engine != nullptr && result != nullptr) {
        set_tokenizer_etag(tagger, shared->tokenizer);
        set_sent_tkzo_etag(tagger, shared->sentences);
        set_mdic_etag(tagger, shared->dictionary);
        set_concepts_etag(tagger, shared->extractor);
        {
            MemFile in(data, size);
            read_tag_weight_etag(tagger, in.get());
        }
        {
            MemFile in(data, size);
            read_stop_words_etag(tagger, in.get());
        }
        const std::string text(reinterpret_cast<const char *>(data), size);
        const uint32_t maximum = size > 0 ? data[0] % 8 : 3;
        const uint32_t n = compute_tags_etag(result, text.c_str(), maximum, tagger, engine);
        if (n > maximum || n != result->nb_terms)
            __builtin_trap();
        for (uint32_t i = 0; i < n; i++) {
            if (get_score_etag_result(result, i) == 0 || get_term_etag_result(result, i) == nullptr)
                __builtin_trap();
            if (i > 0 && get_score_etag_result(result, i) > get_score_etag_result(result, i - 1))
                __builtin_trap();
        }
    }
    free_etag_result(result);
    free_etag_engine(engine);
    free_etag(tagger);
    return 0;
}

QV_FUZZ_SEEDS(etag)
{
    sink.add("we saw Paris\nthey left Paris");
    sink.add("N,3\nPN,100\nNEWADDED,2\n,1\nthe dog saw a dog! new york and a tree\n\nCats sleep\n");
    sink.add("dog\nhouse\n\ncan can\nempty X. trees\r\n");
}
