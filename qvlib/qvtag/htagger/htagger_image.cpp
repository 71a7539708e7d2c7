// Memory images of the pattern tagger and of its rule table. Each record lists its pointer
// fields once; that list drives sizing, the copy into a block, the direct file writer and
// the checked relocation. Files, mappings and shared memory go through the common image
// steps of mem_image.h.
#include "qvtag/htagger/htagger_image.h"

#include <cstddef>
#include <cstring>

#include "qvcl/classifier.h"
#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_image.h"
#include "qvfs/repr/at_lt44.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_serialized.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/hntagger/hntagger_image.h"
#include "qvtag/htagger/htagger.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/static_hash_string_io.h"

// The tagger's first five words are the common top words the image steps keep.
static_assert(offsetof(htagger, image_base) == offsetof(mmap_top_words, self_address) &&
              offsetof(htagger, image_map) == offsetof(mmap_top_words, map_address) &&
              offsetof(htagger, image_length) == offsetof(mmap_top_words, map_length) &&
              offsetof(htagger, image_pool) == offsetof(mmap_top_words, region));
static_assert(offsetof(htagger, grammar) == 64 && offsetof(htagger, tokenizer) == 72 &&
              offsetof(htagger, lexical_patterns) == 80 && offsetof(htagger, rules) == 88 &&
              offsetof(htagger, syntax_alph) == 96 && offsetof(htagger, class_starts) == 104 &&
              offsetof(htagger, class_members) == 112);
static_assert(offsetof(htag_rules, nb_rules) == 8 && offsetof(htag_rules, outputs) == 24);

namespace {

const char kNoImage[] = "The tagger has no memory image\n";

uint64_t no_image()
{
    QV_RAISE(QV_ERR_ERROR, kNoImage);
    return 0;
}

// ---------------------------------------------------------------- direct file form
// A part's image written at the stream's position through its in-memory builder: the
// bytes written (a multiple of 8), or 0 on failure. Not every part has a direct writer,
// nor does this module know every part's inner pointers, so the part is built twice to
// find them.
uint64_t write_file_form(FILE *file, uint64_t bytes, uint64_t (*serialize)(void *, const void *), const void *object)
{
    const long position = ftell(file);
    if (position < 0 || bytes == 0)
        return 0;
    bytes = amem_size(bytes);
    auto *first = static_cast<uint64_t *>(qv_alloc0(bytes));
    auto *second = static_cast<uint64_t *>(qv_alloc0(bytes));
    uint64_t written = 0;
    if (first != nullptr && second != nullptr) {
        const uint64_t used = amem_size(serialize(first, object));
        const uint64_t again = amem_size(serialize(second, object));
        if (used != 0 && used == again && used <= bytes &&
            pointers_to_file_form_image(first, second, used / 8, static_cast<uint64_t>(position)) &&
            fwrite(first, 1, used, file) == used)
            written = used;
    }
    qv_free(first);
    qv_free(second);
    return written;
}

template <typename N, auto Mem, auto Serialize> uint64_t file_form(FILE *file, const N *object)
{
    return write_file_form(
        file, Mem(object), [](void *block, const void *o) -> uint64_t { return Serialize(block, static_cast<const N *>(o)); },
        object);
}

// ---------------------------------------------------------------- parts of other modules
uint64_t mem_tokenizer(const tokenizer_o *tk)
{
    // A kind without image slots has no image: 0, never a call through an empty slot.
    if (tk->slots.mem == nullptr || tk->slots.serialize == nullptr)
        return 0;
    return mem_tokenizer_o(const_cast<tokenizer_o *>(tk));   // sizing reads only
}
uint64_t serialize_tokenizer(void *block, const tokenizer_o *tk)
{
    return serialize_tokenizer_o(block, const_cast<tokenizer_o *>(tk));
}
tokenizer_o *relocate_tokenizer(const tokenizer_o *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_tokenizer_o_with_plmr(image, extent, pool);
}
uint64_t mem_alph(const alph_o *a)
{
    return alph_o_nested_image_ops.mem(a);
}
uint64_t serialize_alph(void *block, const alph_o *a)
{
    return alph_o_nested_image_ops.serialize(block, a);
}
alph_o *relocate_alph(const alph_o *image, const image_extent *extent, plmr *pool)
{
    return static_cast<alph_o *>(alph_o_nested_image_ops.relocate(image, extent, pool));
}

// A grammar saved as a list automaton has no image: an image lays it as a table made for the
// occasion over the same alphabet. The table keeps every state's number and type, so the
// relocated grammar runs as the original does.
class laid_grammar {
  public:
    explicit laid_grammar(const fso *f) : original_(f), laid_(const_cast<fso *>(f))
    {
        if (f->type != FSO_AT_L44 && f->type != FSO_AT_L13)
            return;
        laid_ = nullptr;
        fso *source = const_cast<fso *>(f);   // compiling reads only
        alph_o *alph = source->slots.getAlph != nullptr ? source->slots.getAlph(source, 0) : nullptr;
        at_lt44 *table = alph != nullptr ? fsobject_to_at_lt44(source) : nullptr;
        if (table == nullptr)
            return;
        table->alph = alph;
        add_count_alph_o(alph);   // the table's own use, given back with it
        laid_ = at_lt44_to_fsobject(table);
        if (laid_ == nullptr)
            rm_at_lt44(table, table->owner);
    }
    ~laid_grammar()
    {
        if (laid_ != nullptr && laid_ != original_)
            rm_fsobject(laid_);
    }
    laid_grammar(const laid_grammar &) = delete;
    laid_grammar &operator=(const laid_grammar &) = delete;
    const fso *get() const { return laid_; }

  private:
    const fso *original_;
    fso *laid_;
};

uint64_t mem_fso(const fso *f)
{
    const laid_grammar laid(f);
    return laid.get() != nullptr ? fso_nested_image_ops.mem(laid.get()) : 0;
}
uint64_t serialize_fso(void *block, const fso *f)
{
    const laid_grammar laid(f);
    return laid.get() != nullptr ? fso_nested_image_ops.serialize(block, laid.get()) : 0;
}
fso *relocate_fso(const fso *image, const image_extent *extent, plmr *pool)
{
    return static_cast<fso *>(fso_nested_image_ops.relocate(image, extent, pool));
}
uint64_t mem_dic(const mdic *md)
{
    // A per-language dictionary has no image: asked first, so sizing raises nothing.
    return md->kind == 0 ? mem_mdic(md) : 0;
}
uint64_t mem_hn(const hntagger *t)
{
    return mem_hntagger(t);
}

// Every part is written to files through its in-memory builder (file_form), so a kind whose
// own direct writer is missing still has a direct image.
template <typename N, auto Mem, auto Serialize, auto Relocate>
inline constexpr image_nested_ops part_ops =
    nested_image_ops<N, Mem, Serialize, file_form<N, Mem, Serialize>, Relocate>;

constexpr const image_nested_ops &kHntaggerOps =
    part_ops<hntagger, mem_hn, serialize_hntagger, offset_pointers_hntagger_with_plmr>;
constexpr const image_nested_ops &kMdicOps = part_ops<mdic, mem_dic, serialize_mdic, offset_pointers_mdic_with_plmr>;
constexpr const image_nested_ops &kFsoOps = part_ops<fso, mem_fso, serialize_fso, relocate_fso>;
constexpr const image_nested_ops &kTokenizerOps =
    part_ops<tokenizer_o, mem_tokenizer, serialize_tokenizer, relocate_tokenizer>;
constexpr const image_nested_ops &kClassifierOps =
    part_ops<classifier, mem_classifier, serialize_classifier, offset_pointers_classifier_with_plmr>;
constexpr const image_nested_ops &kAlphOps = part_ops<alph_o, mem_alph, serialize_alph, relocate_alph>;
constexpr const image_nested_ops &kDlTabOps =
    part_ops<dl_tab, mem_dl_tab, serialize_dl_tab, offset_pointers_dl_tab_with_plmr>;
constexpr const image_nested_ops &kDStringsOps =
    part_ops<d_strings, mem_d_strings, serialize_d_strings, offset_pointers_d_strings_with_plmr>;
constexpr const image_nested_ops &kHashStringOps =
    part_ops<static_hash_string, mem_static_hash_string, serialize_static_hash_string,
             offset_pointers_static_hash_string_with_plmr>;

template <typename T, size_t N> bool parts_have_images(const T *record, const image_field<T> (&fields)[N])
{
    for (const image_field<T> &field : fields) {
        const void *part = image_field_value(record, field);
        if (part != nullptr && field.ops->mem(part) == 0)
            return false;
    }
    return true;
}

// A record header rebuilt from pool (the heap without one) over its image: checked to lie in
// the extent, copied, owner -1, every listed field relocated. Null after the corruption
// error or without memory; the parts made so far are left in *partial for the caller to
// release.
template <typename T, size_t N>
T *rebuild_record(const T *image, const image_extent *extent, plmr *pool, const image_field<T> (&fields)[N],
                  T *partial)
{
    if (!image_holds(extent, image, sizeof(T), 8))
        return nullptr;
    auto *copy = static_cast<T *>(image_copy_alloc(pool, 1, sizeof(T)));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(static_cast<void *>(copy), image, sizeof(T));
    copy->owner = -1;
    if (!relocate_image_fields(extent, image, copy, pool, fields)) {
        std::memcpy(static_cast<void *>(partial), copy, sizeof(T));
        if (pool == nullptr)
            qv_free(copy);
        return nullptr;
    }
    return copy;
}

// ---------------------------------------------------------------- the rule table
const image_field<htag_rules> kRulesFields[] = {
    image_nested<htag_rules>(offsetof(htag_rules, patterns), kDStringsOps),
    image_nested<htag_rules>(offsetof(htag_rules, outputs), kDStringsOps),
    image_nested<htag_rules>(offsetof(htag_rules, priorities), kDlTabOps),
};

void fill_rules(htag_rules *record, const htag_rules *r)
{
    record->count = r->count;
    record->owner = r->owner;
    record->nb_rules = r->nb_rules;
}
const image_record_fill<htag_rules> kRulesFill = {fill_rules};

// Parts of a relocated rule table made without a pool live on the heap.
void release_heap_rules_parts(htag_rules *r)
{
    free_offset_pointers_d_strings(r->patterns);
    free_offset_pointers_d_strings(r->outputs);
    qv_free(r->priorities);
    r->patterns = r->outputs = nullptr;
    r->priorities = nullptr;
}

constexpr image_nested_ops kRulesOps = nested_image_ops<htag_rules, mem_htag_rules, serialize_htag_rules,
                                                        serialize_to_file_htag_rules, offset_pointers_htag_rules_with_plmr>;

// ---------------------------------------------------------------- the tagger
// In image order.
const image_field<htagger> kTaggerFields[] = {
    image_nested<htagger>(offsetof(htagger, hntagger), kHntaggerOps),
    image_nested<htagger>(offsetof(htagger, mdic), kMdicOps),
    image_nested<htagger>(offsetof(htagger, grammar), kFsoOps),
    image_nested<htagger>(offsetof(htagger, tokenizer), kTokenizerOps),
    image_nested<htagger>(offsetof(htagger, lexical_patterns), kClassifierOps),
    image_nested<htagger>(offsetof(htagger, rules), kRulesOps),
    image_nested<htagger>(offsetof(htagger, syntax_alph), kAlphOps),
    image_nested<htagger>(offsetof(htagger, class_starts), kDlTabOps),
    image_nested<htagger>(offsetof(htagger, class_members), kDlTabOps),
    image_nested<htagger>(offsetof(htagger, output_tags), kHashStringOps),
};

// The bookkeeping words of a mapping are the loader's: an image never carries addresses of
// another process's mapping or region.
void fill_tagger(htagger *record, const htagger *t)
{
    record->count = t->count;
    record->owner = t->owner;
    record->internal_encoding = t->internal_encoding;
}
const image_record_fill<htagger> kTaggerFill = {fill_tagger};

bool tagger_imageable(const htagger *t)
{
    return t != nullptr && parts_have_images(t, kTaggerFields);
}

// What the relocated parts took outside the pool they were given (the coders of their
// classifiers, the tokenizer's alphabet) goes back; the pool itself stays with its owner.
// Every part of a relocated tagger comes from a pool.
void release_relocated_parts(htagger *t, plmr *pool)
{
    if (t->mdic != nullptr && pool != nullptr)
        rm_offset_mdic(t->mdic, pool);
    if (t->lexical_patterns != nullptr)
        rm_classifier(t->lexical_patterns, -1);
    // An automaton tokenizer's part alphabet is taken from the heap whatever the pool; each
    // kind's release of a relocated record leaves what lies in a pool alone.
    if (t->tokenizer != nullptr && t->tokenizer->slots.rm_client_shmem != nullptr)
        t->tokenizer->slots.rm_client_shmem(t->tokenizer);
    t->mdic = nullptr;
    t->lexical_patterns = nullptr;
    t->tokenizer = nullptr;
}

htagger *relocate_tagger(const htagger *image, const image_extent *extent, plmr *pool)
{
    htagger partial{};
    htagger *t = rebuild_record(image, extent, pool, kTaggerFields, &partial);
    if (t == nullptr) {
        release_relocated_parts(&partial, pool);
        return nullptr;   // everything rebuilt lies in the pool, which the caller frees
    }
    t->image_map = nullptr;
    t->image_length = 0;
    t->image_pool = nullptr;
    return t;
}

mmap_image_type make_tagger_image_type()
{
    // htagger keeps its bookkeeping where the common top words lie (checked above), so the
    // row is built by hand rather than through a `top` member.
    mmap_image_type row;
    row.record_size = sizeof(htagger);
    row.mem = [](const void *o) -> uint64_t { return mem_htagger(static_cast<const htagger *>(o)); };
    row.serialize = [](void *b, const void *o) -> uint64_t {
        return serialize_htagger(b, static_cast<const htagger *>(o));
    };
    row.serialize_to_file = [](FILE *f, const void *o) -> uint64_t {
        return serialize_to_file_htagger(f, static_cast<const htagger *>(o));
    };
    row.offset_pointers = [](const void *image, const image_extent *extent, plmr *region) -> void * {
        return relocate_tagger(static_cast<const htagger *>(image), extent, region);
    };
    return row;
}
const mmap_image_type kTaggerImageType = make_tagger_image_type();

}   // namespace

// ---------------------------------------------------------------- sizes
uint64_t mem_htag_rules(const htag_rules *rules)
{
    if (rules == nullptr || !parts_have_images(rules, kRulesFields))
        return 0;
    return mem_image_fields(rules, kRulesFields);
}

uint64_t mem_htagger(const htagger *tagger)
{
    return tagger_imageable(tagger) ? mem_image_fields(tagger, kTaggerFields) : 0;
}

// ---------------------------------------------------------------- copies into a block
uint64_t serialize_htag_rules(void *block, const htag_rules *rules)
{
    if (block == nullptr || mem_htag_rules(rules) == 0)
        return no_image();
    return serialize_image_fields(block, rules, kRulesFields, kRulesFill);
}

uint64_t serialize_htagger(void *block, const htagger *tagger)
{
    if (block == nullptr || !tagger_imageable(tagger))
        return no_image();
    const uint64_t used = serialize_image_fields(block, tagger, kTaggerFields, kTaggerFill);
    static_cast<htagger *>(block)->image_base = block;
    return used;
}

// ---------------------------------------------------------------- direct file writers
uint64_t serialize_to_file_htag_rules(FILE *file, const htag_rules *rules)
{
    if (file == nullptr || mem_htag_rules(rules) == 0)
        return no_image();
    return serialize_to_file_image_fields(file, rules, kRulesFields, kRulesFill);
}

uint64_t serialize_to_file_htagger(FILE *file, const htagger *tagger)
{
    if (file == nullptr || !tagger_imageable(tagger))
        return no_image();
    // Stored places are file offsets, image_base stays 0: relocation counts from the file's start.
    return serialize_to_file_image_fields(file, tagger, kTaggerFields, kTaggerFill);
}

// ---------------------------------------------------------------- relocation
htag_rules *offset_pointers_htag_rules_with_plmr(const htag_rules *image, const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(extent != nullptr))
        return nullptr;
    htag_rules partial{};
    htag_rules *r = rebuild_record(image, extent, pool, kRulesFields, &partial);
    if (r == nullptr) {
        if (pool == nullptr)
            release_heap_rules_parts(&partial);
        return nullptr;
    }
    r->count = 0;
    return r;
}

htag_rules *offset_pointers_htag_rules(const htag_rules *image, const image_extent *extent)
{
    return offset_pointers_htag_rules_with_plmr(image, extent, nullptr);
}

void rm_offset_htag_rules(htag_rules *rules)
{
    if (rules == nullptr)
        return;
    release_heap_rules_parts(rules);
    qv_free(rules);
}

htagger *offset_pointers_htagger_with_plmr(const htagger *image, const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(extent != nullptr))
        return nullptr;
    plmr *own = pool == nullptr ? init_plmr(MMAP_IMAGE_REGION_BLOCK) : nullptr;
    if (pool == nullptr && own == nullptr)
        return nullptr;
    htagger *t = relocate_tagger(image, extent, pool != nullptr ? pool : own);
    if (t == nullptr) {
        free_plmr(own);
        return nullptr;
    }
    t->image_pool = own;
    return t;
}

htagger *offset_pointers_htagger(const htagger *image, const image_extent *extent)
{
    return offset_pointers_htagger_with_plmr(image, extent, nullptr);
}

htagger *deserialize_htagger(const void *image, uint64_t length, plmr *pool)
{
    if (image == nullptr || length < sizeof(htagger)) {
        QV_RAISE(QV_ERR_ERROR, "%s: corrupt image\n", "tagger image");
        return nullptr;
    }
    const auto *record = static_cast<const htagger *>(image);
    const image_extent extent =
        image_extent_of(image, length, reinterpret_cast<uintptr_t>(record->image_base), nullptr);
    return offset_pointers_htagger_with_plmr(record, &extent, pool);
}

void rm_offset_htagger(htagger *tagger, plmr *pool)
{
    if (tagger == nullptr)
        return;
    plmr *own = tagger->image_pool;   // may hold the record itself: read it first
    release_relocated_parts(tagger, own != nullptr ? own : pool);
    free_plmr(own);
}

// ---------------------------------------------------------------- files, mappings, segments
int write_mmapfile_htagger(const htagger *tagger, FILE *file, uint64_t *size)
{
    if (!tagger_imageable(tagger))
        return no_image();
    return write_mmapfile_image(tagger, file, size, &kTaggerImageType);
}

int create_mmapfile_htagger(const htagger *tagger, const char *path, uint64_t *size)
{
    if (!tagger_imageable(tagger))
        return no_image();
    return write_image_file(path, "wb", true,
                            [&](FILE *f) { return write_mmapfile_image(tagger, f, size, &kTaggerImageType); });
}

int create_mmapfile_direct_htagger(const htagger *tagger, const char *path)
{
    if (!tagger_imageable(tagger))
        return no_image();
    return write_image_file(path, "w+b", true,
                            [&](FILE *f) { return serialize_to_file_htagger(f, tagger) != 0 ? 1 : 0; });
}

htagger *get_mmap_htagger_with_plmr(const char *path, plmr *pool)
{
    if (pool == nullptr)
        return get_mmap_htagger(path);   // records never on the heap: a pool of the tagger's own
    return static_cast<htagger *>(get_mmap_image_with_plmr(path, pool, &kTaggerImageType));
}

htagger *get_mmap_htagger(const char *path)
{
    return static_cast<htagger *>(get_mmap_image(path, &kTaggerImageType));
}

void free_mmap_htagger(htagger *tagger)
{
    if (tagger == nullptr)
        return;
    if (tagger->image_map == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Not a valid mmap()'ed object\n");
        return;   // not a mapping: nothing here is ours to free
    }
    release_relocated_parts(tagger, tagger->image_pool);
    free_mmap_image(tagger);
}

void free_mmap_htagger_with_plmr(htagger *tagger, plmr *pool)
{
    if (tagger == nullptr)
        return;
    if (tagger->image_map == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Not a valid mmap()'ed object\n");
        return;
    }
    release_relocated_parts(tagger, tagger->image_pool != nullptr ? tagger->image_pool : pool);
    free_mmap_image(tagger);
}

void *share_mem_htagger(const htagger *tagger, int key, uint64_t *size)
{
    if (!tagger_imageable(tagger)) {
        no_image();
        return nullptr;
    }
    return share_mem_image(tagger, key, size, &kTaggerImageType);
}

htagger *get_shmem_htagger(int key, uint64_t size)
{
    return static_cast<htagger *>(get_shmem_image(key, size, "shared tagger", &kTaggerImageType));
}

void free_shmem_htagger(htagger *tagger)
{
    if (tagger == nullptr)
        return;
    release_relocated_parts(tagger, tagger->image_pool);
    free_shmem_image(tagger);
}
