// jp_segment: the greedy longest-match segmenter, its word-list accessors and the file
// segmenter.
#include "qvcjk/japanese/jp_segment.h"

#include "qvcjk/j_mdic/j_mdic.h"
#include "qvcjk/j_mdic/j_mdic_lookup.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvuni/ucs2.h"

namespace {

bool is_katakana(uint16_t c)
{
    return c >= 0x30A1 && c <= 0x30FE && c != 0x30FB;
}

bool is_latin1(uint16_t c)
{
    return c <= 0xFF;
}

uint32_t run_length(const uint16_t *text, uint32_t length, bool (*member)(uint16_t))
{
    uint32_t n = 0;
    while (n < length && member(text[n]))
        n++;
    return n;
}

int32_t field(const dl_tab *words, uint32_t n, uint32_t k)
{
    if (words == nullptr || n > (UINT32_MAX - k) / JP_SEGMENT_FIELDS)
        return 0;
    return get_at_dl_tab(words, n * JP_SEGMENT_FIELDS + k);
}

}  // namespace

uint32_t j_segment_ustring(dl_tab *words, const uint16_t *text, const j_mdic *d)
{
    if (words == nullptr || text == nullptr || d == nullptr)
        return 0;
    const uint64_t whole = uni_strlen(text);
    const uint32_t length = whole > UINT32_MAX / JP_SEGMENT_FIELDS ? UINT32_MAX / JP_SEGMENT_FIELDS
                                                                   : static_cast<uint32_t>(whole);
    uint32_t count = 0;
    for (uint32_t a = 0; a < length; count++) {
        uint32_t info = 0;
        const uint32_t longest = j_longest_prefixes_ustring_fso(text + a, length - a, d, &info);
        const uint16_t c = text[a];
        uint32_t word = 0;
        uint32_t word_info = 0;
        uint32_t run = 0;
        if (c <= 254)
            run = run_length(text + a, length - a, is_latin1);
        else if (is_katakana(c))
            run = run_length(text + a, length - a, is_katakana);
        if (longest < run) {
            word = run;
        } else if (longest > 0) {
            word = longest;
            word_info = info;
        } else {
            word = 1;
        }
        const uint32_t at = count * JP_SEGMENT_FIELDS;
        if (set_at_dl_tab(words, at, static_cast<int32_t>(word)) == nullptr ||
            set_at_dl_tab(words, at + 1, static_cast<int32_t>(word_info)) == nullptr ||
            set_at_dl_tab(words, at + 2, static_cast<int32_t>(a)) == nullptr ||
            set_at_dl_tab(words, at + 3, static_cast<int32_t>(a + word - 1)) == nullptr)
            return 0;
        a += word;
    }
    return count;
}

int32_t get_wdlen_j_segment_ustring(const dl_tab *words, uint32_t n)
{
    return field(words, n, 0);
}

int32_t get_wdinfo_j_segment_ustring(const dl_tab *words, uint32_t n)
{
    return field(words, n, 1);
}

int32_t get_wdspos_j_segment_ustring(const dl_tab *words, uint32_t n)
{
    return field(words, n, 2);
}

int32_t get_wdepos_j_segment_ustring(const dl_tab *words, uint32_t n)
{
    return field(words, n, 3);
}

namespace {

// The text of word n appended to out, its units read as inside text.
int append_word(d_ustring *out, const uint16_t *text, const dl_tab *words, uint32_t n)
{
    // The words tile the text, so the lengths before word n sum to its start.
    const int32_t start = get_wdspos_j_segment_ustring(words, n);
    const int32_t length = get_wdlen_j_segment_ustring(words, n);
    if (start < 0 || length <= 0)
        return 0;
    for (int32_t i = 0; i < length; i++)
        if (!d_ustring_add_char(out, text[start + i]))
            return 0;
    return 1;
}

// Whether word n ends before text's 0 unit: a list made of another text may point past it.
bool inside(const uint16_t *text, const dl_tab *words, uint32_t n)
{
    const int32_t start = get_wdspos_j_segment_ustring(words, n);
    const int32_t length = get_wdlen_j_segment_ustring(words, n);
    if (start < 0 || length <= 0)
        return false;
    const uint64_t end = static_cast<uint64_t>(start) + static_cast<uint64_t>(length);
    for (uint64_t i = 0; i < end; i++)
        if (text[i] == 0)
            return false;
    return true;
}

}  // namespace

int get_wdstr_j_segment_ustring(d_ustring *out, const uint16_t *text, const dl_tab *words, uint32_t n)
{
    if (out == nullptr || text == nullptr || !inside(text, words, n))
        return 0;
    return append_word(out, text, words, n);
}

namespace {

// The info text of word n appended to out, through two scratch strings of the caller; the
// word is taken as inside text.
int append_info_text(d_ustring *out, const uint16_t *text, const dl_tab *words, uint32_t n, const j_mdic *d,
                     d_ustring *word, d_ustring *info)
{
    clear_d_ustring(word);
    int ok = append_word(word, text, words, n) &&
             get_wddicinfo_j_state_ustring(info, get_buff_d_ustring(word),
                                           static_cast<uint32_t>(get_wdinfo_j_segment_ustring(words, n)), d);
    if (!ok)
        return 0;
    // Analyses come separated by ","; here a space stands between them.
    const uint16_t *units = get_buff_d_ustring(info);
    const uint32_t length = last_c_d_ustring(info);
    for (uint32_t i = 0; ok && i < length; i++)
        ok = d_ustring_add_char(out, units[i] == ',' ? ' ' : units[i]);
    return ok;
}

}  // namespace

int get_wddicinfo_j_segment_ustring(d_ustring *out, const uint16_t *text, const dl_tab *words, uint32_t n,
                                    const j_mdic *d)
{
    if (out == nullptr || text == nullptr || d == nullptr || !inside(text, words, n))
        return 0;
    d_ustring *word = init_d_ustring(16);
    d_ustring *info = init_d_ustring(32);
    const int ok = word != nullptr && info != nullptr && append_info_text(out, text, words, n, d, word, info);
    free_d_ustring(word);
    free_d_ustring(info);
    return ok;
}

int jp_segment_uni_file_with_j_mdic(d_ustring *out, FILE *file, const j_mdic *d)
{
    if (out == nullptr || file == nullptr || d == nullptr)
        return 0;
    d_ustring *line = init_d_ustring(256);
    d_ustring *word = init_d_ustring(16);
    d_ustring *info = init_d_ustring(32);
    dl_tab *words = init_dl_tab(64);
    int ok = line != nullptr && word != nullptr && info != nullptr && words != nullptr;
    int32_t order = 0;
    while (ok && d_ustring_fgets(line, file, &order)) {
        const uint16_t *text = get_buff_d_ustring(line);
        if (last_c_d_ustring(line) == 0 || text[0] == 0)
            continue;   // the segmenter's text ends at a 0 unit
        const uint32_t count = j_segment_ustring(words, text, d);
        ok = count > 0;   // a non-empty line has a word: none means the list could not grow
        for (uint32_t n = 0; ok && n < count; n++)
            ok = append_word(out, text, words, n) && d_ustring_add_char(out, '\n') &&
                 append_info_text(out, text, words, n, d, word, info) && d_ustring_add_char(out, '\n');
    }
    // The reader stops at the end of the stream, or inside a line it could not hold.
    if (ok && (ferror(file) || !feof(file)))
        ok = 0;
    free_d_ustring(line);
    free_d_ustring(word);
    free_d_ustring(info);
    free_dl_tab(words);
    return ok;
}

int jp_segment_uni_file(d_ustring *out, FILE *file)
{
    j_mdic *d = load_j_mdic(JP_SEGMENT_DICTIONARY);
    if (d == nullptr)
        return 0;
    const int ok = jp_segment_uni_file_with_j_mdic(out, file, d);
    rm_j_mdic(d);
    return ok;
}
