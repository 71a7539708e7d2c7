// gb2big5_tab: life cycle, the record's file, the old code-pair arrays, and the word and
// text conversions between simplified and traditional Chinese.
#include "qvcl/gb2big5_tab.h"

#include <cstring>
#include <string>
#include <vector>

#include "qvcl/chmap.h"
#include "qvcl/chmap_convert.h"
#include "qvcl/classifier.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_encoding.h"
#include "qvuni/u_tokenizer.h"

namespace {

// Chunk of old pairs read or written per stdio call.
constexpr uint32_t kOldChunk = 4096;

// Any nonzero direction selects direction1, not just 1.
const classifier *dictionary_of(const gb2big5_tab *table, int direction)
{
    return direction != 0 ? table->direction1 : table->direction0;
}

// The units as UTF-8 (length 0: up to the 0 unit); false when they could not be converted.
bool utf8_of(d_string *out, const uint16_t *units, uint64_t length, const chmap *map)
{
    return fromuni_map_chmap_with_len(out, nullptr, units, length, QV_ENCODING_UTF8, map) == 1;
}

// The UTF-8 bytes appended to out as UCS-2.
bool append_ucs2(d_ustring *out, const char *bytes, uint64_t length, const chmap *map, d_ustring *scratch)
{
    // Empty text adds nothing and counts as success, so an empty replacement still gets its
    // closing 0 unit from append_replacements.
    if (length == 0)
        return true;
    if (touni_chmap(scratch, bytes, length, QV_ENCODING_UTF8, map) != 1)
        return false;
    // A failure part way leaves the units already added in out; convert_word clears them before it
    // reports its result.
    for (uint32_t i = 0; i < last_c_d_ustring(scratch); i++)
        if (!d_ustring_add_char(out, get_buff_d_ustring(scratch)[i]))
            return false;
    return true;
}

// Each '|'-separated replacement of info appended to out as UCS-2 with a 0 unit after it;
// their number, or -1 when out could not grow.
int append_replacements(d_ustring *out, const char *info, uint64_t length, const chmap *map, d_ustring *scratch)
{
    int n = 0;
    uint64_t start = 0;
    // The loop runs one step past the last byte so that the end closes the last replacement like a
    // '|' does. For "ab|c" it emits "ab" at i = 2 and "c" at i = 4 and returns 2; an empty info
    // gives one empty replacement. Scanning bytes is correct for UTF-8, where '|' never occurs
    // inside a longer character.
    for (uint64_t i = 0; i <= length; i++) {
        if (i < length && info[i] != '|')
            continue;
        if (!append_ucs2(out, info + start, i - start, map, scratch) || !d_ustring_add_char(out, 0))
            return -1;
        n++;
        start = i + 1;
    }
    return n;
}

// One hexadecimal digit pair run of text at [at, at + 4): the value, or -1.
int32_t hex4_at(const std::string &line, size_t at)
{
    // A line too short for four digits gives -1, which cannot be mistaken for a value, as those
    // run from 0 to 65535.
    if (line.size() < at + 4)
        return -1;
    int32_t value = 0;
    for (size_t i = at; i < at + 4; i++) {
        const char c = line[i];
        // Only upper-case letters count as digits; a lower-case one makes the whole field invalid.
        // "A1B0" builds up as 10, 161, 2587, 41392.
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Also runs on tables that were only partly built, so each of the three parts may still be null.
// The owner is handed on to the parts, and the pointers are cleared so that the table no longer
// refers to them.
void release_parts(gb2big5_tab *table, int32_t owner)
{
    rm_classifier(table->direction1, owner);
    rm_classifier(table->direction0, owner);
    rm_chmap(table->map, owner);
    table->direction1 = table->direction0 = nullptr;
    table->map = nullptr;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

gb2big5_tab *init_gb2big5_tab(uint32_t size)
{
    auto *table = static_cast<gb2big5_tab *>(qv_alloc0(sizeof(gb2big5_tab)));
    if (table == nullptr)
        return nullptr;
    table->size = size;
    // The size is widened before the multiplication: 0x40000000 entries times 4 would wrap to 0 in
    // 32 bits. The extra 4 bytes keep the request above zero for a size of 0. Entries start as 0,
    // so until they are filled each code maps to 0, not to itself.
    table->gb_to_big5 = static_cast<uint32_t *>(qv_alloc0(uint64_t{size} * 4 + 4));
    table->big5_to_gb = static_cast<uint32_t *>(qv_alloc0(uint64_t{size} * 4 + 4));
    if (table->gb_to_big5 == nullptr || table->big5_to_gb == nullptr) {
        // One of the arrays may be null here, and the dictionaries and map still are;
        // rm_gb2big5_tab copes with both.
        rm_gb2big5_tab(table, 0);
        return nullptr;
    }
    return table;
}

gb2big5_tab *build_gb2big5_tab(const char *direction0_path, const char *direction1_path, const char *chmap_path)
{
    gb2big5_tab *table = init_gb2big5_tab(GB2BIG5_TAB_SIZE);
    if (table == nullptr)
        return nullptr;
    table->direction0 = build_classifier_with_exact_strings(direction0_path, '/', ',', 1);
    // The table takes its own reference to each part as soon as it has it, so that rm_gb2big5_tab
    // can release the parts in the same way whether the build succeeded or stopped half way.
    if (table->direction0 != nullptr)
        inc_refcount_classifier(table->direction0);
    // The parts are loaded in a chain: if one fails, the later ones are not tried.
    table->direction1 = table->direction0 != nullptr ? build_classifier_with_exact_strings(direction1_path, '/', ',', 1) : nullptr;
    if (table->direction1 != nullptr) {
        inc_refcount_classifier(table->direction1);
        if ((table->map = load_chmap(chmap_path)) != nullptr)
            table->map->top.count++;
    }
    // The map comes last in the chain, so a non-null map proves that both dictionaries are there
    // too. A new part would have to go before the map or get its own test.
    if (table->map == nullptr) {
        rm_gb2big5_tab(table, 0);
        return nullptr;
    }
    return table;
}

// The table keeps no use count: one call frees the arrays and the record, whatever the owner. The
// owner matters only to the dictionaries and the map, which are released through their own
// functions. The arrays are null in a table made by read_gb2big5_tab.
void rm_gb2big5_tab(gb2big5_tab *table, int32_t owner)
{
    if (table == nullptr)
        return;
    qv_free(table->gb_to_big5);
    qv_free(table->big5_to_gb);
    release_parts(table, owner);
    qv_free(table);
}

// The returned map is borrowed: no reference is added, so a caller that keeps it beyond the table
// needs its own.
chmap *get_chmap_gb2big5(const gb2big5_tab *table)
{
    return table == nullptr ? nullptr : table->map;
}

// ---------------------------------------------------------------- files

int write_gb2big5_tab(FILE *file, const gb2big5_tab *table)
{
    if (table == nullptr)
        return 0;
    // The parts are checked before the first byte is written, so a missing one never leaves half a
    // record. A table from build_gb2big5_tab_old has only the pair arrays and is refused here,
    // with the direction-1 dictionary named as missing.
    const char *missing = table->direction1 == nullptr   ? "direction-1 dictionary"
                          : table->direction0 == nullptr ? "direction-0 dictionary"
                          : table->map == nullptr        ? "character map"
                                                         : nullptr;
    if (missing != nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Conversion table without its %s: not written", missing);
        return 0;
    }
    // Direction 1 goes before direction 0, the reverse of the build order. read_gb2big5_tab
    // depends on this order, and changing it would swap the dictionaries without any error from
    // the type or version check.
    return qv_write_int32_t(file, GB2BIG5_TAB_TYPE) && qv_write_int32_t(file, GB2BIG5_TAB_VERSION) &&
           write_classifier(file, table->direction1) && write_classifier(file, table->direction0) &&
           write_chmap(file, table->map);
}

gb2big5_tab *read_gb2big5_tab(FILE *file)
{
    int32_t type = 0, version = 0;
    // The version is read only after the type has matched. A wrong type, a wrong version and a
    // short file all give null without an error raised here.
    if (!qv_try_read_int32_t(file, &type) || type != GB2BIG5_TAB_TYPE || !qv_try_read_int32_t(file, &version) ||
        version != GB2BIG5_TAB_VERSION)
        return nullptr;
    // The record form never uses the old arrays: they are left unallocated.
    auto *table = static_cast<gb2big5_tab *>(qv_alloc0(sizeof(gb2big5_tab)));
    if (table == nullptr)
        return nullptr;
    // The size is set although the arrays stay null. gb2big5 and big52gb test the pointer too, so
    // on such a table they return the code unchanged.
    table->size = GB2BIG5_TAB_SIZE;
    // Same order as in write_gb2big5_tab. Each part is read only if the one before it succeeded,
    // and gets the table's reference at once.
    if ((table->direction1 = read_classifier(file)) != nullptr) {
        inc_refcount_classifier(table->direction1);
        if ((table->direction0 = read_classifier(file)) != nullptr) {
            inc_refcount_classifier(table->direction0);
            if ((table->map = read_chmap(file)) != nullptr)
                table->map->top.count++;
        }
    }
    // The map is read last, so its absence covers a failure of any part; what was read before it
    // is released with the table.
    if (table->map == nullptr) {
        rm_gb2big5_tab(table, 0);
        return nullptr;
    }
    return table;
}

gb2big5_tab *load_gb2big5_tab(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "rb") : nullptr;
    if (file == nullptr)
        return nullptr;
    // read_file_type looks at the file header, and read_gb2big5_tab then checks the type again at
    // the start of the record. Another kind of file gives null, just like one that cannot be
    // opened.
    gb2big5_tab *table = read_file_type(file, nullptr) == GB2BIG5_TAB_TYPE ? read_gb2big5_tab(file) : nullptr;
    p_fclose(file);
    return table;
}

int save_gb2big5_tab(const char *path, const gb2big5_tab *table)
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    const int ok = write_file_type(file, 1, GB2BIG5_TAB_TYPE) && write_gb2big5_tab(file, table);
    // The file is closed before ok is looked at, so it is closed on failure too. The result of
    // closing counts because buffered data may reach the disk only then, and a full disk may first
    // show up here.
    return p_fclose(file) == 0 && ok;
}

// ---------------------------------------------------------------- old pair arrays

gb2big5_tab *build_gb2big5_tab_old(FILE *text)
{
    gb2big5_tab *table = init_gb2big5_tab(GB2BIG5_TAB_SIZE);
    if (table == nullptr)
        return nullptr;
    // Starts both arrays as the identity, so a code that the text does not list converts to
    // itself.
    for (uint32_t i = 0; i < table->size; i++)
        table->gb_to_big5[i] = table->big5_to_gb[i] = i;
    std::string line;
    // The end of the file is handled like a newline, so a last line without one is still used. A
    // null text ends at once and leaves the identity table.
    for (int c = text != nullptr ? fgetc(text) : EOF;; c = fgetc(text)) {
        if (c != EOF && c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        // The fields sit at fixed columns: in "0xB0A1 0xB0DA" the GB digits are characters 2 to 5
        // and the Big5 digits 9 to 12. What stands in the other columns is not checked, and a line
        // without valid digits in both places is skipped.
        const int32_t gb = hex4_at(line, 2), big5 = hex4_at(line, 9);
        if (gb >= 0 && big5 >= 0) {
            // GB codes are shifted by the offset and wrapped to the table size, so the index stays
            // inside the array. The shifted form is both the index of gb_to_big5 and the value in
            // big5_to_gb. gb2big5 and big52gb do not apply the offset themselves: the first
            // expects shifted codes and the second returns them. If a code is listed twice, the
            // later line wins.
            const uint32_t stored = (static_cast<uint32_t>(gb) + GB2BIG5_GB_OFFSET) % GB2BIG5_TAB_SIZE;
            table->gb_to_big5[stored] = static_cast<uint32_t>(big5);
            table->big5_to_gb[big5] = stored;
        }
        line.clear();
        if (c == EOF)
            break;
    }
    return table;
}

int write_gb2big5_tab_old(FILE *file, const gb2big5_tab *table)
{
    // The file holds no size, so only a table of the fixed size can be written;
    // read_gb2big5_tab_old reads back exactly that many pairs.
    if (table == nullptr || table->size != GB2BIG5_TAB_SIZE)
        return 0;
    std::vector<unsigned char> chunk(8 * kOldChunk);
    // Each round handles a full chunk, so GB2BIG5_TAB_SIZE has to be a multiple of kOldChunk. A
    // chunk is 8 × 4096 = 32768 bytes.
    for (uint32_t done = 0; done < table->size; done += kOldChunk) {
        for (uint32_t i = 0; i < kOldChunk; i++) {
            // Each pair takes 8 bytes, big5_to_gb first, both values little-endian. Entry 4097 is
            // at byte 8 of the second chunk. The reader must keep the same order, or the two
            // directions would trade places.
            qv_encode_le(chunk.data() + 8 * i, table->big5_to_gb[done + i], 4);
            qv_encode_le(chunk.data() + 8 * i + 4, table->gb_to_big5[done + i], 4);
        }
        if (fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size())
            return 0;
    }
    return 1;
}

gb2big5_tab *read_gb2big5_tab_old(FILE *file)
{
    gb2big5_tab *table = init_gb2big5_tab(GB2BIG5_TAB_SIZE);
    if (table == nullptr)
        return nullptr;
    std::vector<unsigned char> chunk(8 * kOldChunk);
    for (uint32_t done = 0; done < table->size; done += kOldChunk) {
        // The format has no type or version to test, so a short file is the only error found here.
        // The partly filled table is freed, not returned.
        if (fread(chunk.data(), 1, chunk.size(), file) != chunk.size()) {
            QV_RAISE(QV_ERR_ERROR, "%s", "Truncated conversion table\n");
            rm_gb2big5_tab(table, 0);
            return nullptr;
        }
        for (uint32_t i = 0; i < kOldChunk; i++) {
            table->big5_to_gb[done + i] = static_cast<uint32_t>(qv_decode_le(chunk.data() + 8 * i, 4));
            table->gb_to_big5[done + i] = static_cast<uint32_t>(qv_decode_le(chunk.data() + 8 * i + 4, 4));
        }
    }
    return table;
}

// A code outside the table, or a table without arrays, gives the code back unchanged, so the
// result alone does not tell whether a conversion took place.
uint32_t gb2big5(uint32_t gb_code, const gb2big5_tab *table)
{
    return table == nullptr || table->gb_to_big5 == nullptr || gb_code >= table->size ? gb_code
                                                                                       : table->gb_to_big5[gb_code];
}

// The mirror of gb2big5 with the same fallback. For pairs from build_gb2big5_tab_old the result is
// the GB code with the offset already added.
uint32_t big52gb(uint32_t big5_code, const gb2big5_tab *table)
{
    return table == nullptr || table->big5_to_gb == nullptr || big5_code >= table->size ? big5_code
                                                                                         : table->big5_to_gb[big5_code];
}

// ---------------------------------------------------------------- conversions

namespace {

// Buffers reused across the words of one conversion, so a word costs no allocation.
struct word_scratch {
    d_string *key;      // the word, or one of its units, in UTF-8
    d_string *info;     // the dictionary entry found
    d_string *built;    // the word rebuilt unit by unit
    d_ustring *units;   // UTF-8 turned back to UCS-2
};

// The four buffers are made independently and any of them may be null, so ready_word_scratch has
// to be asked before they are used.
word_scratch init_word_scratch()
{
    return {init_d_string(64), init_d_string(64), init_d_string(64), init_d_ustring(64)};
}

bool ready_word_scratch(const word_scratch &s)
{
    return s.key != nullptr && s.info != nullptr && s.built != nullptr && s.units != nullptr;
}

// Callers run this even when ready_word_scratch said no, so some of the members may be null.
void free_word_scratch(word_scratch &s)
{
    free_d_string(s.key);
    free_d_string(s.info);
    free_d_string(s.built);
    free_d_ustring(s.units);
}

// gb2big5_str on a non-empty word whose UTF-8 form s.key already holds; s.key is
// overwritten in per-character mode.
int convert_word(d_ustring *out, const uint16_t *word, const gb2big5_tab *table, int direction, int per_character,
                 word_scratch &s)
{
    clear_d_ustring(out);
    const classifier *dictionary = dictionary_of(table, direction);
    int result = 0;
    // The whole word has priority, and all its replacements are returned. Single characters are
    // tried only when the dictionary has no entry for the word.
    if (lookup_string_entry_classifier(s.info, get_buff_d_string(s.key), ',', dictionary, nullptr)) {
        result = append_replacements(out, get_buff_d_string(s.info), last_c_d_string(s.info), table->map, s.units);
    } else if (per_character) {
        // Each unit alone: its first replacement, or itself. A word in which some but not
        // all characters were replaced is still the best answer, so it is kept whichever
        // character was the last one replaced.
        clear_d_string(s.built);
        bool replaced = false, failed = false;
        // Stops at the 0 unit that ends the word. The length of 1 is given explicitly because
        // utf8_of takes 0 to mean the whole rest of the word. Overwriting s.key does no harm here,
        // as the lookup of the whole word is over.
        for (const uint16_t *unit = word; *unit != 0 && !failed; unit++) {
            failed = !utf8_of(s.key, unit, 1, table->map);
            if (failed)
                break;
            if (lookup_string_entry_classifier(s.info, get_buff_d_string(s.key), ',', dictionary, nullptr)) {
                const char *text = get_buff_d_string(s.info);
                // For an entry "ab|c" only the first 2 bytes are taken; without a bar the whole
                // entry is.
                const char *bar = strchr(text, '|');
                const size_t first = bar != nullptr ? static_cast<size_t>(bar - text) : strlen(text);
                failed = !memcat_d_string(s.built, text, first);
                replaced = true;
            } else {
                // A character without an entry is copied as it is, so the rebuilt word keeps its
                // place.
                failed = !memcat_d_string(s.built, get_buff_d_string(s.key), last_c_d_string(s.key));
            }
        }
        if (failed)
            result = -1;
        else if (replaced)
            result = append_ucs2(out, get_buff_d_string(s.built), last_c_d_string(s.built), table->map, s.units) &&
                             d_ustring_add_char(out, 0)
                         ? 1
                         : -1;
    }
    // A failure drops the partial output and is reported as 0, the same as a word without an
    // entry; callers then keep the original word.
    if (result < 0) {
        clear_d_ustring(out);
        result = 0;
    }
    return result;
}

}   // namespace

int gb2big5_str(d_ustring *out, const uint16_t *word, const gb2big5_tab *table, int direction, int per_character)
{
    if (out == nullptr)
        return 0;
    // Cleared before the other arguments are checked, so out never keeps an older result when 0 is
    // returned.
    clear_d_ustring(out);
    if (word == nullptr || word[0] == 0 || table == nullptr)
        return 0;
    word_scratch s = init_word_scratch();
    // Returns the number of replacements in out, each ended by a 0 unit. The length of 0 converts
    // the word up to its 0 unit.
    const int result = ready_word_scratch(s) && utf8_of(s.key, word, 0, table->map)
                           ? convert_word(out, word, table, direction, per_character, s)
                           : 0;
    free_word_scratch(s);
    return result;
}

int simple_traditional_conversion_ucs2_buffer(d_ustring *out, const uint16_t *text, u_tokenizer_o *tokenizer,
                                              const gb2big5_tab *table, int direction, int per_character,
                                              const classifier *user_dictionary)
{
    if (out == nullptr || text == nullptr || tokenizer == nullptr || table == nullptr)
        return 0;
    utoken *token = get_token_u_tokenizer_o(tokenizer);
    if (token == nullptr)
        return 0;
    // From here on there is no early return: failures go through ok, so that the token and all
    // buffers are released at the end.
    d_ustring *candidates = init_d_ustring(64);
    word_scratch s = init_word_scratch();
    bool ok = candidates != nullptr && ready_word_scratch(s);
    const uint32_t length = uni_strlen_qvstd(text);
    uint32_t kept = 0;   // units of text already handled
    // Copies the original units from kept up to, but not including, the given position, and never
    // past the text. It does nothing when that position is already handled or an earlier step has
    // failed. The output is put together in text order from these copies and the replacements.
    // Nothing clears out first, so the result follows whatever it already holds.
    auto keep = [&](uint32_t to) {
        for (; ok && kept < to && kept < length; kept++)
            ok = d_ustring_add_char(out, text[kept]) != 0;
    };
    for (utoken *t = ok ? first_token_u_tokenizer_o(tokenizer, token, text) : nullptr; ok && t != nullptr;
         t = next_token_u_tokenizer_o(tokenizer, token, text)) {
        const int32_t start = start_utoken(t), end = end_utoken(t);
        // The end is inclusive, hence >= length. Skipping a token loses no text, because a later
        // keep call copies any units of it that are not yet handled.
        if (start < 0 || end < start || static_cast<uint32_t>(end) >= length || static_cast<uint32_t>(start) < kept)
            continue;   // a token outside the text or behind the last one: nothing to replace
        // Copies what lies between the previous token and this one, such as characters that the
        // tokenizer passed over.
        keep(static_cast<uint32_t>(start));
        const uint16_t *word = get_string_buff_utoken(t);
        clear_d_ustring(candidates);
        // The token goes to UTF-8 once, for both dictionaries.
        const bool in_utf8 = word != nullptr && utf8_of(s.key, word, 0, table->map);
        bool found = false;
        // The user dictionary is asked first and overrides the table. This lookup leaves s.key as
        // it is, so convert_word can still use it; the reverse order would not work, since
        // convert_word may overwrite the key.
        if (in_utf8 && user_dictionary != nullptr &&
            lookup_string_entry_classifier(s.info, get_buff_d_string(s.key), ',', user_dictionary, nullptr))
            found = append_replacements(candidates, get_buff_d_string(s.info), last_c_d_string(s.info), table->map,
                                        s.units) > 0;
        // convert_word needs a non-empty word. It also clears candidates first, which removes
        // anything left by a failed attempt with the user dictionary.
        if (!found && in_utf8 && word[0] != 0)
            found = convert_word(candidates, word, table, direction, per_character, s) > 0;
        if (found) {
            ok = strcat_d_ustring(out, get_buff_d_ustring(candidates)) != 0;   // up to the first 0 unit
            // Moves past the token without copying it, as its replacement is already in out. In a
            // text of 10 units with token 2 to 3 replaced and 6 to 7 not, units 0 to 1 are copied,
            // then the replacement, then 4 to 5, 6 to 7 and finally 8 to 9.
            kept = static_cast<uint32_t>(end) + 1;
        } else {
            keep(static_cast<uint32_t>(end) + 1);
        }
    }
    // Copies the rest after the last token, or the whole text when there were no tokens.
    keep(length);
    rm_token_u_tokenizer_o(tokenizer, token, 0);
    free_d_ustring(candidates);
    free_word_scratch(s);
    // On 0 after a failed step, out may hold the part converted so far.
    return ok ? 1 : 0;
}

int simple_traditional_conversion_utf8_buffer(d_string *out, const char *text, const chmap *map,
                                              u_tokenizer_o *tokenizer, const gb2big5_tab *table, int direction,
                                              int per_character, const classifier *user_dictionary)
{
    if (out == nullptr || text == nullptr)
        return 0;
    d_ustring *units = init_d_ustring(64), *converted = init_d_ustring(64);
    // Goes from UTF-8 to UCS-2, converts, and goes back; the chain stops at the first step that
    // fails. The given map serves the two outer steps, while the words inside are converted with
    // the table's own map. A null tokenizer or table is turned down by the inner function.
    const int ok = units != nullptr && converted != nullptr &&
                   touni_chmap(units, text, strlen(text), QV_ENCODING_UTF8, map) == 1 &&
                   simple_traditional_conversion_ucs2_buffer(converted, get_buff_d_ustring(units), tokenizer, table,
                                                             direction, per_character, user_dictionary) &&
                   fromuni_map_chmap_with_len(out, nullptr, get_buff_d_ustring(converted),
                                              last_c_d_ustring(converted), QV_ENCODING_UTF8, map) == 1;
    free_d_ustring(units);
    free_d_ustring(converted);
    return ok;
}
