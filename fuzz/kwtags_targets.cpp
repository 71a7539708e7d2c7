// The keyword tagger's weights lines and its walk over outside text. The bytes before the
// first NUL are weight lines; the rest is text cut at blanks into "word/TAG,TAG" tokens.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcjk/chinese/keyword_tags.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

token *next_tagged_word(tokenizer_o *, token *t, const char *text)
{
    int32_t pos = t->progress;
    while (text[pos] == ' ')
        pos++;
    if (text[pos] == 0)
        return nullptr;
    int32_t end = pos;
    while (text[end] != 0 && text[end] != ' ')
        end++;
    const char *slash = static_cast<const char *>(memchr(text + pos, '/', static_cast<size_t>(end - pos)));
    const int32_t word_end = slash != nullptr ? static_cast<int32_t>(slash - text) : end;
    strncpy_d_string(t->text, text + pos, static_cast<uint64_t>(word_end - pos));
    clear_d_string(t->categories);
    if (slash != nullptr)
        strncpy_d_string(t->categories, slash + 1, static_cast<uint64_t>(end - word_end - 1));
    t->progress = end;
    return t;
}

tokenizer_o *tagged_word_tokenizer()
{
    static const tokenizer_o_slots slots = {
        .first_token = [](tokenizer_o *tk, token *t, const char *text) {
            t->progress = 0;
            return next_tagged_word(tk, t, text);
        },
        .next_token = next_tagged_word,
        .rm = [](tokenizer_o *tk, int32_t owner) {
            if (release_use_tokenizer_o(tk, owner))
                qv_free(tk);
        },
        .getToken = [](tokenizer_o *) {
            token *t = init_token();
            if (t != nullptr)
                t->categories = init_d_string(20);
            return t;
        },
        .rmToken = [](tokenizer_o *, token *t, int32_t owner) {
            free_d_string(t->categories);
            t->categories = nullptr;
            rm_token(t, owner);
        },
    };
    return init_tokenizer_o_of_kind(0x7a95, slots);
}

}  // namespace

QV_FUZZ_TARGET(keyword_tags)
{
    qv_fuzz::quiet_errors();
    const void *nul = memchr(data, 0, size);
    const size_t weights = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - data) : size;
    const std::string text(reinterpret_cast<const char *>(data) + weights + (nul != nullptr ? 1 : 0),
                           size - weights - (nul != nullptr ? 1 : 0));
    ctag *tagger = init_ctag();
    ctag_context *context = init_ctag_context();
    ctag_engine *engine = init_ctag_engine();
    ctag_result *result = init_ctag_result();
    if (tagger != nullptr && context != nullptr && engine != nullptr && result != nullptr) {
        set_tokenizer_ctag(tagger, tagged_word_tokenizer());
        parse_tag_weight_ctag(tagger, reinterpret_cast<const char *>(data), weights);
        for (int32_t wanted : {3, CTAG_NO_LIMIT}) {
            context->nb_tags = wanted;
            compute_tags_ctag(result, text.c_str(), context, tagger, engine);
        }
    }
    free_ctag_result(result);
    free_ctag_engine(engine);
    free_ctag_context(context);
    free_ctag(tagger);
    return 0;
}

QV_FUZZ_SEEDS(keyword_tags)
{
    using namespace std::string_literals;
    sink.add("N,5\nNR,50\nASCII,2\n\nbad line\n"s + '\0' + "Beijing/NR,N is/V here. Tokyo/ASCII\nBeijing/NR");
    sink.add("NT,-7\n,3\nN,99999999999999999999999"s + '\0' + "zeta/NR alpha/N mid/NR");
    sink.add("\xe4\xba\xac/NR \xe4\xba\xac\xe5\x9f\x8e/NR\n\nab/ASCII");
}
