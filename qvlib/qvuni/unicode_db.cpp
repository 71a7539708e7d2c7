// unicode_db: the record's life cycle, its binary file, the category predicates and case
// conversion. The reader checks every decomposition offset against the pool it read, so
// decomposition of a database from a file never leaves the pool.
#include "qvuni/unicode_db.h"

#include <algorithm>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_ustring.h"
#include "qvstd/pup_exception.h"
#include "qvuni/lltab.h"

// Builds, frees, saves and loads a record of per-character Unicode data, and answers category and
// case questions from it by array lookup with the 16-bit unit as index. Loading checks the file
// header, then the type code and version at the start of the body, and fills a fresh record
// section by section; saving runs the same path the other way. Both stop at the first failure, and
// a failed load releases the partly filled record through the ordinary release function. That
// works because a new record starts zeroed and a table is replaced only once its successor has
// been read.
static const char unable_to_open_text[] = "Unable to open %s.\n";
// The argument is the name of the section being read, so one text serves the short-read exits of
// read_sections.
static const char truncated_text[] = "Truncated Unicode database: the stream ends inside its %s";

// Category pairs go through a small buffer: the database may be read on a thread's small stack.
static constexpr uint32_t CATEGORY_CHUNK = 2048;

// ---------------------------------------------------------------- life cycle

unicode_db *init_unicode_db()
{
    // Zeroed memory matters here: pointers not yet set are null, and count and owner are 0, so the
    // record can be released at any point of its construction. The decomposition pool stays null
    // with length 0 until a file supplies one.
    auto *db = static_cast<unicode_db *>(qv_alloc0(sizeof(unicode_db)));
    if (db == nullptr)
        return nullptr;
    db->categories = static_cast<char *>(qv_alloc0(UNICODE_DB_CODE_POINTS * UNICODE_DB_CATEGORY_WIDTH));
    db->decomposition_index = init_lltab();
    db->marker_index = init_lltab();
    db->pair_second_flags = static_cast<uint8_t *>(qv_alloc0(UNICODE_DB_CODE_POINTS));
    db->combining_classes = static_cast<uint32_t *>(qv_alloc0(UNICODE_DB_CODE_POINTS * sizeof(uint32_t)));
    db->upper_case = static_cast<uint16_t *>(qv_alloc0(UNICODE_DB_CODE_POINTS * sizeof(uint16_t)));
    db->lower_case = static_cast<uint16_t *>(qv_alloc0(UNICODE_DB_CODE_POINTS * sizeof(uint16_t)));
    db->title_case = static_cast<uint16_t *>(qv_alloc0(UNICODE_DB_CODE_POINTS * sizeof(uint16_t)));
    db->composition_table = init_ddim_lltab();
    // One test after all the allocations covers every table. On a failure rm_unicode_db frees
    // those that succeeded; passing the record's own owner tag gets past its owner check, and the
    // count of 0 makes it free the record at once.
    if (db->categories == nullptr || db->decomposition_index == nullptr || db->marker_index == nullptr ||
        db->pair_second_flags == nullptr || db->combining_classes == nullptr || db->upper_case == nullptr ||
        db->lower_case == nullptr || db->title_case == nullptr || db->composition_table == nullptr) {
        rm_unicode_db(db, db->owner);
        return nullptr;
    }
    return db;
}

// Gives up one use of the record. A null record or a foreign owner changes nothing, not even the
// count.
void rm_unicode_db(unicode_db *db, int32_t owner)
{
    if (db == nullptr || db->owner != owner)
        return;
    // Counts 0 and 1 both mean the last use, since a new record starts at 0. With count 3, two
    // calls lower it to 2 and then 1, and the third frees everything.
    if (db->count > 1) {
        db->count--;
        return;
    }
    qv_free(db->categories);
    // The nested tables have owner tags of their own, so each is released with its own tag and not
    // with the owner passed in. The null tests serve records whose construction stopped halfway.
    if (db->decomposition_index != nullptr)
        rm_lltab(db->decomposition_index, db->decomposition_index->owner);
    qv_free(db->decomposition_pool);
    if (db->marker_index != nullptr)
        rm_lltab(db->marker_index, db->marker_index->owner);
    qv_free(db->pair_second_flags);
    qv_free(db->combining_classes);
    qv_free(db->upper_case);
    qv_free(db->lower_case);
    qv_free(db->title_case);
    if (db->composition_table != nullptr)
        rm_ddim_lltab(db->composition_table, db->composition_table->owner);
    qv_free(db);
}

void display_unicode_db(const unicode_db *) {}

void ucs2_to_usdec(d_string *, const uint16_t *) {}

// ---------------------------------------------------------------- arrays on streams
// Little-endian arrays of 1-, 2- or 4-byte elements, a chunk at a time.

template <typename T> static int write_le_array(FILE *file, const T *values, uint64_t count)
{
    // The chunk holds 4096 elements of one byte, 2048 of two or 1024 of four. An array of 5000
    // two-byte values therefore goes out as 2048, 2048 and 904. A count of 0 skips the loop and
    // succeeds without touching values, which lets an empty pool have a null pointer.
    unsigned char chunk[4096];
    const uint64_t per_chunk = sizeof chunk / sizeof(T);
    for (uint64_t done = 0; done < count;) {
        const uint64_t n = std::min(per_chunk, count - done);
        // Encoding element by element fixes the byte order in the file, whatever the order of the
        // machine that writes it.
        for (uint64_t i = 0; i < n; i++)
            qv_encode_le(chunk + i * sizeof(T), values[done + i], sizeof(T));
        if (fwrite(chunk, sizeof(T), n, file) != n)
            return 0;
        done += n;
    }
    return 1;
}

// The counterpart of write_le_array, with the same chunking. On a short read it returns 0, but the
// chunks decoded before it are already in values, so a caller must treat the array as partly
// overwritten.
template <typename T> static int read_le_array(FILE *file, T *values, uint64_t count)
{
    unsigned char chunk[4096];
    const uint64_t per_chunk = sizeof chunk / sizeof(T);
    for (uint64_t done = 0; done < count;) {
        const uint64_t n = std::min(per_chunk, count - done);
        if (fread(chunk, sizeof(T), n, file) != n)
            return 0;
        for (uint64_t i = 0; i < n; i++)
            values[done + i] = static_cast<T>(qv_decode_le(chunk + i * sizeof(T), sizeof(T)));
        done += n;
    }
    return 1;
}

// ---------------------------------------------------------------- files
// Body layout: unicode_db.h. Writer and reader take the sections in the same order.

int write_unicode_db(FILE *file, const unicode_db *db)
{
    if (QV_FAILED(file != nullptr && db != nullptr))
        return 0;
    // The chain of && stops at the first failed write, so nothing is written after a gap. The pool
    // length goes out as a signed 32-bit value and the reader turns it back to unsigned, which
    // preserves all 32 bits.
    int ok = qv_write_int32_t(file, UNICODE_DB_FILE_TYPE) && qv_write_int32_t(file, UNICODE_DB_VERSION) &&
             write_lltab(file, db->decomposition_index) &&
             qv_write_int32_t(file, static_cast<int32_t>(db->decomposition_pool_length)) &&
             write_le_array(file, db->decomposition_pool, db->decomposition_pool_length) &&
             write_lltab(file, db->marker_index) &&
             write_le_array(file, db->combining_classes, UNICODE_DB_CODE_POINTS);
    // The flags are optional in the body: a marker comes first and tells the reader whether the
    // array follows. QV_NONE stands for an absent section, and the composition table below uses
    // the same scheme.
    if (ok && db->pair_second_flags != nullptr)
        ok = qv_write_int32_t(file, UNICODE_DB_FLAGS_FOLLOW) &&
             write_le_array(file, db->pair_second_flags, UNICODE_DB_CODE_POINTS);
    else if (ok)
        ok = qv_write_int32_t(file, static_cast<int32_t>(QV_NONE));
    if (ok && db->composition_table != nullptr)
        ok = qv_write_int32_t(file, UNICODE_DB_COMPOSITION_FOLLOWS) && write_ddim_lltab(file, db->composition_table);
    else if (ok)
        ok = qv_write_int32_t(file, static_cast<int32_t>(QV_NONE));
    // Each pass writes 2048 pairs, 4096 bytes. The inner loop does not test for the end of the
    // table, so UNICODE_DB_CODE_POINTS must be a multiple of CATEGORY_CHUNK.
    for (uint32_t first = 0; ok && first < UNICODE_DB_CODE_POINTS; first += CATEGORY_CHUNK) {
        char pairs[CATEGORY_CHUNK * 2];
        for (uint32_t i = 0; i < CATEGORY_CHUNK; i++) {
            const char *category = db->categories + (first + i) * UNICODE_DB_CATEGORY_WIDTH;
            // An entry whose first character is 0 has no category and is written as XX; an entry
            // Lu is written as L and u. After a save and a load such an entry holds XX instead of
            // zeros, and the predicates below still answer 0 for it.
            pairs[2 * i] = category[0] == 0 ? 'X' : category[0];
            pairs[2 * i + 1] = category[0] == 0 ? 'X' : category[1];
        }
        ok = fwrite(pairs, 1, sizeof pairs, file) == sizeof pairs;
    }
    ok = ok && write_le_array(file, db->upper_case, UNICODE_DB_CODE_POINTS) &&
         write_le_array(file, db->lower_case, UNICODE_DB_CODE_POINTS) &&
         write_le_array(file, db->title_case, UNICODE_DB_CODE_POINTS);
    return ok ? 1 : 0;
}

// 1 when every offset the decomposition index holds lies inside the pool.
static int decompositions_fit(const unicode_db *db)
{
    // Characters without an entry in the index are passed over. With a pool of 5 units, offset 4
    // is accepted and offset 5 refused; with an empty pool any entry at all fails the test.
    for (uint32_t ch = 0; ch < UNICODE_DB_CODE_POINTS; ch++) {
        uint32_t offset = 0;
        if (find_at_lltab(ch, db->decomposition_index, &offset) && offset >= db->decomposition_pool_length)
            return 0;
    }
    return 1;
}

// Reads the sections after the type code and version into db; 1, or 0 after the error.
static int read_sections(FILE *file, unicode_db *db)
{
    // The new index is read before the old one is released. If the read fails, db still owns the
    // empty index from init_unicode_db, and the caller can release the record as usual.
    lltab *index = read_lltab(file);
    if (index == nullptr)
        return 0;
    rm_lltab(db->decomposition_index, db->decomposition_index->owner);
    db->decomposition_index = index;

    int32_t pool_length = 0;
    if (!qv_try_read_int32_t(file, &pool_length)) {
        QV_RAISE(QV_ERR_ERROR, truncated_text, "decomposition pool");
        return 0;
    }
    const auto units = static_cast<uint32_t>(pool_length);
    // The length comes from the file, so it is compared with what the stream still holds before
    // any memory is requested for it. The product is taken in 64 bits because 0x80000000 units
    // times 2 would wrap to 0 in 32 bits.
    if (!qv_check_remaining_bytes(file, uint64_t{units} * 2, "Unicode database"))
        return 0;
    if (units > 0) {
        // The pool is stored in db straight away, so the failure exits below need not free it:
        // releasing the record does.
        db->decomposition_pool = static_cast<uint16_t *>(qv_alloc(uint64_t{units} * sizeof(uint16_t)));
        if (db->decomposition_pool == nullptr)
            return 0;
        if (!read_le_array(file, db->decomposition_pool, units)) {
            QV_RAISE(QV_ERR_ERROR, truncated_text, "decomposition pool");
            return 0;
        }
    }
    db->decomposition_pool_length = units;
    // This must come after both the index and the pool length are in db, since it compares the one
    // with the other.
    if (!decompositions_fit(db)) {
        QV_RAISE(QV_ERR_ERROR, "Corrupt Unicode database: a decomposition lies past its pool of %u units", units);
        return 0;
    }

    index = read_lltab(file);
    if (index == nullptr)
        return 0;
    // The same replacement as for the decomposition index: the empty table goes only after the new
    // one has arrived.
    rm_lltab(db->marker_index, db->marker_index->owner);
    db->marker_index = index;

    if (!read_le_array(file, db->combining_classes, UNICODE_DB_CODE_POINTS)) {
        QV_RAISE(QV_ERR_ERROR, truncated_text, "combining classes");
        return 0;
    }
    int32_t marker = 0;
    if (!qv_try_read_int32_t(file, &marker)) {
        QV_RAISE(QV_ERR_ERROR, truncated_text, "flag marker");
        return 0;
    }
    // Any other marker value counts as no flags, and the array keeps the zeros from
    // init_unicode_db. The read overwrites that existing array, so nothing is allocated here.
    if (marker == UNICODE_DB_FLAGS_FOLLOW && !read_le_array(file, db->pair_second_flags, UNICODE_DB_CODE_POINTS)) {
        QV_RAISE(QV_ERR_ERROR, truncated_text, "pair flags");
        return 0;
    }
    if (!qv_try_read_int32_t(file, &marker)) {
        QV_RAISE(QV_ERR_ERROR, truncated_text, "composition marker");
        return 0;
    }
    // Without this section the empty composition table made by init_unicode_db stays in place, so
    // the pointer is non-null after a successful read either way.
    if (marker == UNICODE_DB_COMPOSITION_FOLLOWS) {
        ddim_lltab *table = read_ddim_lltab(file);
        if (table == nullptr)
            return 0;
        rm_ddim_lltab(db->composition_table, db->composition_table->owner);
        db->composition_table = table;
    }

    for (uint32_t first = 0; first < UNICODE_DB_CODE_POINTS; first += CATEGORY_CHUNK) {
        char pairs[CATEGORY_CHUNK * 2];
        if (fread(pairs, 1, sizeof pairs, file) != sizeof pairs) {
            QV_RAISE(QV_ERR_ERROR, truncated_text, "categories");
            return 0;
        }
        // Only the first two characters of an entry are stored; if the entry width is larger, the
        // rest keeps its zeros from the allocation.
        for (uint32_t i = 0; i < CATEGORY_CHUNK; i++) {
            db->categories[(first + i) * UNICODE_DB_CATEGORY_WIDTH] = pairs[2 * i];
            db->categories[(first + i) * UNICODE_DB_CATEGORY_WIDTH + 1] = pairs[2 * i + 1];
        }
    }
    if (!read_le_array(file, db->upper_case, UNICODE_DB_CODE_POINTS) ||
        !read_le_array(file, db->lower_case, UNICODE_DB_CODE_POINTS) ||
        !read_le_array(file, db->title_case, UNICODE_DB_CODE_POINTS)) {
        QV_RAISE(QV_ERR_ERROR, truncated_text, "case mappings");
        return 0;
    }
    return 1;
}

// Reads the body from the stream's current position and leaves the stream open for the caller. A
// stream that ends early gives the same errors as a wrong type code or version.
unicode_db *read_unicode_db(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    if (!qv_try_read_int32_t(file, &type) || type != UNICODE_DB_FILE_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version) || version != UNICODE_DB_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    unicode_db *db = init_unicode_db();
    if (db == nullptr)
        return nullptr;
    // Sections already read belong to db by now, so releasing it drops them too, and the caller
    // gets a complete record or null.
    if (!read_sections(file, db)) {
        rm_unicode_db(db, db->owner);
        return nullptr;
    }
    return db;
}

unicode_db *load_unicode_db(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, unable_to_open_text, path);
        return nullptr;
    }
    // The type is stored twice, in the file header read here and again at the start of the body.
    // The header's version is read but not compared; the body's version is the one that decides,
    // in read_unicode_db.
    int32_t version = 0;
    if (read_file_type(file, &version) != UNICODE_DB_FILE_TYPE) {
        fclose(file);
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type in %s.\n", path);
        return nullptr;
    }
    unicode_db *db = read_unicode_db(file);
    fclose(file);
    return db;
}

int save_unicode_db(const char *path, const unicode_db *db)
{
    // Opening for writing empties an existing file at once, so a result of 0 can leave an
    // incomplete file at path.
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, unable_to_open_text, path);
        return 0;
    }
    int ok = write_file_type(file, UNICODE_DB_VERSION, UNICODE_DB_FILE_TYPE) && write_unicode_db(file, db);
    // Buffered data may reach the disk only on closing, so a full disk can show up first here. The
    // stream is closed even when writing has already failed.
    if (fclose(file) != 0)
        ok = 0;
    return ok ? 1 : 0;
}

// ---------------------------------------------------------------- categories

const char *get_category_unicode_db(uint16_t ch, const unicode_db *db)
{
    // The pointer leads into the record's own table, so it is valid only as long as the record is.
    return db->categories + ch * UNICODE_DB_CATEGORY_WIDTH;
}

// Compares both letters exactly. Entries that are zero or XX match none of the predicates, so a
// character without a category answers 0 throughout.
static int has_category(uint16_t ch, const unicode_db *db, char major, char minor)
{
    const char *category = get_category_unicode_db(ch, db);
    return category[0] == major && category[1] == minor ? 1 : 0;
}

static int has_major(uint16_t ch, const unicode_db *db, char major)
{
    return get_category_unicode_db(ch, db)[0] == major ? 1 : 0;
}

int uni_isupper(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'L', 'u'); }
int uni_islower(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'L', 'l'); }
int uni_istitlecase(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'L', 't'); }
// Accepts modifier letters and modifier symbols alike, so it overlaps uni_ismodifier_symb, which
// takes Sk alone. Both operands are 0 or 1, so the bitwise or gives 0 or 1 as well.
int uni_ismodifier(uint16_t ch, const unicode_db *db)
{
    return has_category(ch, db, 'L', 'm') | has_category(ch, db, 'S', 'k');
}
int uni_isotherletter(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'L', 'o'); }
int uni_isanyletter(uint16_t ch, const unicode_db *db) { return has_major(ch, db, 'L'); }
int uni_isnonspacing_mark(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'M', 'n'); }
// Matches Mc alone; nonspacing marks, Mn, answer 0 here and have their own predicate above.
int uni_iscombining_mark(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'M', 'c'); }
int uni_isdashpunc(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'P', 'd'); }
int uni_isopenpunc(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'P', 's'); }
int uni_isclosepunc(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'P', 'e'); }
int uni_isconnectorpunc(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'P', 'c'); }
int uni_isinitialpunc(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'P', 'i'); }
int uni_isfinalpunc(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'P', 'f'); }
int uni_isotherpunc(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'P', 'o'); }
int uni_isanypunc(uint16_t ch, const unicode_db *db) { return has_major(ch, db, 'P'); }
int uni_isanynb(uint16_t ch, const unicode_db *db) { return has_major(ch, db, 'N'); }
int uni_ismath_symb(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'S', 'm'); }
int uni_iscurrency_symb(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'S', 'c'); }
int uni_ismodifier_symb(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'S', 'k'); }
int uni_isother_symb(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'S', 'o'); }
int uni_isany_symb(uint16_t ch, const unicode_db *db) { return has_major(ch, db, 'S'); }
int uni_isspace_sep(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'Z', 's'); }
int uni_isline_sep(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'Z', 'l'); }
int uni_isparagraph_sep(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'Z', 'p'); }
int uni_isany_sep(uint16_t ch, const unicode_db *db) { return has_major(ch, db, 'Z'); }
int uni_iscontrol_char(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'C', 'c'); }
int uni_isformat_char(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'C', 'f'); }
int uni_issurrogate_char(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'C', 's'); }
// Unlike the other predicates with other in their names, this tests the major letter only, so
// control, format and surrogate characters answer 1 too.
int uni_isother_char(uint16_t ch, const unicode_db *db) { return has_major(ch, db, 'C'); }
int uni_isdecimalnb(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'N', 'd'); }
int uni_isletternb(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'N', 'l'); }
int uni_isothernb(uint16_t ch, const unicode_db *db) { return has_category(ch, db, 'N', 'o'); }

// ---------------------------------------------------------------- case

uint16_t uni_tolower_char(uint16_t ch, const unicode_db *db)
{
    // The table entry is returned as it stands, so a character without a mapping gives 0 and not
    // itself. A caller that wants the character back must test for 0, as append_mapped does.
    return db->lower_case[ch];
}

uint16_t uni_toupper_char(uint16_t ch, const unicode_db *db)
{
    return db->upper_case[ch];
}

// Maps unit by unit, one unit out for each unit in, up to the terminator of s. A mapping of 0
// means none, and the unit is kept: if A maps to a and the digit 1 has no mapping, A1 adds a1.
static int append_mapped(d_ustring *out, const uint16_t *s, const uint16_t *mapping)
{
    for (; *s != 0; s++) {
        const uint16_t mapped = mapping[*s];
        // On a failure the units added so far stay in out, so a result of 0 can come with part of
        // the text appended.
        if (!d_ustring_add_char(out, mapped != 0 ? mapped : *s))
            return 0;
    }
    return 1;
}

int uni_tolower(d_ustring *out, const uint16_t *s, const unicode_db *db)
{
    return append_mapped(out, s, db->lower_case);
}

int uni_toupper(d_ustring *out, const uint16_t *s, const unicode_db *db)
{
    return append_mapped(out, s, db->upper_case);
}
