// gf_token_stream: tokenizer tokens, then word-pair tokens.
#include "qvidx/gf_collection/gf_token_stream.h"

#include <cstring>

#include "qvidx/collection_context/index_token.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/gf_collection/bigram_to_num.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Delivers the tokens of one text in two phases: the tokenizer's own, then, with pair_flag set,
// one "__c" token for each stored word pair. The pairs are computed before the first token is
// taken, because that pass overwrites the token record the tokenizer works in. Each text starts
// with first_token_gf_token_stream, and the following calls need the same text.
constexpr uint32_t kPairTextRoom = 100;   // the pair token's text buffer is made at least this big

bool is_boolean_term(const char *text)
{
    // Four bytes decide, so longer words with this beginning count too.
    return strncmp(text, "xybt", 4) == 0;
}

index_token *fill_from_record(gf_token_stream *stream, index_token *out, int32_t field_number)
{
    cp_token_to_index_token(out, stream->record);
    out->field = field_number;
    out->is_boolean = is_boolean_term(get_buff_d_string(stream->record->text)) ? 1 : 0;
    return out;
}

index_token *next_pair_token(gf_token_stream *stream, index_token *out, int32_t field_number)
{
    if (stream->pair_cursor >= stream->pair_count)
        return nullptr;
    // "__c" and a signed 32-bit number take at most 14 bytes and the terminator, well within this
    // room.
    if (d_string_adapt_size(out->text, kPairTextRoom) == 0)
        return nullptr;
    // The number 42 gives "__c42" and length 5.
    const uint64_t length =
        sprintf_d_string(out->text, "__c%d", get_at_dl_tab(stream->pairs, stream->pair_cursor));
    if (length == 0)
        return nullptr;
    // Moves on only after the text is written, so a failed call leaves the same pair current.
    stream->pair_cursor++;
    // The length names the text's bytes for the builders; the positions stay those of the
    // last word.
    out->length = static_cast<int32_t>(length);
    out->field = field_number;
    out->is_boolean = 0;
    return out;
}

}  // namespace

int init_gf_token_stream(gf_token_stream *stream, tokenizer_o *tokenizer)
{
    *stream = gf_token_stream{};
    stream->pairs = init_dl_tab(GF_PAIR_TABLE_SIZE);
    if (stream->pairs == nullptr)
        return 0;
    stream->record = getToken_tokenizer_o(tokenizer);
    if (stream->record == nullptr) {
        free_dl_tab(stream->pairs);
        stream->pairs = nullptr;
        return 0;
    }
    // The use is counted last, when nothing more can fail, so the error returns have none to give
    // back.
    add_count_tokenizer_o(tokenizer);
    stream->tokenizer = tokenizer;
    return 1;
}

void rm_gf_token_stream(gf_token_stream *stream)
{
    // The record goes back while the stream still holds its use of the tokenizer; the release
    // after it may be the last one.
    if (stream->record != nullptr)
        rmToken_tokenizer_o(stream->tokenizer, stream->record, stream->record->owner);
    if (stream->tokenizer != nullptr)
        rm_tokenizer_o(stream->tokenizer, 0);
    if (stream->pair_cut != nullptr)
        rm_charset_tkize(stream->pair_cut, stream->pair_cut->owner);
    free_dl_tab(stream->pairs);
    *stream = gf_token_stream{};
}

int compute_pairs_gf_token_stream(gf_token_stream *stream, const char *text)
{
    stream->pair_count = 0;
    stream->pair_cursor = 0;
    stream->pair_phase = 0;
    // Made at the first need and kept for later texts, so a stream that never computes pairs does
    // without it.
    if (stream->pair_cut == nullptr) {
        stream->pair_cut = init_from_regset_charset_tkize(latin1_word_class(0));
        if (stream->pair_cut == nullptr)
            return 0;
    }
    d_string *previous = init_d_string(100);
    d_string *pair = init_d_string(200);
    int result = previous != nullptr && pair != nullptr;
    bool first = true;
    for (token *t = result ? first_token_charset_tkize(stream->record, stream->pair_cut, text) : nullptr;
         t != nullptr; t = next_token_charset_tkize(t, stream->pair_cut, text)) {
        const char *word = get_buff_d_string(t->text);
        const bool very_first = first;
        first = false;
        // Skipped before previous is replaced, so such a term between the words a and b still
        // leaves the pair "a b".
        if (is_boolean_term(word))
            continue;
        if (!very_first) {
            // The words are joined by one space whatever stood between them in the text; a, b, c
            // give "a b" and "b c", and a single word gives no pair.
            if (strcpy_d_string(pair, get_buff_d_string(previous)) == 0 || d_string_add_char(pair, ' ') == 0 ||
                fast_strcat_d_string(pair, word) == 0 ||
                set_at_dl_tab(stream->pairs, stream->pair_count,
                              static_cast<int32_t>(bigram_to_num(get_buff_d_string(pair)))) == nullptr) {
                result = 0;
                break;
            }
            stream->pair_count++;
        }
        if (strcpy_d_string(previous, word) == 0) {
            result = 0;
            break;
        }
    }
    free_d_string(previous);
    free_d_string(pair);
    // Pairs stored before a failure are dropped, so a partial set is not delivered.
    if (result == 0)
        stream->pair_count = 0;
    return result;
}

index_token *first_token_gf_token_stream(gf_token_stream *stream, const char *text, index_token *out,
                                         int32_t field_number)
{
    // Reset here as well because compute_pairs_gf_token_stream runs only with the flag set;
    // otherwise the phase of the previous text would carry over.
    stream->pair_phase = 0;
    stream->pair_count = 0;
    stream->pair_cursor = 0;
    if (stream->pair_flag != 0 && compute_pairs_gf_token_stream(stream, text) == 0)
        return nullptr;
    if (first_token_tokenizer_o(stream->tokenizer, stream->record, text) == nullptr)
        return nullptr;
    return fill_from_record(stream, out, field_number);
}

index_token *next_token_gf_token_stream(gf_token_stream *stream, const char *text, index_token *out,
                                        int32_t field_number)
{
    if (stream->pair_phase == 0) {
        if (next_token_tokenizer_o(stream->tokenizer, stream->record, text) != nullptr)
            return fill_from_record(stream, out, field_number);
        if (stream->pair_flag == 0)
            return nullptr;
        // The phase stays at 1 until the next text, so a tokenizer that has reached its end is not
        // asked again, and this same call goes on to the first pair.
        stream->pair_phase = 1;
        stream->pair_cursor = 0;
    }
    return next_pair_token(stream, out, field_number);
}
