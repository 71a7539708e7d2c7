// c_mdic: the Chinese segmentation dictionary's record, its members and its stored body.
#include "qvcjk/chinese/c_mdic.h"

#include <cstring>

#include "qvcjk/dic_walk.h"
#include "qvcjk/u_classifier.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_ustring.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// Holds a Chinese segmentation dictionary as one use-counted record and moves it to and from a
// stream. Building from parts and reading from a stream both start with a zeroed record, attach
// the word automaton and derive the first-step index from it. Counted members are attached through
// replace_member, which takes the record's use of each, and rm_c_mdic gives those uses back at the
// last release. The writer and the reader follow one sequence: automaton, string count, strings,
// then the frequency, compound, normalisation and tokenizer members. A change to that order on one
// side must be made on the other as well.
const char kCorrupt[] = "Corrupt Chinese dictionary: %s";
const char kUnstorable[] = "Info string %u cannot be stored: %s";

constexpr uint16_t kLineFeed = 0x000A;
constexpr uint16_t kCarriageReturn = 0x000D;
constexpr uint16_t kByteOrderMark = 0xFEFF;
constexpr uint16_t kSwappedMark = 0xFFFE;
constexpr uint32_t kFirstInfoRoom = 1024;   // pointers first allocated for the info table

// Frees the first n strings and then the table. n must count filled slots only, because slots
// added by a growing qv_realloc hold no valid pointer until a string is stored there.
void free_infos(d_ustring **infos, uint32_t n)
{
    if (infos == nullptr)
        return;
    for (uint32_t k = 0; k < n; k++)
        free_d_ustring(infos[k]);
    qv_free(infos);
}

// A copy of the string into a new string of the usual room; null without memory.
d_ustring *copy_info(const d_ustring *source)
{
    d_ustring *s = init_d_ustring(C_MDIC_INFO_ROOM);
    if (s == nullptr)
        return nullptr;
    // A null or empty source skips the copy and yields an empty string, so its entry keeps its
    // index. A zero from the copy means failure, and the new string is freed rather than returned
    // half made.
    if (source != nullptr && source->length > 0 && strncpy_d_ustring(s, source->buff, source->length) == 0) {
        free_d_ustring(s);
        return nullptr;
    }
    return s;
}

// Puts object in the slot and moves one use along with it; a null object just empties the slot.
// Works for any member type with a count field, given the matching release function.
template <typename Member, typename Release>
void replace_member(Member **slot, Member *object, Release release, int32_t owner)
{
    // Attaching the object already held changes nothing. Without this exit the count would rise
    // and fall for no effect.
    if (*slot == object)
        return;
    // The new use is taken and the slot updated before the old object is released, so the slot
    // does not point at a released object at any moment.
    if (object != nullptr)
        take_shared_use(object->count);
    Member *previous = *slot;
    *slot = object;
    if (previous != nullptr)
        release(previous, owner);
}

void release_classifier(u_classifier *u, int32_t owner)
{
    rm_u_classifier(u, owner);
}
void release_tokenizer(tokenizer_o *tk, int32_t owner)
{
    rm_tokenizer_o(tk, owner);
}
// Automata are released without an owner tag; the unused parameter gives this the same shape as
// the other release functions, as replace_member requires.
void release_fso(fso *f, int32_t)
{
    rm_fsobject(f);
}

// ------------------------------------------------------------------- body writing

// Why the string would not read back as itself, or null when it would.
const char *unstorable_reason(const d_ustring *s)
{
    // The reader skips empty lines, so an empty string would vanish and each later string would
    // move down one index, leaving entry values k + 2 naming the wrong info.
    if (s == nullptr || s->length == 0)
        return "it is empty";
    for (uint32_t i = 0; i < s->length; i++) {
        const uint16_t c = s->buff[i];
        if (c == kLineFeed || c == kCarriageReturn)
            return "it holds a line end";
        if (c == kByteOrderMark || c == kSwappedMark || c == D_USTRING_END_OF_STREAM)
            return "it holds a byte-order mark or U+FFFF";
        if (c == 0)
            return "it holds U+0000";
    }
    return nullptr;
}

bool write_info(FILE *file, const d_ustring *s)
{
    // High byte first, whatever the machine: one buffer per string, one write.
    unsigned char local[512];
    // The extra unit is the closing line feed. A string of 255 units needs 2 * 256 = 512 bytes and
    // still fits the local buffer; one of 256 needs 514 and goes to the heap. The sum is done in
    // 64 bits so that a long length cannot wrap.
    const uint64_t bytes = 2 * (uint64_t{s->length} + 1);
    unsigned char *out = bytes <= sizeof local ? local : static_cast<unsigned char *>(qv_alloc(bytes));
    if (out == nullptr)
        return false;
    for (uint32_t i = 0; i < s->length; i++) {
        // U+4E2D, for example, is stored as the bytes 4E 2D.
        out[2 * i] = static_cast<unsigned char>(s->buff[i] >> 8);
        out[2 * i + 1] = static_cast<unsigned char>(s->buff[i] & 0xFF);
    }
    out[2 * s->length] = 0;
    out[2 * s->length + 1] = static_cast<unsigned char>(kLineFeed);
    const bool ok = fwrite(out, 1, bytes, file) == bytes;
    if (out != local)
        qv_free(out);
    return ok;
}

// Writes the absent tag alone for a null list, otherwise the list's tag and then its body. The tag
// is written in either case, since the reader expects one for each member.
bool write_classifier_member(FILE *file, const u_classifier *u)
{
    if (u == nullptr)
        return qv_write_int32_t(file, C_MDIC_ABSENT_TAG) != 0;
    return qv_write_int32_t(file, C_MDIC_CLASSIFIER_TAG) != 0 && write_u_classifier(file, u) != 0;
}

bool write_tokenizer_member(FILE *file, tokenizer_o *tk)
{
    if (tk == nullptr)
        return qv_write_int32_t(file, C_MDIC_ABSENT_TAG) != 0;
    return qv_write_int32_t(file, C_MDIC_TOKENIZER_TAG) != 0 && write_tokenizer_o(tk, file) == 1;
}

// ------------------------------------------------------------------- body reading

// The member tag: 1 present, 0 absent (any value but the member's own tag), -1 after the
// corruption error when the stream ends before the tag.
int read_member_tag(FILE *file, int32_t present, const char *what)
{
    int32_t tag = 0;
    // A stream that ends here is an error and not an absent member, because the writer stores a
    // tag even for a null member.
    if (qv_try_read_int32_t(file, &tag) == 0) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, what);
        return -1;
    }
    return tag == present ? 1 : 0;
}

// Reads one optional list into its slot. True covers both a list read and a list marked absent,
// which leaves the slot as it was; false means the whole dictionary read must fail.
bool read_classifier_member(FILE *file, c_mdic *dic, u_classifier **slot, const char *what)
{
    const int tag = read_member_tag(file, C_MDIC_CLASSIFIER_TAG, what);
    // Turns the three-way tag result into success or failure: 0 (absent) returns true, -1 (stream
    // ended) returns false.
    if (tag <= 0)
        return tag == 0;
    u_classifier *u = read_u_classifier(file);
    if (u == nullptr)
        return false;
    replace_member(slot, u, release_classifier, dic->owner);
    return true;
}

bool read_tokenizer_member(FILE *file, c_mdic *dic)
{
    const int tag = read_member_tag(file, C_MDIC_TOKENIZER_TAG, "the English tokenizer tag is missing");
    if (tag <= 0)
        return tag == 0;
    tokenizer_o *tk = universal_read_tokenizer_o(file);
    if (tk == nullptr)
        return false;
    replace_member(&dic->engl, tk, release_tokenizer, dic->owner);
    return true;
}

// Info strings into dic->infos. The count comes from the file: every string takes at least
// four bytes, and the table grows with the strings actually read, never to the count at once.
bool read_infos(FILE *file, c_mdic *dic, uint32_t n)
{
    const int64_t left = qv_remaining_bytes(file);
    // Refuses an impossible count before anything is allocated. A stored count of -1 arrives as
    // 4294967295 and would need about 17 thousand million bytes. When the remaining size is
    // reported as negative, this check is passed over and the gradual growth below limits the
    // allocation.
    if (left >= 0 && uint64_t{n} * 4 > static_cast<uint64_t>(left)) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "more info strings announced than bytes left");
        return false;
    }
    uint32_t room = 0;
    // Declared outside the loop because a swapped byte-order mark met in one string applies to the
    // strings after it too.
    int32_t byte_order = 0;
    for (uint32_t k = 0; k < n; k++) {
        if (k == room) {
            // Doubles the room but stops at n. For n = 3000 the room goes 1024, 2048, 3000.
            // Comparing n - room with room, instead of 2 * room with n, keeps the doubling from
            // overflowing.
            const uint32_t grown = room == 0 ? (n < kFirstInfoRoom ? n : kFirstInfoRoom)
                                             : (n - room < room ? n : 2 * room);
            auto *infos = static_cast<d_ustring **>(qv_realloc(dic->infos, uint64_t{grown} * sizeof(d_ustring *)));
            if (infos == nullptr)
                return false;
            dic->infos = infos;
            room = grown;
        }
        d_ustring *s = init_d_ustring(C_MDIC_INFO_ROOM);
        if (s == nullptr)
            return false;
        // The string is stored and counted before it is read, so if the read then fails, rm_c_mdic
        // frees exactly the strings made so far, this one included.
        dic->infos[k] = s;
        dic->nb_infos = k + 1;
        if (d_ustring_fgets(s, file, &byte_order) == 0 || s->length == 0) {
            QV_RAISE(QV_ERR_ERROR, kCorrupt, "the info strings are cut short");
            return false;
        }
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Life cycle.

c_mdic *init_c_mdic()
{
    // Zeroed memory is what makes the record valid at once: null members, no strings, use count 0
    // and owner 0.
    return static_cast<c_mdic *>(qv_alloc0(sizeof(c_mdic)));
}

c_mdic *build_c_mdic(fso *words, d_ustring *const *infos, uint32_t n)
{
    if (QV_FAILED(infos != nullptr || n == 0))
        return nullptr;
    c_mdic *dic = init_c_mdic();
    if (dic == nullptr)
        return nullptr;
    if (n > 0) {
        dic->infos = static_cast<d_ustring **>(qv_alloc0(uint64_t{n} * sizeof(d_ustring *)));
        if (dic->infos == nullptr) {
            qv_free(dic);
            return nullptr;
        }
        for (uint32_t k = 0; k < n; k++) {
            dic->infos[k] = copy_info(infos[k]);
            if (dic->infos[k] == nullptr) {
                // Only the k strings before this one exist, so only those are freed.
                free_infos(dic->infos, k);
                qv_free(dic);
                return nullptr;
            }
        }
    }
    dic->walk = init_dic_walk_index(words);
    // A null index is a failure only when the automaton could have been indexed. For other
    // automata it is a normal result, and walks go on without an index.
    if (dic->walk == nullptr && dic_walk_indexable(words)) {
        free_infos(dic->infos, n);
        qv_free(dic);
        return nullptr;
    }
    dic->nb_infos = n;
    // Attaching words comes last, after every step that can fail, so the failure exits above need
    // not give back a use of the caller's automaton.
    replace_member(&dic->words, words, release_fso, 0);
    return dic;
}

void rm_c_mdic(c_mdic *dic, int32_t owner)
{
    if (dic == nullptr || dic->owner != owner)
        return;
    // Goes on only when the last use is dropped. A record fresh from init_c_mdic has count 0 and
    // is freed by its first release.
    if (!drop_shared_use(dic->count, true))
        return;
    free_infos(dic->infos, dic->nb_infos);
    free_dic_walk_index(dic->walk);
    rm_fsobject(dic->words);
    rm_u_classifier(dic->freq, owner);
    rm_u_classifier(dic->comp, owner);
    rm_u_classifier(dic->filter, owner);
    rm_u_classifier(dic->norm, owner);
    rm_tokenizer_o(dic->engl, owner);
    rm_fsobject(dic->freq_fso);
    qv_free(dic);
}

// ---------------------------------------------------------------------------------------
// Members.

void add_freq_info_c_mdic(c_mdic *dic, u_classifier *list)
{
    if (QV_FAILED(dic != nullptr))
        return;
    replace_member(&dic->freq, list, release_classifier, dic->owner);
}

void add_comp_info_c_mdic(c_mdic *dic, u_classifier *list)
{
    if (QV_FAILED(dic != nullptr))
        return;
    replace_member(&dic->comp, list, release_classifier, dic->owner);
}

void add_norm_info_c_mdic(c_mdic *dic, u_classifier *list)
{
    if (QV_FAILED(dic != nullptr))
        return;
    replace_member(&dic->norm, list, release_classifier, dic->owner);
}

void add_engl_info_c_mdic(c_mdic *dic, tokenizer_o *tokenizer)
{
    if (QV_FAILED(dic != nullptr))
        return;
    replace_member(&dic->engl, tokenizer, release_tokenizer, dic->owner);
}

// The frequency automaton is separate from the freq list: setting one leaves the other in place.
// It is not part of the stored body, so it must be attached again after a read.
void add_freq_fso_c_mdic(c_mdic *dic, fso *automaton)
{
    if (QV_FAILED(dic != nullptr))
        return;
    replace_member(&dic->freq_fso, automaton, release_fso, dic->owner);
}

// ---------------------------------------------------------------------------------------
// Stored body (layout in the header).

int write_c_mdic(FILE *file, const c_mdic *dic)
{
    if (QV_FAILED(file != nullptr && dic != nullptr && dic->words != nullptr))
        return 0;
    // The count goes before the strings because the reader relies on it to know where the strings
    // stop and the member tags begin.
    if (write_fso_stream(file, dic->words) == 0 || qv_write_int32_t(file, static_cast<int32_t>(dic->nb_infos)) == 0)
        return 0;
    for (uint32_t k = 0; k < dic->nb_infos; k++) {
        // Strings are checked one by one as they are written, so a refusal at string k leaves the
        // automaton, the count and k strings in the stream. The caller must discard that output.
        if (const char *reason = unstorable_reason(dic->infos[k])) {
            QV_RAISE(QV_ERR_ERROR, kUnstorable, k, reason);
            return 0;
        }
        if (!write_info(file, dic->infos[k]))
            return 0;
    }
    // The chain stops at the first failed write, and its order is the stored order.
    return write_classifier_member(file, dic->freq) && write_classifier_member(file, dic->comp) &&
                   write_classifier_member(file, dic->norm) && write_tokenizer_member(file, dic->engl)
               ? 1
               : 0;
}

c_mdic *read_c_mdic(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    c_mdic *dic = init_c_mdic();
    if (dic == nullptr)
        return nullptr;
    bool ok = false;
    if (fso *words = read_fsobject(file)) {
        replace_member(&dic->words, words, release_fso, 0);
        dic->walk = init_dic_walk_index(dic->words);
        // Without memory for the index (the allocator has raised it) the read fails.
        int32_t n = 0;
        if (dic->walk != nullptr || !dic_walk_indexable(dic->words)) {
            if (qv_try_read_int32_t(file, &n) == 0)
                QV_RAISE(QV_ERR_ERROR, kCorrupt, "the info count is missing");
            else
                ok = read_infos(file, dic, static_cast<uint32_t>(n));
        }
    }
    // Short-circuiting matters here: after a failure the stream position is no longer known to be
    // at a tag, so no later member may be read.
    ok = ok && read_classifier_member(file, dic, &dic->freq, "the frequency list tag is missing") &&
         read_classifier_member(file, dic, &dic->comp, "the compound list tag is missing") &&
         read_classifier_member(file, dic, &dic->norm, "the normalisation list tag is missing") &&
         read_tokenizer_member(file, dic);
    if (!ok) {
        // Passing the record's own owner makes the release match, and with count 0 it frees
        // whatever had been attached before the failure.
        rm_c_mdic(dic, dic->owner);
        return nullptr;
    }
    return dic;
}
