// mdic: the dictionary and code-table records, their release and their stream layouts.
#include "qvmrph/mdic/mdic.h"

#include <cstring>

#include "qvcl/classifier.h"
#include "qvfs/algo/fso_membership.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/props.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/stream_arrays.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"


namespace {

// Version 3 interleaves each count with its array and adds optional prefix and accent sections.
// Version 2 puts its three counts first and has neither section. Writer and reader both branch on
// these numbers, so a change of layout needs a new number on both sides.
constexpr int32_t MORPHO_DIC_VERSION = 3;
constexpr int32_t MORPHO_DIC_OLD_VERSION = 2;
constexpr int32_t DATE_VERSION_8 = 20030313;
constexpr int32_t DATE_VERSION_9 = 20050126;
constexpr int32_t DATE_VERSION_10 = 20051011;   // version 10 only strictly above it
constexpr unsigned char BANG = '!';

// Shared fallback table for dictionaries without a lower-case table of their own. Only the ASCII
// capitals change, for instance 'A' (65) becomes 'a' (97); bytes from 128 up map to themselves.
unsigned char default_lower[256];
// The bool exists so that its initializer fills default_lower during static initialization; its
// value carries no information.
const bool default_lower_ready = [] {
    for (int b = 0; b < 256; b++)
        default_lower[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b);
    return true;
}();

// The pointers are left dangling, unlike in free_morpho_dic, so the record itself has to be freed
// straight afterwards, as rm_morpho_dic does.
void free_prefix_arrays(morpho_dic *m)
{
    qv_free(m->prefix_start);
    qv_free(m->prefix_texts);
    qv_free(m->prefix_cut_start);
    qv_free(m->prefix_cuts);
}

void free_accent_arrays(morpho_dic *m)
{
    qv_free(m->accent_start);
    qv_free(m->accents);
}

// Stream helpers: each gives 1 when every byte was taken.
int write_u32_array(FILE *file, const uint32_t *a, uint32_t n)
{
    // An empty array succeeds without touching the pointer, which may be null when the table has
    // no codes.
    return n == 0 || qv_write_int32_array(file, reinterpret_cast<const int32_t *>(a), n) == n;
}

int write_bytes(FILE *file, const void *bytes, uint64_t n)
{
    return n == 0 || fwrite(bytes, 1, n, file) == n;
}

// A count read from the stream: 1 with *value set, or 0 (raised) when the stream ends or the
// count announces more than is left, elements of width bytes each.
int read_count(FILE *file, uint32_t *value, uint64_t width, const char *what)
{
    // The word is read signed and reinterpreted, so a negative word turns into a count above two
    // thousand million and normally fails the check against the bytes left.
    int32_t v;
    if (!qv_try_read_int32_t(file, &v)) {
        QV_RAISE(0, "Truncated %s\n", what);
        return 0;
    }
    *value = static_cast<uint32_t>(v);
    // width is 64 bits wide, so the product cannot wrap: the largest count times 8 still fits.
    return qv_check_remaining_bytes(file, *value * width, what);
}

int read_word(FILE *file, int32_t *value, const char *what)
{
    if (qv_try_read_int32_t(file, value))
        return 1;
    QV_RAISE(0, "Truncated %s\n", what);
    return 0;
}

// Every start lies inside its array and every text ends with NUL, so that a lookup of any
// code stays inside the table.
int check_part_array(const uint32_t *start, uint32_t n_codes, const char *texts, uint32_t size, const char *what)
{
    // A table without codes has no start to look up, so it may have empty texts and no closing
    // NUL.
    if (n_codes == 0)
        return 1;
    // With a NUL as the last byte and every start below size, a scan that begins at any start
    // stops inside the array. Both conditions are needed: a start inside texts without a final NUL
    // could still run past the end.
    if (size == 0 || texts[size - 1] != '\0') {
        QV_RAISE(0, "Corrupt code table: %s not closed by NUL\n", what);
        return 0;
    }
    for (uint32_t k = 0; k < n_codes; k++)
        if (start[k] >= size) {
            QV_RAISE(0, "Corrupt code table: %s start %u of code %u past %u bytes\n", what, start[k], k + 1, size);
            return 0;
        }
    return 1;
}

int check_cut_array(const uint32_t *start, uint32_t n_codes, uint32_t n_cuts, const char *what)
{
    // A start equal to n_cuts passes here, although it leaves no entry to read. check_code_parts
    // rejects it later, because each code has at least one part.
    for (uint32_t k = 0; k < n_codes; k++)
        if (start[k] > n_cuts) {
            QV_RAISE(0, "Corrupt code table: %s start %u of code %u past %u entries\n", what, start[k], k + 1, n_cuts);
            return 0;
        }
    return 1;
}

// Parts of the code that starts at each byte (separators up to its NUL, plus one), found
// in one backward pass so that codes sharing bytes cost nothing more; null without memory.
uint32_t *parts_from_each_byte(const char *texts, uint32_t size, char separator)
{
    // One counter for each text byte, not for each code, so a code may start anywhere, even in the
    // middle of another code's text.
    uint32_t *parts = static_cast<uint32_t *>(qv_alloc(static_cast<uint64_t>(size) * sizeof(uint32_t)));
    if (parts == nullptr)
        return nullptr;   // the allocator has reported it
    // For the bytes "a,b" and NUL with separator ',', the pass from the end stores 1 at the NUL, 1
    // at 'b', 2 at ',' and 2 at 'a'. A code starting at 'a' thus has two parts and one starting at
    // 'b' has one. An empty code, starting on a NUL, counts as one part.
    for (uint32_t i = size; i-- > 0;) {
        // The second test keeps the last byte from reading parts[size], whether or not that byte
        // is a NUL.
        if (texts[i] == '\0' || i + 1 == size)
            parts[i] = 1;
        else
            parts[i] = parts[i + 1] + (texts[i] == separator ? 1u : 0u);
    }
    return parts;
}

// The lookups take one cut (and one prefix text, prefix cut and accent text) per part of a
// code: each code must find all of them inside its arrays. Run after check_part_array.
int check_code_parts(const morpho_dic *m)
{
    // Leaving here also matters for the helper: with at least one code, check_part_array has
    // already refused empty texts, so the counting tables below never have size zero.
    if (m->n_codes == 0)
        return 1;
    uint32_t *parts = parts_from_each_byte(m->texts, m->text_size, m->separator);
    uint32_t *prefix_parts = nullptr, *accent_parts = nullptr;
    // ok is tested before each allocation and by the loop, so a failure skips the remaining work
    // and still reaches the common release at the end. The prefix and accent counters stay null
    // when their section is absent, and the loop uses that null as the sign to skip the section.
    int ok = parts != nullptr;
    if (ok && m->has_prefixes)
        ok = (prefix_parts = parts_from_each_byte(m->prefix_texts, m->prefix_size, m->separator)) != nullptr;
    if (ok && m->has_accents)
        ok = (accent_parts = parts_from_each_byte(m->accents, m->accent_size, m->separator)) != nullptr;
    for (uint32_t k = 0; ok && k < m->n_codes; k++) {
        // Indexing parts by text_start is valid only because check_part_array has proved each
        // start below text_size; the prefix and accent starts below rely on the same check.
        const uint32_t n = parts[m->text_start[k]];
        // The sum is made in 64 bits: a start of 4294967295 plus 2 parts would wrap to 1 in 32
        // bits and pass. Spare cuts after the last one used are allowed, but prefix and accent
        // texts must have exactly as many parts as the code.
        if (static_cast<uint64_t>(m->cut_start[k]) + n > m->n_cuts) {
            QV_RAISE(0, "Corrupt code table: code %u has %u parts but cuts from %u of %u\n", k + 1, n,
                     m->cut_start[k], m->n_cuts);
            ok = 0;
        } else if (prefix_parts != nullptr &&
                   (static_cast<uint64_t>(m->prefix_cut_start[k]) + n > m->n_prefix_cuts ||
                    prefix_parts[m->prefix_start[k]] != n)) {
            QV_RAISE(0, "Corrupt code table: code %u has %u parts but not as many prefixes\n", k + 1, n);
            ok = 0;
        } else if (accent_parts != nullptr && accent_parts[m->accent_start[k]] != n) {
            QV_RAISE(0, "Corrupt code table: code %u has %u parts but not as many accent texts\n", k + 1, n);
            ok = 0;
        }
    }
    qv_free(parts);
    qv_free(prefix_parts);
    qv_free(accent_parts);
    return ok;
}

// Fills m in stream order, then checks the starts against the arrays. On failure m keeps whatever
// was already read, and read_morpho_dic releases it.
int read_morpho_dic_body(FILE *file, morpho_dic *m, int32_t version)
{
    if (version == MORPHO_DIC_OLD_VERSION) {
        // The width of 8 stands for the two 4-byte starts kept for each code, text_start and
        // cut_start: 10 codes need at least 80 bytes still in the stream. This rejects an absurd
        // count before anything is allocated for it.
        if (!read_count(file, &m->n_codes, 8, "code table") || !read_count(file, &m->text_size, 1, "code table") ||
            !read_count(file, &m->n_cuts, 1, "code table"))
            return 0;
        if (!read_checked_u32_array(file, &m->text_start, m->n_codes, "code table") ||
            !read_checked_u32_array(file, &m->cut_start, m->n_codes, "code table") ||
            !read_checked_byte_array(file, &m->texts, m->text_size, "code table") ||
            !read_checked_byte_array(file, &m->cuts, m->n_cuts, "code table"))
            return 0;
    } else {
        // The starts of the texts and of the cuts lie apart in this layout, but both still follow
        // the count, so the same 8 bytes per code is a valid lower bound.
        if (!read_count(file, &m->n_codes, 8, "code table") ||
            !read_checked_u32_array(file, &m->text_start, m->n_codes, "code table") ||
            !read_count(file, &m->text_size, 1, "code table") ||
            !read_checked_byte_array(file, &m->texts, m->text_size, "code table") ||
            !read_checked_u32_array(file, &m->cut_start, m->n_codes, "code table") ||
            !read_count(file, &m->n_cuts, 1, "code table") ||
            !read_checked_byte_array(file, &m->cuts, m->n_cuts, "code table"))
            return 0;
        int32_t flag;
        if (!read_word(file, &flag, "code table"))
            return 0;
        // Any nonzero word announces the section; write_morpho_dic writes 1.
        m->has_prefixes = flag != 0;
        if (m->has_prefixes &&
            (!read_checked_u32_array(file, &m->prefix_start, m->n_codes, "code table") ||
             !read_count(file, &m->prefix_size, 1, "code table") ||
             !read_checked_byte_array(file, &m->prefix_texts, m->prefix_size, "code table") ||
             !read_checked_u32_array(file, &m->prefix_cut_start, m->n_codes, "code table") ||
             !read_count(file, &m->n_prefix_cuts, 1, "code table") ||
             !read_checked_byte_array(file, &m->prefix_cuts, m->n_prefix_cuts, "code table")))
            return 0;
        if (!read_word(file, &flag, "code table"))
            return 0;
        m->has_accents = flag != 0;
        if (m->has_accents && (!read_checked_u32_array(file, &m->accent_start, m->n_codes, "code table") ||
                               !read_count(file, &m->accent_size, 1, "code table") ||
                               !read_checked_byte_array(file, &m->accents, m->accent_size, "code table")))
            return 0;
    }
    // Both layouts end with the separator. It has to be known before check_code_parts, which
    // counts parts by it.
    int32_t separator;
    if (!read_word(file, &separator, "code table"))
        return 0;
    m->separator = static_cast<char>(separator);
    // The order of the checks matters: first the bounds of every start, then check_code_parts,
    // which uses those starts as indexes without testing them again.
    if (!check_part_array(m->text_start, m->n_codes, m->texts, m->text_size, "texts") ||
        !check_cut_array(m->cut_start, m->n_codes, m->n_cuts, "cuts"))
        return 0;
    if (m->has_prefixes &&
        (!check_part_array(m->prefix_start, m->n_codes, m->prefix_texts, m->prefix_size, "prefix texts") ||
         !check_cut_array(m->prefix_cut_start, m->n_codes, m->n_prefix_cuts, "prefix cuts")))
        return 0;
    if (m->has_accents && !check_part_array(m->accent_start, m->n_codes, m->accents, m->accent_size, "accents"))
        return 0;
    return check_code_parts(m);
}

// Slots of the optional sub-objects.
int write_classifier_slot(FILE *file, const classifier *cl)
{
    if (cl == nullptr)
        return qv_write_int32_t(file, MDIC_SLOT_ABSENT);
    return qv_write_int32_t(file, MDIC_SLOT_CLASSIFIER) && write_classifier(file, cl);
}

// 1 with *out the classifier or null (absent), 0 after a reader's error.
int read_classifier_slot(FILE *file, classifier **out)
{
    int32_t tag;
    *out = nullptr;
    if (!read_word(file, &tag, "dictionary"))
        return 0;
    // Any other tag counts as an absent slot: *out stays null, the call succeeds, and the next
    // field is read right after the tag. The split table, accent and normalizer slots behave the
    // same way.
    if (tag != MDIC_SLOT_CLASSIFIER)
        return 1;
    *out = read_classifier(file);
    // A null classifier after a matching tag is a failed read, not an absent one; returning 0
    // keeps the two cases apart for the caller.
    if (*out == nullptr)
        return 0;
    (*out)->top.count++;
    return 1;
}

int write_split_slot(FILE *file, const at_dir_13 *a)
{
    if (a == nullptr)
        return qv_write_int32_t(file, MDIC_SLOT_ABSENT);
    return qv_write_int32_t(file, MDIC_SLOT_SPLIT_TABLE) && write_at_dir_13(file, a);
}

int read_split_slot(FILE *file, at_dir_13 **out)
{
    int32_t tag;
    *out = nullptr;
    if (!read_word(file, &tag, "dictionary"))
        return 0;
    if (tag != MDIC_SLOT_SPLIT_TABLE)
        return 1;
    *out = read_at_dir_13(file);
    if (*out == nullptr)
        return 0;
    (*out)->count++;
    return 1;
}

int write_accent_slot(FILE *file, const unsigned char *table)
{
    if (table == nullptr)
        return qv_write_int32_t(file, 0);
    // The table is a bare block of 256 bytes, one for each byte value, so it is written without a
    // length, and read_accent_slot must ask for the same number.
    return qv_write_int32_t(file, MDIC_SLOT_ACCENT_TABLE) && write_bytes(file, table, 256);
}

int read_accent_slot(FILE *file, unsigned char **out)
{
    int32_t tag;
    *out = nullptr;
    if (!read_word(file, &tag, "dictionary"))
        return 0;
    if (tag != MDIC_SLOT_ACCENT_TABLE)
        return 1;
    return read_checked_byte_array(file, out, 256, "accent table");
}

int write_fso_slot(FILE *file, fso *f)
{
    if (f == nullptr)
        return qv_write_int32_t(file, MDIC_SLOT_ABSENT);
    return qv_write_int32_t(file, MDIC_SLOT_NORMALIZER) && write_fso_stream(file, f);
}

int read_fso_slot(FILE *file, fso **out)
{
    int32_t tag;
    *out = nullptr;
    if (!read_word(file, &tag, "dictionary"))
        return 0;
    if (tag != MDIC_SLOT_NORMALIZER)
        return 1;
    *out = read_fsobject(file);
    if (*out == nullptr)
        return 0;
    (*out)->count++;
    // The reference counted here belongs to the dictionary and is given back in rm_mdic through
    // the automaton's own rmO.
    return 1;
}

int write_words_and_codes(FILE *file, const mdic *md)
{
    // Both parts are tested before either is written. The type and version words are already in
    // the stream by then, so a caller that gets 0 has an incomplete record there; save_mdic
    // deletes such a file.
    if (md->words == nullptr || md->codes == nullptr) {
        QV_RAISE(0, "A dictionary without %s cannot be written\n", md->words == nullptr ? "words" : "codes");
        return 0;
    }
    return write_fso_stream(file, md->words) && write_morpho_dic(file, md->codes);
}

int read_words_and_codes(FILE *file, mdic *md)
{
    md->words = read_fsobject(file);
    if (md->words == nullptr)
        return 0;
    // The words are stored and counted before the codes are read, so if the codes fail the
    // automaton already hangs on md and goes with it in rm_mdic.
    md->words->count++;
    md->codes = read_morpho_dic(file);
    if (md->codes == nullptr)
        return 0;
    md->codes->count++;
    return 1;
}

int write_lower_table(FILE *file, const mdic *md)
{
    // A dictionary without its own table writes the default one, so the 256 bytes are present in
    // the stream from version 4 on.
    return write_bytes(file, lower_table_mdic(md), 256);
}

int read_lower_table(FILE *file, mdic *md)
{
    // The block that init_mdic allocated is normally reused and overwritten; a new one is made
    // only if the record has none.
    if (md->lower_table == nullptr) {
        md->lower_table = static_cast<unsigned char *>(qv_alloc(256));
        if (md->lower_table == nullptr)
            return 0;
    }
    if (fread(md->lower_table, 1, 256, file) != 256) {
        QV_RAISE(0, "Truncated dictionary lower-case table\n");
        return 0;
    }
    return 1;
}

// The plain record's fields of a version from 3 to 10 (version 2: words and codes only).
int write_plain_fields(FILE *file, const mdic *md, int32_t version)
{
    // Field order here must match read_plain_fields exactly, since most fields carry no name or
    // length in the stream. A field added to one function without the other shifts everything read
    // after it.
    if (version == 2)
        return write_words_and_codes(file, md);
    if (!qv_write_int32_t(file, md->reserved) || !qv_write_int32_t(file, md->germanic) ||
        !write_words_and_codes(file, md))
        return 0;
    if (version >= 4 && !write_lower_table(file, md))
        return 0;
    // Up to version 7 each version appends to the one before: 4 the lower-case table, 5 the
    // predefined compounds, 6 the prefix roots, 7 the spelling classifier.
    if (version <= 7) {
        if (version >= 5 && !write_classifier_slot(file, md->predefined_compounds))
            return 0;
        if (version >= 6 && !write_classifier_slot(file, md->prefix_roots))
            return 0;
        if (version >= 7 && !write_classifier_slot(file, md->spelling))
            return 0;
        return 1;
    }
    // From version 8 on the order is no longer append-only. Version 10 puts compound_words before
    // predefined_compounds and prefix_roots_first before prefix_roots, while the normalizer of
    // version 9 comes last in both 9 and 10.
    if (version >= 10 && !write_classifier_slot(file, md->compound_words))
        return 0;
    if (!write_classifier_slot(file, md->predefined_compounds) || !write_split_slot(file, md->split_table))
        return 0;
    if (version >= 10 && !write_classifier_slot(file, md->prefix_roots_first))
        return 0;
    if (!write_classifier_slot(file, md->prefix_roots) || !write_classifier_slot(file, md->spelling) ||
        !qv_write_int32_t(file, md->prefix_mode) || !qv_write_int32_t(file, md->accent_mode) ||
        !write_accent_slot(file, md->accent_table) || !qv_write_int32_t(file, md->utf8))
        return 0;
    if (version >= 9 && !write_fso_slot(file, md->normalizer))
        return 0;
    return 1;
}

int read_plain_fields(FILE *file, mdic *md, int32_t version)
{
    if (version == 2) {
        // Version 2 carries no table, so the copy made by init_mdic is dropped and
        // lower_table_mdic falls back to the shared default. The pointer must be nulled, because
        // rm_mdic frees it.
        qv_free(md->lower_table);
        md->lower_table = nullptr;
        return read_words_and_codes(file, md);
    }
    if (!read_word(file, &md->reserved, "dictionary") || !read_word(file, &md->germanic, "dictionary") ||
        !read_words_and_codes(file, md))
        return 0;
    if (version >= 4 && !read_lower_table(file, md))
        return 0;
    // Versions 3 to 7 leave here; slots they lack stay null from init_mdic, which the rest of the
    // code treats as absent.
    if (version <= 7) {
        if (version >= 5 && !read_classifier_slot(file, &md->predefined_compounds))
            return 0;
        if (version >= 6 && !read_classifier_slot(file, &md->prefix_roots))
            return 0;
        if (version >= 7 && !read_classifier_slot(file, &md->spelling))
            return 0;
        return 1;
    }
    if (version >= 10 && !read_classifier_slot(file, &md->compound_words))
        return 0;
    if (!read_classifier_slot(file, &md->predefined_compounds) || !read_split_slot(file, &md->split_table))
        return 0;
    if (version >= 10 && !read_classifier_slot(file, &md->prefix_roots_first))
        return 0;
    if (!read_classifier_slot(file, &md->prefix_roots) || !read_classifier_slot(file, &md->spelling) ||
        !read_word(file, &md->prefix_mode, "dictionary") || !read_word(file, &md->accent_mode, "dictionary") ||
        !read_accent_slot(file, &md->accent_table) || !read_word(file, &md->utf8, "dictionary"))
        return 0;
    if (version >= 9 && !read_fso_slot(file, &md->normalizer))
        return 0;
    return 1;
}

} // namespace

// Looks for a transition on '!' leaving state 0 of the words and keeps the state it arrives at. No
// such transition, or an automaton that cannot be searched this way, still gives 1 with has_bang
// untouched; 0 means only that the cursor could not be made.
int find_bang_mdic(mdic *md)
{
    fso *f = md->words;
    if (f == nullptr || f->nb_states == 0 || f->slots.getTransX == nullptr || f->slots.firstTransLetX == nullptr)
        return 1;
    fso_trans_iterator it(f);
    if (!it.ok())
        return 0;
    if (f->slots.firstTransLetX(f, it.get(), 0, BANG, 0) != nullptr) {
        md->has_bang = 1;
        md->bang_state = arrStateX_fsobject(f, it.get());
    }
    return 1;
}


const unsigned char *default_lower_table_mdic()
{
    (void)default_lower_ready;
    return default_lower;
}

const unsigned char *lower_table_mdic(const mdic *md)
{
    return md != nullptr && md->lower_table != nullptr ? md->lower_table : default_lower_table_mdic();
}

mdic *init_mdic()
{
    mdic *md = static_cast<mdic *>(qv_alloc0(sizeof(mdic)));
    if (md == nullptr)
        return nullptr;
    // Each dictionary gets its own copy, because read_lower_table overwrites the block in place
    // and must not change the default shared by the others.
    md->lower_table = static_cast<unsigned char *>(qv_alloc(256));
    if (md->lower_table == nullptr) {
        qv_free(md);
        return nullptr;
    }
    memcpy(md->lower_table, default_lower_table_mdic(), 256);
    return md;
}

morpho_dic *init_morpho_dic()
{
    morpho_dic *m = static_cast<morpho_dic *>(qv_alloc0(sizeof(morpho_dic)));
    if (m != nullptr)
        m->separator = ',';
    return m;
}

// Releases only the text and cut arrays and nulls them, since the record itself stays alive. The
// prefix and accent arrays are left to rm_morpho_dic.
void free_morpho_dic(morpho_dic *m)
{
    if (m == nullptr)
        return;
    qv_free(m->text_start);
    qv_free(m->cut_start);
    qv_free(m->texts);
    qv_free(m->cuts);
    m->text_start = m->cut_start = nullptr;
    m->texts = nullptr;
    m->cuts = nullptr;
}

void rm_morpho_dic(morpho_dic *m, int32_t owner)
{
    if (m == nullptr)
        return;
    // With a count of 2 or more, only a call with the matching owner has an effect, and it just
    // drops the count. At 0 or 1 the table is freed whatever owner is passed, so a record fresh
    // from init_morpho_dic, with count 0, goes at the first call.
    if (m->count >= 2) {
        if (m->owner == owner)
            m->count--;
        return;
    }
    free_morpho_dic(m);
    // The arrays a version-3 stream or the prefix compiler left, whatever the flags say.
    free_prefix_arrays(m);
    free_accent_arrays(m);
    qv_free(m);
}

void rm_mdic(mdic *md, int32_t owner)
{
    if (md == nullptr)
        return;
    // A per-language record takes this short path without consulting count or owner, and gives up
    // its lang_dic, its lower-case table and itself.
    if (md->kind != 0) {
        if (md->lang_dic != nullptr)
            free_mdic_o(md->lang_dic);
        qv_free(md->lower_table);
        qv_free(md);
        return;
    }
    if (md->count >= 2) {
        if (md->owner == owner)
            md->count--;
        return;
    }
    // A record whose per-language type was unknown keeps kind 0 but still owns the dictionary.
    if (md->lang_dic != nullptr)
        free_mdic_o(md->lang_dic);
    rm_fsobject(md->words);
    // The codes are released as owner 0, not with the dictionary's owner, so a code table shared
    // with another holder loses a reference here only if its own owner is 0.
    rm_morpho_dic(md->codes, 0);
    qv_free(md->lower_table);
    rm_classifier(md->compound_words, owner);
    rm_classifier(md->predefined_compounds, owner);
    rm_classifier(md->prefix_roots_first, owner);
    rm_classifier(md->prefix_roots, owner);
    rm_classifier(md->spelling, owner);
    rm_at_dir_13(md->split_table, owner);
    qv_free(md->accent_table);
    if (md->normalizer != nullptr && md->normalizer->slots.rmO != nullptr)
        md->normalizer->slots.rmO(md->normalizer, owner);
    qv_free(md);
}

int assert_struct_mdic(mdic *md)
{
    if (md == nullptr || md->kind != 0 || md->words == nullptr)
        return 1;
    fso *f = md->words;
    if (f->slots.props != nullptr)
        f->slots.props(f);
    // Gives 1, unchecked, when the states are not known to be consecutive; success therefore does
    // not prove that the words are deterministic.
    if (f->slots.consecutiveStates == nullptr || !f->slots.consecutiveStates(f))
        return 1;
    uint32_t state = 0;
    if (!is_det_fso(f, &state)) {
        QV_RAISE(0, "md->fso is not deterministic (see state %u)\n", state);
        return 0;
    }
    return 1;
}

const char *code_text_morpho_dic(const morpho_dic *m, uint32_t n)
{
    // Codes are numbered from 1 and 0 means no code, hence the n - 1. With text_start {0, 4}, code
    // 2 is the text at byte 4. The test against text_size also covers tables that did not pass
    // through the reader's checks.
    if (m == nullptr || n == 0 || n > m->n_codes || m->text_start[n - 1] >= m->text_size)
        return nullptr;
    return m->texts + m->text_start[n - 1];
}

int write_morpho_dic(FILE *file, const morpho_dic *m)
{
    const int32_t date = get_qv_write_time_stamp();
    // A date of 0 means no compatibility limit and gives version 3. A nonzero date below the
    // threshold gives version 2, which has no place for prefixes and accents, so they are left
    // out. write_version_mdic uses the same threshold to fall back to version 7.
    const bool old = date != 0 && date < DATE_VERSION_8;
    if (!qv_write_int32_t(file, MORPHO_DIC_TYPE) ||
        !qv_write_int32_t(file, old ? MORPHO_DIC_OLD_VERSION : MORPHO_DIC_VERSION))
        return 0;
    const int32_t n = static_cast<int32_t>(m->n_codes);
    if (old) {
        if (!qv_write_int32_t(file, n) || !qv_write_int32_t(file, static_cast<int32_t>(m->text_size)) ||
            !qv_write_int32_t(file, static_cast<int32_t>(m->n_cuts)) ||
            !write_u32_array(file, m->text_start, m->n_codes) || !write_u32_array(file, m->cut_start, m->n_codes) ||
            !write_bytes(file, m->texts, m->text_size) || !write_bytes(file, m->cuts, m->n_cuts))
            return 0;
    } else {
        if (!qv_write_int32_t(file, n) || !write_u32_array(file, m->text_start, m->n_codes) ||
            !qv_write_int32_t(file, static_cast<int32_t>(m->text_size)) || !write_bytes(file, m->texts, m->text_size) ||
            !write_u32_array(file, m->cut_start, m->n_codes) ||
            !qv_write_int32_t(file, static_cast<int32_t>(m->n_cuts)) || !write_bytes(file, m->cuts, m->n_cuts))
            return 0;
        if (!qv_write_int32_t(file, m->has_prefixes ? 1 : 0))
            return 0;
        if (m->has_prefixes &&
            (!write_u32_array(file, m->prefix_start, m->n_codes) ||
             !qv_write_int32_t(file, static_cast<int32_t>(m->prefix_size)) ||
             !write_bytes(file, m->prefix_texts, m->prefix_size) ||
             !write_u32_array(file, m->prefix_cut_start, m->n_codes) ||
             !qv_write_int32_t(file, static_cast<int32_t>(m->n_prefix_cuts)) ||
             !write_bytes(file, m->prefix_cuts, m->n_prefix_cuts)))
            return 0;
        if (!qv_write_int32_t(file, m->has_accents ? 1 : 0))
            return 0;
        if (m->has_accents && (!write_u32_array(file, m->accent_start, m->n_codes) ||
                               !qv_write_int32_t(file, static_cast<int32_t>(m->accent_size)) ||
                               !write_bytes(file, m->accents, m->accent_size)))
            return 0;
    }
    // Going through unsigned char keeps the word between 0 and 255 even where char is signed; the
    // reader casts it back.
    return qv_write_int32_t(file, static_cast<unsigned char>(m->separator));
}

morpho_dic *read_morpho_dic(FILE *file)
{
    int32_t type, version;
    if (!read_word(file, &type, "code table") || !read_word(file, &version, "code table"))
        return nullptr;
    if (version != MORPHO_DIC_VERSION && version != MORPHO_DIC_OLD_VERSION) {
        QV_RAISE(0, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    morpho_dic *m = init_morpho_dic();
    if (m == nullptr)
        return nullptr;
    // The record started zeroed, so arrays not reached are null, and its count of 0 makes
    // rm_morpho_dic free it outright with everything read so far.
    if (!read_morpho_dic_body(file, m, version)) {
        rm_morpho_dic(m, 0);
        return nullptr;
    }
    return m;
}

int32_t write_version_mdic(const mdic *md)
{
    const int32_t date = get_qv_write_time_stamp();
    // Without a date the contents decide, and the lowest version from 8 up that can hold them is
    // taken: a normalizer alone gives 9, while compound_words gives 10 with or without a
    // normalizer.
    if (date == 0) {
        if (md->kind != 0)
            return 11;
        if (md->compound_words != nullptr || md->prefix_roots_first != nullptr)
            return 10;
        return md->normalizer != nullptr ? 9 : 8;
    }
    // With a date the contents no longer matter, and optional parts that the chosen version has no
    // slot for are not written. The tests run from the newest version down, so their order is part
    // of the logic; a date equal to DATE_VERSION_10 still gives 9.
    if (date >= MDIC_KIND_DATE)
        return 11;
    if (date > DATE_VERSION_10)
        return 10;
    if (date >= DATE_VERSION_9)
        return 9;
    if (date >= DATE_VERSION_8)
        return 8;
    return 7;
}

int write_mdic(FILE *file, const mdic *md)
{
    const int32_t version = write_version_mdic(md);
    if (md->kind != 0 && version != 11) {
        // Versions 7 to 10 have no place for a per-language record: refuse rather than
        // write a plain layout the reader would take for something else.
        QV_RAISE(0, "A per-language dictionary cannot be written before compatibility date %d\n", MDIC_KIND_DATE);
        return 0;
    }
    if (!qv_write_int32_t(file, MDIC_TYPE) || !qv_write_int32_t(file, version))
        return 0;
    // Version 11 is a kind word followed by either the per-language record or, for kind 0, the
    // plain layout of version 10. That is why 10 is passed on here and in read_mdic.
    if (version == 11) {
        if (!qv_write_int32_t(file, md->kind))
            return 0;
        if (md->kind != 0)
            return fwrite_mdic_o(md->lang_dic, file);
        return write_plain_fields(file, md, 10);
    }
    return write_plain_fields(file, md, version);
}

mdic *read_mdic(FILE *file)
{
    int32_t type, version;
    if (!read_word(file, &type, "dictionary") || !read_word(file, &version, "dictionary"))
        return nullptr;
    if (version < MDIC_VERSION_MIN || version > MDIC_VERSION_MAX) {
        QV_RAISE(0, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    mdic *md = init_mdic();
    if (md == nullptr)
        return nullptr;
    int ok;
    if (version == 11) {
        ok = read_word(file, &md->kind, "dictionary");
        if (ok && md->kind != 0) {
            md->lang_dic = fread_mdic_o(file);
            ok = md->lang_dic != nullptr;
            // Without a per-language record the kind goes back to 0, so that rm_mdic below takes
            // the ordinary path.
            if (!ok)
                md->kind = 0;
        } else if (ok) {
            ok = read_plain_fields(file, md, 10);
        }
    } else {
        ok = read_plain_fields(file, md, version);
    }
    // The '!' state is not stored in the stream but found again from the words. It is looked up
    // only for plain records from version 8 on; older ones keep the zeroed has_bang.
    if (ok && md->kind == 0 && version >= 8)
        ok = find_bang_mdic(md);
    if (!ok) {
        // A count of 0 makes sure that rm_mdic frees the half-read record instead of only dropping
        // a reference.
        md->count = 0;
        rm_mdic(md, 0);
        return nullptr;
    }
    return md;
}

int save_mdic(const char *path, const mdic *md)
{
    // Opening with "wb" empties an existing file at once, so after a failed save the earlier
    // contents of path are gone as well.
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(0, "%s: cannot open file\n", path);
        return 0;
    }
    // MDIC_TYPE goes out twice: in the file header, which load_mdic checks, and again as the first
    // word of the record, which read_mdic consumes.
    const int ok = write_file_type(file, 1, MDIC_TYPE) && write_mdic(file, md);
    // The file is closed even when writing failed, and the result of closing counts, because
    // buffered bytes may reach the disk only then. remove comes after the close.
    const int closed = p_fclose(file) == 0;
    if (!(ok && closed))
        remove(path);
    return ok && closed;
}

mdic *load_mdic(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(0, "%s: cannot open file\n", path);
        return nullptr;
    }
    // A wrong type leaves md null and falls through to the single close below, so the file is
    // closed on every path once it is open.
    const int32_t type = read_file_type(file, nullptr);
    mdic *md = nullptr;
    if (type != MDIC_TYPE)
        QV_RAISE(0, "%s: incorrect file type (%u)\n", path, static_cast<uint32_t>(type));
    else
        md = read_mdic(file);
    p_fclose(file);
    return md;
}
