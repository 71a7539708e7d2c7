// cspeller: life cycle, the correction of one word, the word-file check and the stored form
// of the white-space speller.
#include "zedaziz/cspeller/cspeller.h"

#include <cstring>

#include "qvfs/algo/fso_transduce.h"
#include "qvfs/algo/p_engine.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "zedaziz/speller/speller_scratch.h"

static const char kTruncated[] = "Truncated white-space speller\n";
static const char kCorrupt[] = "Corrupt white-space speller: %s\n";

// ------------------------------------------------------------------ life cycle

cspeller *init_cspeller()
{
    return static_cast<cspeller *>(qv_alloc0(sizeof(cspeller)));
}

cspeller *build_cspeller(at_dir_13 *words, fso *insertion, fso *extra, at_dir_13 *reversed)
{
    if (QV_FAILED(words != nullptr) || QV_FAILED(insertion != nullptr))
        return nullptr;
    cspeller *c = init_cspeller();
    if (c == nullptr)
        return nullptr;
    // An object rebuilt over an image (owner -1) belongs to the image: no use is taken.
    if (words->owner == 0)
        take_shared_use(words->count);
    if (insertion->owner == 0)
        take_shared_use(insertion->count);
    if (extra != nullptr && extra->owner == 0)
        take_shared_use(extra->count);
    if (reversed != nullptr && reversed->owner == 0)
        take_shared_use(reversed->count);
    c->words = words;
    c->insertion = insertion;
    c->extra = extra;
    c->reversed = reversed;
    return c;
}

void rm_cspeller(cspeller *c, int32_t owner)
{
    if (c == nullptr)
        return;
    if (!drop_shared_use(c->count, owner == c->owner))
        return;
    if (c->owner == -1) {
        // A record rebuilt in a region goes with the region (rm_offset_cspeller names it).
        if (c->words == nullptr || !c->words->in_region)
            rm_offset_cspeller(c, nullptr);
        return;
    }
    // Only the uses build_cspeller took are given back.
    for (at_dir_13 *list : {c->words, c->reversed})
        if (list != nullptr && list->owner == 0)
            rm_at_dir_13(list, 0);
    for (fso *f : {c->insertion, c->extra})
        if (f != nullptr && f->owner == 0)
            rm_fsobject(f);
    qv_free(c);
}

int is_insertion_transducer_cspeller(fso *f)
{
    if (f == nullptr || f->slots.spaceDim == nullptr || f->slots.getTransX == nullptr ||
        f->slots.freeTransX == nullptr || f->slots.firstTransLetX == nullptr || f->slots.labelX == nullptr ||
        f->slots.arrStateX == nullptr || f->slots.stateType == nullptr)
        return 0;
    return f->slots.spaceDim(f) >= 2 ? 1 : 0;
}

// ------------------------------------------------------------------ correction

int is_word_correct_cspeller(const char *word, const cspeller *c)
{
    if (QV_FAILED(word != nullptr) || QV_FAILED(c != nullptr) || QV_FAILED(c->words != nullptr))
        return 0;
    return isin_at_dir_13(word, c->words) != QV_NONE ? 1 : 0;
}

// Whether the bytes [from, to) of word are a listed word.
static bool listed_range(const at_dir_13 *words, const unsigned char *bytes, uint32_t from, uint32_t to)
{
    uint32_t base = 0;
    for (uint32_t i = from; i < to; i++)
        if ((base = transition_at_dir_13(words, base, bytes[i])) == QV_NONE)
            return false;
    return state_type_at_dir_13(words, base) != 0;
}

// out becomes word's first i bytes, a blank and the rest; 1, or 0 when memory ran out.
static int write_split(d_string *out, const char *word, uint32_t length, uint32_t i)
{
    return strncpy_d_string(out, word, i) && d_string_add_char(out, ' ') &&
                   fast_strncat_d_string(out, word + i, length - i)
               ? 1
               : 0;
}

int insert_white_space(d_string *out, const char *word, uint32_t length, const at_dir_13 *words)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(word != nullptr) || QV_FAILED(words != nullptr))
        return 0;
    if (length < 2 * CSPELLER_MIN_PART)
        return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(word);
    uint32_t base = 0;
    for (uint32_t i = 0; i + CSPELLER_MIN_PART <= length; i++) {
        if (i >= CSPELLER_MIN_PART && state_type_at_dir_13(words, base) != 0 && listed_range(words, bytes, i, length)) {
            return write_split(out, word, length, i);
        }
        base = transition_at_dir_13(words, base, bytes[i]);
        if (base == QV_NONE)
            return 0;
    }
    return 0;
}

int insert_white_space_old(d_string *out, const char *word, uint32_t length, const at_dir_13 *words,
                           const at_dir_13 *reversed, dl_tab *positions)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(word != nullptr) || QV_FAILED(words != nullptr) ||
        QV_FAILED(reversed != nullptr) || QV_FAILED(positions != nullptr))
        return 0;
    const auto *bytes = reinterpret_cast<const unsigned char *>(word);
    uint32_t recorded = 0, base = 0;
    for (uint32_t k = 1; k <= length; k++) {
        base = transition_at_dir_13(reversed, base, bytes[length - k]);
        if (base == QV_NONE)
            break;
        if (state_type_at_dir_13(reversed, base) != 0 &&
            set_at_dl_tab(positions, recorded++, static_cast<int32_t>(k)) == nullptr)
            return 0;
    }
    if (set_at_dl_tab(positions, recorded, static_cast<int32_t>(QV_END_OF_LIST)) == nullptr)
        return 0;
    base = 0;
    for (uint32_t i = 0; i < length; i++) {
        if (i >= CSPELLER_MIN_PART && state_type_at_dir_13(words, base) != 0)
            for (uint32_t r = 0; r < recorded; r++)
                if (static_cast<uint32_t>(get_at_dl_tab(positions, r)) == length - i)
                    return write_split(out, word, length, i);
        base = transition_at_dir_13(words, base, bytes[i]);
        if (base == QV_NONE)
            return 0;
    }
    return 0;
}

namespace {

// The scratch of one correction: the word the transducer reads and its output.
struct correction_scratch {
    pooled_string marked_word;
    pooled_string output;

    explicit correction_scratch(p_engine *pool) : marked_word(pool), output(pool) {}
    bool ok() const { return marked_word.get() != nullptr && output.get() != nullptr; }
    d_string *marked() const { return marked_word.get(); }
    d_string *transduced() const { return output.get(); }
};

// The n bytes at word with the byte at skip left out (skip n: none), then "#", into marked.
bool mark_word(d_string *marked, const char *word, uint32_t n, uint32_t skip)
{
    clear_d_string(marked);
    const uint32_t head = skip < n ? skip : n;
    if (!memcpy_d_string(marked, word, head))
        return false;
    if (skip < n && !memcat_d_string(marked, word + skip + 1, n - skip - 1))
        return false;
    return d_string_add_char(marked, CSPELLER_END_MARK) != 0;
}

// Runs the transducer over the marked word; on acceptance out becomes the word with the
// proposed bytes inserted. An output that is not one byte per input byte is no proposal.
int insert_by_transducer(d_string *out, fso *insertion, const correction_scratch &scratch)
{
    d_string *marked = scratch.marked();
    d_string *proposed = scratch.transduced();
    const char *input = get_buff_d_string(marked);
    const uint64_t n = last_c_d_string(marked);
    if (sequ_transduce_ascii_fso(proposed, input, insertion, 0, 1, nullptr) != static_cast<uint32_t>(CSPELLER_ACCEPTED))
        return 0;
    if (last_c_d_string(proposed) != n)
        return 0;
    const char *output = get_buff_d_string(proposed);
    clear_d_string(out);
    for (uint64_t i = 0; i < n; i++) {
        const char b = output[i];
        if (b != CSPELLER_NO_INSERTION && b != '\0' && !d_string_add_char(out, static_cast<unsigned char>(b)))
            return 0;
        // The end mark itself is never part of the correction.
        if (i + 1 < n && !d_string_add_char(out, static_cast<unsigned char>(input[i])))
            return 0;
    }
    return 1;
}

// The correction in out starts at offset 0.
int found(dl_tab *offsets)
{
    if (offsets != nullptr && set_at_dl_tab(offsets, 0, 0) == nullptr)
        return 0;
    return 1;
}

// The edits in their order; 1 with the correction in out.
int correct_in_order(d_string *out, dl_tab *offsets, const char *word, uint32_t n, const cspeller *c, p_engine *pool)
{
    // A proper name: the capitalised form is tried before any other edit.
    if (n > 0 && word[0] >= 'a' && word[0] <= 'z') {
        if (!strcpy_d_string(out, word))
            return 0;
        set_at_d_string(out, 0, word[0] - 'a' + 'A');
        if (isin_at_dir_13(get_buff_d_string(out), c->words) != QV_NONE)
            return found(offsets);
        clear_d_string(out);
    }
    correction_scratch scratch(pool);
    if (!scratch.ok())
        return 0;
    if (mark_word(scratch.marked(), word, n, n) && insert_by_transducer(out, c->insertion, scratch))
        return found(offsets);
    for (uint32_t i = 0; i < n; i++) {
        if (!mark_word(scratch.marked(), word, n, i))
            return 0;
        // Without its end mark the marked word is the deletion itself.
        d_string *deleted = scratch.marked();
        set_at_d_string(deleted, n - 1, '\0');
        if (isin_at_dir_13(get_buff_d_string(deleted), c->words) != QV_NONE) {
            if (!memcpy_d_string(out, get_buff_d_string(deleted), n - 1))
                return 0;
            return found(offsets);
        }
    }
    if (c->reversed != nullptr && insert_white_space(out, word, n, c->words))
        return found(offsets);
    for (uint32_t i = 0; i < n; i++)
        if (mark_word(scratch.marked(), word, n, i) && insert_by_transducer(out, c->insertion, scratch))
            return found(offsets);
    return 0;
}

}  // namespace

int suggest_correction_cspeller(d_string *out, dl_tab *offsets, void *unused, const char *word, const cspeller *c,
                                p_engine *pool)
{
    (void)unused;
    if (QV_FAILED(out != nullptr) || QV_FAILED(word != nullptr) || QV_FAILED(c != nullptr) ||
        QV_FAILED(c->words != nullptr) || QV_FAILED(c->insertion != nullptr))
        return 0;
    clear_d_string(out);
    const size_t length = strlen(word);
    if (length > UINT32_MAX - 2 * CSPELLER_MIN_PART) {   // positions and the end mark stay in 32 bits
        QV_RAISE(QV_ERR_ERROR, "Word too long for the white-space speller\n");
        return 0;
    }
    // An edit refused its scratch gives no answer: a later, worse edit must not stand in for
    // the one that could not be tried.
    const uint64_t refused = qv_refused_allocations();
    if (correct_in_order(out, offsets, word, static_cast<uint32_t>(length), c, pool) == 1 &&
        qv_refused_allocations() == refused)
        return 1;
    clear_d_string(out);
    return 0;
}

int check_words_file_cspeller(FILE *out, FILE *in, const cspeller *c)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(in != nullptr) || QV_FAILED(c != nullptr))
        return 0;
    d_string *correction = init_d_string(64);
    // One pool for the whole file: each word's correction reuses the scratch of the last.
    p_engine *pool = init_p_engine();
    if (correction == nullptr || pool == nullptr) {
        free_d_string(correction);
        rm_p_engine(pool, 0);
        return 0;
    }
    line_reader lines(in);
    bool ok = true;
    while (ok && lines.next()) {
        char *word = lines.text();
        word[strcspn(word, "\r\n")] = '\0';
        if (word[0] == '\0')
            continue;
        if (is_word_correct_cspeller(word, c)) {
            ok = fprintf(out, "IN: %s\n", word) >= 0;
            continue;
        }
        ok = fprintf(out, "OUT: %s\n", word) >= 0;
        if (ok && suggest_correction_cspeller(correction, nullptr, nullptr, word, c, pool) == 1)
            ok = fprintf(out, "-> %s,", get_buff_d_string(correction)) >= 0;
        ok = ok && fputs("\n", out) >= 0;
    }
    free_d_string(correction);
    rm_p_engine(pool, 0);
    return ok && fflush(out) == 0 ? 1 : 0;
}

// ------------------------------------------------------------------ stored form

int write_cspeller(FILE *file, const cspeller *c)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(c != nullptr) || QV_FAILED(c->words != nullptr) ||
        QV_FAILED(c->insertion != nullptr))
        return 0;
    if (!qv_write_int32_t(file, CSPELLER_TYPE) || !qv_write_int32_t(file, CSPELLER_VERSION))
        return 0;
    if (!write_at_dir_13(file, c->words) || !write_fso_stream(file, c->insertion))
        return 0;
    if (c->extra != nullptr) {
        if (!qv_write_int32_t(file, CSPELLER_EXTRA_TAG) || !write_fso_stream(file, c->extra))
            return 0;
    } else if (!qv_write_int32_t(file, static_cast<int32_t>(QV_NONE))) {
        return 0;
    }
    if (c->reversed != nullptr)
        return qv_write_int32_t(file, CSPELLER_REVERSED_TAG) && write_at_dir_13(file, c->reversed) ? 1 : 0;
    return qv_write_int32_t(file, static_cast<int32_t>(QV_NONE));
}

namespace {

// What the reader made so far; each part is freed unless handed to the speller.
struct cspeller_parts {
    at_dir_13 *words = nullptr;
    fso *insertion = nullptr;
    fso *extra = nullptr;
    at_dir_13 *reversed = nullptr;

    ~cspeller_parts()
    {
        rm_at_dir_13(words, 0);
        rm_fsobject(insertion);
        rm_fsobject(extra);
        rm_at_dir_13(reversed, 0);
    }
};

int read_word(FILE *file, int32_t *value)
{
    if (qv_try_read_int32_t(file, value))
        return 1;
    QV_RAISE(QV_ERR_ERROR, kTruncated);
    return 0;
}

// The tag before an optional part: 1 when the part follows, 0 when it is absent, -1 after
// the error of a truncated stream or another tag.
int read_part_tag(FILE *file, int32_t tag, const char *what)
{
    int32_t value = 0;
    if (!read_word(file, &value))
        return -1;
    if (value == tag)
        return 1;
    if (value == static_cast<int32_t>(QV_NONE))
        return 0;
    QV_RAISE(QV_ERR_ERROR, kCorrupt, what);
    return -1;
}

}  // namespace

cspeller *read_cspeller(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    if (!read_word(file, &type))
        return nullptr;
    if (type != CSPELLER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", static_cast<uint32_t>(type));
        return nullptr;
    }
    if (!read_word(file, &version))
        return nullptr;
    if (version != CSPELLER_VERSION_1 && version != CSPELLER_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    cspeller_parts parts;
    if ((parts.words = read_at_dir_13(file)) == nullptr || (parts.insertion = read_fsobject(file)) == nullptr)
        return nullptr;
    if (!is_insertion_transducer_cspeller(parts.insertion)) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "the insertion automaton is not a transducer");
        return nullptr;
    }
    if (version == CSPELLER_VERSION) {
        const int extra = read_part_tag(file, CSPELLER_EXTRA_TAG, "bad tag before the extra automaton");
        if (extra < 0 || (extra == 1 && (parts.extra = read_fsobject(file)) == nullptr))
            return nullptr;
        const int reversed = read_part_tag(file, CSPELLER_REVERSED_TAG, "bad tag before the reversed word list");
        if (reversed < 0 || (reversed == 1 && (parts.reversed = read_at_dir_13(file)) == nullptr))
            return nullptr;
    }
    cspeller *c = build_cspeller(parts.words, parts.insertion, parts.extra, parts.reversed);
    if (c == nullptr)
        return nullptr;
    // The speller's uses are the only ones now.
    parts.words = parts.reversed = nullptr;
    parts.insertion = parts.extra = nullptr;
    return c;
}

int save_cspeller(const char *path, const cspeller *c)
{
    if (QV_FAILED(path != nullptr) || QV_FAILED(c != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return 0;
    }
    int ok = write_file_type(file, 106, CSPELLER_TYPE) != 0 && write_cspeller(file, c) != 0;
    if (p_fclose(file) != 0)
        ok = 0;
    if (!ok)
        remove(path);   // a partial speller must never be read later
    return ok;
}

cspeller *load_cspeller(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    int32_t version = 0;
    const int32_t type = read_file_type(file, &version);
    cspeller *c = nullptr;
    if (type != CSPELLER_TYPE)
        QV_RAISE(QV_ERR_ERROR, "%s: incorrect file type (%u)\n", path, static_cast<uint32_t>(type));
    else
        c = read_cspeller(file);
    p_fclose(file);
    return c;
}
