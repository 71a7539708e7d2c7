// th_mdic: the Thai word dictionary: builder, whole-word look-up, file body, memory images
// and the kind's row in the registry of mdic_o.
#include "qvmrph/mdic_o/th_mdic.h"

#include <cstddef>
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/core/fso_image.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_serialized.h"
#include "qvmrph/mdic_o/mdic_o.h"
#include "qvmrph/mdic_o/mdic_o_image_parts.h"
#include "qvmrph/mdic_o/seg_mdic.h"
#include "qvmrph/mdic_o/seg_mdic_body.h"
#include "qvmrph/mdic_o/seg_mdic_build.h"
#include "qvmrph/mdic_o/seg_mdic_image.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/mem_image.h"
#include "qvstd/pup_exception.h"
#include "qvstd/temp_files.h"

namespace {

// Shared with the read helpers of mdic_o through kTexts, so their errors and the one fread_th_mdic
// raises itself read alike; %s takes the reason.
const char kCorrupt[] = "Corrupt Thai dictionary: %s";
const mdic_o_body_texts kTexts = {"Thai dictionary", kCorrupt};

}  // namespace

// The zeroed record is what lets free_th_mdic run on one that is only partly filled, as
// fread_th_mdic does when a later step fails.
th_mdic *init_th_mdic()
{
    auto *d = static_cast<th_mdic *>(qv_alloc0(sizeof(th_mdic)));
    if (d != nullptr)
        d->type = MDIC_O_THAI;
    return d;
}

// For records that own their parts, as built or read from a file. A record laid over a memory
// image goes to rm_offset_th_mdic instead, because its strings and lists lie in the image.
void free_th_mdic(th_mdic *d)
{
    if (d == nullptr)
        return;
    rm_fsobject(d->stem_fso);
    free_d_string(d->text);
    free_lists_mdic_o(d->entry_roots, d->nb_entries);
    free_lists_mdic_o(d->entry_tags, d->nb_entries);
    qv_free(d->entry_counts);
    qv_free(d);
}

// The wrapping mdic holds the record through its head: the record opens with the same two words.
static_assert(offsetof(th_mdic, type) == offsetof(mdic_o, type));
static_assert(offsetof(th_mdic, use_count) == offsetof(mdic_o, count));

mdic *init_mdic_th_mdic(th_mdic *d)
{
    if (QV_FAILED(d != nullptr))
        return nullptr;
    return wrap_mdic_o(reinterpret_cast<mdic_o *>(d), MDIC_O_THAI);
}

// The list is sorted and grouped into two temporary files, one with the words and one with their
// analyses. The first becomes the automaton, the second the offset lists and the string pool.
// Locals own these pieces until the record takes them over, so one cleanup block serves success
// and failure.
th_mdic *build_th_mdic(const char *list, const char *temp_dir)
{
    if (list == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The word list of the Thai dictionary builder is missing.");
        return nullptr;
    }
    d_string *work_dir = init_d_string(256);
    d_string *word_path = init_d_string(256);
    d_string *info_path = init_d_string(256);
    seg_mdic_pool pool{};
    seg_mdic_entries entries{};
    fso *words = nullptr;
    th_mdic *d = nullptr;
    bool ok = work_dir != nullptr && word_path != nullptr && info_path != nullptr &&
              init_seg_mdic_pool(&pool, SEG_MDIC_POOL_ROOM) != 0;
    const char *dir = ok ? qv_tempdir_in(temp_dir, work_dir) : nullptr;
    if (ok && (dir == nullptr || dir[0] == '\0')) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot make a working directory\n", temp_dir != nullptr ? temp_dir : "");
        ok = false;
    }
    uint32_t nb_words = 0;
    // The two files must agree in order: the automaton gives word k the type k+1, and the look-up
    // turns that back into entry k of the lists read from info_path.
    ok = ok && sort_group_mdic_o(list, dir, 0, 0, 0, word_path, info_path, &nb_words) != 0;
    if (ok) {
        words = build_fso_mdic_o(word_path->buff, 1);
        if (words == nullptr) {
            QV_RAISE(QV_ERR_ERROR, "%s: cannot build the word automaton\n", list);
            ok = false;
        }
    }
    ok = ok && read_entries_seg_mdic(&entries, &pool, info_path->buff, nb_words, 1, 1) != 0;
    // When the pool text cannot be taken, d already exists and the else branch frees it; the
    // automaton and the lists are still held by the locals then.
    if (ok && (d = init_th_mdic()) != nullptr && (d->text = take_text_seg_mdic_pool(&pool)) != nullptr) {
        d->text_len = static_cast<uint32_t>(d->text->length);
        // Ownership moves to d. Clearing words here, and entries below, keeps the cleanup from
        // freeing what d now holds.
        d->stem_fso = words;
        words = nullptr;
        d->entry_roots = entries.first;
        d->entry_tags = entries.second;
        d->entry_counts = entries.counts;
        d->nb_entries = entries.nb;
        entries = seg_mdic_entries{};
    } else if (d != nullptr) {
        free_th_mdic(d);
        d = nullptr;
    }
    // The directory goes on success too, since the record keeps nothing on disk. Its path must be
    // used before work_dir is freed.
    if (work_dir != nullptr && work_dir->length > 0)
        qv_remove_tempdir(work_dir->buff);
    rm_fsobject(words);
    free_seg_mdic_entries(&entries);
    free_seg_mdic_pool(&pool);
    free_d_string(work_dir);
    free_d_string(word_path);
    free_d_string(info_path);
    return d;
}

// Walks the word byte by byte through the automaton. The type of the state reached at the NUL
// picks the entry, whose offsets then lead to strings in the pool. A word that is merely the
// beginning of a longer one ends in a state without an entry and gives 0.
uint32_t get_roots_th_mdic(d_strings *roots, d_strings *tags, const char *word, const th_mdic *d)
{
    if (QV_FAILED(roots != nullptr && tags != nullptr && word != nullptr && d != nullptr && d->stem_fso != nullptr))
        return 0;
    fso *f = d->stem_fso;
    if (f->slots.resetXFSO != nullptr)
        f->slots.resetXFSO(f);
    if (!walkable_fso_mdic_o(f))
        return 0;
    fso_trans_iterator t(f);
    if (!t.ok())
        return 0;
    // The automaton is deterministic: the walk follows one path, one letter a step.
    uint32_t state = 0;
    // Thai text has bytes above 127; read through a signed char they could turn into negative
    // letters.
    const auto *letters = reinterpret_cast<const unsigned char *>(word);
    // No length is needed: the walk ends at the NUL or at the first byte without a transition. An
    // empty word is judged by state 0 itself.
    for (size_t position = 0;; position++) {
        const int32_t type = f->slots.stateType(f, state);
        if (letters[position] == 0) {
            // Types come from the automaton: an entry it names past the table is no entry.
            if (type <= 0 || static_cast<uint32_t>(type - 1) >= d->nb_entries)
                return 0;
            // Type 3 stands for entry 2, and entry_counts[2] tells how many offsets both of its
            // lists hold.
            const uint32_t k = static_cast<uint32_t>(type - 1);
            const uint32_t count = d->entry_counts[k];
            for (uint32_t i = 0; i < count; i++)
                if (set_at_d_strings(roots, i, d->text->buff + d->entry_roots[k][i]) == 0 ||
                    set_at_d_strings(tags, i, d->text->buff + d->entry_tags[k][i]) == 0)
                    return i;   // memory error raised; the analyses so far stand
            return count;
        }
        if (f->slots.firstTransLetX(f, t.get(), state, letters[position], 0) == nullptr)
            return 0;
        state = f->slots.arrStateX(f, t.get());
    }
}

// ---------------------------------------------------------------------------------------
// File body (layout in the header).

int fwrite_th_mdic(const th_mdic *d, FILE *file)
{
    if (QV_FAILED(d != nullptr && file != nullptr && d->stem_fso != nullptr))
        return 0;
    if (qv_write_int32_t(file, TH_MDIC_VERSION) == 0 || qv_write_int32_t(file, static_cast<int32_t>(d->nb_entries)) == 0 ||
        write_fso_stream(file, d->stem_fso) == 0 ||
        write_lists_mdic_o(file, d->entry_roots, d->entry_tags, d->entry_counts, d->nb_entries) == 0)
        return 0;
    return write_pool_mdic_o(file, d->text, d->text_len);
}

th_mdic *fread_th_mdic(FILE *file)
{
    if (QV_FAILED(file != nullptr) || !read_version_mdic_o(file, TH_MDIC_VERSION, kTexts))
        return nullptr;
    th_mdic *d = init_th_mdic();
    if (d == nullptr)
        return nullptr;
    uint32_t nb = 0;
    bool ok = read_u32_mdic_o(file, &nb, kTexts);
    if (ok) {
        d->stem_fso = read_fsobject(file);
        ok = d->stem_fso != nullptr;
    }
    if (ok) {
        ok = read_lists_mdic_o(file, nb, &d->entry_roots, &d->entry_tags, &d->entry_counts, kTexts);
        // Set even when reading the lists failed part way, so that free_th_mdic can walk the array
        // left behind; without an array the count stays 0.
        d->nb_entries = d->entry_roots != nullptr ? nb : 0;
    }
    ok = ok && read_pool_mdic_o(file, &d->text, &d->text_len, kTexts);
    // This has to wait for the pool, which comes last in the body. get_roots_th_mdic adds these
    // offsets to the text without a check, so a bad one must be refused here.
    if (ok && (offsets_fit_mdic_o(d->entry_roots, d->entry_counts, d->nb_entries, d->text, d->text_len) == 0 ||
               offsets_fit_mdic_o(d->entry_tags, d->entry_counts, d->nb_entries, d->text, d->text_len) == 0)) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, "an offset lies outside the strings");
        ok = false;
    }
    if (!ok) {
        free_th_mdic(d);
        return nullptr;
    }
    return d;
}

// ---------------------------------------------------------------------------------------
// Memory images.

namespace {

uint64_t nb_entries(const th_mdic *d)
{
    return d->nb_entries;
}
// Roots and tags share this size because entry_counts covers both lists: 3 analyses take 12 bytes
// in each.
uint64_t list_bytes(const th_mdic *d, uint64_t k)
{
    return d->entry_counts != nullptr ? 4 * uint64_t{d->entry_counts[k]} : 0;
}
uint64_t counts_bytes(const th_mdic *d)
{
    return 4 * uint64_t{d->nb_entries};
}

const image_field<th_mdic> kStemFso = image_nested<th_mdic>(offsetof(th_mdic, stem_fso), mdic_o_fso_image_ops);
const image_field<th_mdic> kRoots = image_array_array<th_mdic>(offsetof(th_mdic, entry_roots), nb_entries, list_bytes);
const image_field<th_mdic> kTags = image_array_array<th_mdic>(offsetof(th_mdic, entry_tags), nb_entries, list_bytes);
const image_field<th_mdic> kCounts = image_array<th_mdic>(offsetof(th_mdic, entry_counts), counts_bytes);
const image_field<th_mdic> kText = image_nested<th_mdic>(offsetof(th_mdic, text), mdic_o_text_image_ops);

// The order of the parts in the image. The size and both writers go by this one table, so they
// agree; a part added here has to go into kRelocation as well.
const image_field<th_mdic> kLayout[] = {kStemFso, kRoots, kTags, kCounts, kText};
// Counts first: the lists' bytes are read from the relocated counts.
const image_field<th_mdic> kRelocation[] = {kStemFso, kCounts, kRoots, kTags, kText};

// Copies the plain words; the pointer fields are the business of the field table.
void fill_record(th_mdic *record, const th_mdic *d)
{
    record->type = d->type;
    record->use_count = d->use_count;
    record->nb_entries = d->nb_entries;
    record->text_len = d->text_len;
}

bool imageable(const th_mdic *d)
{
    return d->stem_fso == nullptr || mdic_o_fso_image_ops.mem(d->stem_fso) != 0;
}

// Parts that came from a pool are left to it. Without one, qv_free takes the pointer tables alone
// and not the lists they point to. Serves both rm_offset_th_mdic and a relocation that was
// refused.
void release_relocated_parts(th_mdic *d, plmr *pool)
{
    release_relocated_fso(d->stem_fso, pool);
    if (pool == nullptr) {
        qv_free(d->entry_roots);
        qv_free(d->entry_tags);
        qv_free(d->text);
    }
    d->stem_fso = nullptr;
    d->entry_roots = d->entry_tags = nullptr;
    d->text = nullptr;
}

}  // namespace

uint64_t mem_th_mdic(const th_mdic *d)
{
    if (QV_FAILED(d != nullptr) || !imageable(d))
        return 0;
    return mem_image_fields(d, kLayout);
}

uint64_t serialize_th_mdic(void *place, const th_mdic *d)
{
    if (QV_FAILED(place != nullptr) || QV_FAILED(d != nullptr) || !imageable(d))
        return 0;
    return serialize_image_fields(place, d, kLayout, {fill_record});
}

uint64_t serialize_to_file_th_mdic(FILE *file, const th_mdic *d)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(d != nullptr) || !imageable(d))
        return 0;
    return serialize_to_file_image_fields(file, d, kLayout, {fill_record});
}

int create_mmapfile_direct_th_mdic(const th_mdic *d, const char *path)
{
    if (QV_FAILED(d != nullptr) || QV_FAILED(path != nullptr))
        return 0;
    return write_image_file_mdic_o(path, d, [](FILE *file, const void *image) {
        return serialize_to_file_th_mdic(file, static_cast<const th_mdic *>(image));
    });
}

th_mdic *offset_pointers_th_mdic_with_plmr(const void *image, const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(image != nullptr) || QV_FAILED(extent != nullptr))
        return nullptr;
    th_mdic head;
    const bool placed =
        relocate_image_record(extent, static_cast<const th_mdic *>(image), &head, pool, kRelocation) != 0;
    // The order of the tests matters: head is read after relocation has succeeded, and
    // entry_counts is tested for null before the offset checks use it. Null counts pass when there
    // are no entries.
    const bool sound =
        placed && head.stem_fso != nullptr && (head.nb_entries == 0 || head.entry_counts != nullptr) &&
        offsets_fit_mdic_o(head.entry_roots, head.entry_counts, head.nb_entries, head.text, head.text_len) != 0 &&
        offsets_fit_mdic_o(head.entry_tags, head.entry_counts, head.nb_entries, head.text, head.text_len) != 0;
    auto *d = static_cast<th_mdic *>(place_relocated_mdic_o(&head, sizeof(th_mdic), placed, sound, extent, pool));
    if (d == nullptr)
        release_relocated_parts(&head, pool);
    return d;
}

th_mdic *offset_pointers_th_mdic(const void *image, const image_extent *extent)
{
    return offset_pointers_th_mdic_with_plmr(image, extent, nullptr);
}

// The pool must be the one given at relocation: with null the parts and the record go back to the
// heap, otherwise the record stays with the pool. The image is not freed here.
void rm_offset_th_mdic(th_mdic *d, plmr *pool)
{
    if (d == nullptr)
        return;
    release_relocated_parts(d, pool);
    if (pool == nullptr)
        qv_free(d);
}

// ---------------------------------------------------------------------------------------
// The kind's row.

namespace {

// Reverses the cast of init_mdic_th_mdic. Const is dropped so that one helper serves all slots;
// those given a const record pass it to functions that take it as const.
th_mdic *thai(const mdic_o *d)
{
    return reinterpret_cast<th_mdic *>(const_cast<mdic_o *>(d));
}

void free_slot(mdic_o *d)
{
    free_th_mdic(thai(d));
}
int write_slot(const mdic_o *d, FILE *file)
{
    return fwrite_th_mdic(thai(d), file);
}
uint32_t get_roots_slot(d_strings *roots, d_strings *tags, const char *word, const mdic_o *d)
{
    return get_roots_th_mdic(roots, tags, word, thai(d));
}
uint64_t mem_slot(const mdic_o *d)
{
    return mem_th_mdic(thai(d));
}
uint64_t serialize_slot(void *place, const mdic_o *d)
{
    return serialize_th_mdic(place, thai(d));
}
mdic *init_mdic_slot(mdic_o *d)
{
    return init_mdic_th_mdic(thai(d));
}
// Counterpart of free_slot for records made by relocate_row. The two must not be swapped, since
// free_slot would free lists that lie in the image.
void free_image_slot(mdic_o *d, plmr *pool)
{
    rm_offset_th_mdic(thai(d), pool);
}
mdic_o *read_row(FILE *file)
{
    return reinterpret_cast<mdic_o *>(fread_th_mdic(file));
}
mdic_o *relocate_row(void *image, const image_extent *extent, plmr *pool)
{
    return reinterpret_cast<mdic_o *>(offset_pointers_th_mdic_with_plmr(image, extent, pool));
}

}  // namespace

const mdic_o_kind th_mdic_kind = {
    .type = MDIC_O_THAI,
    .name = "th_mdic",
    .reader = read_row,
    .relocator = relocate_row,
    .slots = {.free = free_slot,
              .write = write_slot,
              .get_roots = get_roots_slot,
              .mem = mem_slot,
              .serialize = serialize_slot,
              .init_mdic = init_mdic_slot,
              .free_image = free_image_slot},
};
