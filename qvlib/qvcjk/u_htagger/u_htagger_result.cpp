// The Unicode tagger's result: life cycle and getters by mode.
#include "qvcjk/u_htagger/u_htagger_result.h"

#include <cstring>
#include <initializer_list>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvtag/htagger/htagger_result.h"

namespace {

// Holds what one tagging call leaves behind and answers questions about it. The mode copied from
// the tagger decides the source: dictionary modes forward to dresult, while mode 0 reads its own
// tables, which the tagging and extraction code fills. Within mode 0, the direct flag moves words,
// tags and roots from the pattern tagger's result to direct_words and direct_tags. nb_words and
// nb_nps bound the mode-0 word and phrase lookups, so a caller who resets a count hides old table
// contents without erasing them.
constexpr uint32_t kPhraseRoom = 100;
constexpr uint32_t kTableRoom = 100;
constexpr uint32_t kStringsRoom = 1000;

// Modes and dictionary result kinds are numbered separately, so they are mapped by name rather
// than cast. The -1 is for a mode with no dictionary kind; init_u_htagger_result asks only after
// dictionary_mode has said yes.
int32_t result_kind_of_mode(int32_t mode)
{
    switch (mode) {
    case U_HTAGGER_MODE_ARABIC:
        return DTAGGER_AR;
    case U_HTAGGER_MODE_KOREAN:
        return DTAGGER_KR;
    case U_HTAGGER_MODE_THAI:
        return DTAGGER_THAI;
    case U_HTAGGER_MODE_PERSIAN:
        return DTAGGER_FA;
    default:
        return -1;
    }
}

bool dictionary_mode(const u_htagger_result *r)
{
    return dictionary_mode_u_htagger(r->mode);
}

// nb_words is signed, so its sign is tested before the cast: -1 would otherwise become 4294967295
// and let nearly any index through.
bool word_index(const u_htagger_result *r, uint32_t index)
{
    return r->nb_words > 0 && index < static_cast<uint32_t>(r->nb_words);
}

// The same test as word_index, against the phrase count, which is independent of the word count.
bool phrase_index(const u_htagger_result *r, uint32_t index)
{
    return r->nb_nps > 0 && index < static_cast<uint32_t>(r->nb_nps);
}

// Checks against the list's own length as well, so a list shorter than nb_words or nb_nps gives
// null instead of a read past its end.
const char *string_at(const d_strings *v, uint32_t index)
{
    return v != nullptr && index < v->nb_strings ? get_at_d_strings(nullptr, v, index) : nullptr;
}

}   // namespace

// The block starts zeroed, so counts are 0 and parts not yet made are null. This lets the failure
// path hand a half-built result to the ordinary release function.
u_htagger_result *init_u_htagger_result(const u_htagger *tagger)
{
    if (tagger == nullptr)
        return nullptr;
    auto *r = static_cast<u_htagger_result *>(qv_alloc0(sizeof(u_htagger_result)));
    if (r == nullptr)
        return nullptr;
    r->mode = tagger->mode;
    bool ok = true;
    if (dictionary_mode(r)) {
        r->dresult = init_tagger_result_o(result_kind_of_mode(r->mode));
        ok = r->dresult != nullptr;
    } else if (r->mode == U_HTAGGER_MODE_HTAGGER) {
        // A tagger without an htagger still gets a result: hresult stays null, and the check below
        // counts that as success.
        r->hresult = tagger->htagger != nullptr ? init_htagger_result(tagger->htagger) : nullptr;
        r->nps = init_d_strings(kPhraseRoom);
        r->starts = init_dl_tab(kTableRoom);
        r->ends = init_dl_tab(kTableRoom);
        r->np_first_word = init_dl_tab(kTableRoom);
        r->np_last_word = init_dl_tab(kTableRoom);
        r->np_starts = init_dl_tab(kTableRoom);
        r->np_ends = init_dl_tab(kTableRoom);
        r->tags = init_d_strings(kStringsRoom);
        r->np_roots = init_d_strings(kStringsRoom);
        r->direct_tags = init_d_strings(kStringsRoom);
        r->direct_words = init_d_strings(kStringsRoom);
        r->entries = init_d_strings(kStringsRoom);
        ok = (tagger->htagger == nullptr || r->hresult != nullptr) && r->nps != nullptr && r->starts != nullptr &&
             r->ends != nullptr && r->np_first_word != nullptr && r->np_last_word != nullptr &&
             r->np_starts != nullptr && r->np_ends != nullptr && r->tags != nullptr && r->np_roots != nullptr &&
             r->direct_tags != nullptr && r->direct_words != nullptr && r->entries != nullptr;
    }
    if (!ok) {
        // Passing the result's own owner makes the owner test succeed, and use_count is still 0
        // here, so everything made so far is released.
        rm_u_htagger_result(r, r->owner);
        return nullptr;
    }
    return r;
}

// A result with use_count 2 or more only loses one use; at 1 or 0 it is freed with all its parts.
// A call with another owner changes nothing, not even the count.
void rm_u_htagger_result(u_htagger_result *r, int32_t owner)
{
    if (r == nullptr || r->owner != owner)
        return;
    if (r->use_count >= 2) {
        r->use_count--;
        return;
    }
    if (r->dresult != nullptr)
        free_tagger_result_o(r->dresult);
    if (r->hresult != nullptr)
        rm_htagger_result(r->hresult, r->hresult->owner);
    // After a failed init some lists are null, and v->owner is read to make the call, so the null
    // test has to come first.
    for (d_strings *v : {r->nps, r->tags, r->np_roots, r->direct_tags, r->direct_words, r->entries})
        if (v != nullptr)
            rm_d_strings(v, v->owner);
    for (dl_tab *t : {r->starts, r->ends, r->np_first_word, r->np_last_word, r->np_starts, r->np_ends})
        free_dl_tab(t);
    qv_free(r);
}

// ---------------------------------------------------------------- words
uint32_t nb_words_u_htagger_result(const u_htagger_result *r)
{
    if (r == nullptr)
        return 0;
    if (dictionary_mode(r))
        return get_nb_results_tagger_result_o(r->dresult);
    if (r->direct)
        return r->nb_words > 0 ? static_cast<uint32_t>(r->nb_words) : 0;
    // nb_words is the count of the last call: a failed one leaves the old words unanswered.
    if (r->hresult == nullptr || r->nb_words <= 0)
        return 0;
    // The smaller count wins, so that every index below it is valid both in the position tables
    // and in hresult. With nb_words 3 and 5 words in hresult, the answer is 3.
    const uint32_t n = nb_words_htagger_result(r->hresult);
    return n < static_cast<uint32_t>(r->nb_words) ? n : static_cast<uint32_t>(r->nb_words);
}

int32_t get_start_u_htagger_result(const u_htagger_result *r, uint32_t index)
{
    if (r == nullptr)
        return 0;
    if (dictionary_mode(r))
        return get_char_start_pos_tagger_result_o(r->dresult, index);
    // Mode-0 positions come from starts whether or not the result is direct; only texts, tags and
    // roots have separate direct storage. A 0 can therefore mean the first byte or a bad index, so
    // callers should compare with the word count first.
    return word_index(r, index) ? get_at_dl_tab(r->starts, index) : 0;
}

int32_t get_end_u_htagger_result(const u_htagger_result *r, uint32_t index)
{
    if (r == nullptr)
        return 0;
    if (dictionary_mode(r))
        return get_char_end_pos_tagger_result_o(r->dresult, index);
    return word_index(r, index) ? get_at_dl_tab(r->ends, index) : 0;
}

const char *get_word_u_htagger_result(const u_htagger_result *r, uint32_t index)
{
    if (r == nullptr)
        return nullptr;
    if (dictionary_mode(r))
        return get_word_tagger_result_o(r->dresult, index);
    if (r->direct)
        return word_index(r, index) ? string_at(r->direct_words, index) : nullptr;
    return r->hresult != nullptr && word_index(r, index) ? get_word_htagger_result(r->hresult, index) : nullptr;
}

const char *get_tagname_u_htagger_result(const u_htagger_result *r, uint32_t index)
{
    if (r == nullptr)
        return nullptr;
    if (dictionary_mode(r))
        return get_tag_name_tagger_result_o(r->dresult, index);
    if (r->direct)
        return word_index(r, index) ? string_at(r->direct_tags, index) : nullptr;
    return r->hresult != nullptr && word_index(r, index) ? get_tagname_htagger_result(r->hresult, index) : nullptr;
}

// Works from the lexicon entry alone: "w:n,w:v" gives 1 and "w:n" gives 0. Direct results and
// dictionary modes do not use entries, so they answer 0.
int ambiguous_u_htagger_result(const u_htagger_result *r, uint32_t index)
{
    if (r == nullptr || r->mode != U_HTAGGER_MODE_HTAGGER || r->direct || !word_index(r, index))
        return 0;
    const char *entry = string_at(r->entries, index);
    return entry != nullptr && strchr(entry, ',') != nullptr ? 1 : 0;
}

// Walks the entry and copies what follows the colon of each alternative. With separator '+',
// "w:n,w:v" gives "n+v". An entry with one alternative also succeeds, giving "n" from "w:n".
int get_ambiguous_u_htagger_result(d_string *out, const u_htagger_result *r, uint32_t index, int separator)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (r == nullptr || r->mode != U_HTAGGER_MODE_HTAGGER || r->direct || !word_index(r, index))
        return 0;
    const char *entry = string_at(r->entries, index);
    if (entry == nullptr || *entry == '\0')
        return 0;
    // Each entry is word:tag; alternatives are separated by ','.
    bool first = true;
    for (const char *at = entry; *at != '\0';) {
        const char *stop = strchr(at, ',');
        if (stop == nullptr)
            stop = at + strlen(at);
        // The search stops at the end of this alternative, so one without a colon is skipped
        // instead of borrowing the colon of the next.
        const char *colon = static_cast<const char *>(memchr(at, ':', static_cast<size_t>(stop - at)));
        if (colon != nullptr) {
            const char joint = static_cast<char>(separator);
            // The separator goes before a tag, and only once an earlier tag has been written, so
            // skipped alternatives leave no stray separators.
            if ((!first && memcat_d_string(out, &joint, 1) == 0) ||
                memcat_d_string(out, colon + 1, static_cast<uint64_t>(stop - colon - 1)) == 0)
                return 0;
            first = false;
        }
        // Steps over a comma, or stays on the terminating null, which ends the loop.
        at = *stop == ',' ? stop + 1 : stop;
    }
    return 1;
}

// out is emptied before any test, so a refused call never leaves the root of an earlier word in
// it.
int get_root_u_htagger_result(d_string *out, const u_htagger_result *r, uint32_t index)
{
    if (out == nullptr)
        return 0;
    clear_d_string(out);
    if (r == nullptr)
        return 0;
    if (dictionary_mode(r)) {
        const char *root = get_root_tagger_result_o(r->dresult, index);
        return root != nullptr && strcpy_d_string(out, root) == 1 ? 1 : 0;
    }
    if (r->direct) {
        // The direct lists carry no root forms, so a directly filled word serves as its own root.
        const char *word = word_index(r, index) ? string_at(r->direct_words, index) : nullptr;
        return word != nullptr && strcpy_d_string(out, word) == 1 ? 1 : 0;
    }
    return r->hresult != nullptr && word_index(r, index) ? get_root_htagger_result(out, r->hresult, index) : 0;
}

// ---------------------------------------------------------------- noun phrases
uint32_t nb_nps_u_htagger_result(const u_htagger_result *r)
{
    // No mode test is needed here: an extraction stores its count in nb_nps in the dictionary
    // modes too.
    return r != nullptr && r->nb_nps > 0 ? static_cast<uint32_t>(r->nb_nps) : 0;
}

int32_t get_np_start_u_htagger_result(const u_htagger_result *r, uint32_t index)
{
    return r != nullptr && !dictionary_mode(r) && phrase_index(r, index) ? get_at_dl_tab(r->np_starts, index) : 0;
}

int32_t get_np_end_u_htagger_result(const u_htagger_result *r, uint32_t index)
{
    return r != nullptr && !dictionary_mode(r) && phrase_index(r, index) ? get_at_dl_tab(r->np_ends, index) : 0;
}

// Dictionary modes answer from dresult, unlike the byte positions of phrases above, which are 0 in
// those modes.
int32_t get_word_pos_start_u_htagger_result(const u_htagger_result *r, uint32_t index)
{
    if (r == nullptr)
        return 0;
    if (dictionary_mode(r))
        return static_cast<int32_t>(get_word_pos_start_tagger_result_o(r->dresult, index));
    return phrase_index(r, index) ? get_at_dl_tab(r->np_first_word, index) : 0;
}

int32_t get_word_pos_end_u_htagger_result(const u_htagger_result *r, uint32_t index)
{
    if (r == nullptr)
        return 0;
    if (dictionary_mode(r))
        return static_cast<int32_t>(get_word_pos_end_tagger_result_o(r->dresult, index));
    return phrase_index(r, index) ? get_at_dl_tab(r->np_last_word, index) : 0;
}

const char *get_np_u_htagger_result(const u_htagger_result *r, uint32_t index)
{
    if (r == nullptr)
        return nullptr;
    // Of the dictionary modes only these two give phrase text; the others get null from the next
    // test, though get_root_np_u_htagger_result still asks dresult for them.
    if (r->mode == U_HTAGGER_MODE_KOREAN || r->mode == U_HTAGGER_MODE_THAI)
        return get_np_tagger_result_o(r->dresult, index);
    if (dictionary_mode(r))
        return nullptr;
    return phrase_index(r, index) ? string_at(r->nps, index) : nullptr;
}

const char *get_root_np_u_htagger_result(const u_htagger_result *r, uint32_t index)
{
    if (r == nullptr)
        return nullptr;
    if (dictionary_mode(r))
        return get_root_np_tagger_result_o(r->dresult, index);
    return phrase_index(r, index) ? string_at(r->np_roots, index) : nullptr;
}

const char *get_part_of_speech_u_htagger_result(const u_htagger_result *r, uint32_t index)
{
    if (r == nullptr)
        return nullptr;
    if (dictionary_mode(r))
        return get_part_of_speech_tagger_result_o(r->dresult, index);
    // Bounded by the length of tags, not by nb_words, because an extraction fills this list and
    // plain tagging does not touch it.
    return string_at(r->tags, index);
}

void set_tag_mode_u_htagger_result(u_htagger_result *r, int32_t mode)
{
    if (r != nullptr && dictionary_mode(r))
        set_tag_mode_tagger_result_o(r->dresult, mode);
}

int set_tkzo_u_htagger_result(u_htagger_result *r, tokenizer_o *tokenizer)
{
    if (r == nullptr || r->hresult == nullptr || tokenizer == nullptr)
        return 1;
    return set_tkzo_htagger_result(r->hresult, tokenizer);
}
