/*
 * Splits the input text into sentences and stores the text, start, end and length of sentence k at
 * index k of parallel tables, with paragraphs as (first, last) pairs of sentence numbers. The
 * entry point empties those tables, then takes the Unicode walk, the Western walk, or neither when
 * the text or both tokenizers are missing. Both walks feed one paragraph builder, which must be
 * finished with the final sentence count to close its last pair and write the end marks.
 */
#include "qvtcat/summarizer/summarizer_segment.h"

#include <cstring>

#include "qvcjk/u_sentence_tkzo.h"
#include "qvcl/chmap_convert.h"
#include "qvltk/sentence_iteration.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_encoding.h"
#include "qvtcat/summarizer/summarizer.h"
#include "qvtcat/summarizer/summarizer_engine.h"
#include "qvtcat/summarizer/summarizer_input.h"
#include "qvtcat/summarizer/summarizer_state.h"
#include "qvuni/ucs2.h"
#include "zade/hash_string.h"

namespace {

bool is_blank_summarizer(unsigned char c) { return c == ' ' || c == '\t' || c == '\n'; }
bool is_ascii_letter_summarizer(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_copyright_summarizer(const char *s)
{
    static const char *const prefixes[] = {"Copyright 1", "Copyright 2", "Copyright,", "COPYRIGHT"};
    for (const char *p : prefixes)
        if (std::strncmp(s, p, std::strlen(p)) == 0)
            return true;
    return false;
}

// Characters other than space, tab and line feed. The text is not converted, but a UTF-8
// text counts each character once (its continuation bytes are not characters); every other
// encoding this path sees has one byte per character.
uint32_t visible_characters_summarizer(const char *s, uint64_t n, bool utf8)
{
    // In UTF-8 the bytes C3 A9 of an accented e add 1, because A9 & C0 is 80; with utf8 false they
    // add 2.
    uint32_t visible = 0;
    for (uint64_t i = 0; i < n && s[i] != '\0'; i++) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!is_blank_summarizer(c) && !(utf8 && (c & 0xC0) == 0x80))
            visible++;
    }
    return visible;
}

// Writes paragraph p as the pair at 2p and 2p + 1; breaks is both the count of closed paragraphs
// and the number of the open one. Five sentences with a cut after sentence 2 give (0, 2), (3, 4),
// the end pair, and nb_paragraphs 2.
struct paragraph_builder {
    summarizer_internal *state;
    uint32_t first = 0;    // first sentence of the open paragraph
    uint32_t breaks = 0;

    void cut_after(uint32_t k)
    {
        // The open pair gets its last sentence, and the next pair is opened at k + 1 with the end
        // mark as a placeholder until its own end is known.
        set_at_dl_tab(state->paragraphs, 2 * breaks + 1, static_cast<int32_t>(k));
        breaks++;
        first = k + 1;
        set_at_dl_tab(state->paragraphs, 2 * breaks, static_cast<int32_t>(first));
        set_at_dl_tab(state->paragraphs, 2 * breaks + 1, SUMMARIZER_PARAGRAPH_END);
    }

    void finish(uint32_t n)
    {
        // A break after the last sentence would leave an empty paragraph at the end, which
        // the pickers would count as one of the document's paragraphs: the open paragraph
        // then stays with the one before it.
        if (breaks > 0 && first >= n) {
            // With n = 3 and a cut after 2, first is 3: stepping back restores it to 0, and the
            // pair is rewritten below as (0, 2).
            breaks--;
            first = static_cast<uint32_t>(get_at_dl_tab(state->paragraphs, 2 * breaks));
        }
        if (breaks == 0)
            set_at_dl_tab(state->paragraphs, 0, 0);
        // A document without sentences still gets one paragraph, (0, 0), so emptiness shows in
        // nb_sentences and not in the paragraph table.
        set_at_dl_tab(state->paragraphs, 2 * breaks + 1, n == 0 ? 0 : static_cast<int32_t>(n - 1));
        set_at_dl_tab(state->paragraphs, 2 * breaks + 2, SUMMARIZER_PARAGRAPH_END);
        set_at_dl_tab(state->paragraphs, 2 * breaks + 3, SUMMARIZER_PARAGRAPH_END);
        state->nb_paragraphs = breaks + 1;
    }
};

// The string is appended while the tables are written at k, so k must equal the number of strings
// already held. When the append fails, the tables are left untouched.
bool add_sentence_summarizer(summarizer_internal *state, uint32_t k, const char *text, uint64_t n, int32_t start,
                             int32_t end, int32_t length)
{
    if (d_strings_add_str_with_length(state->sentences, text, static_cast<uint32_t>(n)) != 1)
        return false;
    set_at_dl_tab(state->starts, k, start);
    set_at_dl_tab(state->ends, k, end);
    set_at_dl_tab(state->lengths, k, length);
    return true;
}

}  // namespace

uint32_t get_sentences_summarizer_internal(summarizer_internal *state, const char *text, tokenizer_o *tokenizer,
                                           ltk_engine *engine, int32_t encoding)
{
    const bool utf8 = encoding == QV_ENCODING_UTF8;
    paragraph_builder paragraphs{state};
    uint32_t k = 0;
    const uint64_t text_length = std::strlen(text);
    sentence_token *t = init_sentence_token(tokenizer);
    if (t != nullptr) {
        for (sentence_token *at = first_sentence_token(t, text, tokenizer, engine); at != nullptr;
             at = next_sentence_token(t, text, tokenizer, engine)) {
            const char *s = get_buff_d_string(at->text);
            const uint64_t token_length = last_c_d_string(at->text);
            uint64_t skip = 0;
            int64_t b = at->start;
            const int64_t end = at->end;
            // Two leading apostrophes before a space or line feed are cut off. b moves with skip
            // so that the stored start matches the stored text: "'' He left" at 40 becomes "He
            // left" at 43.
            if (token_length >= 3 && s[0] == '\'' && s[1] == '\'' && (s[2] == ' ' || s[2] == '\n')) {
                skip = 2;
                b += 2;
            }
            while (skip < token_length && b <= end && is_blank_summarizer(static_cast<unsigned char>(s[skip]))) {
                skip++;
                b++;
            }
            if (is_copyright_summarizer(s + skip))
                continue;
            // A dropped token also bypasses the paragraph test and k++, so numbers stay dense and
            // the line feeds after it are not examined here.
            if (visible_characters_summarizer(s + skip, token_length - skip, utf8) < SUMMARIZER_MIN_VISIBLE)
                continue;
            // The stored length is that of the whole token, skipped characters included, so it can
            // exceed the stored text's. A failure ends the walk with the k sentences held so far.
            if (!add_sentence_summarizer(state, k, s + skip, token_length - skip, static_cast<int32_t>(b),
                                         static_cast<int32_t>(end), static_cast<int32_t>(token_length)))
                break;
            // A paragraph ends where line feeds come before the next word, once it holds
            // more than the minimum number of sentences.
            uint64_t after = end < 0 ? 0 : static_cast<uint64_t>(end) + 1;
            if (after < text_length) {
                const auto c = static_cast<unsigned char>(text[after]);
                // A lower-case letter directly after the sentence rules out a break. Otherwise the
                // scan runs to the next ASCII letter, passing over digits, punctuation and
                // non-ASCII bytes.
                if (!(c >= 'a' && c <= 'z')) {
                    uint32_t line_feeds = 0;
                    for (; after < text_length && !is_ascii_letter_summarizer(static_cast<unsigned char>(text[after]));
                         after++)
                        if (text[after] == '\n')
                            line_feeds++;
                    // With a minimum of 2 and first = 0, the earliest cut is after sentence 2,
                    // giving three sentences. first is at most k here, so the unsigned difference
                    // cannot wrap.
                    if (line_feeds > 0 && k - paragraphs.first >= state->min_paragraph)
                        paragraphs.cut_after(k);
                }
            }
            k++;
        }
        rm_sentence_token(tokenizer, t, 0);
    }
    state->nb_sentences = k;
    paragraphs.finish(k);
    return k;
}

uint32_t get_cjk_sentences_summarizer_internal(summarizer_internal *state, const char *text, uint64_t length,
                                               int32_t encoding, const u_tokenizer_o *segmenter, const chmap *map,
                                               d_ustring *buffer)
{
    paragraph_builder paragraphs{state};
    uint32_t k = 0;
    d_string *utf8 = init_d_string(256);
    u_sentence_token *t = init_u_sentence_token();
    if (utf8 != nullptr && t != nullptr && touni_chmap(buffer, text, length, encoding, map) == 1) {
        const uint16_t *units = buffer->buff;
        const uint64_t nb_units = buffer->length;
        for (u_sentence_token *at = first_u_sentence_token(t, units, segmenter); at != nullptr;
             at = next_u_sentence_token(t, units, segmenter)) {
            const uint16_t *sentence = get_buff_u_sentence_token(at);
            // A sentence that cannot be converted back keeps its number with an empty text;
            // clearing prevents leftovers in the shared buffer from being stored for it.
            if (fromuni_chmap(utf8, sentence, QV_ENCODING_UTF8, map) != 1)
                clear_d_string(utf8);
            // Positions and length count UCS-2 units of the converted buffer, not bytes of the
            // input or of the stored UTF-8 text.
            const int32_t end = get_end_u_sentence_token(at);
            if (!add_sentence_summarizer(state, k, get_buff_d_string(utf8), last_c_d_string(utf8),
                                         get_start_u_sentence_token(at), end,
                                         static_cast<int32_t>(uni_strlen(sentence))))
                break;
            uint32_t line_feeds = 0;
            for (uint64_t i = static_cast<uint64_t>(end) + 1, stop = i + 10; i < stop && i < nb_units && units[i] != 0;
                 i++)
                if (units[i] == '\n')
                    line_feeds++;
            // A single line feed within the ten units does not cut. Unlike the Western walk there
            // is no minimum size, so one sentence can form a paragraph.
            if (line_feeds >= 2)
                paragraphs.cut_after(k);
            k++;
        }
    }
    rm_u_sentence_token(t, 0);
    free_d_string(utf8);
    state->nb_sentences = k;
    paragraphs.finish(k);
    return k;
}

uint32_t compute_sentences_summarizer_internal(summarizer_internal *state, const summarizer_input *input,
                                               const summarizer *sum, summarizer_engine *engine)
{
    // What segmentation owns is emptied; the later steps clear their own tables.
    state->nb_sentences = 0;
    state->nb_paragraphs = 0;
    clear_d_strings(state->sentences);
    clear_d_strings(state->sentence_infos);
    clear_dl_tab(state->paragraphs);
    clear_dl_tab(state->starts);
    clear_dl_tab(state->ends);
    clear_dl_tab(state->lengths);
    clear_hash_string(state->names);
    // A record without text or word tokenizer (hand-built) has no sentences.
    const char *text = input->text == nullptr ? nullptr : get_buff_d_string(input->text);
    uint32_t n = 0;
    if (text == nullptr || (sum->u_tokenizer == nullptr && sum->tokenizer == nullptr))
        paragraph_builder{state}.finish(0);
    else if (sum->u_tokenizer != nullptr)
        n = get_cjk_sentences_summarizer_internal(state, text, last_c_d_string(input->text), input->encoding,
                                                  sum->u_tokenizer, sum->character_map, engine->ucs2);
    else
        n = get_sentences_summarizer_internal(state, text, sum->tokenizer, engine->ltk_engine, input->encoding);
    // Sized last because n is known only now; a zero count makes a sentence read as having no
    // codes.
    clear_dl_tab(state->code_counts);
    dl_tab_adjust_size(state->code_counts, n);
    return n;
}
