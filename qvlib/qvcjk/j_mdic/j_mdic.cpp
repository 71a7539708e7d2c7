// j_mdic: the Japanese dictionary record, its release and its three stored layouts.
#include "qvcjk/j_mdic/j_mdic.h"

#include <cstring>
#include <vector>

#include "qvcjk/dic_walk.h"
#include "qvcjk/euc/euc.h"
#include "qvcjk/u_classifier.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_ustring.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/tokenizer_o.h"

// Builds, loads, stores and releases the Japanese dictionary record. The public readers settle the
// layout version and hand over to read_version, which fills a zeroed record through read_body in
// stored order: EUC table, automaton, info strings, classifier slots, tokenizer slot. Each part is
// attached to the record as soon as it exists, so a failure at any point is undone by one
// rm_j_mdic call. write_j_mdic emits the newest layout in that same order, so a change to one side
// needs the matching change to the other. Errors are raised where they are found, and callers just
// pass the failure up.
#define J_MDIC_RAISE(function, ...)                                                                                 \
    pup_throw_exception_format(QV_ERR_ERROR, "qvcjk/j_mdic/j_mdic", __LINE__, (function), __VA_ARGS__)

namespace {

const char kTruncated[] = "Truncated J_MDIC: the file ends inside the dictionary\n";
const char kUnknownSlot[] = "Corrupt J_MDIC: unknown slot mark (%d)\n";
const char kInfoWhat[] = "J_MDIC info strings";
// read_body checks that this many bytes remain before it calls read_euc_table, so a file cut
// inside the table fails there.
constexpr uint64_t kEucBytes = 8 + 16 * static_cast<uint64_t>(EUC_TABLE_PAIRS);   // the table's fixed size

// The four classifier slots in file order.
u_classifier *j_mdic::*const kClassifiers[] = {&j_mdic::freq, &j_mdic::compound, &j_mdic::filter,
                                               &j_mdic::normalize};
// Indexed by version, so entry 0 is only a filler. The number is a prefix of kClassifiers: version
// 2 fills freq and compound and leaves filter and normalize null. Reordering kClassifiers would
// therefore change what older files load into.
constexpr int kSlotsOfVersion[] = {0, 0, 2, 4};   // classifier slots stored by versions 1, 2 and 3

void release_classifier(u_classifier *u)
{
    if (u != nullptr)
        rm_u_classifier(u, u->owner);
}

// Also serves half-filled records: nb_infos is set before the strings are made, so entries past
// the point of failure are still null and are passed to free_d_ustring as well.
void free_infos(j_mdic *d)
{
    if (d->infos != nullptr)
        for (uint32_t i = 0; i < d->nb_infos; i++)
            free_d_ustring(d->infos[i]);
    qv_free(d->infos);
    d->infos = nullptr;
    d->nb_infos = 0;
}

// ---------------------------------------------------------------------------------------
// Writing.

int write_info_strings(FILE *file, const j_mdic *d)
{
    if (!qv_write_int32_t(file, static_cast<int32_t>(d->nb_infos)))
        return 0;
    std::vector<unsigned char> bytes;   // one string's units, so that each string is one write
    for (uint32_t i = 0; i < d->nb_infos; i++) {
        const d_ustring *s = d->infos[i];
        // A null entry is stored with length 0, so it comes back from read_counted_infos as an
        // empty string, not as null.
        const uint32_t length = s != nullptr ? s->length : 0;
        bytes.resize(2 * static_cast<size_t>(length));
        for (uint32_t k = 0; k < length; k++) {
            // Bytes are split by hand so that the stored order does not depend on the machine:
            // unit 0x3042 is written as 42 30.
            bytes[2 * k] = static_cast<unsigned char>(s->buff[k] & 0xFF);
            bytes[2 * k + 1] = static_cast<unsigned char>(s->buff[k] >> 8);
        }
        if (!qv_write_int32_t(file, static_cast<int32_t>(length)) ||
            (length > 0 && fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()))
            return 0;
    }
    return 1;
}

int write_classifier_slot(FILE *file, const u_classifier *u)
{
    // A classifier without its cl part is stored as absent too, and such a slot reads back as
    // null.
    if (u == nullptr || u->cl == nullptr)
        return qv_write_int32_t(file, J_MDIC_ABSENT);
    return qv_write_int32_t(file, J_MDIC_CLASSIFIER_MARK) && write_u_classifier(file, u);
}

int write_tokenizer_slot(FILE *file, tokenizer_o *tk)
{
    if (tk == nullptr)
        return qv_write_int32_t(file, J_MDIC_ABSENT);
    return qv_write_int32_t(file, J_MDIC_TOKENIZER_MARK) && write_tokenizer_o(tk, file);
}

int write_euc_slot(FILE *file, const euc_table *euc)
{
    if (euc != nullptr)
        return write_euc_table(file, euc);
    // The layout has no empty EUC slot: an empty table stands for a missing one.
    euc_table *empty = init_euc_table();
    if (empty == nullptr)
        return 0;
    // The result is kept in a variable so that the temporary table is released whether or not the
    // write succeeded.
    const int ok = write_euc_table(file, empty);
    rm_euc_table(empty);
    return ok;
}

// ---------------------------------------------------------------------------------------
// Reading.

struct reader {
    FILE *file;
    const char *function;   // the routine named in errors
};

// Raises the truncation error itself, so callers only return failure and must not raise a second
// one.
bool read_word(const reader &r, int32_t *value)
{
    if (qv_try_read_int32_t(r.file, value))
        return true;
    J_MDIC_RAISE(r.function, kTruncated);
    return false;
}

// Room for n info strings, after checking that the file holds the bytes they need at least.
bool make_infos(const reader &r, j_mdic *d, uint32_t n, uint64_t needed)
{
    // The check comes before the allocation, so a corrupt count is refused instead of asking for a
    // huge array.
    if (!qv_check_remaining_bytes(r.file, needed, kInfoWhat))
        return false;
    // At least one entry is allocated even for n = 0, so a null result here means only that memory
    // ran out. The zeroed entries let rm_j_mdic run before all strings are read.
    d->infos = static_cast<d_ustring **>(qv_alloc0(sizeof(d_ustring *) * (n > 0 ? n : 1)));
    if (d->infos == nullptr)
        return false;
    d->nb_infos = n;
    return true;
}

// Counted strings: int32 L, then L units low byte first.
bool read_counted_infos(const reader &r, j_mdic *d)
{
    int32_t n = 0;
    if (!read_word(r, &n))
        return false;
    // A negative count turns into a very large one and is left to the size check: -1 becomes
    // 4294967295, which would need 17179869180 bytes for the length words alone.
    const auto count = static_cast<uint32_t>(n);
    if (!make_infos(r, d, count, 4 * static_cast<uint64_t>(count)))
        return false;
    std::vector<unsigned char> bytes;
    for (uint32_t i = 0; i < d->nb_infos; i++) {
        int32_t stored = 0;
        if (!read_word(r, &stored))
            return false;
        const auto length = static_cast<uint32_t>(stored);
        if (!qv_check_remaining_bytes(r.file, 2 * static_cast<uint64_t>(length), kInfoWhat))
            return false;
        // One unit more than the text, for the terminator set below; the length field does not
        // count it.
        d_ustring *s = init_d_ustring(length + 1);
        if (s == nullptr)
            return false;
        // Attached before its units are read, so that a short read further down still leaves the
        // string to be freed with the record.
        d->infos[i] = s;
        bytes.resize(2 * static_cast<size_t>(length));
        if (length > 0 && fread(bytes.data(), 1, bytes.size(), r.file) != bytes.size()) {
            J_MDIC_RAISE(r.function, kTruncated);
            return false;
        }
        for (uint32_t k = 0; k < length; k++)
            s->buff[k] = static_cast<uint16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8));
        s->buff[length] = 0;
        s->length = length;
    }
    return true;
}

// Text strings of the oldest layout: line feeds before a string are skipped; a string ends
// at a line feed, a carriage return or the end of the file.
bool read_text_infos(const reader &r, j_mdic *d)
{
    int32_t n = 0;
    // Every string but the last takes at least one unit (its text or its end).
    if (!read_word(r, &n))
        return false;
    const auto count = static_cast<uint32_t>(n);
    // A count of 3 asks for at least 4 bytes. The test for 0 keeps count - 1 from wrapping round
    // to 4294967295.
    if (!make_infos(r, d, count, 2 * static_cast<uint64_t>(count > 0 ? count - 1 : 0)))
        return false;
    int32_t order = 0;
    bool at_end = false;
    for (uint32_t i = 0; i < d->nb_infos; i++) {
        // The previous string was ended by the end of the file, yet the count calls for another
        // one.
        if (at_end) {
            J_MDIC_RAISE(r.function, kTruncated);
            return false;
        }
        d_ustring *s = init_d_ustring(16);
        if (s == nullptr)
            return false;
        d->infos[i] = s;
        uint16_t c = getunic_local(r.file, &order);
        // This also absorbs the second half of a CR LF pair, since a string stops at the CR: "A",
        // CR, LF, "B" gives "A" and "B". Blank lines made of line feeds alone are skipped as well
        // and yield no empty string.
        while (c == '\n')
            c = getunic_local(r.file, &order);
        if (c == D_USTRING_END_OF_STREAM) {
            J_MDIC_RAISE(r.function, kTruncated);   // the count names more strings than the file holds
            return false;
        }
        while (c != '\n' && c != '\r' && c != D_USTRING_END_OF_STREAM) {
            if (!d_ustring_add_char(s, c))
                return false;
            c = getunic_local(r.file, &order);
        }
        // Ending at the end of the file is accepted for the last string; the flag makes the next
        // round fail if there is one.
        at_end = c == D_USTRING_END_OF_STREAM;
    }
    return true;
}

// Three results are needed because an absent slot is a success that leaves the field null, while
// failed means that an error was already raised.
enum class slot_mark { absent, present, failed };

// The word that opens an optional slot: the absent mark, the slot's own mark, or an error.
slot_mark read_slot_mark(const reader &r, int32_t present)
{
    int32_t mark = 0;
    if (!read_word(r, &mark))
        return slot_mark::failed;
    if (mark == J_MDIC_ABSENT)
        return slot_mark::absent;
    if (mark != present) {
        J_MDIC_RAISE(r.function, kUnknownSlot, mark);
        return slot_mark::failed;
    }
    return slot_mark::present;
}

bool read_classifier_slot(const reader &r, u_classifier **place)
{
    const slot_mark mark = read_slot_mark(r, J_MDIC_CLASSIFIER_MARK);
    // Absent returns true with the place untouched, which is still null from init_j_mdic; failed
    // returns false.
    if (mark != slot_mark::present)
        return mark == slot_mark::absent;
    u_classifier *u = read_u_classifier(r.file);
    if (u == nullptr)
        return false;
    // Takes the record's own use of the classifier, which rm_j_mdic gives back through
    // release_classifier.
    u->count++;
    *place = u;
    return true;
}

bool read_tokenizer_slot(const reader &r, tokenizer_o **place)
{
    const slot_mark mark = read_slot_mark(r, J_MDIC_TOKENIZER_MARK);
    if (mark != slot_mark::present)
        return mark == slot_mark::absent;
    tokenizer_o *tk = universal_read_tokenizer_o(r.file);
    if (tk == nullptr)
        return false;
    // The record's use of the tokenizer, given back by rm_tokenizer_o in rm_j_mdic.
    add_count_tokenizer_o(tk);
    *place = tk;
    return true;
}

// Expects a version from 1 to 3, checked by the caller, because it indexes kSlotsOfVersion. On
// false the record may be partly filled and read_version releases it.
bool read_body(const reader &r, j_mdic *d, int32_t version)
{
    if (!qv_check_remaining_bytes(r.file, kEucBytes, "J_MDIC EUC table"))
        return false;
    d->euc = read_euc_table(r.file);
    if (d->euc == nullptr) {
        // The table's reader says nothing about a version it does not know.
        J_MDIC_RAISE(r.function, "Corrupt J_MDIC: its EUC table cannot be read\n");
        return false;
    }
    int32_t mark = 0;
    if (!read_word(r, &mark))
        return false;
    if (mark != J_MDIC_FSO_MARK) {
        J_MDIC_RAISE(r.function, "This version %d J_MDIC does not contain a dictionary FSOBJECT\n", version);
        return false;
    }
    d->dic = read_fsobject(r.file);
    if (d->dic == nullptr)
        return false;
    // A null index has two meanings: the automaton cannot be indexed, which is accepted, or memory
    // ran out. dic_walk_indexable tells them apart.
    d->walk = init_dic_walk_index(d->dic);
    if (d->walk == nullptr && dic_walk_indexable(d->dic))
        return false;   // no memory for the index
    if (!(version == 1 ? read_text_infos(r, d) : read_counted_infos(r, d)))
        return false;
    for (int slot = 0; slot < kSlotsOfVersion[version]; slot++)
        if (!read_classifier_slot(r, &(d->*kClassifiers[slot])))
            return false;
    // Versions 1 and 2 end here, with latin_tkzo left null.
    return version < 3 || read_tokenizer_slot(r, &d->latin_tkzo);
}

j_mdic *read_version(const reader &r, int32_t version)
{
    j_mdic *d = init_j_mdic();
    if (d == nullptr)
        return nullptr;
    if (!read_body(r, d, version)) {
        // The new record's count is 0, so this call really frees it, along with whatever read_body
        // had attached.
        rm_j_mdic(d);
        return nullptr;
    }
    return d;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle.

j_mdic *init_j_mdic()
{
    return static_cast<j_mdic *>(qv_alloc0(sizeof(j_mdic)));
}

j_mdic *build_j_mdic(fso *dic, d_ustring *const *strings, uint32_t count, euc_table *euc)
{
    if (QV_FAILED(strings != nullptr || count == 0))
        return nullptr;
    j_mdic *d = init_j_mdic();
    if (d == nullptr)
        return nullptr;
    d->infos = static_cast<d_ustring **>(qv_alloc0(sizeof(d_ustring *) * (count > 0 ? count : 1)));
    bool ok = d->infos != nullptr;
    if (ok)
        d->nb_infos = count;
    for (uint32_t i = 0; ok && i < count; i++) {
        const d_ustring *from = strings[i];
        const uint32_t length = from != nullptr ? from->length : 0;
        d->infos[i] = init_d_ustring(length + 1);
        ok = d->infos[i] != nullptr && (from == nullptr || strncpy_d_ustring(d->infos[i], from->buff, length));
    }
    if (ok) {
        // Made from the caller's automaton before any count is raised, so that a failure leaves
        // dic and euc exactly as they were passed in.
        d->walk = init_dic_walk_index(dic);
        ok = d->walk != nullptr || !dic_walk_indexable(dic);
    }
    if (!ok) {
        // The caller keeps its automaton and table: no use of them was taken yet.
        free_dic_walk_index(d->walk);
        free_infos(d);
        qv_free(d);
        return nullptr;
    }
    // Nothing can fail from here on, so the two uses are taken only for a record that is returned.
    d->dic = dic;
    if (dic != nullptr)
        dic->count++;
    d->euc = euc;
    if (euc != nullptr)
        euc->count++;
    return d;
}

void rm_j_mdic(j_mdic *d)
{
    if (d == nullptr)
        return;
    // The count holds the owners beyond the first: with a count of 2, two calls only lower it and
    // the third frees the record.
    if (d->count > 0) {
        d->count--;
        return;
    }
    free_infos(d);
    free_dic_walk_index(d->walk);
    rm_fsobject(d->dic);
    rm_euc_table(d->euc);
    for (u_classifier *j_mdic::*slot : kClassifiers)
        release_classifier(d->*slot);
    if (d->latin_tkzo != nullptr)
        rm_tokenizer_o(d->latin_tkzo, d->latin_tkzo->owner);
    qv_free(d);
}

// ---------------------------------------------------------------------------------------
// Files.

int write_j_mdic(FILE *file, const j_mdic *d)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(d != nullptr))
        return 0;
    // Tested before the first write, so a record without an automaton puts nothing into the file.
    if (d->dic == nullptr) {
        J_MDIC_RAISE("write_j_mdic", "The J_MDIC has no dictionary FSOBJECT to write\n");
        return 0;
    }
    // The chain runs left to right and stops at the first failure, so its order is the file order.
    // A failed write leaves the part already written in the file.
    if (!qv_write_int32_t(file, J_MDIC_FILE_TYPE) || !qv_write_int32_t(file, J_MDIC_VERSION) ||
        !write_euc_slot(file, d->euc) || !qv_write_int32_t(file, J_MDIC_FSO_MARK) ||
        !write_fso_stream(file, d->dic) || !write_info_strings(file, d))
        return 0;
    for (u_classifier *j_mdic::*slot : kClassifiers)
        if (!write_classifier_slot(file, d->*slot))
            return 0;
    return write_tokenizer_slot(file, d->latin_tkzo);
}

j_mdic *read_j_mdic(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    const reader r{file, "read_j_mdic"};
    int32_t first = 0;
    if (!read_word(r, &first))
        return nullptr;
    // A file that starts with 2 is taken as version 2 at once; one that starts with 252342356 and
    // then 3 is version 3. A negative first word skips the type test and is refused by the range
    // check.
    int32_t version = first;
    // Versions are small numbers: a larger first word is the type, then the version follows.
    if (first >= 100) {
        if (first != J_MDIC_FILE_TYPE) {
            J_MDIC_RAISE(r.function, "Incorrect file type (%d)\n", first);
            return nullptr;
        }
        if (!read_word(r, &version))
            return nullptr;
    }
    if (version < 1 || version > J_MDIC_VERSION) {
        J_MDIC_RAISE(r.function, "Unknown version (%d)\n", version);
        return nullptr;
    }
    return read_version(r, version);
}

j_mdic *read_j_mdic_new(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    const reader r{file, "read_j_mdic_new"};
    int32_t version = 0;
    // Reads without read_word, so that an empty or short file gives null without an error, just
    // like another version number. Errors in the body that follows are raised.
    if (!qv_try_read_int32_t(file, &version) || version != 1)
        return nullptr;
    return read_version(r, 1);
}

j_mdic *load_j_mdic(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        J_MDIC_RAISE("load_j_mdic", "Unable to open %s.", path);
        return nullptr;
    }
    int32_t first = 0;
    j_mdic *d = nullptr;
    // read_j_mdic goes on from where read_file_type leaves the stream, and it accepts either a
    // type word or a bare version there. The file is closed below on both branches.
    if (read_file_type(file, &first) != J_MDIC_FILE_TYPE)
        J_MDIC_RAISE("load_j_mdic", "Incorrect file type in %s.", path);
    else
        d = read_j_mdic(file);
    p_fclose(file);
    return d;
}
