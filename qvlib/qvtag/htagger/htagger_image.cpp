// Memory images of the pattern tagger and of its rule table. Each record lists its pointer
// fields once; that list drives sizing, the copy into a block, the direct file writer and
// the checked relocation. Files, mappings and shared memory go through the common image
// steps of mem_image.h.
#include "qvtag/htagger/htagger_image.h"

#include <cstddef>
#include <cstring>

#include "qvcl/classifier.h"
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
#include "qvtag/tagger_image_common.h"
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

using namespace tagger_image;

// ---------------------------------------------------------------- parts of other modules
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
uint64_t mem_dic(const mdic *md)
{
    // A per-language dictionary has no image: asked first, so sizing raises nothing.
    return md->kind == 0 ? mem_mdic(md) : 0;
}

constexpr const image_nested_ops &kHntaggerOps =
    part_ops<hntagger, mem_hntagger, serialize_hntagger, offset_pointers_hntagger_with_plmr>;
constexpr const image_nested_ops &kMdicOps = part_ops<mdic, mem_dic, serialize_mdic, offset_pointers_mdic_with_plmr>;
constexpr const image_nested_ops &kFsoOps = part_ops<fso, mem_fso, serialize_fso, relocate_fso>;
constexpr const image_nested_ops &kClassifierOps =
    part_ops<classifier, mem_classifier, serialize_classifier, offset_pointers_classifier_with_plmr>;
constexpr const image_nested_ops &kDStringsOps =
    part_ops<d_strings, mem_d_strings, serialize_d_strings, offset_pointers_d_strings_with_plmr>;
constexpr const image_nested_ops &kHashStringOps =
    part_ops<static_hash_string, mem_static_hash_string, serialize_static_hash_string,
             offset_pointers_static_hash_string_with_plmr>;

// ---------------------------------------------------------------- the rule table
const image_field<htag_rules> kRulesFields[] = {
    image_nested<htag_rules>(offsetof(htag_rules, patterns), kDStringsOps),
    image_nested<htag_rules>(offsetof(htag_rules, outputs), kDStringsOps),
    image_nested<htag_rules>(offsetof(htag_rules, priorities), dl_tab_ops),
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
    image_nested<htagger>(offsetof(htagger, tokenizer), tokenizer_ops),
    image_nested<htagger>(offsetof(htagger, lexical_patterns), kClassifierOps),
    image_nested<htagger>(offsetof(htagger, rules), kRulesOps),
    image_nested<htagger>(offsetof(htagger, syntax_alph), alph_ops),
    image_nested<htagger>(offsetof(htagger, class_starts), dl_tab_ops),
    image_nested<htagger>(offsetof(htagger, class_members), dl_tab_ops),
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
// classifiers, the tokenizers' part alphabets) goes back; the pool itself stays with its
// owner. Every part of a relocated tagger comes from a pool.
void release_relocated_parts(htagger *t, plmr *pool)
{
    if (t->hntagger != nullptr)
        rm_offset_hntagger(t->hntagger);   // in this pool: only what its parts took goes
    if (t->mdic != nullptr && pool != nullptr)
        rm_offset_mdic(t->mdic, pool);
    if (t->lexical_patterns != nullptr)
        rm_classifier(t->lexical_patterns, -1);
    release_relocated_tokenizer(&t->tokenizer);
    t->hntagger = nullptr;
    t->mdic = nullptr;
    t->lexical_patterns = nullptr;
}

// htagger keeps its bookkeeping where the common top words lie (checked above).
struct tagger_traits {
    using record = htagger;
    static bool imageable(const htagger *t) { return tagger_imageable(t); }
    static uint64_t mem(const htagger *t) { return mem_htagger(t); }
    static uint64_t serialize(void *block, const htagger *t) { return serialize_htagger(block, t); }
    static uint64_t serialize_to_file(FILE *file, const htagger *t) { return serialize_to_file_htagger(file, t); }
    static htagger *relocate(const htagger *image, const image_extent *extent, plmr *pool)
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
    static void release_parts(htagger *t, plmr *pool) { release_relocated_parts(t, pool); }
};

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
    return offset_pointers_with_plmr<tagger_traits>(image, extent, pool);
}

htagger *offset_pointers_htagger(const htagger *image, const image_extent *extent)
{
    return offset_pointers_htagger_with_plmr(image, extent, nullptr);
}

htagger *deserialize_htagger(const void *image, uint64_t length, plmr *pool)
{
    return deserialize<tagger_traits>(image, length, pool);
}

void rm_offset_htagger(htagger *tagger, plmr *pool)
{
    rm_offset<tagger_traits>(tagger, pool);
}

// ---------------------------------------------------------------- files, mappings, segments
int write_mmapfile_htagger(const htagger *tagger, FILE *file, uint64_t *size)
{
    return write_mmapfile<tagger_traits>(tagger, file, size);
}

int create_mmapfile_htagger(const htagger *tagger, const char *path, uint64_t *size)
{
    return create_mmapfile<tagger_traits>(tagger, path, size);
}

int create_mmapfile_direct_htagger(const htagger *tagger, const char *path)
{
    return create_mmapfile_direct<tagger_traits>(tagger, path);
}

htagger *get_mmap_htagger_with_plmr(const char *path, plmr *pool)
{
    return get_mmap_with_plmr<tagger_traits>(path, pool);
}

htagger *get_mmap_htagger(const char *path)
{
    return get_mmap<tagger_traits>(path);
}

void free_mmap_htagger(htagger *tagger)
{
    free_mmap_with_plmr<tagger_traits>(tagger, nullptr);
}

void free_mmap_htagger_with_plmr(htagger *tagger, plmr *pool)
{
    free_mmap_with_plmr<tagger_traits>(tagger, pool);
}

void *share_mem_htagger(const htagger *tagger, int key, uint64_t *size)
{
    return share_mem<tagger_traits>(tagger, key, size);
}

htagger *get_shmem_htagger(int key, uint64_t size)
{
    return get_shmem<tagger_traits>(key, size);
}

void free_shmem_htagger(htagger *tagger)
{
    free_shmem<tagger_traits>(tagger);
}
