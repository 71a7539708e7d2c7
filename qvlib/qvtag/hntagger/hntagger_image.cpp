// Memory images of the rule-based tagger and of its dictionary, lexical rules and concept
// grammars. Each record lists its pointer fields once; that list drives sizing, the copy
// into a block, the direct file writer and the checked relocation. Files, mappings and
// shared memory go through the common image steps of mem_image.h.
#include "qvtag/hntagger/hntagger_image.h"

#include <cstddef>
#include <cstring>

#include "qvcl/case_semantic_ext.h"
#include "qvfs/core/fso.h"
#include "qvfs/repr/at_lt44.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_serialized.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_cookies.h"
#include "qvstd/mem_image.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_concept.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/hntagger/hntagger_lexical.h"
#include "qvtag/tagger_image_common.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/static_hash_long.h"

// The records lie in an image exactly as in memory; these layouts are what image files hold.
static_assert(sizeof(hntagger) == 160);
// The field lists below locate pointers by these offsets. A field that is added, moved or resized
// stops the build here instead of shifting the places at which existing images are read.
static_assert(offsetof(hntagger, image_base) == 8 && offsetof(hntagger, image_map) == 16 &&
              offsetof(hntagger, image_length) == 24 && offsetof(hntagger, image_pool) == 32 &&
              offsetof(hntagger, internal_encoding) == 40 && offsetof(hntagger, tokenizer) == 48 &&
              offsetof(hntagger, sentence_tokenizer) == 56 && offsetof(hntagger, alphabet) == 64 &&
              offsetof(hntagger, dictionary) == 72 && offsetof(hntagger, base_weight) == 80 &&
              offsetof(hntagger, rule_count) == 84 && offsetof(hntagger, rule_weights) == 88 &&
              offsetof(hntagger, rule_lengths) == 96 && offsetof(hntagger, rule_outputs) == 104 &&
              offsetof(hntagger, rule_inputs) == 112 && offsetof(hntagger, rule_fso) == 120 &&
              offsetof(hntagger, lexical) == 128 && offsetof(hntagger, concepts) == 136 &&
              offsetof(hntagger, syntax_index) == 144 && offsetof(hntagger, syntax_lists) == 152);
// The tagger's first five words are the common top words the image steps keep.
static_assert(offsetof(hntagger, image_base) == offsetof(mmap_top_words, self_address) &&
              offsetof(hntagger, image_map) == offsetof(mmap_top_words, map_address) &&
              offsetof(hntagger, image_length) == offsetof(mmap_top_words, map_length) &&
              offsetof(hntagger, image_pool) == offsetof(mmap_top_words, region));
// The dictionary's layout, with its gaps: the 32 bytes from 16 to 48 hold eight 4-byte tags,
// inc_tag first, and newline_tag is the ninth.
static_assert(sizeof(hntagger_dic) == 176);
static_assert(offsetof(hntagger_dic, tag_alphabet) == 8 && offsetof(hntagger_dic, inc_tag) == 16 &&
              offsetof(hntagger_dic, newline_tag) == 48 && offsetof(hntagger_dic, max_tag) == 52 &&
              offsetof(hntagger_dic, max_mapped_tag) == 56 && offsetof(hntagger_dic, external_tags) == 64 &&
              offsetof(hntagger_dic, suffix_mode) == 72 && offsetof(hntagger_dic, suffix_ok_flags) == 80 &&
              offsetof(hntagger_dic, word_fso) == 88 && offsetof(hntagger_dic, set_count) == 96 &&
              offsetof(hntagger_dic, set_start) == 104 && offsetof(hntagger_dic, entry_count) == 112 &&
              offsetof(hntagger_dic, entry_tags) == 120 && offsetof(hntagger_dic, entry_cut) == 128 &&
              offsetof(hntagger_dic, entry_text_offset) == 136 && offsetof(hntagger_dic, text_size) == 144 &&
              offsetof(hntagger_dic, entry_texts) == 152 && offsetof(hntagger_dic, has_case_semantics) == 160 &&
              offsetof(hntagger_dic, case_semantics) == 168);
// The last pointer starts at 88 and takes 8 bytes, which gives 96 with no padding at the end.
static_assert(sizeof(hntagger_lexical) == 96);
static_assert(offsetof(hntagger_lexical, pattern_count) == 8 && offsetof(hntagger_lexical, pattern_rule) == 16 &&
              offsetof(hntagger_lexical, pattern_concept) == 24 && offsetof(hntagger_lexical, lex_count) == 32 &&
              offsetof(hntagger_lexical, lex_lengths) == 40 && offsetof(hntagger_lexical, lex_weights) == 48 &&
              offsetof(hntagger_lexical, lex_equivalents) == 56 && offsetof(hntagger_lexical, lex_outputs) == 64 &&
              offsetof(hntagger_lexical, lex_concept_count) == 72 &&
              offsetof(hntagger_lexical, lex_concept_symbols) == 80 &&
              offsetof(hntagger_lexical, phrase_matcher) == 88);
// Count and owner share the first 8 bytes, and the two grammar pointers fill the remaining 16.
static_assert(sizeof(hntagger_concept) == 24);
static_assert(offsetof(hntagger_concept, grammar) == 8 && offsetof(hntagger_concept, subgrammar) == 16);

namespace {

using namespace tagger_image;

// ---------------------------------------------------------------- parts of other modules
sentence_tkzo *relocate_sentence_tkzo(const sentence_tkzo *image, const image_extent *extent, plmr *pool)
{
    return offset_pointers_sentence_tkzo_with_plmr(image, extent, pool);
}
// part_ops takes the record type, then the functions that size it, copy it into a block and
// relocate it. The size and the copy must agree on the bytes they use, since the place of the next
// part depends on it.
constexpr const image_nested_ops &kSentenceOps =
    part_ops<sentence_tkzo, mem_sentence_tkzo, serialize_sentence_tkzo, relocate_sentence_tkzo>;
constexpr const image_nested_ops &kDl2Ops = part_ops<static_dl2_tab, mem_static_dl2_tab, serialize_static_dl2_tab,
                                                      offset_pointers_static_dl2_tab_with_plmr>;
constexpr const image_nested_ops &kHashLongOps =
    part_ops<static_hash_long, mem_static_hash_long, serialize_static_hash_long,
             offset_pointers_static_hash_long_with_plmr>;
constexpr const image_nested_ops &kFpatOps =
    part_ops<fpat, mem_fpat, serialize_fpat, offset_pointers_fpat_with_plmr>;

// The grammar as an image holds it: a copy of the record over the laid automata, which go
// with the holder.
class laid_grammar {
  public:
    // The whole record is copied first, so the other pointers are shared with the original
    // grammar. Only the two automata are then replaced by their laid forms, and only those may be
    // released here.
    explicit laid_grammar(const fpat *g) : original_(g), laid_(*g)
    {
        laid_.forward = laid_as_table_fso(g->forward);
        laid_.reversed = laid_as_table_fso(g->reversed);
    }
    // Laying can give back the very automaton it was handed. Comparing with the original tells
    // that case apart; releasing without the comparison would take the automaton away from a
    // grammar still in use.
    ~laid_grammar()
    {
        if (laid_.forward != original_->forward)
            rm_fsobject(laid_.forward);
        if (laid_.reversed != original_->reversed)
            rm_fsobject(laid_.reversed);
    }
    // A copied holder would release the same laid automata a second time.
    laid_grammar(const laid_grammar &) = delete;
    laid_grammar &operator=(const laid_grammar &) = delete;
    const fpat *get() const
    {
        // A null laid automaton counts as a failure only if the grammar had one to lay. A grammar
        // without a reversed automaton is still whole.
        const bool whole = (original_->forward == nullptr || laid_.forward != nullptr) &&
                           (original_->reversed == nullptr || laid_.reversed != nullptr);
        // The pointer leads into this object, so it may be used only as long as the holder lives.
        return whole ? &laid_ : nullptr;
    }

  private:
    const fpat *original_;
    fpat laid_;
};

// Sizes the grammar in its laid form, which is built for this call and dropped at its end.
// serialize_grammar lays it again in the same way; measuring the original automata instead could
// give a size that does not fit the copy. A result of 0 means that there is no image.
uint64_t mem_grammar(const fpat *g)
{
    const laid_grammar laid(g);
    return laid.get() != nullptr ? mem_fpat(laid.get()) : 0;
}
uint64_t serialize_grammar(void *block, const fpat *g)
{
    const laid_grammar laid(g);
    return laid.get() != nullptr ? serialize_fpat(block, laid.get()) : 0;
}
// Relocation needs no laying step, as the image already holds the laid automata inside an ordinary
// fpat record.
constexpr const image_nested_ops &kGrammarOps =
    part_ops<fpat, mem_grammar, serialize_grammar, offset_pointers_fpat_with_plmr>;

// Used for one field, the dictionary's case_semantics, which may be null as long as
// has_case_semantics is 0.
constexpr const image_nested_ops &kCaseOps =
    part_ops<case_semantic_ext, mem_case_semantic_ext, serialize_case_semantic_ext,
             offset_pointers_case_semantic_ext_with_plmr>;

// ---------------------------------------------------------------- dictionary
uint64_t external_bytes(const hntagger_dic *d)
{
    // max_tag is itself a valid index, hence the one extra value: a max_tag of 9 needs 40 bytes.
    // It is widened before the addition so that the largest 32-bit value does not wrap to 0.
    return 4ULL * (uint64_t{d->max_tag} + 1);
}
uint64_t set_flag_bytes(const hntagger_dic *d)
{
    // One byte for each set, unlike set_start, which takes four.
    return d->set_count;
}
uint64_t set_bytes(const hntagger_dic *d)
{
    return 4ULL * d->set_count;
}
uint64_t entry_bytes(const hntagger_dic *d)
{
    // Serves entry_tags, entry_cut and entry_text_offset, which run in parallel and share one
    // index.
    return 4ULL * d->entry_count;
}
uint64_t text_bytes(const hntagger_dic *d)
{
    return d->text_size;
}

// In image order.
const image_field<hntagger_dic> kDicFields[] = {
    image_nested<hntagger_dic>(offsetof(hntagger_dic, tag_alphabet), alph_ops),
    image_array<hntagger_dic>(offsetof(hntagger_dic, external_tags), external_bytes),
    image_array<hntagger_dic>(offsetof(hntagger_dic, suffix_ok_flags), set_flag_bytes),
    image_nested<hntagger_dic>(offsetof(hntagger_dic, word_fso), automaton_ops),
    image_array<hntagger_dic>(offsetof(hntagger_dic, set_start), set_bytes),
    image_array<hntagger_dic>(offsetof(hntagger_dic, entry_tags), entry_bytes),
    image_array<hntagger_dic>(offsetof(hntagger_dic, entry_cut), entry_bytes),
    image_array<hntagger_dic>(offsetof(hntagger_dic, entry_text_offset), entry_bytes),
    image_array<hntagger_dic>(offsetof(hntagger_dic, entry_texts), text_bytes),
    image_nested<hntagger_dic>(offsetof(hntagger_dic, case_semantics), kCaseOps),
};

// Copies the plain values only; the pointer fields belong to kDicFields. A new plain field has to
// be added here or its value does not reach the image.
void fill_dic(hntagger_dic *record, const hntagger_dic *d)
{
    // The number of uses is stored as it stands, but relocation sets it back to 0, since the users
    // of the source are not users of the rebuilt record.
    record->count = d->count;
    record->owner = d->owner;
    record->inc_tag = d->inc_tag;
    record->proper_noun_tag = d->proper_noun_tag;
    record->sep_tag = d->sep_tag;
    record->digit_tag = d->digit_tag;
    record->file_tag = d->file_tag;
    record->url_tag = d->url_tag;
    record->date_tag = d->date_tag;
    record->time_tag = d->time_tag;
    record->newline_tag = d->newline_tag;
    record->max_tag = d->max_tag;
    record->max_mapped_tag = d->max_mapped_tag;
    record->suffix_mode = d->suffix_mode;
    record->set_count = d->set_count;
    record->entry_count = d->entry_count;
    record->text_size = d->text_size;
    // Without a table the flag is stored as 0. dic_consistent refuses a set flag with a null
    // table, so copying the flag as it is could make an image that does not load.
    record->has_case_semantics = d->case_semantics != nullptr ? d->has_case_semantics : 0;
}
const image_record_fill<hntagger_dic> kDicFill = {fill_dic};

// Accepts a letter of the tag alphabet or QV_NONE for no tag. With 50 letters, 49 passes while 50
// and -1 are refused.
bool special_ok(int32_t tag, uint32_t letters)
{
    return static_cast<uint32_t>(tag) == QV_NONE || (tag >= 0 && static_cast<uint32_t>(tag) < letters);
}

// Look-ups index the sets, entries and root texts with what the image stores: those indices
// are checked once here, as the binary reader checks them.
bool dic_consistent(const hntagger_dic *d)
{
    if (d->tag_alphabet == nullptr || d->word_fso == nullptr)
        return false;
    // The letter count is the limit for the tag checks below, so a QV_NONE result has to be
    // refused before it is used as one; it would let almost any tag through.
    const uint32_t letters = nbStrings_alph_o(d->tag_alphabet);
    if (letters == QV_NONE || d->max_tag >= letters || d->max_mapped_tag >= letters)
        return false;
    for (int32_t tag : {d->inc_tag, d->proper_noun_tag, d->sep_tag, d->digit_tag, d->file_tag, d->url_tag, d->date_tag,
                        d->time_tag, d->newline_tag})
        if (!special_ok(tag, letters))
            return false;
    // The loop includes max_tag, matching the size given by external_bytes. It ends because
    // max_tag was found smaller than letters above, so i can pass it without wrapping.
    if (d->external_tags != nullptr)
        for (uint32_t i = 0; i <= d->max_tag; i++)
            if (!special_ok(d->external_tags[i], letters))
                return false;
    // A count above 0 needs its arrays, as the loops below read them without another null test.
    // Sets also need at least one entry to start in. The suffix flags are demanded only when
    // suffix_mode is 1.
    if ((d->set_count > 0 && (d->set_start == nullptr || d->entry_count == 0)) ||
        (d->entry_count > 0 && (d->entry_tags == nullptr || d->entry_cut == nullptr ||
                                d->entry_text_offset == nullptr)) ||
        (d->text_size > 0 && d->entry_texts == nullptr) ||
        (d->suffix_mode == 1 && d->set_count > 0 && d->suffix_ok_flags == nullptr) ||
        (d->has_case_semantics != 0 && d->case_semantics == nullptr))
        return false;
    // With the end mark as the last entry, a walk that starts at any valid entry and goes on to
    // the next mark stops inside the table.
    if (d->entry_count > 0 && static_cast<uint32_t>(d->entry_tags[d->entry_count - 1]) != HNTAGGER_END_OF_SET)
        return false;
    // Together with the end mark this bounds a set's walk: with 6 entries, starts 0 to 5 are
    // accepted and 6 is refused.
    for (uint32_t s = 0; s < d->set_count; s++)
        if (d->set_start[s] < 0 || static_cast<uint32_t>(d->set_start[s]) >= d->entry_count)
            return false;
    // A zero as the last byte ends any text whose offset lies below text_size, so only the offsets
    // need checking below.
    if (d->text_size > 0 && d->entry_texts[d->text_size - 1] != 0)
        return false;
    for (uint32_t e = 0; e < d->entry_count; e++) {
        // End marks carry no tag, cut or text of their own, and their other columns are not looked
        // at.
        if (static_cast<uint32_t>(d->entry_tags[e]) == HNTAGGER_END_OF_SET)
            continue;
        // The offset must be below text_size, so an entry that is not an end mark needs at least
        // one byte of text, even if that is only the closing zero.
        if (!special_ok(d->entry_tags[e], letters) || d->entry_cut[e] < 0 || d->entry_text_offset[e] < 0 ||
            static_cast<uint32_t>(d->entry_text_offset[e]) >= d->text_size)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- lexical rules
uint64_t pattern_bytes(const hntagger_lexical *l)
{
    // Sizes both pattern_rule and pattern_concept, which hold one value for each pattern.
    return 4ULL * l->pattern_count;
}
uint64_t lex_bytes(const hntagger_lexical *l)
{
    return 4ULL * l->lex_count;
}
uint64_t lex_concept_bytes(const hntagger_lexical *l)
{
    return 4ULL * l->lex_concept_count;
}

// The list also sets the order in which the parts are laid out. An array is paired with the
// function that gives its bytes, so one whose length changes must change its function too.
const image_field<hntagger_lexical> kLexicalFields[] = {
    image_array<hntagger_lexical>(offsetof(hntagger_lexical, pattern_rule), pattern_bytes),
    image_array<hntagger_lexical>(offsetof(hntagger_lexical, pattern_concept), pattern_bytes),
    image_array<hntagger_lexical>(offsetof(hntagger_lexical, lex_lengths), lex_bytes),
    image_array<hntagger_lexical>(offsetof(hntagger_lexical, lex_weights), lex_bytes),
    image_array<hntagger_lexical>(offsetof(hntagger_lexical, lex_equivalents), lex_bytes),
    image_nested<hntagger_lexical>(offsetof(hntagger_lexical, lex_outputs), kDl2Ops),
    image_array<hntagger_lexical>(offsetof(hntagger_lexical, lex_concept_symbols), lex_concept_bytes),
    image_nested<hntagger_lexical>(offsetof(hntagger_lexical, phrase_matcher), kFpatOps),
};

// Carries the counts that pattern_bytes, lex_bytes and lex_concept_bytes multiply; relocation
// needs them to know how long the stored arrays are.
void fill_lexical(hntagger_lexical *record, const hntagger_lexical *l)
{
    record->count = l->count;
    record->owner = l->owner;
    record->pattern_count = l->pattern_count;
    record->lex_count = l->lex_count;
    record->lex_concept_count = l->lex_concept_count;
}
const image_record_fill<hntagger_lexical> kLexicalFill = {fill_lexical};

// QV_NONE means no reference and passes for any limit. With a limit of 0 it is the only value
// accepted, and a negative value other than QV_NONE becomes a large unsigned one: -1 is compared
// as 4294967295.
bool in_range_or_none(int32_t value, uint32_t limit)
{
    return static_cast<uint32_t>(value) == QV_NONE || static_cast<uint32_t>(value) < limit;
}

// Tests run in a fixed order: first that the arrays exist, then that the row count fits, then the
// values. The later tests read what the earlier ones have found present. phrase_matcher is not
// looked at here.
bool lexical_consistent(const hntagger_lexical *l)
{
    if ((l->pattern_count > 0 && (l->pattern_rule == nullptr || l->pattern_concept == nullptr)) ||
        (l->lex_count > 0 && (l->lex_lengths == nullptr || l->lex_weights == nullptr ||
                              l->lex_equivalents == nullptr || l->lex_outputs == nullptr)) ||
        (l->lex_concept_count > 0 && l->lex_concept_symbols == nullptr))
        return false;
    // Equal counts make sure that the loop below asks only for rows the table has.
    if (l->lex_count > 0 && l->lex_outputs->nb_rows != l->lex_count)
        return false;
    // A lexical rule's length must equal the size of its row. This is stricter than
    // rules_consistent, which lets a rule be shorter than its row.
    for (uint32_t r = 0; r < l->lex_count; r++)
        if (l->lex_lengths[r] < 0 ||
            static_cast<uint32_t>(l->lex_lengths[r]) != get_row_size_static_dl2_tab(l->lex_outputs, r))
            return false;
    // A pattern may point to a lexical rule, a concept symbol, both or neither. With 3 rules,
    // pattern_rule may hold 0, 1, 2 or QV_NONE.
    for (uint32_t p = 0; p < l->pattern_count; p++)
        if (!in_range_or_none(l->pattern_rule[p], l->lex_count) ||
            !in_range_or_none(l->pattern_concept[p], l->lex_concept_count))
            return false;
    return true;
}

// ---------------------------------------------------------------- concept grammars
const image_field<hntagger_concept> kConceptFields[] = {
    image_nested<hntagger_concept>(offsetof(hntagger_concept, grammar), kGrammarOps),
    image_nested<hntagger_concept>(offsetof(hntagger_concept, subgrammar), kGrammarOps),
};

// The record has no other plain values; both of its pointers are handled by kConceptFields.
void fill_concept(hntagger_concept *record, const hntagger_concept *c)
{
    record->count = c->count;
    record->owner = c->owner;
}
const image_record_fill<hntagger_concept> kConceptFill = {fill_concept};

// ---------------------------------------------------------------- the tagger
constexpr image_nested_ops kDicOps =
    nested_image_ops<hntagger_dic, mem_hntagger_dic, serialize_hntagger_dic, serialize_to_file_hntagger_dic,
                     offset_pointers_hntagger_dic_with_plmr>;
// Unlike the part_ops bundles, these also name a direct file writer. The functions are the public
// ones defined further down, so a nested record meets the same checks as one imaged by itself.
constexpr image_nested_ops kLexicalOps =
    nested_image_ops<hntagger_lexical, mem_hntagger_lexical, serialize_hntagger_lexical,
                     serialize_to_file_hntagger_lexical, offset_pointers_hntagger_lexical_with_plmr>;
constexpr image_nested_ops kConceptOps =
    nested_image_ops<hntagger_concept, mem_hntagger_concept, serialize_hntagger_concept,
                     serialize_to_file_hntagger_concept, offset_pointers_hntagger_concept_with_plmr>;

uint64_t rule_bytes(const hntagger *t)
{
    // A count of 0 or below gives 0 bytes; a negative one would otherwise be cast to a huge size.
    // For 250 rules, weights and lengths take 1000 bytes each.
    return t->rule_count > 0 ? 4ULL * static_cast<uint32_t>(t->rule_count) : 0;
}

// image_base, image_map and image_pool are pointers too but are kept out of the list. They
// describe where a loaded tagger lives and are not parts to copy.
const image_field<hntagger> kTaggerFields[] = {
    image_nested<hntagger>(offsetof(hntagger, tokenizer), tokenizer_ops),
    image_nested<hntagger>(offsetof(hntagger, sentence_tokenizer), kSentenceOps),
    image_nested<hntagger>(offsetof(hntagger, alphabet), alph_ops),
    image_nested<hntagger>(offsetof(hntagger, dictionary), kDicOps),
    image_array<hntagger>(offsetof(hntagger, rule_weights), rule_bytes),
    image_array<hntagger>(offsetof(hntagger, rule_lengths), rule_bytes),
    image_nested<hntagger>(offsetof(hntagger, rule_outputs), kDl2Ops),
    image_nested<hntagger>(offsetof(hntagger, rule_inputs), kDl2Ops),
    image_nested<hntagger>(offsetof(hntagger, rule_fso), automaton_ops),
    image_nested<hntagger>(offsetof(hntagger, lexical), kLexicalOps),
    image_nested<hntagger>(offsetof(hntagger, concepts), kConceptOps),
    image_nested<hntagger>(offsetof(hntagger, syntax_index), kHashLongOps),
    image_nested<hntagger>(offsetof(hntagger, syntax_lists), dl_tab_ops),
};

// The image bookkeeping is left out here. serialize_hntagger sets image_base itself once the copy
// is done, and relocation clears the map, length and pool words.
void fill_tagger(hntagger *record, const hntagger *t)
{
    record->count = t->count;
    record->owner = t->owner;
    record->internal_encoding = t->internal_encoding;
    record->base_weight = t->base_weight;
    record->rule_count = t->rule_count;
}
const image_record_fill<hntagger> kTaggerFill = {fill_tagger};

// The sizing function and both writers ask this one question, so they agree on which taggers have
// an image.
bool tagger_imageable(const hntagger *t)
{
    // A break-mode sentence tokenizer sizes its image without its matcher's: asked here, so
    // no image ever drops the matcher.
    const sentence_tkzo *st = t != nullptr ? t->sentence_tokenizer : nullptr;
    if (st != nullptr && st->break_matcher != nullptr && mem_fpat(st->break_matcher) == 0)
        return false;
    // The nested sizes are asked for as well, because mem_hntagger_dic also refuses a dictionary
    // that lacks its alphabet or word automaton. Lexical rules and concepts may be missing, but if
    // present they must have an image of their own.
    return t != nullptr && t->tokenizer != nullptr && t->dictionary != nullptr &&
           parts_have_images(t, kTaggerFields) && mem_hntagger_dic(t->dictionary) != 0 &&
           (t->lexical == nullptr || mem_hntagger_lexical(t->lexical) != 0) &&
           (t->concepts == nullptr || mem_hntagger_concept(t->concepts) != 0);
}

// The rule stage reads every table of a tagger with rules.
bool rules_consistent(const hntagger *t)
{
    // Tested first because the loop below casts the count to unsigned.
    if (t->rule_count < 0)
        return false;
    // Without rules the tables are not needed and may be null.
    if (t->rule_count == 0)
        return true;
    if (t->rule_weights == nullptr || t->rule_lengths == nullptr || t->rule_outputs == nullptr ||
        t->rule_inputs == nullptr || t->rule_fso == nullptr)
        return false;
    // The same limit as in read_rules: the length may be at most the row size, and a negative one
    // fails as a large unsigned number.
    for (uint32_t r = 0; r < static_cast<uint32_t>(t->rule_count); r++)
        if (static_cast<uint32_t>(t->rule_lengths[r]) > get_row_size_static_dl2_tab(t->rule_outputs, r))
            return false;
    return true;
}

// What the relocated parts took outside the pool they were given (an automaton tokenizer's
// part alphabet, the sentence tokenizer's too) goes back; the pool itself stays with its owner.
void release_relocated_parts(hntagger *t)
{
    // Called both on a finished tagger and on one that was only partly rebuilt, so either slot may
    // still be null from the zeroed record.
    release_relocated_tokenizer(&t->tokenizer);
    release_relocated_sentence_tokenizer(&t->sentence_tokenizer);
}

// hntagger keeps its bookkeeping where the common top words lie (checked above).
struct tagger_traits {
    using record = hntagger;
    // These members give the shared image templates one set of names to call, so the steps for
    // files, mappings and segments are not written again for the tagger.
    static bool imageable(const hntagger *t) { return tagger_imageable(t); }
    static uint64_t mem(const hntagger *t) { return mem_hntagger(t); }
    static uint64_t serialize(void *block, const hntagger *t) { return serialize_hntagger(block, t); }
    static uint64_t serialize_to_file(FILE *file, const hntagger *t) { return serialize_to_file_hntagger(file, t); }
    static hntagger *relocate(const hntagger *image, const image_extent *extent, plmr *pool)
    {
        // Receives the parts rebuilt before a failure. Without it there would be no record through
        // which to find the two tokenizers and give back what they took outside the pool.
        hntagger partial{};
        hntagger *t = rebuild_record(image, extent, pool, kTaggerFields, &partial);
        if (t == nullptr) {
            release_relocated_parts(&partial);
            return nullptr;   // everything rebuilt lies in the pool, which the caller frees
        }
        // These words belong to one loaded tagger and not to the image. They are cleared so that
        // stored values are not taken for a mapping or pool held by this one.
        t->image_map = nullptr;
        t->image_length = 0;
        t->image_pool = nullptr;
        // The nested records have checked themselves by now. What remains are the conditions
        // between the tagger's own fields: the two parts it cannot do without, and the rule tables
        // against their count.
        if (t->tokenizer == nullptr || t->dictionary == nullptr || !rules_consistent(t)) {
            release_relocated_parts(t);
            image_corrupt(extent);
            return nullptr;
        }
        return t;
    }
    // The pool argument is ignored on purpose, as the pool is its owner's to free.
    static void release_parts(hntagger *t, plmr *) { release_relocated_parts(t); }
};

}   // namespace

// ---------------------------------------------------------------- sizes
uint64_t mem_hntagger_dic(const hntagger_dic *dic)
{
    // The alphabet and the word automaton are required here because dic_consistent refuses a
    // dictionary without them. An image written without this test could not be loaded again.
    if (dic == nullptr || dic->tag_alphabet == nullptr || dic->word_fso == nullptr ||
        !parts_have_images(dic, kDicFields))
        return 0;
    return mem_image_fields(dic, kDicFields);
}

// No part is compulsory. A record with no patterns and no rules still has a size, that of the
// record itself, so 0 stays free to mean that no image is possible.
uint64_t mem_hntagger_lexical(const hntagger_lexical *lexical)
{
    if (lexical == nullptr || !parts_have_images(lexical, kLexicalFields))
        return 0;
    return mem_image_fields(lexical, kLexicalFields);
}

// Either grammar may be null. One that is present is sized through mem_grammar and so in its laid
// form.
uint64_t mem_hntagger_concept(const hntagger_concept *concepts)
{
    if (concepts == nullptr || !parts_have_images(concepts, kConceptFields))
        return 0;
    return mem_image_fields(concepts, kConceptFields);
}

uint64_t mem_hntagger(const hntagger *tagger)
{
    return tagger_imageable(tagger) ? mem_image_fields(tagger, kTaggerFields) : 0;
}

// ---------------------------------------------------------------- copies into a block
uint64_t serialize_hntagger_dic(void *block, const hntagger_dic *dic)
{
    // The block must hold at least the bytes mem_hntagger_dic reports; no length is passed, so
    // this cannot be checked here. Asking for the size again also turns away a dictionary that has
    // no image before anything is written.
    if (block == nullptr || mem_hntagger_dic(dic) == 0)
        return no_image();
    return serialize_image_fields(block, dic, kDicFields, kDicFill);
}

uint64_t serialize_hntagger_lexical(void *block, const hntagger_lexical *lexical)
{
    // As for the dictionary, nothing is written to the block unless the whole record can be
    // imaged.
    if (block == nullptr || mem_hntagger_lexical(lexical) == 0)
        return no_image();
    return serialize_image_fields(block, lexical, kLexicalFields, kLexicalFill);
}

uint64_t serialize_hntagger_concept(void *block, const hntagger_concept *concepts)
{
    // The size test lays the grammars once and the copy lays them again, so this call costs more
    // than its length suggests.
    if (block == nullptr || mem_hntagger_concept(concepts) == 0)
        return no_image();
    return serialize_image_fields(block, concepts, kConceptFields, kConceptFill);
}

uint64_t serialize_hntagger(void *block, const hntagger *tagger)
{
    if (block == nullptr || !tagger_imageable(tagger))
        return no_image();
    const uint64_t used = serialize_image_fields(block, tagger, kTaggerFields, kTaggerFill);
    // Set after the copy, as fill_tagger does not touch it. Places in a block count from this
    // address: with a base of 0x10000, a part stored at 0x100A0 has offset 160, the first byte
    // behind the tagger record.
    static_cast<hntagger *>(block)->image_base = block;
    return used;
}

// ---------------------------------------------------------------- direct file writers
uint64_t serialize_to_file_hntagger_dic(FILE *file, const hntagger_dic *dic)
{
    // The same test as for a block, so a dictionary that cannot be imaged leaves the file
    // untouched.
    if (file == nullptr || mem_hntagger_dic(dic) == 0)
        return no_image();
    return serialize_to_file_image_fields(file, dic, kDicFields, kDicFill);
}

uint64_t serialize_to_file_hntagger_lexical(FILE *file, const hntagger_lexical *lexical)
{
    if (file == nullptr || mem_hntagger_lexical(lexical) == 0)
        return no_image();
    return serialize_to_file_image_fields(file, lexical, kLexicalFields, kLexicalFill);
}

uint64_t serialize_to_file_hntagger_concept(FILE *file, const hntagger_concept *concepts)
{
    // Takes the same field list and fill as the block copy, which keeps the two forms of the
    // concept record alike.
    if (file == nullptr || mem_hntagger_concept(concepts) == 0)
        return no_image();
    return serialize_to_file_image_fields(file, concepts, kConceptFields, kConceptFill);
}

uint64_t serialize_to_file_hntagger(FILE *file, const hntagger *tagger)
{
    // Checked before the first write, so a tagger without an image does not leave half of one in
    // the file.
    if (file == nullptr || !tagger_imageable(tagger))
        return no_image();
    // Stored places are file offsets, image_base stays 0: relocation counts from the file's start.
    return serialize_to_file_image_fields(file, tagger, kTaggerFields, kTaggerFill);
}

// ---------------------------------------------------------------- relocation
hntagger_dic *offset_pointers_hntagger_dic_with_plmr(const hntagger_dic *image, const image_extent *extent,
                                                     plmr *pool)
{
    // The extent gives the bounds of the image and is also needed to report a corrupt one, so
    // nothing can be done without it.
    if (QV_FAILED(extent != nullptr))
        return nullptr;
    hntagger_dic *d = rebuild_record(image, extent, pool, kDicFields);
    if (d == nullptr)
        return nullptr;
    // The rebuilt record starts without users; whoever attaches it counts its own use.
    d->count = 0;
    // The check runs on the rebuilt record, when its pointers can be followed. On failure nothing
    // is freed here, because the record lies in the pool.
    if (!dic_consistent(d)) {
        image_corrupt(extent);
        return nullptr;
    }
    return d;
}

hntagger_lexical *offset_pointers_hntagger_lexical_with_plmr(const hntagger_lexical *image,
                                                             const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(extent != nullptr))
        return nullptr;
    hntagger_lexical *l = rebuild_record(image, extent, pool, kLexicalFields);
    if (l == nullptr)
        return nullptr;
    l->count = 0;
    // Runs after relocation because it follows lex_outputs to compare row sizes. A failed record
    // stays in the pool, as with the dictionary.
    if (!lexical_consistent(l)) {
        image_corrupt(extent);
        return nullptr;
    }
    return l;
}

hntagger_concept *offset_pointers_hntagger_concept_with_plmr(const hntagger_concept *image,
                                                             const image_extent *extent, plmr *pool)
{
    if (QV_FAILED(extent != nullptr))
        return nullptr;
    hntagger_concept *c = rebuild_record(image, extent, pool, kConceptFields);
    if (c == nullptr)
        return nullptr;
    c->count = 0;
    // Both grammars are checked before the record is handed out, and one failure refuses the whole
    // record. The test needs relocated pointers, so it cannot come before rebuild_record.
    if (failure_links_inside_hntagger_concept(c->grammar) == 0 ||
        failure_links_inside_hntagger_concept(c->subgrammar) == 0) {
        image_corrupt(extent);
        return nullptr;
    }
    return c;
}

hntagger *offset_pointers_hntagger_with_plmr(const hntagger *image, const image_extent *extent, plmr *pool)
{
    // The shared template calls back into tagger_traits::relocate, which rebuilds the parts and
    // makes the checks between them.
    return offset_pointers_with_plmr<tagger_traits>(image, extent, pool);
}

hntagger *offset_pointers_hntagger(const hntagger *image, const image_extent *extent)
{
    // The caller brings no pool here. A tagger obtained this way is given back with
    // rm_offset_hntagger, which passes a null pool as well.
    return offset_pointers_hntagger_with_plmr(image, extent, nullptr);
}

hntagger *deserialize_hntagger(const void *image, uint64_t length, plmr *pool)
{
    // Takes the image with its length and not a ready extent, which suits a block the caller has
    // read or received itself.
    return deserialize<tagger_traits>(image, length, pool);
}

void rm_offset_hntagger(hntagger *tagger)
{
    // Besides the record, the release has to reach what the tokenizers took outside the pool;
    // tagger_traits::release_parts does that part.
    rm_offset<tagger_traits>(tagger, nullptr);
}

// ---------------------------------------------------------------- files, mappings, segments
int write_mmapfile_hntagger(const hntagger *tagger, FILE *file, uint64_t *size)
{
    return write_mmapfile<tagger_traits>(tagger, file, size);
}

int create_mmapfile_hntagger(const hntagger *tagger, const char *path, uint64_t *size)
{
    return create_mmapfile<tagger_traits>(tagger, path, size);
}

int create_mmapfile_direct_hntagger(const hntagger *tagger, const char *path)
{
    return create_mmapfile_direct<tagger_traits>(tagger, path);
}

hntagger *get_mmap_hntagger_with_plmr(const char *path, plmr *pool)
{
    // With a pool passed in, that pool stays the caller's to free, while the tagger's own image
    // words record the mapping.
    return get_mmap_with_plmr<tagger_traits>(path, pool);
}

hntagger *get_mmap_hntagger(const char *path)
{
    return get_mmap<tagger_traits>(path);
}

void free_mmap_hntagger(hntagger *tagger)
{
    // The counterpart of get_mmap_hntagger. The null pool says that the caller has none of its own
    // to hand over.
    free_mmap_with_plmr<tagger_traits>(tagger, nullptr);
}

void *share_mem_hntagger(const hntagger *tagger, int key, uint64_t *size)
{
    return share_mem<tagger_traits>(tagger, key, size);
}

hntagger *get_shmem_hntagger(int key, uint64_t size)
{
    // The size is the one share_mem_hntagger reports through its last argument, so the sharing
    // side has to pass it on together with the key.
    return get_shmem<tagger_traits>(key, size);
}

void free_shmem_hntagger(hntagger *tagger)
{
    // For taggers from get_shmem_hntagger only; a mapped file goes back through
    // free_mmap_hntagger, as the two kinds of memory are released differently.
    free_shmem<tagger_traits>(tagger);
}
