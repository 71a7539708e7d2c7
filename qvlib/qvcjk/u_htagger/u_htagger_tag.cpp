// Tagging and noun phrases of the hierarchical Unicode tagger.
#include "qvcjk/u_htagger/u_htagger_tag.h"

#include <cstring>
#include <vector>

#include "qvcjk/dtagger/tagger_o.h"
#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_result.h"
#include "qvcjk/u_segmenter_kinds.h"
#include "qvcjk/vietnamese/vietnamese_tkzo.h"
#include "qvcl/chmap_convert.h"
#include "qvltk/fpat_match.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvuni/u_tokenizer.h"
#include "zade/hash_string.h"

namespace {

// Tags a text and picks noun phrases out of the tagged words. In mode 0 the text becomes 16-bit
// units, the segmenter cuts it into words, and these are joined with spaces into a UTF-8 text that
// the pattern tagger reads with a lexicon built on the way; positions are then mapped back to the
// caller's bytes. Extraction runs that tagging first, writes the tags as one line, matches phrase
// patterns on it and adds quoted titles. The engine's buffers are scratch space shared by all
// these steps, so one engine can serve only one call at a time.
constexpr uint16_t kIdeographicSpace = 0x3000;
const uint16_t kNoUnits[1] = {0};
constexpr int32_t kNoneMark = static_cast<int32_t>(QV_NONE);

// Replaces every `from` byte of s by `to`; true when one was found.
bool replace_byte(d_string *s, char from, char to)
{
    bool found = false;
    char *bytes = get_buff_d_string(s);
    const uint64_t n = last_c_d_string(s);
    for (uint64_t i = 0; i < n; i++)
        if (bytes[i] == from) {
            bytes[i] = to;
            found = true;
        }
    return found;
}

// The lexicon entry string of word (UTF-8) from its information (UTF-8) into entry.
bool make_entry(d_string *entry, const char *word, uint64_t word_length, const char *info, uint64_t info_length,
                int32_t segmenter)
{
    clear_d_string(entry);
    if (segmenter == static_cast<int32_t>(U_SEGMENTER_CHINESE_UTF8) ||
        segmenter == static_cast<int32_t>(U_SEGMENTER_CHINESE)) {
        // Information n,v of word w becomes w;n,w;v.
        if (memcat_d_string(entry, word, word_length) == 0 || d_string_add_char(entry, ';') == 0)
            return false;
        for (uint64_t i = 0; i < info_length; i++) {
            // A space separates alternatives just as a comma does, so "n v" and "n,v" build the
            // same entry.
            if (info[i] == ',' || info[i] == ' ') {
                if (d_string_add_char(entry, ',') == 0 || memcat_d_string(entry, word, word_length) == 0 ||
                    d_string_add_char(entry, ';') == 0)
                    return false;
            } else if (d_string_add_char(entry, info[i]) == 0) {
                return false;
            }
        }
    } else if (memcat_d_string(entry, info, info_length) == 0) {
        return false;
    }
    // With several alternatives the entry is finished once its semicolons are colons; the Korean
    // cut and the word prefix below apply only to entries without a comma.
    if (memchr(get_buff_d_string(entry), ',', last_c_d_string(entry)) != nullptr) {
        replace_byte(entry, ';', ':');
        return true;
    }
    const bool had_colon = replace_byte(entry, ';', ':');
    if (segmenter == static_cast<int32_t>(U_SEGMENTER_KOREAN)) {
        const char *bytes = get_buff_d_string(entry);
        const void *bar = memchr(bytes, '|', last_c_d_string(entry));
        if (bar != nullptr) {
            const auto cut = static_cast<uint64_t>(static_cast<const char *>(bar) - bytes);
            // The Korean entry is cut at the first bar, so "N|x" keeps "N". The recorded length
            // and the terminating null must change together, since later steps use both.
            set_last_char_pos_d_string(entry, cut);
            get_buff_d_string(entry)[cut] = '\0';
        }
    }
    if (had_colon)
        return true;
    // word:information
    const uint64_t n = last_c_d_string(entry);
    // Room for the word, the colon, the old content and the null. For word "ab" and information
    // "NN" that is 2 + 2 + 2 = 6 bytes.
    if (d_string_adjust_size(entry, word_length + n + 2) == 0)
        return false;
    // The buffer is fetched again after resizing, because growth may have moved it. The shift
    // overlaps itself, hence memmove, and it must come before the word is copied over the front.
    char *bytes = get_buff_d_string(entry);
    memmove(bytes + word_length + 1, bytes, n);
    memcpy(bytes, word, word_length);
    bytes[word_length] = ':';
    bytes[word_length + 1 + n] = '\0';
    set_last_char_pos_d_string(entry, word_length + 1 + n);
    return true;
}

// Two maps connect the tagging text with the caller's text: byte_to_char leads from a tagging-text
// byte to a unit, char_to_byte from a unit to an original byte. Both are used only for UTF-8
// input. Returns the word count, or 0 on failure, after which tag_string_u_htagger clears the
// words.
uint32_t tag_mode0(u_htagger_result *r, const char *text, int32_t encoding, const u_htagger *t, u_htagger_engine *e)
{
    if (t->htagger == nullptr || t->utkzo == nullptr || r->hresult == nullptr)
        return 0;
    const int32_t segmenter = t->utkzo->type;
    // For these two segmenters the htagger's own tokenizer is handed to the tagging call; for the
    // others the argument is null.
    tokenizer_o *tokenizer = segmenter == static_cast<int32_t>(U_SEGMENTER_JAPANESE) ||
                                     segmenter == static_cast<int32_t>(U_SEGMENTER_CHINESE_UTF8)
                                 ? t->htagger->tokenizer
                                 : nullptr;
    const bool utf8 = encoding == QV_ENCODING_UTF8;
    const uint64_t text_length = strlen(text);
    clear_d_ustring(e->text);
    clear_d_string(e->tagging_text);
    // The lexicon holds only words of the current text, since entries depend on what the segmenter
    // said about them this time.
    clear_hash_string(e->lexicon);
    if (touni_map_chmap(e->text, utf8 ? e->char_to_byte : nullptr, text, text_length, encoding, t->chmap) == 0)
        return 0;
    const uint16_t *units = get_buff_d_ustring(e->text);
    const uint32_t unit_count = last_c_d_ustring(e->text);

    utoken *token = get_token_u_tokenizer_o(t->utkzo);
    if (token == nullptr)
        return 0;
    uint32_t i = 0;   // write position in the tagging text
    bool ok = true;
    // A segmenter gives at most one word per unit: more would be a segmenter that stalls.
    uint32_t budget = unit_count + 1;
    for (utoken *w = first_token_u_tokenizer_o(t->utkzo, token, units); ok && w != nullptr && budget-- > 0;
         w = next_token_u_tokenizer_o(t->utkzo, token, units)) {
        const uint16_t *word = get_string_buff_utoken(w);
        if (word == nullptr || word[0] == 0 || (word[0] == kIdeographicSpace && word[1] == 0))
            continue;
        // For UTF-8 the conversion also fills word_map, which gives for each byte of the converted
        // word the unit it came from, counted from the start of the word.
        ok = (utf8 ? fromuni_map_chmap(e->word_utf8, e->word_map, word, QV_ENCODING_UTF8, t->chmap)
                   : fromuni_chmap(e->word_utf8, word, QV_ENCODING_UTF8, t->chmap)) != 0;
        if (!ok)
            break;
        const char *bytes = get_buff_d_string(e->word_utf8);
        const uint64_t length = last_c_d_string(e->word_utf8);
        // Each word is followed by one space, which is why i moves by length + 1. Words "ab" and
        // "c" give "ab c ", the second starting at byte 3.
        ok = memcat_d_string(e->tagging_text, bytes, length) != 0 && d_string_add_char(e->tagging_text, ' ') != 0;
        if (ok && utf8) {
            for (uint64_t k = 0; ok && k < length; k++)
                ok = set_at_dl_tab(e->byte_to_char, i + static_cast<uint32_t>(k),
                                   w->start + get_at_dl_tab(e->word_map, static_cast<uint32_t>(k))) != nullptr;
            // The space after a word also gets a unit, the one just past the word, so that a
            // position falling on it can still be mapped.
            ok = ok && set_at_dl_tab(e->byte_to_char, i + static_cast<uint32_t>(length), w->end + 1) != nullptr;
        }
        i += static_cast<uint32_t>(length) + 1;
        // A repeated word keeps the entry built at its first occurrence. Its text and its
        // positions have already been added above, so only the lexicon work is skipped.
        if (!ok || get_info_hash_string(bytes, e->lexicon) != QV_NONE)
            continue;
        const uint16_t *info = get_info_buff_utoken(w);
        ok = fromuni_chmap(e->info, info != nullptr ? info : kNoUnits, QV_ENCODING_UTF8, t->chmap) != 0;
        if (ok) {
            // The entry is built in work; info stays the word's raw information.
            ok = make_entry(e->work, bytes, length, get_buff_d_string(e->info), last_c_d_string(e->info), segmenter) &&
                 add_string_elt_hash_string(e->lexicon, bytes, get_buff_d_string(e->work)) != HASH_STRING_ADD_FAILED;
        }
    }
    // Failures inside the loop leave it by break or through ok, not by return, so the token is
    // released on every path from here.
    rm_token_u_tokenizer_o(t->utkzo, token, 0);
    if (!ok)
        return 0;

    const char *tagging_text = get_buff_d_string(e->tagging_text);
    const uint32_t n = tag_string_htagger(r->hresult, tagging_text, e->lexicon, t->htagger, e->hengine, tokenizer,
                                          nullptr);
    r->nb_words = static_cast<int32_t>(n);
    clear_d_strings(r->entries);
    const uint64_t tagged_length = last_c_d_string(e->tagging_text);
    for (uint32_t j = 0; j < n; j++) {
        int32_t s = get_start_htagger_result(r->hresult, j);
        int32_t end = get_end_htagger_result(r->hresult, j);
        // Positions are checked against the tagging text before they serve as table indexes; those
        // outside it are stored as the tagger gave them.
        if (utf8 && s >= 0 && end >= s && static_cast<uint64_t>(end) < tagged_length) {
            s = get_at_dl_tab(e->char_to_byte, static_cast<uint32_t>(get_at_dl_tab(e->byte_to_char, static_cast<uint32_t>(s))));
            // The last byte is found as the start of the following unit minus one, so that a
            // multibyte character is covered whole. If a word is one two-byte character at the
            // start of the text, its bytes map to unit 0, unit 1 starts at byte 2, and the end is
            // 1.
            end = get_at_dl_tab(e->char_to_byte,
                                static_cast<uint32_t>(get_at_dl_tab(e->byte_to_char, static_cast<uint32_t>(end)) + 1)) -
                  1;
        }
        set_at_dl_tab(r->starts, j, s);
        set_at_dl_tab(r->ends, j, end);
        const char *word = get_word_htagger_result(r->hresult, j);
        // The tagger may give a word that the lexicon does not hold. Clearing work stores "" for
        // it, rather than what the previous word left there.
        if (word == nullptr || get_string_hash_string(e->work, word, e->lexicon) == QV_NONE)
            clear_d_string(e->work);
        set_at_d_strings(r->entries, j, get_buff_d_string(e->work));
    }
    return n;
}

// ---------------------------------------------------------------- noun phrases
struct title {
    int32_t first_word, last_word, start, end;
};

// Bytes of a single UTF-8 character of this lead byte, or 0 for a byte no character starts with.
uint64_t utf8_char_length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC0 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xF8 && lead <= 0xFB)
        return 5;
    if (lead == 0xFC || lead == 0xFD)
        return 6;
    return 0;
}

// The length announced by the first byte must equal the whole length: a lead byte of 0xE4 with
// length 3 is one character, with length 6 it is not. Empty text gives false.
bool one_character(const char *text, uint64_t length)
{
    return length > 0 && utf8_char_length(static_cast<unsigned char>(text[0])) == length;
}

// The word's tag as an extraction reads it: the first alternative of an ambiguous word.
const char *tag_of_word(const u_htagger_result *r, uint32_t m, d_string *scratch)
{
    if (ambiguous_u_htagger_result(r, m) && get_ambiguous_u_htagger_result(scratch, r, m, ' ') == 1) {
        char *bytes = get_buff_d_string(scratch);
        char *space = strchr(bytes, ' ');
        if (space != nullptr)
            *space = '\0';
        return bytes;
    }
    const char *tag = get_tagname_u_htagger_result(r, m);
    return tag != nullptr ? tag : "";
}

// Looking at the first and last byte is enough to catch a word that reaches into a title from
// either side.
bool inside_title(const dl_tab *inside, const u_htagger_result *r, uint32_t m)
{
    return get_at_dl_tab(inside, static_cast<uint32_t>(get_start_u_htagger_result(r, m))) != 0 ||
           get_at_dl_tab(inside, static_cast<uint32_t>(get_end_u_htagger_result(r, m))) != 0;
}

// Collects titles in text order and marks their bytes in inside, which later keeps pattern phrases
// off them. Only the position of the last opening is kept, so either closing mark ends it,
// whichever opening mark it was.
void find_titles(std::vector<title> &titles, const u_htagger_result *r, const char *text, uint64_t text_length,
                 uint32_t n, dl_tab *inside)
{
    int32_t opening_end = 0;
    int32_t opening_word = kNoneMark;
    int32_t marked_to = -1;   // the last byte marked inside a title
    // Every further closing mark reuses the last opening, so one opening followed by many
    // closing marks would give titles whose texts add up to the square of the text: their
    // bytes are held to a few times the text's (no ordinary text comes near it).
    const uint64_t title_room = 4 * text_length + 64;
    uint64_t title_bytes = 0;
    for (uint32_t j = 0; j < n; j++) {
        if (ambiguous_u_htagger_result(r, j))
            continue;   // the alternatives joined never read "PUC"
        const char *tag = get_tagname_u_htagger_result(r, j);
        const int32_t a = get_start_u_htagger_result(r, j);
        const int32_t end = get_end_u_htagger_result(r, j);
        // The end is inclusive, so a + 2 means a word of exactly three bytes. Together with the
        // bound on end, this makes b[0] to b[2] readable.
        if (tag == nullptr || strcmp(tag, "PUC") != 0 || a < 0 || end != a + 2 ||
            static_cast<uint64_t>(end) >= text_length)
            continue;
        const auto *b = reinterpret_cast<const unsigned char *>(text + a);
        const bool opens = (b[0] == 0xE3 && b[1] == 0x80 && b[2] == 0x8A) || (b[0] == 0xE2 && b[1] == 0x80 && b[2] == 0x9C);
        const bool closes =
            (b[0] == 0xE3 && b[1] == 0x80 && b[2] == 0x8B) || (b[0] == 0xE2 && b[1] == 0x80 && b[2] == 0x9D);
        if (opens) {
            opening_end = end;
            opening_word = static_cast<int32_t>(j);
        } else if (closes && opening_word != kNoneMark && opening_end + 1 <= a - 1) {
            // A closing mark with no opening before it, or right behind one, holds no title.
            // Openings and closings only move forward, so the last title marked every byte
            // from this opening up to its own end: marking resumes there, and many closing
            // marks after one opening stay linear.
            for (int32_t p = opening_end + 1 > marked_to ? opening_end + 1 : marked_to + 1; p <= a - 1; p++)
                set_at_dl_tab(inside, static_cast<uint32_t>(p), 1);
            if (a - 1 > marked_to)
                marked_to = a - 1;
            title_bytes += static_cast<uint64_t>(a - 1 - opening_end);
            // A text of 100 bytes allows 464 title bytes. Titles already collected are kept when
            // the limit is passed; the one that passed it is dropped, though its bytes stay
            // marked.
            if (title_bytes > title_room) {
                pup_throw_exception_format(QV_ERR_WARNING, "qvcjk/u_htagger/u_htagger_tag", __LINE__, __func__,
                                           "Titles cut after %u of %u words: their texts outgrow the text.\n", j, n);
                return;
            }
            titles.push_back({opening_word + 1, static_cast<int32_t>(j) - 1, opening_end + 1, a - 1});
        }
    }
}

// Fills the phrase tables with pattern matches first and titles after them, under one running
// index. nb_nps goes up only after all fields of a phrase are stored, so an early return leaves
// complete phrases and a count equal to the returned value.
uint32_t extract_mode0(u_htagger_result *r, const char *text, int32_t encoding, const u_htagger *t,
                       u_htagger_engine *e, void *extra)
{
    // The old phrases go before tagging starts, so a text that cannot be tagged reports none.
    r->nb_nps = 0;
    clear_d_strings(r->nps);
    clear_d_strings(r->np_roots);
    clear_d_strings(r->tags);
    const uint32_t n = tag_string_u_htagger(r, text, encoding, t, e, extra);
    if (n == 0)
        return 0;
    const uint64_t text_length = strlen(text);
    clear_dl_tab(e->inside);
    if (dl_tab_adjust_size(e->inside, static_cast<uint32_t>(text_length + 1)) == 0)
        return 0;
    std::vector<title> titles;
    // Titles are recognised by their UTF-8 bytes in the caller's text, so other encodings get
    // pattern phrases only.
    if (encoding == QV_ENCODING_UTF8)
        find_titles(titles, r, text, text_length, n, e->inside);

    // The tag line "/tag//tag/..." with the word of each of its bytes.
    clear_d_string(e->tag_line);
    uint32_t at = 0;
    for (uint32_t m = 0; m < n; m++) {
        const char *tag = tag_of_word(r, m, e->work);
        set_at_d_strings(r->tags, m, tag);
        // The two slashes are counted with the tag. Tags "a" and "nz" give "/a//nz/": bytes 0 to 2
        // belong to word 0, bytes 3 to 6 to word 1, and at ends as 7. An empty tag still takes two
        // bytes, so no word is missing from the line.
        const auto bytes = static_cast<uint32_t>(strlen(tag)) + 2;
        if (d_string_add_char(e->tag_line, '/') == 0 || fast_strcat_d_string(e->tag_line, tag) == 0 ||
            d_string_add_char(e->tag_line, '/') == 0)
            return 0;
        for (uint32_t k = 0; k < bytes; k++)
            if (set_at_dl_tab(e->tag_line_words, at + k, static_cast<int32_t>(m)) == nullptr)
                return 0;
        at += bytes;
    }
    uint32_t found = 0;
    // Without patterns found stays 0, and the titles alone make up the result.
    if (t->np_patterns != nullptr) {
        clear_dl_tab(e->occurrences);
        clear_dl_tab(e->infos);
        found = match_string_fpat(e->occurrences, nullptr, e->infos, get_buff_d_string(e->tag_line), t->np_patterns,
                                  FPAT_MATCH_NO_OVERLAP);
    }
    uint32_t i = 0;
    for (uint32_t k = 0; k < found; k++) {
        const int32_t first = get_at_dl_tab(e->occurrences, 2 * k);
        const int32_t last = get_at_dl_tab(e->occurrences, 2 * k + 1);
        // Both offsets index tag_line_words, which is filled only below at, so a match outside
        // that range, or one that does not extend past its first byte, is passed over.
        if (first < 0 || last <= first || static_cast<uint32_t>(last) >= at)
            continue;
        // Turns line offsets into word numbers. In "/a//nz/" a match from 0 to 6 covers words 0 to
        // 1, and one from 3 to 6 covers word 1 alone.
        const auto first_word = static_cast<uint32_t>(get_at_dl_tab(e->tag_line_words, static_cast<uint32_t>(first)));
        const auto last_word = static_cast<uint32_t>(get_at_dl_tab(e->tag_line_words, static_cast<uint32_t>(last)));
        const auto last_met = static_cast<uint32_t>(get_at_dl_tab(e->tag_line_words, static_cast<uint32_t>(last - 1)));
        // info and word_utf8 are free again once tagging has returned; here they gather the phrase
        // text and its roots.
        clear_d_string(e->info);
        clear_d_string(e->word_utf8);
        for (uint32_t w = first_word; w <= last_met; w++) {
            const char *word = get_word_u_htagger_result(r, w);
            if (word == nullptr)
                continue;
            get_root_u_htagger_result(e->work, r, w);
            // A word without a root stands in for it. Texts are joined without a gap and roots
            // with '#': words "ab" and "cd" with roots "ab" and "c" give "abcd" and "ab#c".
            const char *root = last_c_d_string(e->work) > 0 ? get_buff_d_string(e->work) : word;
            if (fast_strcat_d_string(e->info, word) == 0 ||
                (w > first_word && d_string_add_char(e->word_utf8, '#') == 0) ||
                fast_strcat_d_string(e->word_utf8, root) == 0)
                return i;
        }
        const uint64_t length = last_c_d_string(e->info);
        // Drops phrases that are empty, a single character, or begin or end with a word touching a
        // title. The index i does not move, so the stored phrases stay contiguous.
        if (length == 0 || one_character(get_buff_d_string(e->info), length) ||
            inside_title(e->inside, r, first_word) || inside_title(e->inside, r, last_word))
            continue;
        if (set_at_dl_tab(r->np_first_word, i, static_cast<int32_t>(first_word)) == nullptr ||
            set_at_dl_tab(r->np_last_word, i, static_cast<int32_t>(last_word)) == nullptr ||
            set_at_dl_tab(r->np_starts, i, get_start_u_htagger_result(r, first_word)) == nullptr ||
            set_at_dl_tab(r->np_ends, i, get_end_u_htagger_result(r, last_word)) == nullptr ||
            set_at_d_strings(r->np_roots, i, get_buff_d_string(e->word_utf8)) == 0 ||
            set_at_d_strings(r->nps, i, get_buff_d_string(e->info)) == 0)
            return i;
        r->nb_nps = static_cast<int32_t>(++i);
    }
    // Titles skip the single-character test, so a title of one character is kept. Their text is
    // copied from the caller's bytes, including anything the segmenter left out, and also serves
    // as the root form.
    for (const title &h : titles) {
        clear_d_string(e->info);
        if (memcat_d_string(e->info, text + h.start, static_cast<uint64_t>(h.end - h.start + 1)) == 0 ||
            set_at_dl_tab(r->np_first_word, i, h.first_word) == nullptr ||
            set_at_dl_tab(r->np_last_word, i, h.last_word) == nullptr ||
            set_at_dl_tab(r->np_starts, i, h.start) == nullptr || set_at_dl_tab(r->np_ends, i, h.end) == nullptr ||
            set_at_d_strings(r->nps, i, get_buff_d_string(e->info)) == 0 ||
            set_at_d_strings(r->np_roots, i, get_buff_d_string(e->info)) == 0)
            return i;
        r->nb_nps = static_cast<int32_t>(++i);
    }
    return i;
}

}   // namespace

// Chooses the route by segmenter and mode. The Vietnamese segmenter comes first and fills the
// result itself, but only for UTF-8 and a mode-0 result. Tagger and result must agree on being
// dictionary or mode 0; a result made for the other sort gets 0 instead of being read through
// parts it does not have.
uint32_t tag_string_u_htagger(u_htagger_result *r, const char *text, int32_t encoding, const u_htagger *t,
                              u_htagger_engine *e, void *)
{
    if (r == nullptr || text == nullptr || t == nullptr || e == nullptr)
        return 0;
    if (t->utkzo != nullptr && t->utkzo->type == static_cast<int32_t>(U_SEGMENTER_VIETNAMESE) &&
        encoding == QV_ENCODING_UTF8 && r->mode == U_HTAGGER_MODE_HTAGGER)
        return tag_string_o_vietnamese_tkzo(r, text, t->utkzo);
    if (dictionary_mode_u_htagger(t->mode))
        return dictionary_mode_u_htagger(r->mode) ? tag_string_tagger_o(r->dresult, text, t->tagger) : 0;
    if (*text == '\0' || r->mode != U_HTAGGER_MODE_HTAGGER)
        return 0;
    const uint32_t n = tag_mode0(r, text, encoding, t, e);
    // A call that failed part way must not leave the words of the text before it.
    if (n == 0) {
        // With the count at 0 the word getters refuse every index, even though starts and ends
        // still hold numbers from the earlier text.
        r->nb_words = 0;
        clear_d_strings(r->entries);
    }
    return n;
}

// In the dictionary modes the phrases stay in dresult and only their count is copied, which is
// what nb_nps_u_htagger_result reads. Mode 0 does its own tagging inside extract_mode0, so the
// caller need not tag the text beforehand.
uint32_t extract_np_string_u_htagger(u_htagger_result *r, const char *text, int32_t encoding, const u_htagger *t,
                                     u_htagger_engine *e, void *extra)
{
    if (r == nullptr || text == nullptr || t == nullptr || e == nullptr)
        return 0;
    if (dictionary_mode_u_htagger(t->mode)) {
        if (!dictionary_mode_u_htagger(r->mode))
            return 0;
        const uint32_t n = extract_np_string_tagger_o(r->dresult, text, t->tagger);
        r->nb_nps = static_cast<int32_t>(n);
        return n;
    }
    if (r->mode != U_HTAGGER_MODE_HTAGGER)
        return 0;
    return extract_mode0(r, text, encoding, t, e, extra);
}
