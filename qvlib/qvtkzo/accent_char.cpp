// Accented-letter tables: life cycle, the alphabet text, the case tests and conversions.
// The binary record and the memory image live in accent_char_io.cpp.
#include "qvtkzo/accent_char.h"

#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

// The five 256-byte tables share one block, the two entry arrays another: capital and
// lower_forms own them.
constexpr uint64_t TABLE_BYTES = 256;

// Returns a table in which no byte is a capital and none has a lower-case form or family, or null
// when memory ran out. The three allocations succeed or fail together, so a caller holds a
// complete table or nothing.
accentuated_char *init_accentuated_char()
{
    auto *table = static_cast<accentuated_char *>(qv_alloc0(sizeof(accentuated_char)));
    if (table == nullptr)
        return nullptr;
    auto *tables = static_cast<unsigned char *>(qv_alloc0(5 * TABLE_BYTES));
    auto *entries = static_cast<char **>(qv_alloc0(2 * TABLE_BYTES * sizeof(char *)));
    if (tables == nullptr || entries == nullptr) {
        qv_free(tables);
        qv_free(entries);
        qv_free(table);
        return nullptr;
    }
    // The block starts must sit in capital and lower_forms, because those are the pointers
    // rm_accentuated_char frees. The other four byte tables and families point inside the blocks
    // and must not be freed themselves.
    table->capital = tables;
    table->accented = tables + TABLE_BYTES;
    table->upper_brute = tables + 2 * TABLE_BYTES;
    table->upper_accent = tables + 3 * TABLE_BYTES;
    table->strip = tables + 4 * TABLE_BYTES;
    // The three maps start as the identity, so a byte the alphabet does not mention converts to
    // itself. Left at zero, such a byte would become a NUL and cut the converted word short.
    for (unsigned c = 0; c < 256; c++)
        table->upper_brute[c] = table->upper_accent[c] = table->strip[c] = static_cast<unsigned char>(c);
    table->lower_forms = entries;
    table->families = entries + TABLE_BYTES;
    return table;
}

// Gives back one use. A count of 0, as a fresh table has, or of 1 releases the table. Above that
// only a caller naming the table's own owner lowers the count, and any other owner leaves it
// unchanged.
void rm_accentuated_char(accentuated_char *table, int32_t owner)
{
    if (table == nullptr)
        return;
    if (table->count > 1) {
        if (owner == table->owner)
            table->count--;
        return;
    }
    // Three cases follow: a heap table frees its blocks and pools, a record over an image without
    // a region frees only the record and its entry arrays, and a record from a region frees
    // nothing here.
    if (table->owner != ACCENTUATED_CHAR_MAPPED_OWNER) {
        qv_free(table->capital);
        qv_free(table->lower_pool);
        qv_free(table->family_pool);
        qv_free(table->lower_forms);
        qv_free(table);
    } else if (table->region == nullptr) {
        // Over an image: tables and pools stay in the mapping; the entry arrays are ours.
        qv_free(table->lower_forms);
        qv_free(table);
    }
}

// Derives strip from families and lower_forms, so both must be filled in first. With family "EÉÈ"
// and lower forms E to "e" and É to "é", strip sends É and È to E, and é to e.
void rebuild_strip_accentuated_char(accentuated_char *table)
{
    // Starting again from the identity drops mappings left by an earlier call.
    for (unsigned c = 0; c < 256; c++)
        table->strip[c] = static_cast<unsigned char>(c);
    // Bases are taken in ascending byte order, so a letter listed in two families ends up with the
    // higher base.
    for (unsigned base = 0; base < 256; base++) {
        const char *family = table->families[base];
        if (family == nullptr || family[0] == '\0')
            continue;
        const char *base_lower = table->lower_forms[base];
        // The family string opens with the base itself, so the accented letters start at its
        // second byte.
        for (const char *at = family + 1; *at != '\0'; at++) {
            const auto accented = static_cast<unsigned char>(*at);
            table->strip[accented] = static_cast<unsigned char>(base);
            const char *accented_lower = table->lower_forms[accented];
            // A base without a lower-case form leaves the accented lower-case letter alone.
            if (base_lower != nullptr && base_lower[0] != '\0' && accented_lower != nullptr && accented_lower[0] != '\0')
                table->strip[static_cast<unsigned char>(accented_lower[0])] = static_cast<unsigned char>(base_lower[0]);
        }
    }
}

// ---------------------------------------------------------------- alphabet text

namespace {

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// The pools as lines are read: strings appended with their NUL, each byte's entry an
// offset (QV_NONE for none). A byte described twice keeps its last entry.
struct alphabet_build {
    d_string *lower = nullptr;
    d_string *family = nullptr;
    uint32_t lower_at[256];
    uint32_t family_at[256];

    // Appends n bytes and a NUL to the pool and records where they start. An offset is kept, not a
    // pointer, because the pool's buffer may move as it grows. The limit counts the NUL too.
    bool add(d_string *pool, uint32_t *at, const char *bytes, uint64_t n)
    {
        if (pool->length + n + 1 > ACCENTUATED_CHAR_MAX_POOL) {
            QV_RAISE(QV_ERR_ERROR, "Alphabet too large.");
            return false;
        }
        *at = static_cast<uint32_t>(pool->length);
        return memcat_d_string(pool, bytes, n) && d_string_add_char(pool, 0);
    }
};

// One base capital's line (NUL-free, n >= 1 bytes); false when memory ran out.
bool take_alphabet_line(accentuated_char *table, alphabet_build &build, const char *line, uint64_t n,
                        d_string *family)
{
    // The cast to unsigned char matters: accented letters lie above 127, and a signed char would
    // index the tables below their start.
    const auto base = static_cast<unsigned char>(line[0]);
    table->capital[base] = 1;
    uint64_t i = 1;
    // The run after the base lists every lower-case letter that raises to it. In "Eeé Éé" both e
    // and é get E in the two upper maps. A line holding only "E" has an empty run.
    for (; i < n && !is_blank(line[i]); i++) {
        const auto lower = static_cast<unsigned char>(line[i]);
        table->upper_brute[lower] = table->upper_accent[lower] = base;
    }
    // The stored form is the run without the base. For "Eeé Éé" as the first line, i is 3, so the
    // two bytes "eé" go in at offset 0 and the next string starts at offset 3.
    if (!build.add(build.lower, &build.lower_at[base], line + 1, i - 1))
        return false;
    // The scratch string is shared by all lines, so it has to start over with this line's base.
    if (!memcpy_d_string(family, line, 1))
        return false;
    while (i < n && is_blank(line[i]))
        i++;
    while (i + 1 < n) {   // a pair cut short by the end of the line ends the pairs
        const auto accented = static_cast<unsigned char>(line[i]);
        table->capital[accented] = table->accented[accented] = 1;
        // This must come after the run above: in "Eeé Éé" the run set upper_accent of é to E and
        // the pair now replaces it with É, while upper_brute of é stays E.
        table->upper_accent[static_cast<unsigned char>(line[i + 1])] = accented;
        if (!build.add(build.lower, &build.lower_at[accented], line + i + 1, 1) ||
            !d_string_add_char(family, line[i]))
            return false;
        build.family_at[accented] = 0;   // the empty string opening the family pool
        // Blanks between pairs are optional, so "ÉéÈè" reads as two pairs. The writer relies on
        // this, since it puts the pairs out with no blank between them.
        for (i += 2; i < n && is_blank(line[i]);)
            i++;
    }
    // A base without accented letters still gets a family, the one-letter string of itself.
    return build.add(build.family, &build.family_at[base], family->buff, family->length);
}

// The pool's bytes in a block of its own, one NUL more; false when memory ran out.
bool copy_pool(const d_string *pool, char **out, uint32_t *length)
{
    *length = static_cast<uint32_t>(pool->length);
    *out = static_cast<char *>(qv_alloc0(pool->length + 1));
    if (*out == nullptr)
        return false;
    memcpy(*out, pool->buff, pool->length);
    return true;
}

}  // namespace

// Reads letters line by line into growing pools, then copies the pools to their final blocks and
// turns offsets into pointers. Returns a new table, or null after a read error, an oversized
// alphabet or exhausted memory. An empty stream gives a table without letters.
accentuated_char *read_from_alphabet_file(FILE *file)
{
    accentuated_char *table = init_accentuated_char();
    alphabet_build build;
    d_string *line = init_d_string(256);
    d_string *family = init_d_string(64);
    build.lower = init_d_string(256);
    build.family = init_d_string(256);
    // The NUL put first in the family pool makes offset 0 an empty string, which the accented
    // letters use as their family. The first base's family therefore starts at offset 1.
    bool ok = table != nullptr && line != nullptr && family != nullptr && build.lower != nullptr &&
              build.family != nullptr && d_string_add_char(build.family, 0);
    for (unsigned c = 0; c < 256; c++)
        build.lower_at[c] = build.family_at[c] = QV_NONE;
    while (ok) {
        if (!d_string_fgets(line, file)) {
            ok = feof(file) != 0;   // else a read error, or the line could not grow
            break;
        }
        // Lines are C texts: a NUL ends one.
        const uint64_t n = strnlen(line->buff, line->length);
        // An empty line, or one starting with a blank, ends the alphabet successfully and leaves
        // the rest of the stream unread.
        if (n == 0 || is_blank(line->buff[0]))
            break;
        ok = take_alphabet_line(table, build, line->buff, n, family);
    }
    if (ok)
        ok = copy_pool(build.lower, &table->lower_pool, &table->lower_pool_length) &&
             copy_pool(build.family, &table->family_pool, &table->family_pool_length);
    if (ok) {
        // Pointers are set only now, when the pools have reached their final place. Bytes without
        // an entry keep the null from the allocation.
        for (unsigned c = 0; c < 256; c++) {
            if (build.lower_at[c] != QV_NONE)
                table->lower_forms[c] = table->lower_pool + build.lower_at[c];
            if (build.family_at[c] != QV_NONE)
                table->families[c] = table->family_pool + build.family_at[c];
        }
        // Needs the entries set just above, so it comes last.
        rebuild_strip_accentuated_char(table);
    }
    free_d_string(line);
    free_d_string(family);
    free_d_string(build.lower);
    free_d_string(build.family);
    if (!ok) {
        // A new table's count is 0, so this frees it with whichever pools were already copied. It
        // also accepts the null of a failed allocation.
        rm_accentuated_char(table, 0);
        return nullptr;
    }
    return table;
}

// Writes one line per base capital in ascending byte order, whatever the order in which they were
// read. After the first failed write, ok turns the remaining puts into no-ops and the result is 0.
int write_to_alphabet_file_accentuated_char(FILE *file, const accentuated_char *table)
{
    bool ok = true;
    auto put = [&](const char *text) { ok = ok && fputs(text, file) >= 0; };
    auto put_char = [&](unsigned c) { ok = ok && fputc(static_cast<int>(c), file) != EOF; };
    for (unsigned c = 0; c < 256 && ok; c++) {
        // Accented capitals get no line of their own: they appear as pairs on their base's line.
        if (!table->capital[c] || table->accented[c])
            continue;
        put_char(c);
        if (table->lower_forms[c] != nullptr)
            put(table->lower_forms[c]);
        const char *family = table->families[c];
        // A family of one letter is the base alone, so neither the blank nor any pair is written.
        if (family != nullptr && family[0] != '\0' && family[1] != '\0') {
            put_char(' ');
            for (const char *at = family + 1; *at != '\0'; at++) {
                put_char(static_cast<unsigned char>(*at));
                if (const char *lower = table->lower_forms[static_cast<unsigned char>(*at)]; lower != nullptr)
                    put(lower);
            }
        }
        put_char('\n');
    }
    // The closing empty line is what stops the reader, so other data may follow the alphabet in
    // the same stream.
    put_char('\n');
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------- tests

int isupper_acc_char(unsigned char c, const accentuated_char *table)
{
    return table->capital[c];
}

// Means only "not a capital": digits, punctuation and undescribed bytes give 1 as well.
int islower_acc_char(unsigned char c, const accentuated_char *table)
{
    return table->capital[c] ? 0 : 1;
}

// An empty word gives 1, while a single digit or hyphen makes the result 0, because it is not
// marked as a capital.
int all_upper_acc_char(const char *word, const accentuated_char *table)
{
    for (; *word != '\0'; word++)
        if (!table->capital[static_cast<unsigned char>(*word)])
            return 0;
    return 1;
}

// Digits and punctuation pass here, so a word such as "12" is all lower but not all upper. An
// empty word is both.
int all_lower_acc_char(const char *word, const accentuated_char *table)
{
    for (; *word != '\0'; word++)
        if (table->capital[static_cast<unsigned char>(*word)])
            return 0;
    return 1;
}

int has_accentuated_upper(const char *word, const accentuated_char *table)
{
    // A null table is accepted here and means no accented capitals; the other tests read the table
    // directly.
    if (table == nullptr)
        return 0;
    for (; *word != '\0'; word++)
        if (table->accented[static_cast<unsigned char>(*word)])
            return 1;
    return 0;
}

// ---------------------------------------------------------------- conversions

unsigned char toupper_char_brute_acc_char(unsigned char c, const accentuated_char *table)
{
    return table->upper_brute[c];
}

// Only the first byte of the lower-case entry counts: with "eé" stored for E the result is e. A
// missing or empty entry returns the byte unchanged.
unsigned char tolower_char_brute_acc_char(unsigned char c, const accentuated_char *table)
{
    const char *entry = table->lower_forms[c];
    return entry != nullptr && entry[0] != '\0' ? static_cast<unsigned char>(entry[0]) : c;
}

namespace {

// Each byte of source through map into destination, then a NUL.
template <class Map> void map_bytes(char *destination, const char *source, Map map)
{
    // Each byte is read before its place is written and both pointers advance together, so
    // destination may be the same buffer as source. Otherwise it needs room for the word and its
    // NUL.
    for (;; source++, destination++) {
        const auto c = static_cast<unsigned char>(*source);
        if (c == 0)
            break;
        *destination = static_cast<char>(map(c));
    }
    *destination = '\0';
}

void map_through(char *destination, const char *source, const unsigned char *tab)
{
    map_bytes(destination, source, [tab](unsigned char c) { return tab[c]; });
}

// The mode is state kept in the table: the two toupper_all string functions set it, and
// toupper_brute_str_acc_char follows whichever ran last. Any mode other than brute selects the
// accent-keeping map.
const unsigned char *upper_table_of(const accentuated_char *table)
{
    return table->mode == ACC_CHAR_MODE_BRUTE ? table->upper_brute : table->upper_accent;
}

// out sized for the word and emptied; the buffer to write into, or null when it could not grow.
char *room_for(d_string *out, const char *word)
{
    const uint64_t n = strlen(word);
    clear_d_string(out);
    if (out->capacity < n + 1 && !d_string_adjust_size(out, n + 1))
        return nullptr;
    // The length can be set before the bytes are written because every conversion here maps one
    // byte to one byte.
    set_last_char_pos_d_string(out, n);
    return out->buff;
}

// Shared frame of the d_string versions: makes room, then runs the string version on the buffer.
// Returns 0 without converting when the buffer could not grow.
template <class Convert> int into_d_string(d_string *out, const char *word, Convert convert)
{
    char *buffer = room_for(out, word);
    if (buffer == nullptr)
        return 0;
    convert(buffer, word);
    return 1;
}

}  // namespace

void tolower_all_brute_str_acc_char(char *destination, const char *source, const accentuated_char *table)
{
    map_bytes(destination, source, [table](unsigned char c) { return tolower_char_brute_acc_char(c, table); });
}

void toupper_brute_str_acc_char(char *destination, const char *source, const accentuated_char *table)
{
    map_through(destination, source, upper_table_of(table));
}

// The table is not const because the call also switches its mode to brute, which changes what
// later toupper_brute_str_acc_char calls on the same table do.
void toupper_all_brute_str_acc_char(char *destination, const char *source, accentuated_char *table)
{
    table->mode = ACC_CHAR_MODE_BRUTE;
    map_through(destination, source, table->upper_brute);
}

void toupper_all_brute_str_acc_char_preserve_accents(char *destination, const char *source, accentuated_char *table)
{
    table->mode = ACC_CHAR_MODE_ACCENTS;
    map_through(destination, source, table->upper_accent);
}

void strip_accents_str_acc_char(char *destination, const char *source, const accentuated_char *table)
{
    map_through(destination, source, table->strip);
}

int tolower_all_brute_acc_char(d_string *out, const char *word, const accentuated_char *table)
{
    return into_d_string(out, word, [table](char *d, const char *s) { tolower_all_brute_str_acc_char(d, s, table); });
}

int toupper_brute_acc_char(d_string *out, const char *word, const accentuated_char *table)
{
    return into_d_string(out, word, [table](char *d, const char *s) { toupper_brute_str_acc_char(d, s, table); });
}

int toupper_all_brute_acc_char(d_string *out, const char *word, accentuated_char *table)
{
    return into_d_string(out, word, [table](char *d, const char *s) { toupper_all_brute_str_acc_char(d, s, table); });
}

int toupper_all_brute_acc_char_preserve_accents(d_string *out, const char *word, accentuated_char *table)
{
    return into_d_string(out, word, [table](char *d, const char *s) {
        toupper_all_brute_str_acc_char_preserve_accents(d, s, table);
    });
}

int strip_accents_acc_char(d_string *out, const char *word, const accentuated_char *table)
{
    return into_d_string(out, word, [table](char *d, const char *s) { strip_accents_str_acc_char(d, s, table); });
}

int tolower_after_first_acc_char(d_string *out, const char *word, const accentuated_char *table)
{
    return into_d_string(out, word, [table](char *d, const char *s) {
        // Without this test an empty word would send s + 1 past its NUL.
        if (*s == '\0') {
            *d = '\0';
            return;
        }
        *d = *s;
        tolower_all_brute_str_acc_char(d + 1, s + 1, table);
    });
}

// Converts a word from one case type to another, where the branches treat 0 as all raised, 1 as
// first raised and rest lowered, and 2 as all lowered. The word is trusted to be of the source
// type, so only the letters that differ between the types are changed.
int change_type_accentuated_char(d_string *out, int target, const char *word, int source,
                                 const accentuated_char *table)
{
    const bool known = source >= 0 && source <= 2 && target >= 0 && target <= 2;
    return into_d_string(out, word, [&](char *d, const char *s) {
        // A type outside 0 to 2, equal types and an empty word all give a plain copy, NUL
        // included, and still count as success.
        if (!known || source == target || *s == '\0') {
            memmove(d, s, strlen(s) + 1);
            return;
        }
        const auto first = static_cast<unsigned char>(*s);
        // Gives each pair its own number: 1 to 2 is 5 and 2 to 1 is 7. Equal pairs (0, 4 and 8)
        // have already left, so 7 is the only value that reaches the default branch.
        const int change = source * 3 + target;
        switch (change) {
        case 0 * 3 + 1:   // rest lowered
            *d = *s;
            tolower_all_brute_str_acc_char(d + 1, s + 1, table);
            break;
        case 0 * 3 + 2:
            tolower_all_brute_str_acc_char(d, s, table);
            break;
        case 1 * 3 + 0:   // rest raised
            *d = *s;
            // Raising here uses the brute map whatever the table's mode, so é becomes E when the
            // alphabet lists it in E's run.
            map_through(d + 1, s + 1, table->upper_brute);
            break;
        case 1 * 3 + 2:   // first lowered
            memmove(d + 1, s + 1, strlen(s + 1) + 1);
            *d = static_cast<char>(tolower_char_brute_acc_char(first, table));
            break;
        case 2 * 3 + 0:
            map_through(d, s, table->upper_brute);
            break;
        default:   // 2 -> 1: first raised
            memmove(d + 1, s + 1, strlen(s + 1) + 1);
            *d = static_cast<char>(toupper_char_brute_acc_char(first, table));
            break;
        }
    });
}

// Flattens the lower-case conversion into a plain array, so a caller can lower bytes without the
// table. The array must hold 256 bytes, and it does not follow later changes to the table.
void make_tolower_tab_acc_char(unsigned char *tab, const accentuated_char *table)
{
    for (unsigned c = 0; c < 256; c++)
        tab[c] = tolower_char_brute_acc_char(static_cast<unsigned char>(c), table);
}
