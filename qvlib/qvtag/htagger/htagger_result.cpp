// htagger_result: what the pattern tagger produced for the last text. A wrapped result
// forwards every getter to its hntagger_result; an own-form result reads its sentence and
// the tags and roots that sentence tagging wrote into its sent_info_tags.
#include "qvtag/htagger/htagger_result.h"

#include <cstring>

#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/sent_info_tags.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtag/htagger/htagger.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// r must not be null; the callers test it first. This one pointer decides the form for every
// method here.
bool is_wrapped(const htagger_result *r)
{
    return r->hntagger_result != nullptr;
}

// Own form: word n exists in the last text.
bool own_word_ok(const htagger_result *r, uint32_t n)
{
    return r->sentence != nullptr && n < nb_words_sent_info(r->sentence);
}

// One word's field: the wrapped result's answer, or the own form's for a word it holds,
// none otherwise.
template <class T, class Wrapped, class Own>
T word_field(const htagger_result *r, uint32_t n, T none, Wrapped wrapped, Own own)
{
    // The wrapped form is asked without a bound check here, so what it answers for a word past the
    // end is up to the hntagger_result getter. The own form's getter runs only for a word that
    // own_word_ok has accepted.
    if (r == nullptr)
        return none;
    if (is_wrapped(r))
        return wrapped(r->hntagger_result, n);
    return own_word_ok(r, n) ? own(r, n) : none;
}

}   // namespace

// Entry n of a string table written by sentence tagging: offsets into one NUL-ended text.
// "" for a word of the sentence that the tags do not reach (a sentence cut by another
// tokenizer than the tagger's may have more words).
const char *tags_entry_htagger(const sent_info_tags *tags, const dl_tab *starts, const d_string *text, uint32_t n)
{
    if (tags == nullptr || n >= tags->n_words || starts == nullptr || text == nullptr)
        return "";
    // The sign is tested before the cast, since a negative offset would turn into a huge unsigned
    // one. An offset equal to the text's length is refused as well, because no entry starts there.
    const int32_t at = get_at_dl_tab(starts, n);
    if (at < 0 || static_cast<uint64_t>(at) >= last_c_d_string(text))
        return "";
    return get_buff_d_string(text) + at;
}

// A root that differs from its word is stored as root ',' word ("dog,dogs"); a number's
// own text ("1,200") or a mark (",") holds commas of its own and is kept whole.
size_t root_length_htagger(const char *field, const char *word)
{
    // For "dog,dogs" and "dogs" the lengths are 8 and 4, byte 3 is the comma and the tail matches,
    // so 3 is returned. For "1,200" as both field and word the lengths are equal and all 5 bytes
    // are kept. The length test must come first, as the unsigned subtraction would wrap for a
    // field shorter than its word.
    const size_t length = strlen(field);
    const size_t word_length = word != nullptr ? strlen(word) : 0;
    if (length > word_length && field[length - word_length - 1] == ',' &&
        memcmp(field + length - word_length, word, word_length) == 0)
        return length - word_length - 1;
    return length;
}

// A tagger with an hntagger gives the wrapped form, with sentence and tags left null. Any other, a
// null tagger included, gives the own form, which has both, so the getters may use tags without a
// test once is_wrapped is false.
htagger_result *init_htagger_result(const htagger *tagger)
{
    auto *r = static_cast<htagger_result *>(qv_alloc0(sizeof(htagger_result)));
    if (r == nullptr)
        return nullptr;
    if (tagger != nullptr && tagger->hntagger != nullptr) {
        r->hntagger_result = init_hntagger_result(tagger->hntagger);
        if (r->hntagger_result == nullptr) {
            qv_free(r);
            return nullptr;
        }
        r->hntagger_result->count++;
        return r;
    }
    // The tokenizer is borrowed: no use is counted, so it must outlive the result, which hands it
    // to rm_sent_info at the end. With a null tagger it stays null until set_tkzo_htagger_result
    // supplies one.
    r->tokenizer = tagger != nullptr ? tagger->tokenizer : nullptr;
    r->sentence = init_sent_info();
    r->tags = init_sent_info_tags();
    if (r->sentence == nullptr || r->tags == nullptr) {
        rm_sent_info(r->sentence, r->tokenizer, 0);
        rm_sent_info_tags(r->tags, 0);
        qv_free(r);
        return nullptr;
    }
    // The use is counted only after both parts exist; the failure branch above releases a sentence
    // that has no use yet.
    r->sentence->count++;
    return r;
}

htagger_result *init_from_hntagger_result_htagger_result(hntagger_result *result)
{
    if (result == nullptr)
        return nullptr;
    auto *r = static_cast<htagger_result *>(qv_alloc0(sizeof(htagger_result)));
    if (r == nullptr)
        return nullptr;
    r->hntagger_result = result;
    // The wrapper adds a use of its own, so the caller's hold on the result is not taken over.
    // When no memory is left the count is untouched.
    result->count++;
    return r;
}

void rm_htagger_result(htagger_result *r, int32_t owner)
{
    if (!release_owned_use_record(r, owner))
        return;
    if (is_wrapped(r)) {
        rm_hntagger_result(r->hntagger_result, owner);
    } else {
        // The sentence is released with the tokenizer stored at this moment, which is the one from
        // set_tkzo_htagger_result if that was called.
        rm_sent_info(r->sentence, r->tokenizer, owner);
        rm_sent_info_tags(r->tags, owner);
    }
    qv_free(r);
}

void clear_htagger_result(htagger_result *r)
{
    // The own form is overwritten by the next tagging call.
    if (r != nullptr && is_wrapped(r))
        clear_hntagger_result(r->hntagger_result);
}

uint32_t nb_words_htagger_result(const htagger_result *r)
{
    if (r == nullptr)
        return 0;
    const sent_info *si = is_wrapped(r) ? r->hntagger_result->sentence : r->sentence;
    return si != nullptr ? nb_words_sent_info(si) : 0;
}

int32_t get_start_htagger_result(const htagger_result *r, uint32_t n)
{
    // 0 is also a valid start, so a caller tells a missing word by comparing n with
    // nb_words_htagger_result.
    return word_field(r, n, int32_t{0}, get_start_hntagger_result,
                      [](const htagger_result *own, uint32_t w) { return si_start(own->sentence, w); });
}

int32_t get_end_htagger_result(const htagger_result *r, uint32_t n)
{
    return word_field(r, n, int32_t{0}, get_end_hntagger_result,
                      [](const htagger_result *own, uint32_t w) { return si_end(own->sentence, w); });
}

const char *get_word_htagger_result(const htagger_result *r, uint32_t n)
{
    // In the own form null means that the sentence has no word n.
    return word_field(r, n, static_cast<const char *>(nullptr), get_word_hntagger_result,
                      [](const htagger_result *own, uint32_t w) -> const char * { return si_word(own->sentence, w); });
}

const char *get_tagname_htagger_result(const htagger_result *r, uint32_t n)
{
    // The own form has two ways to give no tag: null when the sentence has no word n, and "" when
    // the word exists but the tags do not reach it.
    return word_field(r, n, static_cast<const char *>(nullptr), get_tagname_hntagger_result,
                      [](const htagger_result *own, uint32_t w) -> const char * {
                          return tags_entry_htagger(own->tags, own->tags->str1_start, own->tags->str1, w);
                      });
}

int get_root_htagger_result(d_string *out, const htagger_result *r, uint32_t n)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (r == nullptr)
        return 0;
    // The wrapped form returns 1 even when it has no root for the word, and out is then empty. The
    // own form returns 0 for a word past the end.
    if (is_wrapped(r)) {
        const char *root = get_root_hntagger_result(r->hntagger_result, n);
        if (root != nullptr)
            strcpy_d_string(out, root);
        return 1;
    }
    if (!own_word_ok(r, n))
        return 0;
    // The field may hold the word behind the root, so only the root's part is copied: "dog,dogs"
    // for the word "dogs" puts "dog" into out. A word the tags do not reach has the field "",
    // which gives an empty root and still 1.
    const char *field = tags_entry_htagger(r->tags, r->tags->str2_start, r->tags->str2, n);
    strncpy_d_string(out, field, root_length_htagger(field, si_word(r->sentence, n)));
    return 1;
}

int32_t get_sent_id_htagger_result(const htagger_result *r, uint32_t n)
{
    // The own form keeps no sentence numbers, so each of its words answers 0, as does a null
    // result.
    return r != nullptr && is_wrapped(r) ? get_sent_id_hntagger_result(r->hntagger_result, n) : 0;
}

int32_t get_para_id_htagger_result(const htagger_result *r, uint32_t n)
{
    return r != nullptr && is_wrapped(r) ? get_para_id_hntagger_result(r->hntagger_result, n) : 0;
}

int set_tkzo_htagger_result(htagger_result *r, tokenizer_o *tokenizer)
{
    if (r == nullptr || tokenizer == nullptr)
        return 0;
    if (is_wrapped(r))
        return set_tkzo_hntagger_result(r->hntagger_result, tokenizer);
    // Only the pointer changes: no use is counted, the former tokenizer is not released and the
    // sentence is not cut again.
    r->tokenizer = tokenizer;
    return 1;
}

uint32_t append_htagger_results_with_offset(htagger_result *target, const htagger_result *source,
                                            int32_t byte_offset, int32_t sent_id_offset)
{
    // Both results must be wrapped. An own form on either side gives 0 and leaves the target as it
    // was.
    if (target == nullptr || source == nullptr || !is_wrapped(target) || !is_wrapped(source))
        return 0;
    return append_hntagger_results_with_offset(target->hntagger_result, source->hntagger_result, byte_offset,
                                               sent_id_offset);
}

uint32_t append_htagger_results_with_offset_and_para_id(htagger_result *target, const htagger_result *source,
                                                        int32_t byte_offset, int32_t sent_id_offset,
                                                        int32_t para_id_offset)
{
    if (target == nullptr || source == nullptr || !is_wrapped(target) || !is_wrapped(source))
        return 0;
    return append_hntagger_results_with_offset_and_para_id(target->hntagger_result, source->hntagger_result,
                                                           byte_offset, sent_id_offset, para_id_offset);
}

int set_para_id_htagger_result(htagger_result *r, const dl_tab *starts, uint32_t count)
{
    // Paragraph numbers exist only in the wrapped form, so an own-form result is refused with 0.
    if (r == nullptr || r->hntagger_result == nullptr)
        return 0;
    return set_para_id_hntagger_result(r->hntagger_result, starts, count);
}
