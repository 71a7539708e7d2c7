// Lookups in a morphological dictionary: the analyses of a word from its code, the distinct
// roots and tags, generation and single roots.
#include "qvmrph/mdic/mdic_lookup.h"

#include <algorithm>
#include <cstring>

#include "qvfs/algo/fso_membership.h"
#include "qvfs/algo/fso_transduce.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_alg.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvuni/utf_convert.h"

namespace {

// The parts of one code, every index checked against its array, so a damaged table reads
// nothing outside itself.
struct code_parts {
    const char *text;                   // first part text
    const char *text_end;               // end of texts
    const unsigned char *cuts;          // first part's cut
    uint64_t n_cuts;                    // cuts left from there
    const char *prefix_text = nullptr;  // prefix path only
    const char *prefix_end = nullptr;
    const unsigned char *prefix_cuts = nullptr;
    uint64_t n_prefix_cuts = 0;
    const char *accent = nullptr;       // accent path only
    const char *accent_end = nullptr;
};

bool prefix_path(const mdic *md)
{
    return md->prefix_mode != 0 || md->accent_table != nullptr;
}

bool accent_path(const mdic *md, const morpho_dic *m)
{
    return md->accent_mode != 0 && md->accent_table != nullptr && m->has_accents != 0 && m->accents != nullptr &&
           m->accent_start != nullptr;
}

// The parts of code n, or false when n names no code of the table.
bool get_code_parts(const mdic *md, uint32_t n, code_parts *parts)
{
    const morpho_dic *m = md->codes;
    if (m == nullptr || n == 0 || n > m->n_codes || m->texts == nullptr || m->text_start == nullptr ||
        m->cut_start == nullptr || m->text_start[n - 1] >= m->text_size)
        return false;
    parts->text = m->texts + m->text_start[n - 1];
    parts->text_end = m->texts + m->text_size;
    const uint32_t cut_at = m->cut_start[n - 1];
    parts->cuts = m->cuts != nullptr && cut_at < m->n_cuts ? m->cuts + cut_at : nullptr;
    parts->n_cuts = parts->cuts != nullptr ? m->n_cuts - cut_at : 0;
    if (md->prefix_mode != 0 && m->has_prefixes != 0 && m->prefix_texts != nullptr && m->prefix_start != nullptr &&
        m->prefix_start[n - 1] < m->prefix_size) {
        parts->prefix_text = m->prefix_texts + m->prefix_start[n - 1];
        parts->prefix_end = m->prefix_texts + m->prefix_size;
        const uint32_t at = m->prefix_cut_start != nullptr ? m->prefix_cut_start[n - 1] : m->n_prefix_cuts;
        parts->prefix_cuts = m->prefix_cuts != nullptr && at < m->n_prefix_cuts ? m->prefix_cuts + at : nullptr;
        parts->n_prefix_cuts = parts->prefix_cuts != nullptr ? m->n_prefix_cuts - at : 0;
    }
    if (accent_path(md, m) && m->accent_start[n - 1] < m->accent_size) {
        parts->accent = m->accents + m->accent_start[n - 1];
        parts->accent_end = m->accents + m->accent_size;
    }
    return true;
}

// Bytes from p up to the separator, NUL or end.
uint64_t part_length(const char *p, const char *end, char separator)
{
    const char *q = p;
    while (q < end && *q != '\0' && *q != separator)
        q++;
    return static_cast<uint64_t>(q - p);
}

// Bytes of the code's text from p up to NUL or end, and its parts.
uint64_t code_length(const char *p, const char *end, char separator, uint64_t *n_parts)
{
    const char *q = p;
    *n_parts = 1;
    while (q < end && *q != '\0') {
        if (*q == separator)
            (*n_parts)++;
        q++;
    }
    return static_cast<uint64_t>(q - p);
}

// The word the automaton sees: the caller's, or its ISO-8859-1 form in the UTF-8 path.
// Null when the word cannot be looked up (too long for the UTF-8 path).
const char *lookup_form(const char *word, const mdic *md, char (&converted)[MDIC_UTF8_WORD_LIMIT + 1])
{
    if (md->utf8 == 0)
        return word;
    if (strnlen(word, MDIC_UTF8_WORD_LIMIT + 1) > MDIC_UTF8_WORD_LIMIT)
        return nullptr;
    utf8_to_iso_8859_1_string(converted, word);
    return converted;
}

uint32_t code_of(const char *form, const mdic *md, int bang)
{
    if (md->words == nullptr)
        return QV_NONE;
    if (bang != 0 && md->has_bang != 0)
        return isin_asword_from_state_det_fso(md->words, form, md->bang_state);
    return isin_asword_det_fso(md->words, form);
}

void raise_cut_error(const char *word, unsigned cut)
{
    QV_RAISE(QV_ERR_ERROR, "The word \"%s\" is shorter than the number of letters to remove (%d)\n", word,
             static_cast<int>(cut));
}

// Writes the analyses of the code into buffer (sized by the caller through bytes_needed);
// roots_only stops after the first part's root. The parts written, or -1 after the cut error.
int64_t write_parts(char *buffer, uint64_t capacity, uint64_t *length, const char *caller_word, const char *form, const mdic *md,
                    code_parts parts, bool roots_only)
{
    const char separator = md->codes->separator;
    const uint64_t word_length = strlen(form);
    const bool with_prefix = parts.prefix_text != nullptr;
    const bool with_accent = parts.accent != nullptr;
    // The prefix/accent path writes whole analyses even when only roots are asked for.
    roots_only = roots_only && !prefix_path(md);
    uint64_t at = 0;
    int64_t count = 0;
    const char *p = parts.text;
    while (p < parts.text_end && *p != '\0') {
        const unsigned cut = count < static_cast<int64_t>(parts.n_cuts) ? parts.cuts[count] : 0;
        unsigned front = 0;
        if (with_prefix)
            front = count < static_cast<int64_t>(parts.n_prefix_cuts) ? parts.prefix_cuts[count] : 0;
        if (cut > word_length || front > word_length - cut) {
            raise_cut_error(caller_word, cut > word_length ? cut : front);
            buffer[0] = '\0';   // no half-written analyses
            *length = 0;
            return -1;
        }
        const uint64_t part_start = at;
        if (with_prefix && parts.prefix_text < parts.prefix_end) {
            const uint64_t n = part_length(parts.prefix_text, parts.prefix_end, separator);
            memcpy(buffer + at, parts.prefix_text, n);
            at += n;
            parts.prefix_text += n;
            if (parts.prefix_text < parts.prefix_end && *parts.prefix_text == separator)
                parts.prefix_text++;
        }
        memcpy(buffer + at, form + front, word_length - cut - front);
        at += word_length - cut - front;
        const uint64_t n = part_length(p, parts.text_end, separator);
        // The root ends at the first ':' of the part text.
        const char *colon = static_cast<const char *>(memchr(p, ':', n));
        const uint64_t root_part = colon != nullptr ? static_cast<uint64_t>(colon - p) : n;
        const uint64_t written = roots_only || with_accent ? root_part : n;
        memcpy(buffer + at, p, written);
        at += written;
        if (with_accent) {
            buffer[at] = '\0';
            if (parts.accent < parts.accent_end)
                accent_word_morph(buffer + part_start, capacity - part_start, parts.accent, md->accent_table);
            at = part_start + strlen(buffer + part_start);
            const uint64_t accent_length = part_length(parts.accent, parts.accent_end, separator);
            parts.accent += accent_length;
            if (parts.accent < parts.accent_end && *parts.accent == separator)
                parts.accent++;
            memcpy(buffer + at, p + root_part, n - root_part);
            at += n - root_part;
        }
        count++;
        p += n;
        if (roots_only)
            break;
        if (p < parts.text_end && *p == separator) {
            buffer[at++] = separator;
            p++;
        } else {
            break;
        }
    }
    buffer[at] = '\0';
    *length = at;
    return count;
}

// Room the analyses of the code take: every part may carry the whole word and its prefix text.
uint64_t bytes_needed(const code_parts &parts, uint64_t word_length, char separator)
{
    uint64_t n_parts = 0;
    uint64_t bytes = code_length(parts.text, parts.text_end, separator, &n_parts);
    if (parts.prefix_text != nullptr) {
        uint64_t ignored = 0;
        bytes += code_length(parts.prefix_text, parts.prefix_end, separator, &ignored);
    }
    // Restoration may put a missing accented letter at a part's end: at most one per item.
    if (parts.accent != nullptr) {
        uint64_t ignored = 0;
        bytes += code_length(parts.accent, parts.accent_end, separator, &ignored);
    }
    return bytes + n_parts * (word_length + 1) + 1;
}

// Converts the ISO-8859-1 text of out to UTF-8 in place; out has room for twice its length.
void convert_back_to_utf8(d_string *out)
{
    const uint64_t length = last_c_d_string(out);
    char *text = get_buff_d_string(out);
    char on_stack[600];
    char *converted = on_stack;
    if (length > 299) {
        converted = static_cast<char *>(qv_alloc(3 * length + 1));
        if (converted == nullptr)
            return;
    }
    iso_8859_1_to_utf8_string(converted, text);
    const uint64_t n = strlen(converted);
    memcpy(text, converted, n + 1);
    set_last_char_pos_d_string(out, n);
    if (converted != on_stack)
        qv_free(converted);
}

uint32_t lookup_plain(d_string *out, const char *word, const mdic *md, int bang, bool roots_only)
{
    if (md->kind != 0 || md->codes == nullptr)
        return 0;
    char converted[MDIC_UTF8_WORD_LIMIT + 1];
    const char *form = lookup_form(word, md, converted);
    if (form == nullptr)
        return 0;
    const uint32_t n = code_of(form, md, bang);
    code_parts parts{};
    if (n == QV_NONE || !get_code_parts(md, n, &parts))
        return 0;
    uint64_t need = bytes_needed(parts, strlen(form), md->codes->separator);
    if (md->utf8 != 0)
        need *= 2;
    if (!d_string_adapt_size(out, need))
        return 0;
    uint64_t length = 0;
    const int64_t count = write_parts(get_buff_d_string(out), out->capacity, &length, word, form, md, parts, roots_only);
    set_last_char_pos_d_string(out, length);
    if (count < 0)
        return 0;
    if (md->utf8 != 0)
        convert_back_to_utf8(out);
    return static_cast<uint32_t>(count);
}

// The root of an analysis: up to ':' or the separator (an analysis without ':' is its own root).
uint64_t root_length(const char *analysis, char separator)
{
    const char *p = analysis;
    while (*p != '\0' && *p != ':' && *p != separator)
        p++;
    return static_cast<uint64_t>(p - analysis);
}

// Whether out already holds the entry text[0 .. n) followed by mark.
bool holds_entry(const d_string *out, const char *text, uint64_t n, char mark)
{
    const char *p = get_buff_d_string(out);
    const char *end = p + last_c_d_string(out);
    while (p < end) {
        const char *q = static_cast<const char *>(memchr(p, mark, static_cast<size_t>(end - p)));
        if (q == nullptr)
            q = end;
        if (static_cast<uint64_t>(q - p) == n && memcmp(p, text, n) == 0)
            return true;
        p = q + 1;
    }
    return false;
}

// Distinct roots (tags false) or tag texts of the analyses in scratch, appended to out.
uint32_t collect_entries(d_string *out, const d_string *scratch, char separator, char mark, bool tags,
                         uint32_t *analyses)
{
    clear_d_string(out);
    d_string_adapt_size(out, last_c_d_string(scratch) + 1);
    uint32_t distinct = 0;
    *analyses = 0;
    const char *p = get_buff_d_string(scratch);
    while (*p != '\0') {
        const uint64_t root = root_length(p, separator);
        const char *entry = p;
        uint64_t n = root;
        if (tags) {
            entry = p[root] == ':' ? p + root + 1 : p + root;
            n = p[root] == ':' ? part_length(entry, entry + strlen(entry), separator) : 0;
        }
        if (!holds_entry(out, entry, n, mark)) {
            memcat_d_string(out, entry, n);
            d_string_add_char(out, mark);
            distinct++;
        }
        (*analyses)++;
        const char *next = strchr(p, separator);
        if (next == nullptr)
            break;
        p = next + 1;
    }
    return distinct;
}

}  // namespace

int isin_mdic(const char *word, const mdic *md)
{
    return md->words != nullptr && isin_asword_det_fso(md->words, word) != QV_NONE ? 1 : 0;
}

uint32_t lookup_word_mdic(d_string *out, const char *word, const mdic *md)
{
    if (md->kind == 0)
        return lookup_word_nogermanic_mdic(out, word, md, 0);
    clear_d_string(out);
    if (md->lang_dic == nullptr)
        return 0;
    d_strings *roots = init_d_strings(8);
    d_strings *tags = init_d_strings(8);
    uint32_t found = 0;
    if (roots != nullptr && tags != nullptr) {
        found = get_roots_mdic_o(roots, tags, word, md->lang_dic);
        // Kinds write their analyses from index 0 and return how many: rows past that
        // count are not answers of this word.
        const uint32_t n = std::min({found, get_nb_strings_d_strings(roots), get_nb_strings_d_strings(tags)});
        for (uint32_t i = 0; i < n; i++) {
            if (i != 0)
                d_string_add_char(out, ',');
            strcat_d_string(out, get_at_d_strings(nullptr, roots, i));
            d_string_add_char(out, ':');
            strcat_d_string(out, get_at_d_strings(nullptr, tags, i));
        }
    }
    rm_d_strings(roots, 0);
    rm_d_strings(tags, 0);
    return found;
}

uint32_t lookup_word_nogermanic_mdic(d_string *out, const char *word, const mdic *md, int bang)
{
    return lookup_plain(out, word, md, bang, false);
}

uint32_t lookup_word_nogermanic_mdic_words_only(d_string *out, const char *word, const mdic *md, int bang)
{
    return lookup_plain(out, word, md, bang, true);
}

uint32_t lookup_word_str_mdic(char *buffer, uint32_t capacity, const char *word, const mdic *md)
{
    if (capacity == 0)
        capacity = 1;
    buffer[0] = '\0';
    if (md->kind != 0 || md->codes == nullptr || md->words == nullptr)
        return 0;
    const uint32_t n = isin_asword_det_fso(md->words, word);
    code_parts parts{};
    if (n == QV_NONE || !get_code_parts(md, n, &parts))
        return 0;
    const char separator = md->codes->separator;
    const uint64_t word_length = strlen(word);
    uint64_t at = 0;
    uint32_t count = 0;
    // Appends n bytes, or as many as fit before the terminator; false once the buffer is full.
    auto put = [&](const char *bytes, uint64_t n_bytes) {
        const uint64_t room = capacity - 1 - at;
        const uint64_t n_put = n_bytes < room ? n_bytes : room;
        memcpy(buffer + at, bytes, n_put);
        at += n_put;
        buffer[at] = '\0';
        return n_put == n_bytes;
    };
    const char *p = parts.text;
    while (p < parts.text_end && *p != '\0') {
        const unsigned cut = count < parts.n_cuts ? parts.cuts[count] : 0;
        if (cut > word_length) {
            raise_cut_error(word, cut);
            buffer[0] = '\0';
            return 0;
        }
        const uint64_t n_part = part_length(p, parts.text_end, separator);
        if (!put(word, word_length - cut) || !put(p, n_part))
            return 0;
        count++;
        p += n_part;
        if (p >= parts.text_end || *p != separator)
            break;
        if (!put(&separator, 1))
            return 0;
        p++;
    }
    return count;
}

uint32_t lookup_normalizer_word_mdic(d_string *out, const char *word, const mdic *md, mrph_engine *engine)
{
    uint32_t found = lookup_word_mdic(out, word, md);
    if (found != 0 || md->kind != 0 || md->normalizer == nullptr)
        return found;
    d_string *transduced = get_ds_mrph_engine(engine);
    d_string *work = get_ds_mrph_engine(engine);
    if (transduced != nullptr && work != nullptr &&
        sequ_transduce_ascii_fso(transduced, word, md->normalizer, 0, 1, work) != QV_NONE)
        found = lookup_word_mdic(out, get_buff_d_string(transduced), md);
    release_ds_mrph_engine(engine, work);
    release_ds_mrph_engine(engine, transduced);
    return found;
}

uint32_t get_can_mdic(d_string *out, const char *word, const mdic *md, char separator, d_string *scratch)
{
    if (lookup_word_mdic(scratch, word, md) == 0)
        return 0;
    uint32_t analyses = 0;
    return collect_entries(out, scratch, md->codes->separator, separator, false, &analyses);
}

uint32_t get_pps_mdic(d_string *out, const char *word, const mdic *md, char separator, d_string *scratch)
{
    if (lookup_word_mdic(scratch, word, md) == 0)
        return 0;
    uint32_t analyses = 0;
    collect_entries(out, scratch, md->codes->separator, separator, true, &analyses);
    return analyses;
}

uint32_t get_single_root_mdic(d_string *out, const char *word, const mdic *md)
{
    const uint32_t found = lookup_word_mdic(out, word, md);
    if (found != 0) {
        // Up to the first ':' only: a root never holds the separator either.
        const uint64_t root = root_length(get_buff_d_string(out), md->codes->separator);
        get_buff_d_string(out)[root] = '\0';
        set_last_char_pos_d_string(out, root);
    }
    return found;
}

uint32_t generate_with_pps_mdic(d_string *out, const char *request, const mdic *md, mrph_engine *engine)
{
    const char *colon = strchr(request, ':');
    if (colon == nullptr)
        return 0;
    // The root is copied out so the caller's request stays as it was.
    const uint64_t root = static_cast<uint64_t>(colon - request);
    char on_stack[256];
    char *word = root < sizeof on_stack ? on_stack : static_cast<char *>(qv_alloc(root + 1));
    if (word == nullptr)
        return 0;
    memcpy(word, request, root);
    word[root] = '\0';
    d_string *scratch = get_ds_mrph_engine(engine);
    const uint32_t found = scratch != nullptr ? lookup_word_mdic(scratch, word, md) : 0;
    if (word != on_stack)
        qv_free(word);
    if (found == 0) {
        release_ds_mrph_engine(engine, scratch);
        return 0;
    }
    const char separator = md->codes->separator;
    const uint64_t tags = strlen(colon);   // ':' and the tag text
    clear_d_string(out);
    d_string_adapt_size(out, last_c_d_string(scratch) + 1);
    uint32_t forms = 0;
    const char *p = get_buff_d_string(scratch);
    while (*p != '\0') {
        const uint64_t r = root_length(p, separator);
        const char *after = p + r;
        if (*after == ':' && strncmp(after, colon, tags) == 0 && (after[tags] == separator || after[tags] == '\0')) {
            if (forms != 0)
                d_string_add_char(out, ',');
            memcat_d_string(out, p, r);
            forms++;
        }
        const char *next = strchr(p, separator);
        if (next == nullptr)
            break;
        p = next + 1;
    }
    release_ds_mrph_engine(engine, scratch);
    return forms;
}

uint32_t morpho_generate_mdic(d_string *out, const char *request, const mdic *md, mrph_engine *engine)
{
    const uint32_t forms = generate_with_pps_mdic(out, request, md, engine);
    char *text = get_buff_d_string(out);
    for (uint64_t i = 0, n = last_c_d_string(out); forms != 0 && i < n; i++)
        if (text[i] == ',')
            text[i] = '\0';
    return forms;
}

int analyze_sentence_mdic()
{
    return 0;
}
