// The word table with a number offset and the legacy index's word-table reader. The "__c"
// pseudo-terms never enter the inner table: their number is their text.
#include "qvidx/qv_index/alph_i_protocol.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "qvfs/alph/alph_dispatch.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

// Wraps a string-to-number table and moves its numbers up by a stored offset, which leaves the low
// numbers to texts starting with "__c". Calls arrive through the slots of an alph_o shell,
// table_of gets the alph_i back, and shifted adds the offset that getDString_alph_i later takes
// off. Uses are counted on two levels: the shell holds the alph_i, and the alph_i holds one use of
// the inner table. When reading, read_i_alph_o lets index_reader_of choose a kind reader by tag;
// for this kind, read_alph_i takes tag, version, offset and inner table in that order.
static const char kModule[] = "qvidx/qv_index/alph_i_protocol";
static const char truncated_record[] = "Truncated alphabet record.";
static const char pseudo_prefix[] = "__c";

namespace {

// The cast tests nothing at run time, so the shell must be one that was wrapped around an alph_i.
inline alph_i *table_of(alph_o *a)
{
    return static_cast<alph_i *>(a->object);
}

inline bool is_pseudo_term(const char *text)
{
    return text != nullptr && std::strncmp(text, pseudo_prefix, 3) == 0;
}

// Call it only after is_pseudo_term has accepted the text, since it skips three characters unseen.
// "__c17" gives 17; a text without digits after the prefix gives 0.
inline uint32_t pseudo_number(const char *text)
{
    return static_cast<uint32_t>(std::strtol(text + 3, nullptr, 10));
}

// The inner number shifted, or QV_NONE when the inner table has none.
inline uint32_t shifted(uint32_t inner, const alph_i *t)
{
    // QV_NONE has to come through unshifted, or a missing word would look like a found one. With
    // the default offset, inner number 5 becomes 1000005.
    return inner == QV_NONE ? QV_NONE : static_cast<uint32_t>(static_cast<int64_t>(inner) + t->offset);
}

}  // namespace

alph_i *init_alph_i(uint32_t capacity, uint32_t second_size)
{
    (void)second_size;   // the string hash sizes itself from the first size alone
    hash_string *words = init_hash_string(capacity, 0);
    if (words == nullptr)
        return nullptr;
    if (!set_id_mapping_hash_string(words)) {
        free_hash_string(words);
        return nullptr;
    }
    // Until this call succeeds, words is freed directly; afterwards the wrapper holds it, and
    // rm_alph_o is the way to give both back.
    alph_o *inner = hash_string_to_alph_o(words);
    if (inner == nullptr) {
        free_hash_string(words);
        return nullptr;
    }
    // The zeroed memory also sets the owner tag to 0, the tag rm_alph_i must be given later.
    auto *t = static_cast<alph_i *>(qv_alloc0(sizeof(alph_i)));
    if (t == nullptr) {
        rm_alph_o(inner, 0);
        return nullptr;
    }
    t->offset = ALPH_I_DEFAULT_OFFSET;
    t->alph = inner;
    add_count_alph_o(inner);
    return t;
}

void rm_alph_i(alph_i *table, int32_t owner)
{
    if (table == nullptr || table->owner != owner)
        return;
    // An earlier use only lowers the count; the inner table and the struct go with the last one.
    if (!drop_shared_use(table->count, true))
        return;
    rm_alph_o(table->alph, owner);
    qv_free(table);
}

alph_o *alph_i_to_alph_o(alph_i *table)
{
    alph_o_slots slots;
    slots.nbStrings = nbStrings_alph_i;
    slots.inAddString = inAddString_alph_i;
    slots.inString = inString_alph_i;
    slots.getDString = getDString_alph_i;
    slots.writeO = writeO_alph_i;
    slots.rmO = rmO_alph_i;
    return wrap_alph_o(table, ALPH_LEGACY_INDEX, slots);
}

// This is the end of the shifted numbers, not a count of words: three words under the default
// offset give 1000003.
uint32_t nbStrings_alph_i(alph_o *a)
{
    alph_i *t = table_of(a);
    return shifted(nbStrings_alph_o(t->alph), t);
}

uint32_t inAddString_alph_i(alph_o *a, const char *text)
{
    // Tested before the inner table is touched, so "__c42" gives 42 and adds nothing.
    if (is_pseudo_term(text))
        return pseudo_number(text);
    alph_i *t = table_of(a);
    return shifted(inAddString_alph_o(t->alph, text), t);
}

uint32_t inString_alph_i(alph_o *a, const char *text, void *engine)
{
    // Must match the test in inAddString_alph_i: a pseudo-term is never stored, so the inner table
    // could not find it.
    if (is_pseudo_term(text))
        return pseudo_number(text);
    alph_i *t = table_of(a);
    return shifted(inString_alph_o(t->alph, text, engine), t);
}

int getDString_alph_i(alph_o *a, d_string *out, uint32_t n)
{
    if (QV_FAILED(out != nullptr))
        return 0;
    alph_i *t = table_of(a);
    // Numbers under the offset were never given by the inner table, so their text is made up from
    // the number: 42 gives "__c42". The 64-bit comparison keeps a large unsigned n from turning
    // negative.
    if (static_cast<int64_t>(n) < t->offset) {
        if (out->capacity < 100 && !d_string_adjust_size(out, 100))
            return 0;   // memory error already reported
        // The longest text is 13 characters, the prefix and ten digits, so it fits the 100 bytes
        // ensured above and the returned length is exact.
        out->length = static_cast<uint64_t>(snprintf(out->buff, out->capacity, "__c%" PRIu32, n));
        return 1;
    }
    return getDString_alph_o(t->alph, out, static_cast<uint32_t>(static_cast<int64_t>(n) - t->offset));
}

int writeO_alph_i(alph_o *a, FILE *file)
{
    // The tag goes out twice, here in the kind header and again at the start of write_alph_i's
    // record. read_protocol_alph_i takes the first and read_alph_i the second.
    return write_file_type(file, ALPH_O_KIND_HEADER, static_cast<int32_t>(ALPH_LEGACY_INDEX)) &&
                   write_alph_i(file, table_of(a))
               ? 1
               : 0;
}

void rmO_alph_i(alph_o *a, int32_t owner)
{
    // The caller's owner applies to the shell; the table inside is released under tag 0, the one
    // it was created with.
    release_alph_o(a, owner, [](alph_o *shell) { rm_alph_i(table_of(shell), 0); });
}

int write_alph_i(FILE *file, const alph_i *table)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(table != nullptr))
        return 0;
    const int ok = qv_write_int32_t(file, static_cast<int32_t>(ALPH_LEGACY_INDEX)) &&
                   qv_write_int32_t(file, ALPH_I_VERSION) && qv_write_int32_t(file, table->offset) &&
                   write_alph_o(file, table->alph);
    return ok ? 1 : 0;
}

alph_i *read_alph_i(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0;
    int32_t version = 0;
    int32_t offset = 0;
    if (!qv_try_read_int32_t(file, &type)) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_record);
        return nullptr;
    }
    if (type != static_cast<int32_t>(ALPH_LEGACY_INDEX)) {
        pup_exeption(QV_ERR_ERROR, "Unknown file type\n");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &version)) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_record);
        return nullptr;
    }
    if (version != ALPH_I_VERSION) {
        pup_exeption(QV_ERR_ERROR, "Unknown version\n");
        return nullptr;
    }
    if (!qv_try_read_int32_t(file, &offset)) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_record);
        return nullptr;
    }
    // Read before the struct is allocated, so that a failure here leaves nothing to free.
    alph_o *inner = fsz_read_alph_o(file);
    if (inner == nullptr)
        return nullptr;   // the inner reader raised its error
    auto *t = static_cast<alph_i *>(qv_alloc0(sizeof(alph_i)));
    if (t == nullptr) {
        rm_alph_o(inner, 0);
        return nullptr;
    }
    t->offset = offset;
    t->alph = inner;
    add_count_alph_o(inner);
    return t;
}

alph_o *read_alph_o_alph_i(FILE *file)
{
    alph_i *t = read_alph_i(file);
    if (t == nullptr)
        return nullptr;
    alph_o *a = alph_i_to_alph_o(t);
    // No shell took over the table, so it is removed here, together with the inner table it holds.
    if (a == nullptr)
        rm_alph_i(t, 0);
    return a;
}

alph_o *read_protocol_alph_i(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t tag = 0;
    if (!qv_try_read_int32_t(file, &tag) || tag != static_cast<int32_t>(ALPH_LEGACY_INDEX)) {
        pup_exeption(QV_ERR_ERROR, "Unknown file type\n");
        return nullptr;
    }
    return read_alph_o_alph_i(file);
}

// ---------------------------------------------------------------------------------------
// The legacy word-table reader.

namespace {

// Limits an index to the kinds listed. Its own kind is named directly, the others go through the
// registry, and a listed kind without a registered reader ends in the same error as an unknown
// tag.
alph_o_reader index_reader_of(uint32_t tag)
{
    switch (tag) {
    case ALPH_LEGACY_INDEX:
        return read_alph_o_alph_i;
    case ALPH_DICTIONARY:
    case ALPH_WORD_SEQUENCE:
    case ALPH_CHAR:
    case ALPH_INT:
    case ALPH_FLOAT:
    case ALPH_HASH_STRING:
        if (const alph_o_kind *kind = find_alph_o_kind(tag); kind != nullptr && kind->reader != nullptr)
            return kind->reader;
        break;
    default:
        break;
    }
    QV_RAISE(QV_ERR_ERROR, "error read_alph_o :Unknwon alphabet type.");
    return nullptr;
}

}  // namespace

alph_o *read_i_alph_o(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    // The version is checked here for the index's own message; the shared framing reads
    // the record again from its start, so a stream that cannot go back is refused.
    const long start = ftell(file);
    // The marker is read only to reach the version behind it; read_alph_o_by sees both again after
    // the seek.
    int32_t marker = 0;
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &marker) || !qv_try_read_int32_t(file, &version)) {
        QV_RAISE(QV_ERR_ERROR, "%s", truncated_record);
        return nullptr;
    }
    if (version != ALPH_O_VERSION) {
        QV_RAISE_AT(kModule, 392, "read_alph_o", "Unknown version.\n");
        return nullptr;
    }
    // A failed ftell shows up only here, so a wrong version is reported first even on a stream
    // that cannot seek.
    if (start < 0 || fseek(file, start, SEEK_SET) != 0) {
        QV_RAISE(QV_ERR_ERROR, "Word table stream cannot be read again from its start.");
        return nullptr;
    }
    return read_alph_o_by(file, index_reader_of);
}
