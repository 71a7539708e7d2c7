// The QA context: building from passage lines, the passage elements, the file record and
// the search that tests every passage with one passage query.
#include "qvqa/qacontext/qacontext.h"

#include <algorithm>
#include <limits>
#include <new>

#include "qvqa/hquery.h"
#include "qvqa/hquery_match.h"
#include "qvqa/hterm_info/hterm_info.h"
#include "qvqa/htext.h"
#include "qvqa/qa_result.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"
#include "zade/hash_alph.h"
#include "zade/hash_string.h"

namespace {

const char kSource[] = "VXQV.qvqa.qacontext.qacontext";

// A macro rather than a function, so that __LINE__ and __func__ give the place that raises the
// error.
#define QACONTEXT_RAISE(...) pup_throw_exception_format(0, kSource, __LINE__, __func__, __VA_ARGS__)

// An element never has fewer words than its size, L and T.
constexpr uint32_t kElementHeadWords = 3;

// Encodes into a byte array first, so the stored order is little-endian whatever the machine's own
// order is. The append may throw bad_alloc, which add_htext_qacontext catches.
void put_word(std::string *data, uint32_t value)
{
    unsigned char bytes[4];
    qv_encode_le(bytes, value, 4);
    data->append(reinterpret_cast<const char *>(bytes), 4);
}

// Reads four bytes with no bounds check. Callers must have shown that byte + 4 lies within data,
// which is what element_holds does for a whole element.
uint32_t word_at(const std::string &data, uint64_t byte)
{
    return static_cast<uint32_t>(qv_decode_le(reinterpret_cast<const unsigned char *>(data.data()) + byte, 4));
}

// The element at offset, checked against the data: L and T through the out-pointers. False
// when it does not lie whole in the data, its size word disagrees with L and T, its local
// alphabet is not increasing or a local index is not below L.
bool element_holds(const std::string &data, uint64_t offset, uint32_t *nb_local, uint32_t *nb_tokens)
{
    const uint64_t length = data.size();
    // Comparing length - offset, after offset is known not to exceed length, keeps the subtraction
    // from wrapping below zero.
    if (offset > length || length - offset < 4 * kElementHeadWords)
        return false;
    const uint64_t size = word_at(data, offset);
    const uint64_t local = word_at(data, offset + 4);
    // L must be bounded before T is read, because the position of T depends on it. With size 32
    // there are 8 words, so L may be at most 5, and the word at offset + 8 + 4 * L is then inside
    // the element.
    if (size > length - offset || size < 4 * kElementHeadWords || local > size / 4 - kElementHeadWords)
        return false;
    const uint64_t tokens = word_at(data, offset + 8 + 4 * local);
    // Equality also rejects sizes that are not a multiple of 4. For L = 2 and T = 3 the size has
    // to be 4 * (3 + 2 + 3) = 32.
    if (size != 4 * (kElementHeadWords + local + tokens))
        return false;
    // Each id is compared with the one before it, so equal neighbours fail too: the local alphabet
    // holds distinct ids in rising order.
    for (uint64_t k = 1; k < local; ++k)
        if (word_at(data, offset + 8 + 4 * (k - 1)) >= word_at(data, offset + 8 + 4 * k))
            return false;
    // The indexes start after the size, L, the L ids and T. With L = 2 that is offset + 20. An
    // index equal to L is refused, since extract_htext_qacontext uses it directly as a subscript
    // into the local alphabet.
    const uint64_t first_index = offset + 12 + 4 * local;
    for (uint64_t k = 0; k < tokens; ++k)
        if (word_at(data, first_index + 4 * k) >= local)
            return false;
    *nb_local = static_cast<uint32_t>(local);
    *nb_tokens = static_cast<uint32_t>(tokens);
    return true;
}

// Gives back whatever parts are set and frees the record, without looking at count or owner. The
// null tests let build_qacontext and read_qacontext call it on a half-made context.
void release_parts(qacontext *qc)
{
    if (qc->terms != nullptr)
        rm_hterm_info(qc->terms);
    if (qc->alphabet != nullptr)
        rm_alph_o(qc->alphabet, 0);
    delete qc;
}

// Cuts one passage line at "/" and gives each segment its id; false when the alphabet refuses one.
bool ids_of_line(const char *line, uint64_t length, alph_o *alphabet, std::vector<uint32_t> *ids, std::string *segment)
{
    ids->clear();
    uint64_t start = 0;
    // The loop runs one step past the last character so that the segment after the last "/" is
    // emitted as well. "a//b" gives "a", "" and "b", and "a/" gives "a" and "".
    for (uint64_t k = 0; k <= length; ++k) {
        if (k < length && line[k] != '/')
            continue;
        segment->assign(line + start, k - start);
        const uint32_t id = inAddString_alph_o(alphabet, segment->c_str());
        if (id == QV_NONE)
            return false;
        ids->push_back(id);
        start = k + 1;
    }
    return true;
}

}  // namespace

qacontext *init_qacontext()
{
    auto *qc = new (std::nothrow) qacontext{};
    return qc;
}

void rm_qacontext(qacontext *qc, int32_t owner)
{
    // An owner of 0 in the record lets any caller release it; otherwise a caller with another
    // owner leaves it untouched.
    if (qc == nullptr || (qc->owner != 0 && qc->owner != owner))
        return;
    // A new context has count 0, so its first release frees it. A count of 2 goes down to 1, and
    // the release after that frees.
    if (qc->count > 1) {
        --qc->count;
        return;
    }
    release_parts(qc);
}

// Appends one element and its offset so that offsets, data, nb_passages and data_length stay in
// step. Local ids 7 and 9 with local indexes 0, 1, 0 become the words 32, 2, 7, 9, 3, 0, 1, 0. The
// ids are stored in the order given, so they must already be increasing or read_qacontext will
// refuse the saved file.
int add_htext_qacontext(qacontext *qc, const htext *t)
{
    if (qc == nullptr || t == nullptr || t->local_index.size() != t->terms.size())
        return 0;
    const uint64_t local = t->local_alphabet.size();
    const uint64_t tokens = t->terms.size();
    const uint64_t bytes = 4 * (kElementHeadWords + local + tokens);
    // Lengths and offsets are written as int32, so the data may not grow past that range. Since
    // this test holds for each append, the subtraction does not go below zero.
    if (bytes > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) - qc->data.size())
        return 0;
    const std::size_t old_length = qc->data.size();
    try {
        qc->offsets.push_back(static_cast<uint32_t>(old_length));
        // Reserving the whole element first means that later appends have no need to grow the
        // buffer.
        qc->data.reserve(old_length + bytes);
        put_word(&qc->data, static_cast<uint32_t>(bytes));
        put_word(&qc->data, static_cast<uint32_t>(local));
        for (uint32_t term : t->local_alphabet)
            put_word(&qc->data, term);
        put_word(&qc->data, static_cast<uint32_t>(tokens));
        for (uint32_t index : t->local_index)
            put_word(&qc->data, index);
    } catch (const std::bad_alloc &) {
        // nb_passages is not raised until the element is complete, so it still gives the old
        // number of offsets. Resizing to it drops the new offset whether or not the push_back went
        // through.
        qc->data.resize(old_length);
        qc->offsets.resize(static_cast<std::size_t>(qc->nb_passages));
        return 0;
    }
    qc->nb_passages++;
    qc->data_length = static_cast<int32_t>(qc->data.size());
    return 1;
}

// Reads line by line, with each line going through ids_of_line, flat_text_to_htext and
// add_htext_qacontext. The first failure in that chain ends the reading and releases the whole
// context.
qacontext *build_qacontext(FILE *file, alph_o *alphabet, hterm_info *h)
{
    if (file == nullptr)
        return nullptr;
    qacontext *qc = init_qacontext();
    if (qc == nullptr)
        return nullptr;
    if (alphabet == nullptr) {
        // Id mapping: passages are shown and answers spelled through the alphabet.
        hash_string *table = init_hash_string(QACONTEXT_ALPHABET_BUCKETS, 0);
        // The alphabet is assigned inside the condition, after id mapping has been accepted. If
        // any of the three steps fails, the alphabet has no use counted yet, so the table is freed
        // directly.
        if (table == nullptr || set_id_mapping_hash_string(table) != 1 ||
            (alphabet = hash_string_to_alph_o(table)) == nullptr) {
            free_hash_string(table);
            release_parts(qc);
            return nullptr;
        }
    }
    // The use is counted before the pointer is stored in the context. From here on release_parts
    // gives back exactly that use on each failure path, whether the alphabet was passed in or made
    // above.
    add_count_alph_o(alphabet);
    qc->alphabet = alphabet;
    if (h == nullptr) {
        h = init_default_hterm_info(alphabet);
        if (h == nullptr) {
            release_parts(qc);
            return nullptr;
        }
    }
    // Counted for the same reason as the alphabet: release_parts drops one use, and a table passed
    // by the caller keeps the caller's own.
    h->count++;
    qc->terms = h;

    d_string *line = init_d_string(1024);
    htext *t = init_htext();
    bool ok = line != nullptr && t != nullptr;
    try {
        // Declared outside the loop so that the buffers are reused from line to line.
        std::vector<uint32_t> ids;
        std::string segment;
        // ok is tested first, so no further line is read after a failure and d_string_fgets is not
        // reached with a null line.
        while (ok && d_string_fgets(line, file)) {
            const uint64_t length = last_c_d_string(line);
            if (length == 0)
                continue;
            ok = ids_of_line(get_buff_d_string(line), length, alphabet, &ids, &segment) &&
                 flat_text_to_htext(t, ids.data(), static_cast<uint32_t>(ids.size()), h) == 1 &&
                 add_htext_qacontext(qc, t) == 1;
        }
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    rm_htext(t, 0);
    free_d_string(line);
    if (!ok) {
        release_parts(qc);
        return nullptr;
    }
    return qc;
}

// Record layout (little-endian):
//   int32   type          2938783
//   int32   version       1
//   the alphabet record (write_alph_o), the passage-term table (write_hterm_info)
//   int32   N             passages
//   N × int32             byte offset of each passage's element
//   int32   length        bytes of passage data
//   length bytes          the elements (see qacontext.h)
int write_qacontext(FILE *file, const qacontext *qc)
{
    // The number of offsets written has to equal the N written before them, or a reader would take
    // offsets for the data length. A context straight from init_qacontext is refused, having no
    // alphabet or table.
    if (file == nullptr || qc == nullptr || qc->alphabet == nullptr || qc->terms == nullptr ||
        qc->offsets.size() != static_cast<std::size_t>(qc->nb_passages))
        return 0;
    if (!qv_write_int32_t(file, QACONTEXT_FILE_TYPE) || !qv_write_int32_t(file, QACONTEXT_VERSION) ||
        !write_alph_o(file, qc->alphabet) || !write_hterm_info(file, qc->terms) ||
        !qv_write_int32_t(file, qc->nb_passages))
        return 0;
    for (uint32_t offset : qc->offsets)
        if (!qv_write_int32_t(file, static_cast<int32_t>(offset)))
            return 0;
    if (!qv_write_int32_t(file, static_cast<int32_t>(qc->data.size())))
        return 0;
    return std::fwrite(qc->data.data(), 1, qc->data.size(), file) == qc->data.size() ? 1 : 0;
}

// Reads the parts in the order write_qacontext puts them and stops at the first that fails,
// releasing what was read so far. Since each element is checked before the context is returned,
// searches start from offsets known to lie inside the data.
qacontext *read_qacontext(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0;
    if (!qv_try_read_int32_t(file, &type) || type != QACONTEXT_FILE_TYPE) {
        QACONTEXT_RAISE("%s", "Incorrect file type");
        return nullptr;
    }
    int32_t version = 0;
    if (!qv_try_read_int32_t(file, &version) || version != QACONTEXT_VERSION) {
        QACONTEXT_RAISE("%s", "Unknown version");
        return nullptr;
    }
    qacontext *qc = init_qacontext();
    if (qc == nullptr)
        return nullptr;
    // The sub-readers report what they find wrong, though not always a record cut short.
    qc->alphabet = read_alph_o(file);
    if (qc->alphabet == nullptr) {
        if (std::feof(file))
            QACONTEXT_RAISE("%s", "Truncated QA context.");
        release_parts(qc);
        return nullptr;
    }
    // Taken as soon as the alphabet is there, so that release_parts has a matching use to give
    // back if a later part fails.
    add_count_alph_o(qc->alphabet);
    qc->terms = read_hterm_info(file);
    if (qc->terms == nullptr) {
        if (std::feof(file))
            QACONTEXT_RAISE("%s", "Truncated QA context.");
        release_parts(qc);
        return nullptr;
    }
    qc->terms->count++;

    // Counts come from the file: check them against what is left before allocating. The
    // remaining-bytes check reports an announced size that is not there itself.
    int32_t nb = 0;
    int32_t length = 0;
    // Set when the failure needs no truncation error, so that one fault does not raise two errors.
    bool reported = false;
    bool ok = qv_try_read_int32_t(file, &nb) && nb >= 0;
    // Four bytes are needed for each offset. The product is made in 64 bits because 4 * nb can
    // pass the int32 range.
    if (ok && !qv_check_remaining_bytes(file, 4 * static_cast<uint64_t>(nb), "QA context offsets"))
        ok = false, reported = true;
    try {
        if (ok) {
            qc->offsets.resize(static_cast<std::size_t>(nb));
            for (int32_t k = 0; ok && k < nb; ++k) {
                int32_t offset = 0;
                ok = qv_try_read_int32_t(file, &offset);
                // A negative offset becomes a large unsigned one: -1 turns into 4294967295, beyond
                // any length an int32 can announce, so element_holds refuses it below.
                qc->offsets[static_cast<std::size_t>(k)] = static_cast<uint32_t>(offset);
            }
        }
        ok = ok && qv_try_read_int32_t(file, &length) && length >= 0;
        if (ok && !qv_check_remaining_bytes(file, static_cast<uint64_t>(length), "QA context data"))
            ok = false, reported = true;
        if (ok) {
            qc->data.resize(static_cast<std::size_t>(length));
            ok = std::fread(qc->data.data(), 1, qc->data.size(), file) == qc->data.size();
        }
    } catch (const std::bad_alloc &) {
        ok = false;
        reported = true;   // no memory: nothing wrong with the file
    }
    if (!ok) {
        if (!reported)
            QACONTEXT_RAISE("%s", "Truncated QA context.");
        release_parts(qc);
        return nullptr;
    }
    qc->nb_passages = nb;
    qc->data_length = length;
    // Each element is checked on its own from its offset. Nothing here requires the elements to be
    // adjacent or in passage order.
    for (int32_t k = 0; k < nb; ++k) {
        uint32_t local = 0;
        uint32_t tokens = 0;
        if (!element_holds(qc->data, qc->offsets[static_cast<std::size_t>(k)], &local, &tokens)) {
            QACONTEXT_RAISE("Corrupt QA context: passage %d.", k);
            release_parts(qc);
            return nullptr;
        }
    }
    return qc;
}

int save_qacontext(const char *path, const qacontext *qc)
{
    FILE *file = path != nullptr ? std::fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    set_binary_mode_file_cookies(file);
    // The type is written twice, once by the file header and once by write_qacontext at the start
    // of its record. load_qacontext and read_qacontext each check their own copy.
    const int ok = write_file_type(file, 1, QACONTEXT_FILE_TYPE) && write_qacontext(file, qc);
    // The close comes first in the condition so that it runs even after a failed write. Its result
    // counts because buffered bytes may not reach the disk until then.
    return p_fclose(file) == 0 && ok ? 1 : 0;
}

qacontext *load_qacontext(const char *path)
{
    FILE *file = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (file == nullptr) {
        QACONTEXT_RAISE("Unable to open %s.", path != nullptr ? path : "");
        return nullptr;
    }
    set_binary_mode_file_cookies(file);
    int32_t version = 0;
    if (read_file_type(file, &version) != QACONTEXT_FILE_TYPE) {
        // Closed before raising, since an error that leaves the function by a throw would
        // otherwise skip the close.
        p_fclose(file);
        QACONTEXT_RAISE("Incorrect file type in %s.", path);
        return nullptr;
    }
    qacontext *qc = read_qacontext(file);
    p_fclose(file);
    return qc;
}

// The alphabet pointer is set without counting a use. The record can be reused for many passages,
// as match_hquery_qacontext and display_qacontext do.
htext *get_htext_for_qacontext(const qacontext *qc)
{
    htext *t = init_htext();
    if (t != nullptr && qc != nullptr)
        t->alphabet = qc->alphabet;
    return t;
}

int extract_htext_qacontext(htext *t, uint32_t i, const qacontext *qc, const hterm_info *h)
{
    if (t == nullptr || qc == nullptr || qc->nb_passages < 0 || i >= static_cast<uint32_t>(qc->nb_passages) ||
        i >= qc->offsets.size())
        return 0;
    const uint64_t offset = qc->offsets[i];
    uint32_t local = 0;
    uint32_t tokens = 0;
    // Checked again on each extraction, so contexts built in memory get the same test as loaded
    // ones before any index is followed.
    if (!element_holds(qc->data, offset, &local, &tokens))
        return 0;
    try {
        t->local_alphabet.resize(local);
        t->local_index.resize(tokens);
        t->terms.resize(tokens);
        // These three are assigned rather than resized: t may still hold values from the passage
        // before, and update_term_in_htext is to start from zeros.
        t->content.assign(tokens, 0);
        t->skip.assign(tokens, 0);
        t->skip_count.assign(tokens, 0);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    for (uint32_t k = 0; k < local; ++k)
        t->local_alphabet[k] = word_at(qc->data, offset + 8 + 4 * static_cast<uint64_t>(k));
    const uint64_t first_index = offset + 12 + 4 * static_cast<uint64_t>(local);
    for (uint32_t k = 0; k < tokens; ++k) {
        t->local_index[k] = word_at(qc->data, first_index + 4 * static_cast<uint64_t>(k));
        // Rebuilds the global term from its local index. With local ids 7 and 9 and indexes 0, 1,
        // 0 the terms are 7, 9, 7.
        t->terms[k] = t->local_alphabet[t->local_index[k]];
    }
    t->folded.clear();
    t->nb_local_terms = local;
    t->nb_tokens = tokens;
    // Runs after the terms and both counts are in place, since the update works on token k of the
    // record as it then stands.
    for (uint32_t k = 0; k < tokens; ++k)
        update_term_in_htext(t, k, h);
    t->doc = static_cast<int32_t>(i);
    t->context = 0;
    // Clears what an earlier use of t may have left, so that no passage bounds, packed data or
    // text of another passage stay attached.
    t->passage1 = t->passage2 = t->passage3 = 0;
    t->packed = nullptr;
    t->packed_size = 0;
    t->text = nullptr;
    return 1;
}

hquery *get_hquery_qacontext(const qacontext *qc)
{
    hquery *q = init_hquery();
    if (q != nullptr && qc != nullptr)
        set_alphabet_hquery(q, qc->alphabet);
    return q;
}

// Uses one passage record and one match record for the whole scan, refilling them for each
// passage. A failed extraction, match or merge ends the scan, but the results merged so far are
// still ranked before 0 is returned.
int match_hquery_qacontext(qa_result *r, const hquery *q, const qacontext *qc, hquery_match_engine *e)
{
    if (r == nullptr || q == nullptr || qc == nullptr)
        return 0;
    clear_qa_result(r);
    htext *t = get_htext_for_qacontext(qc);
    ht_result *ht = init_ht_result();
    // own stays null when the caller passes an engine, so the release at the end leaves the
    // caller's engine alone.
    hquery_match_engine *own = e == nullptr ? init_hquery_match_engine() : nullptr;
    hquery_match_engine *engine = e != nullptr ? e : own;
    bool ok = t != nullptr && ht != nullptr && engine != nullptr;
    if (ok)
        ht->result = nullptr;   // the passage's last match is merged here, not by the walk
    for (int32_t i = 0; ok && i < qc->nb_passages; ++i) {
        if (extract_htext_qacontext(t, static_cast<uint32_t>(i), qc, qc->terms) != 1) {
            ok = false;
            break;
        }
        const int matched = match_hquery_htext(ht, q, t, engine);
        // A negative value is an error and stops the scan, 0 means no match and leaves r as it is,
        // and 1 is the case that is merged.
        if (matched < 0)
            ok = false;
        else if (matched == 1)
            ok = update_qa_result(r, ht) == 1;
    }
    if (sort_qa_result(r) != 1)
        ok = false;
    rm_hquery_match_engine(own);
    rm_ht_result(ht, 0);
    rm_htext(t, 0);
    return ok ? 1 : 0;
}

int display_qacontext(FILE *out, const qacontext *qc)
{
    if (out == nullptr || qc == nullptr)
        return 0;
    if (std::fprintf(out, "QACONTEXT: %d ELEMENTS\n", qc->nb_passages) < 0)
        return 0;
    htext *t = get_htext_for_qacontext(qc);
    if (t == nullptr)
        return 0;
    bool ok = true;
    for (int32_t i = 0; ok && i < qc->nb_passages; ++i)
        ok = extract_htext_qacontext(t, static_cast<uint32_t>(i), qc, qc->terms) == 1 && display_htext(out, t) == 1;
    rm_htext(t, 0);
    // The flush pushes out buffered text, so that a stream error shows up in the return value
    // instead of after the call.
    return ok && std::fflush(out) == 0 && std::ferror(out) == 0 ? 1 : 0;
}
