// unlisted_words: candidate Chinese words that the dictionary lacks and the tokenizer cuts.
#include "qvcjk/chinese/unlisted_words.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "qvcjk/chinese/c_mdic.h"
#include "qvcjk/chinese/c_mdic_utkzo.h"
#include "qvcjk/chinese/chinese_utf8_dictionary.h"
#include "qvcl/chmap_convert.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/fso_word_query.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_ustring.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvuni/u_tokenizer.h"
#include "qvuni/utf_convert.h"

namespace {

// The dictionary automaton of the tokenizer and whether it reads UTF-8 bytes (rather than
// UCS-2 units); null for a tokenizer of another kind.
fso *automaton_of(const u_tokenizer_o *tokenizer, bool *utf8)
{
    // For a null tokenizer *utf8 stays unwritten, so the flag has a meaning only next to a
    // non-null result; the caller sets it to false beforehand.
    if (tokenizer == nullptr)
        return nullptr;
    *utf8 = false;
    if (static_cast<uint32_t>(tokenizer->type) == static_cast<uint32_t>(C_MDIC_FILE_TYPE)) {
        const c_mdic *dic = get_c_mdic_u_tokenizer_o(tokenizer);
        return dic != nullptr ? dic->words : nullptr;
    }
    if (static_cast<uint32_t>(tokenizer->type) == CHINESE_UTF8_DICTIONARY_TAG) {
        const chinese_utf8_dictionary *dic = get_chinese_utf8_dictionary(tokenizer);
        *utf8 = true;
        return dic != nullptr ? dic->automaton : nullptr;
    }
    return nullptr;
}

// A lookup result lists a word only when it is neither QV_NONE nor 0, so a word that merely leads
// to a state of type 0, such as a prefix of longer words, still counts as unlisted.
bool listed_type(uint32_t type)
{
    return type != QV_NONE && type != 0;
}

// The test sees one 16-bit unit, so the halves of a surrogate pair (0xD800 to 0xDFFF) fall outside
// every range, as do kana, Latin letters, digits and punctuation. A window holding one of these is
// never a candidate.
bool is_ideograph(uint16_t c)
{
    return (c >= 0x3400 && c <= 0x4DB5) || (c >= 0x4E00 && c <= 0x9FBB) || (c >= 0xF900 && c <= 0xFA2D) ||
           (c >= 0xFA30 && c <= 0xFA6A) || (c >= 0xFA70 && c <= 0xFAD9);
}

// The whole file; false when it cannot be read.
bool read_whole_file(const char *path, std::string &bytes)
{
    d_string *s = init_d_string(4096);
    const bool ok = s != nullptr && path != nullptr && load_binary_filename_d_string(s, path) != 0;
    // The explicit length keeps zero bytes, which UCS-2 text is full of. On failure bytes keeps
    // its old content, so a caller that reuses the string has to clear it first.
    if (ok)
        bytes.assign(get_buff_d_string(s), last_c_d_string(s));
    free_d_string(s);
    return ok;
}

// The text widened into units, with offsets[j] the byte offset of unit j and offsets[units]
// the length. Only UTF-8 sources give positions, so another encoding than UCS-2 is converted
// to UTF-8 first (into utf8) and the offsets are those of that form.
bool widen_with_offsets(const char *text, uint32_t length, int32_t encoding, const chmap *map, d_ustring *units,
                        std::vector<uint32_t> &offsets, d_string *utf8)
{
    offsets.clear();
    if (encoding == QV_ENCODING_UCS2) {
        const uint32_t n = length / 2;
        clear_d_ustring(units);
        // One unit more than the text needs, for the 0 written after the last one.
        if (d_ustring_adjust_size(units, n + 1) == 0)
            return false;
        for (uint32_t j = 0; j < n; j++) {
            // High byte first: the bytes 4E 2D give 0x4E2D. The casts to unsigned char stop a byte
            // of 0x80 or more from being sign-extended into the other half of the unit.
            units->buff[j] = static_cast<uint16_t>((static_cast<unsigned char>(text[2 * j]) << 8) |
                                                   static_cast<unsigned char>(text[2 * j + 1]));
            offsets.push_back(2 * j);
        }
        units->buff[n] = 0;
        units->length = n;
        // The closing entry lets an exclusive end equal to n be looked up like any other unit: 6
        // bytes give 3 units and the offsets 0, 2, 4, 6.
        offsets.push_back(length);
        return true;
    }
    if (encoding != QV_ENCODING_UTF8) {
        // From here on text points into utf8, which belongs to the caller and must stay untouched
        // until the positions have been taken.
        if (map_chmap_with_len(utf8, text, length, QV_ENCODING_UTF8, encoding, map) == 0)
            return false;
        text = get_buff_d_string(utf8);
        length = static_cast<uint32_t>(last_c_d_string(utf8));
    }
    // UTF-8 never yields more units than bytes, so length + 1 entries hold every position and the
    // closing one.
    dl_tab *positions = init_dl_tab(length + 1);
    bool ok = positions != nullptr && touni_map_chmap(units, positions, text, length, QV_ENCODING_UTF8, map) != 0;
    // The bound is inclusive in order to copy the closing entry too. After a failed conversion the
    // loop does not run and offsets stays empty.
    for (uint32_t j = 0; ok && j <= units->length; j++)
        offsets.push_back(static_cast<uint32_t>(get_at_dl_tab(positions, j)));
    free_dl_tab(positions);
    return ok;
}

// Index of the token covering every unit (-1 for a unit no token covers).
void token_of_units(u_tokenizer_o *tokenizer, const d_ustring *units, std::vector<int32_t> &cover)
{
    cover.assign(units->length, -1);
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    // Without a token every unit keeps -1; the two ends of each window then look alike to
    // find_candidates, which finds nothing.
    if (token == nullptr)
        return;
    int32_t index = 0;
    for (utoken *t = first_token_u_tokenizer_o(tokenizer, token, units->buff); t != nullptr;
         t = next_token_u_tokenizer_o(tokenizer, token, units->buff), index++) {
        // t->end is inclusive. Bounds are checked for each unit, so a token reaching outside the
        // text marks only the part inside it; where two tokens overlap, the later one wins.
        for (int32_t j = t->start; j <= t->end; j++)
            if (j >= 0 && static_cast<uint32_t>(j) < units->length)
                cover[static_cast<uint32_t>(j)] = index;
    }
    rm_token_u_tokenizer_o(tokenizer, token, 0);
}

// One record for each distinct window of the length being scanned. Later windows are compared with
// the end of the first one only, not with each other.
struct occurrence {
    uint32_t count;   // occurrences that do not overlap the first
    uint32_t start;   // first occurrence, units
    uint32_t end;     // its end, exclusive
};

// The candidates of units as unit spans, by length and then by first occurrence.
void find_candidates(const d_ustring *units, const std::vector<int32_t> &cover, fso *automaton, bool utf8,
                     uint32_t max_length, std::vector<occurrence> &found)
{
    found.clear();
    const uint32_t n = units->length;
    std::vector<uint16_t> word;
    d_string *bytes = init_d_string(64);
    if (bytes == nullptr)
        return;
    // The map finds a window's record, while order keeps the records by first occurrence, which an
    // unordered map would lose.
    std::unordered_map<std::string, uint32_t> index;   // UTF-8 form -> slot in order
    std::vector<occurrence> order;
    std::string key;
    // max_length itself is excluded: 4 tries the lengths 2 and 3, and anything below 3 tries none.
    // Adding 1 to k, instead of taking 1 from max_length, keeps a max_length of 0 from wrapping
    // round.
    for (uint32_t k = 2; k + 1 <= max_length && k <= n; k++) {
        index.clear();
        order.clear();
        for (uint32_t m = 0; m + k <= n; m++) {
            // Equal indices at both ends mean that the window lies within one token, or that both
            // ends are uncovered, so no cut is seen. With the tokens AB and C the cover is 0, 0,
            // 1: window AB is passed over and BC goes on. This cheap test comes before the
            // dictionary lookups.
            if (cover[m] == cover[m + k - 1])
                continue;
            bool ideographs = true;
            for (uint32_t j = m; j < m + k && ideographs; j++)
                ideographs = is_ideograph(units->buff[j]);
            if (!ideographs)
                continue;
            word.assign(units->buff + m, units->buff + m + k);
            // Neither the UCS-2 lookup nor the UTF-8 conversion is given a length, so the copy
            // needs its own terminating 0; the window inside units has none.
            word.push_back(0);
            // A UCS-2 dictionary is asked before the UTF-8 key is made: a listed window
            // needs none.
            if (!utf8 && listed_type(isin_ustr_fso(automaton, word.data())))
                continue;
            if (ucs2_to_utf8_d_string(bytes, word.data()) == nullptr)
                continue;
            if (utf8 && listed_type(isin_asword_det_fso(automaton, get_buff_d_string(bytes))))
                continue;
            key.assign(get_buff_d_string(bytes));
            // For four equal characters, each a token of its own, and k = 2, the window at 0 makes
            // the record with end 2, the one at 1 overlaps it and is ignored, and the one at 2
            // raises count to 2.
            auto [it, added] = index.emplace(key, static_cast<uint32_t>(order.size()));
            if (added)
                order.push_back({1, m, m + k});
            else if (m >= order[it->second].end)
                order[it->second].count++;
        }
        // Each length is appended as soon as it is scanned, which gives the order by length and
        // then by first occurrence.
        for (const occurrence &o : order)
            if (o.count >= 2)
                found.push_back(o);
    }
    free_d_string(bytes);
}

// The candidates' UTF-8 forms in a UTF-8 text (for the document counts).
bool candidates_of_utf8(const std::string &text, u_tokenizer_o *tokenizer, uint32_t max_length,
                        const chmap *map, std::vector<std::string> &words)
{
    words.clear();
    dl_tab *starts = init_dl_tab(16);
    dl_tab *ends = init_dl_tab(16);
    bool ok = starts != nullptr && ends != nullptr;
    // The text is already UTF-8, so the offsets index text directly. The result reports only
    // whether the tables could be made: a text without candidates gives true and an empty list.
    const uint32_t n = ok ? get_unlisted_words_chinese_dictionary(starts, ends, text.data(),
                                                                  static_cast<uint32_t>(text.size()),
                                                                  QV_ENCODING_UTF8, max_length, tokenizer, map)
                          : 0;
    for (uint32_t k = 0; k < n; k++) {
        const auto s = static_cast<uint32_t>(get_at_dl_tab(starts, k));
        const auto e = static_cast<uint32_t>(get_at_dl_tab(ends, k));
        words.emplace_back(text, s, e - s);
    }
    free_dl_tab(ends);
    free_dl_tab(starts);
    return ok;
}

}  // namespace

uint32_t get_unlisted_words_chinese_dictionary(dl_tab *starts, dl_tab *ends, const char *text, uint32_t length,
                                               int32_t encoding, uint32_t max_length, u_tokenizer_o *tokenizer,
                                               const chmap *map)
{
    // A null text is accepted with length 0 and is replaced by an empty string below.
    if (QV_FAILED(starts != nullptr && ends != nullptr && (text != nullptr || length == 0)))
        return 0;
    bool utf8 = false;
    fso *automaton = automaton_of(tokenizer, &utf8);
    if (automaton == nullptr)
        return 0;
    // The tables are cleared only once an automaton is known. The returns above leave their old
    // entries, so a caller must go by the returned number and not by the tables.
    clear_dl_tab(starts);
    clear_dl_tab(ends);
    d_ustring *units = init_d_ustring(length + 1);
    if (units == nullptr)
        return 0;
    d_string *converted = init_d_string(16);
    std::vector<uint32_t> offsets;
    uint32_t count = 0;
    // The size test guards the lookups below: o.end can equal units->length, so offsets needs that
    // one entry more.
    if (converted != nullptr &&
        widen_with_offsets(text != nullptr ? text : "", length, encoding, map, units, offsets, converted) &&
        offsets.size() == units->length + 1) {
        std::vector<int32_t> cover;
        token_of_units(tokenizer, units, cover);
        std::vector<occurrence> found;
        find_candidates(units, cover, automaton, utf8, max_length, found);
        for (const occurrence &o : found) {
            // count moves only after both writes, so a failed one ends the list at the last
            // complete pair.
            if (set_at_dl_tab(starts, count, static_cast<int32_t>(offsets[o.start])) == nullptr ||
                set_at_dl_tab(ends, count, static_cast<int32_t>(offsets[o.end])) == nullptr)
                break;
            count++;
        }
    }
    free_d_string(converted);
    free_d_ustring(units);
    return count;
}

int extract_unlisted_words_chinese_dictionary(const char *output, const char *text_path, int32_t encoding,
                                              const chmap *map, u_tokenizer_o *tokenizer, uint32_t max_length)
{
    if (QV_FAILED(output != nullptr && text_path != nullptr))
        return 0;
    std::string text;
    // The search takes a 32-bit length, so a larger file is refused here rather than cut by the
    // cast below.
    if (!read_whole_file(text_path, text) || text.size() > UINT32_MAX) {
        QV_RAISE(QV_ERR_ERROR, "can't open %s", text_path);
        return 0;
    }
    if (encoding != QV_ENCODING_UCS2 && encoding != QV_ENCODING_UTF8) {
        // The lines show the UTF-8 form, whose offsets are the ones found.
        d_string *utf8 = init_d_string(text.size() + 16);
        const bool converted =
            utf8 != nullptr && map_chmap_with_len(utf8, text.data(), text.size(), QV_ENCODING_UTF8, encoding, map) != 0;
        if (converted)
            text.assign(get_buff_d_string(utf8), last_c_d_string(utf8));
        free_d_string(utf8);
        // The output is not opened yet, so a text that does not convert leaves an existing output
        // file as it was.
        if (!converted)
            return 0;
        // Keeps the search from converting a second time, so its offsets refer to the very bytes
        // printed below.
        encoding = QV_ENCODING_UTF8;
    }
    FILE *out = fopen(output, "wb");
    if (out == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "can't open %s", output);
        return 0;
    }
    dl_tab *starts = init_dl_tab(16);
    dl_tab *ends = init_dl_tab(16);
    int ok = starts != nullptr && ends != nullptr;
    const uint32_t n = ok ? get_unlisted_words_chinese_dictionary(starts, ends, text.data(),
                                                                  static_cast<uint32_t>(text.size()), encoding,
                                                                  max_length, tokenizer, map)
                          : 0;
    for (uint32_t k = 0; k < n && ok != 0; k++) {
        const int32_t s = get_at_dl_tab(starts, k);
        const int32_t e = get_at_dl_tab(ends, k);
        // The precision e - s ends the candidate, which has no terminator inside text. Two
        // three-byte characters starting at byte 3 print as six bytes and [3-9].
        ok = fprintf(out, "%.*s [%d-%d]\n", e - s, text.data() + s, s, e) >= 0;
    }
    free_dl_tab(ends);
    free_dl_tab(starts);
    // Buffered output may reach the disk only at the close, so a failure here also turns the
    // result to 0.
    if (p_fclose(out) != 0)
        ok = 0;
    return ok;
}

int extract_unlisted_words_from_file_list_chinese_dictionary(const char *output, const char *list_path,
                                                              int32_t encoding, const chmap *map,
                                                              u_tokenizer_o *tokenizer, uint32_t max_length,
                                                              uint32_t min_count)
{
    if (QV_FAILED(output != nullptr))
        return 0;
    // Opened before the list is looked at, so the output file exists, though empty, even when the
    // list cannot be read.
    FILE *out = fopen(output, "wb");
    if (out == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "can't open %s", output);
        return 0;
    }
    std::unordered_map<std::string, uint32_t> counts;
    std::vector<std::string> order;
    FILE *list = list_path != nullptr ? fopen(list_path, "rb") : nullptr;
    d_string *utf8 = init_d_string(1024);
    if (list != nullptr && utf8 != nullptr) {
        std::string name, text;
        std::vector<std::string> words;
        std::unordered_map<std::string, bool> in_document;
        int c = 0;
        // c holds the character that ended the last name. A final line without a line feed is
        // therefore still handled, and each continue below comes back to this test and not to
        // another read.
        while (c != EOF) {
            name.clear();
            while ((c = getc(list)) != EOF && c != '\n')
                name.push_back(static_cast<char>(c));
            while (!name.empty() && name.back() == '\r')
                name.pop_back();
            text.clear();
            if (name.empty() || !read_whole_file(name.c_str(), text))
                continue;
            // UCS-2 files are converted here as well, because the words of all documents share one
            // map and must be compared in the same form.
            if (encoding != QV_ENCODING_UTF8) {
                if (map_chmap_with_len(utf8, text.data(), text.size(), QV_ENCODING_UTF8, encoding, map) == 0)
                    continue;
                text.assign(get_buff_d_string(utf8), last_c_d_string(utf8));
            }
            if (text.size() > UINT32_MAX || !candidates_of_utf8(text, tokenizer, max_length, map, words))
                continue;
            in_document.clear();
            // words holds what repeats within this one document. A word that occurs once in each
            // of many documents never gets here, however many there are.
            for (const std::string &w : words) {
                if (!in_document.emplace(w, true).second)
                    continue;
                // A new word enters with 0 and the increment below serves new and known words
                // alike, so it ends at 1 after its first document.
                auto [it, added] = counts.emplace(w, 0);
                if (added)
                    order.push_back(w);
                it->second++;
            }
        }
    }
    if (list != nullptr)
        p_fclose(list);
    free_d_string(utf8);
    int ok = 1;
    // Walking order rather than counts gives the order of first appearance. Every word here has an
    // entry, so counts[w] adds none.
    for (const std::string &w : order)
        if (counts[w] >= min_count && fprintf(out, "%s\n", w.c_str()) < 0)
            ok = 0;
    if (p_fclose(out) != 0)
        ok = 0;
    return ok;
}

int is_a_possible_word_chinese_dictionary(const uint16_t *word)
{
    // Null is treated like the empty word: nothing in it speaks against a word.
    if (word == nullptr)
        return 1;
    for (; *word != 0; word++)
        if (!is_ideograph(*word))
            return 0;
    return 1;
}

int lookup_chinese_dictionary(fso *automaton, const uint16_t *word)
{
    if (automaton == nullptr || word == nullptr)
        return 0;
    return listed_type(isin_ustr_fso(automaton, word)) ? 1 : 0;
}
