// Words of the current string: tokenizing into word items and the byte positions of words.
#include <cstring>

#include "qvcl/chmap_convert.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvtcat/tei/tei.h"
#include "qvuni/u_tokenizer.h"
#include "zade/alph_o.h"

namespace {

// The word item of word w over states w to w + 1, labelled with the word's text.
void add_word_item(tei *lattice, uint32_t w, const char *text)
{
    tei_item *item = get_new_item_tei(lattice);
    if (item == nullptr)
        return;
    item->letter = lattice->alphabet != nullptr ? inAddString_alph_o(lattice->alphabet, text) : QV_NONE;
    item->weight = 1;
    set_fixed_range_tei_item(item, w, w + 1);
    add_item_tei(lattice, item);
    set_at_dl_tab(lattice->word_items, w, static_cast<int32_t>(item->index));
}

// The byte offset of unit u: through the position map when there is one, else units are bytes.
int32_t byte_of(const dl_tab *positions, int32_t unit)
{
    return positions != nullptr ? get_at_dl_tab(positions, static_cast<uint32_t>(unit)) : unit;
}

// Token offsets read as the tables do: 0 past the words, never a read past the tokens.
int32_t token_start(const sent_info *sentence, uint32_t n)
{
    return n < nb_words_sent_info(sentence) ? si_start(sentence, n) : 0;
}

int32_t token_end(const sent_info *sentence, uint32_t n)
{
    return n < nb_words_sent_info(sentence) ? si_end(sentence, n) : 0;
}

}  // namespace

int tokenize_tei(tei *lattice, tokenizer_o *tokenizer)
{
    if (lattice->tokenizer != nullptr && lattice->tokenizer != tokenizer)
        QV_RAISE(QV_ERR_ERROR, "Incompatible tokenizer");
    lattice->tokenizer = tokenizer;
    lattice->nb_words = tokenize_to_sent_info(lattice->sentence, get_current_string_tei(lattice), tokenizer);
    for (uint32_t w = 0; w < lattice->nb_words; w++)
        add_word_item(lattice, w, si_word(lattice->sentence, w));
    return 1;
}

int utokenize_tei(tei *lattice, u_tokenizer_o *tokenizer, const chmap *character_map, int32_t encoding)
{
    const char *text = get_current_string_tei(lattice);
    const uint64_t length = strlen(text);
    lattice->unicode_mode = 1;
    d_ustring *units = init_d_ustring(static_cast<uint32_t>(length) + 1);
    // Only UTF-8 has a position map; in the single-byte encodings a unit is a byte.
    dl_tab *positions = encoding == QV_ENCODING_UTF8 ? init_dl_tab(static_cast<uint32_t>(length) + 2) : nullptr;
    d_string *word = init_d_string(64);
    utoken *token = units != nullptr && word != nullptr ? get_token_u_tokenizer_o(tokenizer) : nullptr;
    if (token != nullptr && touni_map_chmap(units, positions, text, length, encoding, character_map) != 0) {
        const uint16_t *ucs2 = get_buff_d_ustring(units);
        // A tokenizer gives at most one token per unit; more would be one that stalls.
        uint32_t budget = last_c_d_ustring(units) + 1;
        for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, ucs2); t != nullptr && budget-- > 0;
             t = next_token_u_tokenizer_o(tokenizer, token, ucs2)) {
            u_sent_info *u = lattice->usentence;
            set_at_dl_tab(u->word_starts, static_cast<uint32_t>(u->nb_words), byte_of(positions, t->start));
            set_at_dl_tab(u->word_ends, static_cast<uint32_t>(u->nb_words), byte_of(positions, t->end + 1) - 1);
            u->nb_words++;
            clear_d_string(word);
            fromuni_chmap(word, get_string_buff_utoken(t), encoding, character_map);
            add_word_item(lattice, lattice->nb_words, get_buff_d_string(word));
            lattice->nb_words++;
        }
    }
    if (token != nullptr)
        rm_token_u_tokenizer_o(tokenizer, token, 0);
    free_d_string(word);
    free_dl_tab(positions);
    free_d_ustring(units);
    return 1;
}

uint32_t get_word_start_tei(uint32_t word, const tei *lattice)
{
    uint32_t n = word - static_cast<uint32_t>(lattice->word_base);
    int32_t start = lattice->unicode_mode != 0 ? get_at_dl_tab(lattice->usentence->word_starts, n)
                                               : token_start(lattice->sentence, n);
    return static_cast<uint32_t>(start + lattice->char_base);
}

uint32_t get_word_end_tei(uint32_t word, const tei *lattice)
{
    uint32_t n = word - static_cast<uint32_t>(lattice->word_base);
    int32_t end = lattice->unicode_mode != 0 ? get_at_dl_tab(lattice->usentence->word_ends, n)
                                             : token_end(lattice->sentence, n);
    return static_cast<uint32_t>(end + lattice->char_base);
}

int get_string_atpos_tei(d_string *out, uint32_t first, uint32_t last, const tei *lattice)
{
    const uint64_t length = last_c_d_string(lattice->text);
    // A span outside the text gives what of it lies inside, never bytes past its end.
    if (first > last || first >= length) {
        clear_d_string(out);
        return 1;
    }
    uint64_t end = last < length ? last + 1 : length;
    strncpy_d_string(out, get_buff_d_string(lattice->text) + first, end - first);
    return 1;
}

int get_word_info_tei(uint32_t *start, uint32_t *end, d_string *out, uint32_t word, const tei *lattice)
{
    // Words of a Unicode tokenizing have no tokens here.
    if (word >= nb_words_sent_info(lattice->sentence)) {
        *start = *end = 0;
        clear_d_string(out);
        return 1;
    }
    *start = static_cast<uint32_t>(si_start(lattice->sentence, word));
    *end = static_cast<uint32_t>(si_end(lattice->sentence, word));
    strcpy_d_string(out, si_word(lattice->sentence, word));
    return 1;
}
