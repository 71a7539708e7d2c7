// Working records of the pattern matchers (match_infos, htag_info) and the small services
// both matchers and sentence tagging share: tag symbols of an analysis, the first-lowered
// dictionary look-up and the complex-word positions.
#include "qvtag/htagger/htagger_patterns.h"

#include <cctype>
#include <cstring>

#include "qvltk/sentence_token.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic_germanic.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/shared_uses.h"
#include "qvtag/htagger/htagger.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

constexpr uint32_t kTableRoom = 100;
constexpr uint32_t kTextRoom = 1000;

// A null table or one without values passes. The table keeps its size, so the positions and
// priorities of an earlier text read as 0 after a clear.
void zero_table(dl_tab *table)
{
    if (table != nullptr && table->values != nullptr)
        memset(table->values, 0, sizeof(int32_t) * table->size);
}

void free_match_infos_parts(match_infos *m)
{
    free_dl_tab(m->positions);
    free_dl_tab(m->priorities);
    free_d_string(m->tag_texts);
    free_d_string(m->compound_texts);
}

// This also serves a half-built record from init_htag_info, in which a part that could not be made
// is still null.
void free_htag_info_parts(htag_info *info)
{
    free_dl_tab(info->word_priorities);
    free_dl_tab(info->complex_starts);
    rm_d_strings(info->word_tags, 0);
    rm_d_strings(info->word_roots, 0);
    rm_d_strings(info->word_analyses, 0);
    // Both sentences go before the tokenizer, because rm_sent_info is handed that tokenizer and it
    // must still exist then.
    rm_sent_info(info->sentence, info->tokenizer, 0);
    rm_sent_info(info->complex_sentence, info->tokenizer, 0);
    // Both may be held by the engines of other threads as well.
    if (info->tokenizer != nullptr && drop_shared_use(info->tokenizer->count, true))
        rm_tokenizer_o(info->tokenizer, 0);
    // The lexicon is freed only when drop_shared_use answers true; otherwise it stays for the
    // engines that still hold it.
    if (info->lexicon != nullptr && drop_shared_use(info->lexicon->count, true))
        rm_hash_string(info->lexicon, 0);
}

}  // namespace

// ---------------------------------------------------------------- life cycle

match_infos *init_match_infos()
{
    // Zeroed memory keeps each part null until it is made, so the failure branch can hand the
    // record to free_match_infos_parts whichever part was refused.
    auto *m = static_cast<match_infos *>(qv_alloc0(sizeof(match_infos)));
    if (m == nullptr)
        return nullptr;
    m->positions = init_dl_tab(kTableRoom);
    m->priorities = init_dl_tab(kTableRoom);
    m->tag_texts = init_d_string(kTextRoom);
    m->compound_texts = init_d_string(kTextRoom);
    if (m->positions == nullptr || m->priorities == nullptr || m->tag_texts == nullptr ||
        m->compound_texts == nullptr) {
        free_match_infos_parts(m);
        qv_free(m);
        return nullptr;
    }
    return m;
}

void clear_match_infos(match_infos *matches)
{
    if (matches == nullptr)
        return;
    clear_d_string(matches->tag_texts);
    clear_d_string(matches->compound_texts);
    zero_table(matches->positions);
    zero_table(matches->priorities);
    matches->nb_lexical = 0;
    matches->nb_matches = 0;
}

// When release_owned_use_record returns false the record and its parts are left whole.
void rm_match_infos(match_infos *matches, int32_t owner)
{
    if (!release_owned_use_record(matches, owner))
        return;
    free_match_infos_parts(matches);
    qv_free(matches);
}

htag_info *init_htag_info()
{
    // The tokenizer and the lexicon are not made here and start null. free_htag_info_parts tests
    // both before dropping a use, so a record that was never given them can still be released.
    auto *info = static_cast<htag_info *>(qv_alloc0(sizeof(htag_info)));
    if (info == nullptr)
        return nullptr;
    info->word_priorities = init_dl_tab(kTableRoom);
    info->complex_starts = init_dl_tab(kTableRoom);
    info->word_tags = init_d_strings(kTextRoom);
    info->word_roots = init_d_strings(kTextRoom);
    info->word_analyses = init_d_strings(kTextRoom);
    info->sentence = init_sent_info();
    info->complex_sentence = init_sent_info();
    if (info->word_priorities == nullptr || info->complex_starts == nullptr || info->word_tags == nullptr ||
        info->word_roots == nullptr || info->word_analyses == nullptr || info->sentence == nullptr ||
        info->complex_sentence == nullptr) {
        free_htag_info_parts(info);
        qv_free(info);
        return nullptr;
    }
    return info;
}

void clear_htag_info(htag_info *info)
{
    if (info == nullptr)
        return;
    clear_d_strings(info->word_tags);
    clear_d_strings(info->word_roots);
    clear_d_strings(info->word_analyses);
    zero_table(info->word_priorities);
    zero_table(info->complex_starts);
    // With both counts at 0 the two position look-ups at the end of the file answer 0 for every
    // position, whatever the tables hold.
    info->nb_words = 0;
    info->nb_complex = 0;
}

void rm_htag_info(htag_info *info, int32_t owner)
{
    if (!release_owned_use_record(info, owner))
        return;
    free_htag_info_parts(info);
    qv_free(info);
}

// ---------------------------------------------------------------- shared services

uint32_t tokenize_parts_of_speech(const d_string *analysis, d_string *out)
{
    // A null analysis is read as an empty text, so it appends one bare NUL and returns 2.
    const char *text = analysis != nullptr ? get_buff_d_string(analysis) : "";
    const uint64_t length = analysis != nullptr ? last_c_d_string(analysis) : 0;
    uint32_t alternatives = 0;
    uint64_t start = 0;
    // Every ',' ends an alternative, and so does the end of the text: an empty analysis is
    // one empty alternative.
    for (uint64_t i = 0; i <= length; i++) {
        if (i < length && text[i] != ',')
            continue;
        // The search starts at the alternative's second byte, so a root that is itself ':' is not
        // taken for the separator: "::NN" gives ":NN". For "dog:NN,dog:VB" the first alternative
        // ends at 6 with its colon at 3, the second ends at 13 with its colon at 10; ":NN" and
        // ":VB" are appended and 3 is returned.
        const char *colon = nullptr;
        if (i > start + 1)
            colon = static_cast<const char *>(memchr(text + start + 1, ':', static_cast<size_t>(i - start - 1)));
        const uint64_t n = colon != nullptr ? static_cast<uint64_t>(text + i - colon) : 0;
        if (colon != nullptr)
            fast_strncat_d_string(out, colon, n);
        // The NUL is added even when no colon was found, so such an alternative leaves an empty
        // entry and the later ones keep their places.
        d_string_add_char(out, '\0');
        alternatives++;
        start = i + 1;
    }
    return alternatives + 1;
}

// The word is changed in place for the look-up, so its buffer must be writable. The first byte is
// put back by upper-casing it, not from a saved copy: "Dogs" is looked up as "dogs" and comes back
// as "Dogs", but "dogs" would also come back as "Dogs". Call it for capitalized words.
int lookup_word_mdic_lower(const htagger *tagger, d_string *out, char *word, mrph_engine *engine)
{
    if (tagger == nullptr || tagger->mdic == nullptr || word == nullptr)
        return 0;
    word[0] = static_cast<char>(tolower(static_cast<unsigned char>(word[0])));
    const uint32_t found = lookup_g_word_mdic(out, word, tagger->mdic, engine);
    word[0] = static_cast<char>(toupper(static_cast<unsigned char>(word[0])));
    return static_cast<int>(found);
}

// A position inside a complex word does not match, only the one where it starts. With starts 0, 2,
// 3, position 2 gives 1, while position 1 gives 0, the value that complex word 0 has too.
uint32_t get_complex_position_of_word_at_pos(const htag_info *info, uint32_t position)
{
    if (info == nullptr)
        return 0;
    for (uint32_t i = 0; i < info->nb_complex; i++)
        if (static_cast<uint32_t>(get_at_dl_tab(info->complex_starts, i)) == position)
            return i;
    return 0;
}

// The answer is the complex word's index, not a plain yes. With starts 0, 1, 3 and 5 words,
// position 1 gives 1 because the next start is 3, and position 3 gives 2 because the last complex
// word runs to 5. Position 0 gives 0, since its complex word ends at 1 and is a single word.
uint32_t is_first_word_of_compound(const htag_info *info, uint32_t position)
{
    // The bound is on the complex-word index, not the word position: a compound whose first
    // word happens to sit at position nb_complex is still a compound.
    if (info == nullptr || info->nb_complex == 0 || position + 1 >= info->nb_words)
        return 0;
    for (uint32_t i = 0; i < info->nb_complex; i++) {
        if (static_cast<uint32_t>(get_at_dl_tab(info->complex_starts, i)) != position)
            continue;
        // The last complex word runs to the end of the sentence; the table holds nothing after it.
        const uint32_t end = i + 1 < info->nb_complex
                                 ? static_cast<uint32_t>(get_at_dl_tab(info->complex_starts, i + 1))
                                 : info->nb_words;
        return end == position + 1 ? 0 : i;
    }
    return 0;
}
