// The keyword tagger's weights lines and its walk over outside text. The bytes before the
// first NUL are weight lines; the rest is text cut at blanks into "word/TAG,TAG" tokens.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvcjk/chinese/keyword_tags.h"
#include "qvcjk/tests/keyword_tags_support.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

using keyword_tags_support::tagged_word_tokenizer;

QV_FUZZ_TARGET(keyword_tags)
{
    qv_fuzz::quiet_errors();
    const void *nul = memchr(data, 0, size);
    // Without a NUL the whole input is weight lines and the text is empty. For "N,5", a NUL and
    // "a/N", size is 7, weights is 3 and the text is the 3 bytes from offset 4.
    const size_t weights = nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - data) : size;
    const std::string text(reinterpret_cast<const char *>(data) + weights + (nul != nullptr ? 1 : 0),
                           size - weights - (nul != nullptr ? 1 : 0));
    ctag *tagger = init_ctag();
    ctag_context *context = init_ctag_context();
    ctag_engine *engine = init_ctag_engine();
    ctag_result *result = init_ctag_result();
    // The four releases below stand outside this test, so they also run when one of the objects
    // could not be made.
    if (tagger != nullptr && context != nullptr && engine != nullptr && result != nullptr) {
        set_tokenizer_ctag(tagger, tagged_word_tokenizer());
        parse_tag_weight_ctag(tagger, reinterpret_cast<const char *>(data), weights);
        // Both runs share one result, context and engine, so the second, unlimited run starts from
        // objects the first has already used.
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
    // The s suffix makes the left side a std::string, to which + can append the NUL and the text;
    // plain literals would not join this way.
    sink.add("N,5\nNR,50\nASCII,2\n\nbad line\n"s + '\0' + "Beijing/NR,N is/V here. Tokyo/ASCII\nBeijing/NR");
    // Covers a negative weight, a line with no tag name and a number too large for 64 bits.
    sink.add("NT,-7\n,3\nN,99999999999999999999999"s + '\0' + "zeta/NR alpha/N mid/NR");
    // Bound weights summed over paragraphs.
    sink.add("ASCII,99999999999999999999\nV,-99999999999"s + '\0' + "Paris/ASCII\nParis/ASCII walk/V\nParis/ASCII walk/V");
    sink.add("\xe4\xba\xac/NR \xe4\xba\xac\xe5\x9f\x8e/NR\n\nab/ASCII");
}
