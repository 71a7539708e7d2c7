// The rule-based tagger's pipeline: tokenize, give every word its candidates from the
// dictionary or its token kind, let the rule stages weigh them, choose a tag and a root per
// word. Every per-call table lives in the engine's working record and keeps its room.
#include <cctype>
#include <cstring>

#include "qvcl/case_semantic_ext.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/sentence_token.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/tables_2d.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_dic.h"
#include "qvtag/hntagger/hntagger_lexical.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtag/hntagger/hntagger_rules.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/utf_convert.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"

namespace {

// The token table stores untyped pointers, so the cast holds only as long as nothing but token
// records enters sentence->tokens. The record stays the sentence's; map_back_to_utf8 edits it in
// place through this pointer.
token *token_at(const hntagger_result *r, uint32_t index)
{
    return static_cast<token *>(get_at_dp_tab(r->sentence->tokens, index));
}

// The tables hold signed 32-bit cells while tags, counts and sets are unsigned here. Reading
// through this cast and writing through put brings every value back unchanged, QV_NONE included.
uint32_t at(const dl_tab *table, uint32_t index)
{
    return static_cast<uint32_t>(get_at_dl_tab(table, index));
}

void put(dl_tab *table, uint32_t index, uint32_t value)
{
    set_at_dl_tab(table, index, static_cast<int32_t>(value));
}

// Tag fields of the dictionary are signed, and one equal to QV_NONE means the dictionary has no
// such tag. The cast makes the comparison unsigned on both sides.
bool defined(int32_t tag)
{
    return static_cast<uint32_t>(tag) != QV_NONE;
}

// One-byte words that are separators whatever the dictionary says.
bool is_separator_byte(char c)
{
    // strchr also finds the terminating zero of its string, so without the first test an empty
    // word would count as a separator.
    return c != 0 && strchr(",.\"`!$&'()*+-/:;<>?{}", c) != nullptr;
}

// True for a digit followed by nothing but digits, dots and commas: "1,234.5" and "7." pass, while
// ".5", "-3" and the empty word fail on their first byte. The casts keep bytes above 127 from
// reaching isdigit as negative values.
bool is_number_text(const char *word)
{
    if (!isdigit(static_cast<unsigned char>(word[0])))
        return false;
    for (const char *p = word; *p != 0; p++)
        if (!isdigit(static_cast<unsigned char>(*p)) && *p != '.' && *p != ',')
            return false;
    return true;
}

// Appends without looking for a duplicate, which is left to the callers. The count is also the
// next free column, and tags and weights share that column: with a count of 2 the new pair goes
// into column 2 and the count becomes 3. The count of f must have been reset for this call, as
// morpho_hntagger does.
void add_candidate(hntagger_internal *w, uint32_t f, uint32_t tag, uint32_t weight)
{
    const uint32_t k = at(w->cand_count, f);
    set_at_dl2_tab(w->cand_tags, f, k, static_cast<int32_t>(tag));
    set_at_dl2_tab(w->cand_weights, f, k, static_cast<int32_t>(weight));
    put(w->cand_count, f, k + 1);
}

// The tag becomes the default too, so the word still gets it in wrap-up if a rule stage takes its
// weight down to 0.
void single_candidate(hntagger_internal *w, uint32_t f, int32_t tag, uint32_t weight)
{
    add_candidate(w, f, static_cast<uint32_t>(tag), weight);
    put(w->default_tag, f, static_cast<uint32_t>(tag));
}

// The tags of work (ended by HNTAGGER_END_OF_SET) as candidates of word f.
void candidates_of_list(hntagger_internal *w, uint32_t f, const dl_tab *tags, uint32_t n, uint32_t weight)
{
    // n sets the length, and it must be at least 1 because the first tag is read as the default
    // below; both callers test n > 0 before coming here.
    for (uint32_t i = 0; i < n; i++)
        add_candidate(w, f, at(tags, i), weight);
    put(w->default_tag, f, at(tags, 0));
}

// Lower form and first-lower form of word into the engine's strings.
void lower_forms(hntagger_engine *e, const hntagger_dic *dic, const char *word)
{
    // With case semantics both strings hold the fully lowered form. Without them they differ:
    // "Paris-Nord" gives "paris-nord" in lower and "paris-Nord" in first_lower, where only the
    // first byte changes.
    if (dic->case_semantics != nullptr) {
        tolower_case_semantic_ext(e->lower, word, dic->case_semantics, e->concept_text);
        strcpy_d_string(e->first_lower, get_buff_d_string(e->lower));
    } else {
        tolower_all_brute_std(e->lower, word);
        strcpy_d_string(e->first_lower, word);
        if (word[0] != 0)
            get_buff_d_string(e->first_lower)[0] = static_cast<char>(tolower(static_cast<unsigned char>(word[0])));
    }
}

// A token that brings its own tag names: they come first, then the dictionary's.
void morpho_tagged_token(hntagger_internal *w, uint32_t f, const token *t, const char *word, const hntagger *tagger,
                         hntagger_engine *e)
{
    const hntagger_dic *dic = tagger->dictionary;
    const auto weight = static_cast<uint32_t>(tagger->base_weight);
    // given_tags is the set of codes this word already has. It is emptied per word, and it stands
    // in for the duplicate check that add_candidate does not make.
    clear_hash_long(e->given_tags);
    put(w->tag_set, f, QV_NONE);
    put(w->chosen_tag, f, QV_NONE);
    const char *names = get_buff_d_string(t->categories);
    // The names lie one after another, each closed by a zero byte: with "DET" and "NOUN" the loop
    // reads at 0, then at 4. The length stops it when nb_categories promises more names than the
    // string holds.
    const uint64_t length = last_c_d_string(t->categories);
    // A token that claims names it does not carry gets the unknown tag, not the default a
    // word at this position had in an earlier call.
    put(w->default_tag, f, static_cast<uint32_t>(dic->inc_tag));
    uint64_t pos = 0;
    for (int32_t i = 0; i < t->nb_categories && pos < length; i++) {
        const char *name = names + pos;
        pos += strlen(name) + 1;
        uint32_t code = inString_alph_o(dic->tag_alphabet, name, nullptr);
        // A name the alphabet does not know, or one whose code lies above the tag range, counts as
        // the unknown tag. Two such names give a single candidate, since the second finds inc_tag
        // already in given_tags.
        if (code == QV_NONE || code > dic->max_tag)
            code = static_cast<uint32_t>(dic->inc_tag);
        if (i == 0)
            put(w->default_tag, f, code);
        if (get_info_hash_long(static_cast<int32_t>(code), e->given_tags) == QV_NONE) {
            add_elt_hash_long(e->given_tags, static_cast<int32_t>(code), 1);
            add_candidate(w, f, code, weight);
        }
    }
    uint32_t set = QV_NONE;
    const uint32_t n = lookup_g_word_hntagger_dic(e->work, &set, word, f == 0 ? 1 : 0,
                                                  get_buff_d_string(e->lower), get_buff_d_string(e->first_lower),
                                                  e->case_insensitive, dic);
    if (n > 0) {
        put(w->tag_set, f, set);
        // The dictionary's tags get the same weight as the token's own. Wrap-up keeps the earliest
        // of equal weights, so the token's first name wins unless a rule stage changes the
        // weights; adding these tags first would reverse that.
        for (uint32_t i = 0; i < n; i++) {
            const uint32_t code = at(e->work, i);
            if (get_info_hash_long(static_cast<int32_t>(code), e->given_tags) == QV_NONE) {
                add_elt_hash_long(e->given_tags, static_cast<int32_t>(code), 1);
                add_candidate(w, f, code, weight);
            }
        }
    }
    put(w->root_set, f, QV_NONE);
}

// Any other token; gives true when it is a sentence-closing separator.
bool morpho_plain_token(hntagger_internal *w, uint32_t f, const token *t, const char *word, const hntagger *tagger,
                        hntagger_engine *e, bool after_sentence_end)
{
    const hntagger_dic *dic = tagger->dictionary;
    const auto weight = static_cast<uint32_t>(tagger->base_weight);
    const char *lower = get_buff_d_string(e->lower);
    const char *first_lower = get_buff_d_string(e->first_lower);

    uint32_t set = QV_NONE;
    // This lookup treats the word as sentence-initial wherever it stands, and only its set is
    // kept, as the second choice for finding the root in wrap-up. Its tags in e->work are replaced
    // by the next lookup, so the order of the two calls matters.
    lookup_g_word_hntagger_dic(e->work, &set, word, 1, lower, first_lower, e->case_insensitive, dic);
    put(w->root_set, f, set);
    // A word opens a sentence when it is the first of the text or when the preceding plain token
    // was reported as a closing separator.
    const int initial = f == 0 || after_sentence_end ? 1 : 0;
    uint32_t n = lookup_g_word_hntagger_dic(e->work, &set, word, initial, lower, first_lower, e->case_insensitive, dic);
    put(w->tag_set, f, set);
    if (n == 0 && word[0] != 0) {
        // A hyphenated word not found as a whole is tried by what follows its last hyphen: in
        // "mini-bus" from is 5 and "bus" is looked up. A hyphen in first or last position is not a
        // joint, so "-5" and "pre-" skip this.
        const char *dash = strrchr(word, '-');
        if (dash != nullptr && dash != word && dash[1] != 0) {
            const size_t from = static_cast<size_t>(dash - word) + 1;
            // Case semantics may change lengths: a lower form shorter than the word ends early.
            const size_t lower_length = strlen(lower);
            const size_t first_length = strlen(first_lower);
            n = lookup_g_word_hntagger_dic(e->work, &set, word + from, f == 0 ? 1 : 0,
                                           lower + (from < lower_length ? from : lower_length),
                                           first_lower + (from < first_length ? from : first_length),
                                           e->case_insensitive, dic);
            // The set must match the lookup that gave the tags, so the one stored for the whole
            // word is replaced, or dropped when the last part is not found either.
            put(w->tag_set, f, n > 0 ? set : QV_NONE);
        }
    }
    put(w->chosen_tag, f, QV_NONE);
    const int32_t type = t->type;
    // For ordinary word kinds, and kinds numbered above TOKEN_TIME, the dictionary has the last
    // word. For the other kinds the token kind decides first, and dictionary tags come back into
    // play only near the end of the chain below.
    if (n > 0 && (type == TOKEN_DEFAULT || type == TOKEN_SIMPLE_WORD || type == TOKEN_COMPOUND || type > TOKEN_TIME)) {
        candidates_of_list(w, f, e->work, n, weight);
        return false;
    }
    // Most kinds count only when the dictionary defines a tag for them. Otherwise the token falls
    // through to the tests on its spelling, so the order of these branches is part of the result.
    if (type == TOKEN_NUM && defined(dic->digit_tag)) {
        single_candidate(w, f, dic->digit_tag, weight);
    } else if (defined(dic->sep_tag) &&
               (type == TOKEN_PUNCT || type == HNTAGGER_TOKEN_SEPARATOR || type == HNTAGGER_TOKEN_SEPARATOR_2)) {
        single_candidate(w, f, dic->sep_tag, weight);
        // Only this kind makes the next plain word sentence-initial; TOKEN_PUNCT and
        // HNTAGGER_TOKEN_SEPARATOR_2 get the same tag but leave the sentence open.
        return type == HNTAGGER_TOKEN_SEPARATOR;
    } else if (type == TOKEN_FILE && defined(dic->file_tag)) {
        single_candidate(w, f, dic->file_tag, weight);
    } else if (type == TOKEN_URL && defined(dic->url_tag)) {
        // Web addresses and dates take HNTAGGER_FORCED_WEIGHT in place of the tagger's base
        // weight, which the other kinds use.
        single_candidate(w, f, dic->url_tag, HNTAGGER_FORCED_WEIGHT);
    } else if (type == TOKEN_DATE && defined(dic->date_tag)) {
        single_candidate(w, f, dic->date_tag, HNTAGGER_FORCED_WEIGHT);
    } else if (type == TOKEN_TIME && defined(dic->time_tag)) {
        single_candidate(w, f, dic->time_tag, weight);
    } else if (type == TOKEN_NEWLINE && defined(dic->newline_tag)) {
        single_candidate(w, f, dic->newline_tag, weight);
    } else if (word[0] != 0 && word[1] == 0 && is_separator_byte(word[0])) {
        single_candidate(w, f, dic->sep_tag, weight);
    } else if (word[0] == lower[0] && (word[0] == 0 || word[1] == lower[1])) {
        if (is_number_text(word))
            single_candidate(w, f, dic->digit_tag, weight);
        else if (n > 0)
            candidates_of_list(w, f, e->work, n, weight);
        else
            single_candidate(w, f, dic->inc_tag, weight);
    } else {
        single_candidate(w, f, dic->proper_noun_tag, weight);
    }
    return false;
}

void trace_stage(const char *header, const hntagger_result *r, const hntagger_internal *w, const hntagger *tagger)
{
    if (!get_trace_hntagger())
        return;
    qv_diag_text(QV_DIAG_OUTPUT, header);
    display_hntagger_internal(qv_diag_stream(QV_DIAG_OUTPUT), r, w, tagger);
}

// Stage 4, the lexical rules: a tagger without them keeps its candidates as they are.
void apply_lexical_stage_hntagger(hntagger_result *r, hntagger_internal *w, const hntagger *tagger, hntagger_engine *e)
{
    if (tagger->lexical == nullptr)
        return;
    match_lexical_rules_hntagger(r, w, tagger, e);
}

// Stage 5, the grammatical rules: only a tagger with rules gets here.
void apply_rules_stage_hntagger(hntagger_result *r, hntagger_internal *w, const hntagger *tagger, hntagger_engine *e)
{
    if (tagger->rule_count == 0 || tagger->rule_fso == nullptr)
        return;
    match_grammatical_rules_hntagger(r, w, tagger, e);
}

// Offsets and words of the result given back in the UTF-8 text from the converted one.
void map_back_to_utf8(hntagger_result *r, const char *utf8, const dl_tab *map)
{
    // The text is replaced before the loop because each word is cut from it at its new offsets.
    strcpy_d_string(r->text, utf8);
    const auto length = static_cast<int32_t>(strlen(utf8));
    for (uint32_t j = 0; j < r->word_count; j++) {
        const int32_t start = get_at_dl_tab(map, at(r->offsets, 2 * j));
        // Ends are inclusive, so the end comes from the start of the following character minus
        // one, which takes in all bytes of a multi-byte last letter. In "été" the converted word
        // covers 0 to 2 and the map reads 0, 2, 3, 5, giving 0 to 4. The map therefore needs an
        // entry one past the last converted byte.
        int32_t end = get_at_dl_tab(map, at(r->offsets, 2 * j + 1) + 1) - 1;
        if (start < 0 || start >= length || end < start || end >= length)
            end = start < 0 || start >= length ? -1 : length - 1;   // only a text map out of step gives this
        set_at_dl_tab(r->offsets, 2 * j, start);
        set_at_dl_tab(r->offsets, 2 * j + 1, end);
        // An end of -1 yields a length of 0, and the copy below then starts at the beginning of
        // the text and takes nothing, so a bad start is never used as a position.
        const uint64_t n = end >= start && start >= 0 ? static_cast<uint64_t>(end - start + 1) : 0;
        d_string *piece = r->text;   // the words' texts are cut from the UTF-8 text
        // Offsets are rewritten for every counted word, but a word text only where the sentence
        // holds a token record for it.
        if (j < nb_words_sent_info(r->sentence)) {
            token *t = token_at(r, j);
            t->start = start;
            t->end = end;
            strncpy_d_string(t->text, get_buff_d_string(piece) + (n > 0 ? start : 0), n);
            set_at_d_strings(r->words, j, get_buff_d_string(t->text));
        }
    }
}

}   // namespace

// The checked way to add a candidate: a tag the word already has keeps its place and weight and
// gives 0, as does a null record, while 1 means the tag was appended. The default tag is not
// touched.
int add_candidate_hntagger_internal(hntagger_internal *w, uint32_t f, uint32_t tag, uint32_t weight)
{
    if (w == nullptr)
        return 0;
    const uint32_t n = at(w->cand_count, f);
    for (uint32_t k = 0; k < n; k++)
        if (static_cast<uint32_t>(get_at_dl2_tab(w->cand_tags, f, k)) == tag)
            return 0;
    add_candidate(w, f, tag, weight);
    return 1;
}

int tokenize_hntagger(hntagger_result *r, hntagger_internal *w, const char *text, const hntagger *tagger,
                      hntagger_engine *, tokenizer_o *tokenizer)
{
    // A text already in the result stays, because the caller may have stored it there for the
    // offsets to refer to. A caller that reuses a result for another text must empty it first.
    if (last_c_d_string(r->text) == 0)
        strcpy_d_string(r->text, text);
    clear_sent_info(r->sentence);
    clear_d_string(w->word_buffer);
    tokenizer_o *tk = tokenizer != nullptr ? tokenizer : tagger->tokenizer;
    r->tokenizer = tk;
    // Without any tokenizer the sentence stays empty and the call still succeeds, so the later
    // stages simply run over zero words. 0 is kept for a token record that could not be had.
    if (tk == nullptr)
        return 1;
    held_token held(tk);
    token *t = held.get();
    if (t == nullptr)
        return 0;
    uint32_t n = 0;
    for (token *k = first_token_tokenizer_o(tk, t, text); k != nullptr; k = next_token_tokenizer_o(tk, t, text)) {
        // The later stages read the words from this one vector rather than from every token
        // record again: on a long text the records no longer sit in the cache.
        if (set_at_d_strings(r->words, n, get_buff_d_string(k->text)) == 0 || add_token_si(r->sentence, k, tk) == 0)
            break;   // out of memory: the words so far stay
        const uint64_t from = last_c_d_string(w->word_buffer);
        // The words are joined as one string with a slash before each, and byte_word tells for
        // every byte which word it belongs to. "The cat" gives "/The/cat": bytes 0 to 3 map to
        // word 0, bytes 4 to 7 to word 1. A slash belongs to the word that follows it.
        d_string_add_char(w->word_buffer, '/');
        fast_strcat_d_string(w->word_buffer, get_buff_d_string(k->text));
        const uint64_t to = last_c_d_string(w->word_buffer);
        dl_tab_adjust_size(w->byte_word, static_cast<uint32_t>(to + 1));
        for (uint64_t b = from; b < to; b++)
            put(w->byte_word, static_cast<uint32_t>(b), n);
        put(w->word_offsets, 2 * n, static_cast<uint32_t>(k->start));
        put(w->word_offsets, 2 * n + 1, static_cast<uint32_t>(k->end));
        n++;
    }
    // The closing slash maps to n, one past the last word. In the two-word example byte 8 maps to
    // 2, so whoever reads byte_word there must not take it as a valid word index.
    put(w->byte_word, static_cast<uint32_t>(last_c_d_string(w->word_buffer)), n);
    d_string_add_char(w->word_buffer, '/');
    char *buffer = get_buff_d_string(w->word_buffer);
    // Lowering byte by byte keeps the length, so byte_word stays in step with the buffer. r->words
    // was filled before this and keeps the original case.
    for (uint64_t b = 0; buffer[b] != 0; b++)
        buffer[b] = static_cast<char>(tolower(static_cast<unsigned char>(buffer[b])));
    return 1;
}

int morpho_hntagger(hntagger_result *r, hntagger_internal *w, const hntagger *tagger, hntagger_engine *e)
{
    const hntagger_dic *dic = tagger->dictionary;
    const uint32_t n = nb_words_sent_info(r->sentence);
    bool after_sentence_end = false;
    for (uint32_t f = 0; f < n; f++) {
        const token *t = token_at(r, f);
        const char *word = get_at_d_strings(nullptr, r->words, f);
        // The tables keep their contents between calls, so the count has to go back to 0 before
        // any candidate is added, or tags of an earlier text would show up here.
        put(w->cand_count, f, 0);
        // Both branches below read e->lower and e->first_lower, so the forms have to be made
        // first.
        lower_forms(e, dic, word);
        put(w->word_symbol, f, inString_alph_o(dic->tag_alphabet, get_buff_d_string(e->lower), nullptr));
        // A token with its own tags does not change after_sentence_end; the flag waits for the
        // next plain token.
        if (t->nb_categories > 0 && t->categories != nullptr)
            morpho_tagged_token(w, f, t, word, tagger, e);
        else
            after_sentence_end = morpho_plain_token(w, f, t, word, tagger, e, after_sentence_end);
    }
    return 1;
}

int wrap_up_hntagger_internal(hntagger_result *r, hntagger_internal *w, const hntagger *tagger, hntagger_engine *e)
{
    const hntagger_dic *dic = tagger->dictionary;
    const uint32_t n = nb_words_sent_info(r->sentence);
    for (uint32_t j = 0; j < n; j++) {
        const uint32_t count = at(w->cand_count, j);
        if (count > 0) {
            // The comparison is strict, so the earliest of equal weights wins: weights 5, 7, 7
            // choose index 1. Weights are compared as unsigned, so a stage that lowers one has to
            // stop at 0.
            uint32_t best = 0;
            auto best_weight = static_cast<uint32_t>(get_at_dl2_tab(w->cand_weights, j, 0));
            for (uint32_t k = 1; k < count; k++) {
                const auto weight = static_cast<uint32_t>(get_at_dl2_tab(w->cand_weights, j, k));
                if (weight > best_weight) {
                    best = k;
                    best_weight = weight;
                }
            }
            // Weight 0 means ruled out. When no candidate is above it, chosen_tag keeps what it
            // had, QV_NONE from the morphological stage unless a rule stage set it, and the
            // default tag is used below.
            if (best_weight > 0) {
                put(w->chosen_tag, j, static_cast<uint32_t>(get_at_dl2_tab(w->cand_tags, j, best)));
                put(w->chosen_weight, j, best_weight);
            }
        }
        uint32_t tag = at(w->chosen_tag, j);
        if (tag == QV_NONE)
            tag = at(w->default_tag, j);
        put(r->tags, j, tag);
        // The word's root from its token's text, which tokenizing put in the result's words.
        const char *word = get_at_d_strings(nullptr, r->words, j);
        // The set of the lookup that gave the tags is tried first, then the set found for the word
        // as sentence-initial. first_lower is free as scratch space here because the lower forms
        // have served their purpose.
        if (!root_of_word_hntagger_dic(e->first_lower, word, at(w->tag_set, j), tag, dic))
            root_of_word_hntagger_dic(e->first_lower, word, at(w->root_set, j), tag, dic);
        set_at_d_strings(r->roots, j, get_buff_d_string(e->first_lower));
        // Only the printed name goes through the external table; r->tags keeps the internal code.
        // The bound keeps the index within the tag range.
        uint32_t shown = tag;
        if (dic->external_tags != nullptr && tag <= dic->max_tag)
            shown = static_cast<uint32_t>(dic->external_tags[tag]);
        clear_d_string(e->lower);
        if (getDString_alph_o(dic->tag_alphabet, e->lower, shown) != 1)
            clear_d_string(e->lower);
        set_at_d_strings(r->tag_names, j, get_buff_d_string(e->lower));
        put(r->offsets, 2 * j, at(w->word_offsets, 2 * j));
        put(r->offsets, 2 * j + 1, at(w->word_offsets, 2 * j + 1));
    }
    return 1;
}

// Tags text as one sentence. The order is fixed: tokenizing fills the word tables, the
// morphological stage the candidates, the rule stages change them, and wrap-up reads the final
// weights. The result is not cleared here, and 0 stands for bad arguments, a failed tokenizing and
// a text without words alike.
uint32_t tag_string_hntagger_internal(hntagger_result *r, const char *text, const hntagger *tagger,
                                      hntagger_engine *e, tokenizer_o *tokenizer)
{
    if (r == nullptr || text == nullptr || tagger == nullptr || e == nullptr || tagger->dictionary == nullptr ||
        tagger->dictionary->tag_alphabet == nullptr)
        return 0;
    hntagger_internal *w = e->internal;
    clear_hntagger_internal(w);
    if (!tokenize_hntagger(r, w, text, tagger, e, tokenizer))
        return 0;
    morpho_hntagger(r, w, tagger, e);
    trace_stage("AFTER MORPHO:\n", r, w, tagger);
    // The compound and lexical-concept tables start empty in every call, whether or not the
    // lexical stage runs.
    w->compound_count = 0;
    w->lexcon_count = 0;
    if (!get_disable_lexical() && tagger->lexical != nullptr) {
        apply_lexical_stage_hntagger(r, w, tagger, e);
        trace_stage("AFTER LEXICAL:\n", r, w, tagger);
    }
    if (!get_disable_rules() && tagger->rule_count != 0) {
        apply_rules_stage_hntagger(r, w, tagger, e);
        trace_stage("AFTER GRAMMATICAL RULES:\n", r, w, tagger);
    }
    wrap_up_hntagger_internal(r, w, tagger, e);
    r->word_count = nb_words_sent_info(r->sentence);
    return r->word_count;
}

// Tags sentence by sentence and appends to r, which it does not clear, so words already there stay
// in front. The engine's working record is reused for each sentence and afterwards describes only
// the last one.
uint32_t tag_string_hntagger_with_stkzo(hntagger_result *r, const char *text, const hntagger *tagger,
                                        hntagger_engine *e, tokenizer_o *tokenizer,
                                        const sentence_tkzo *sentence_tokenizer)
{
    if (r == nullptr || text == nullptr || tagger == nullptr || e == nullptr || sentence_tokenizer == nullptr)
        return 0;
    // The piece result is made on first use and stays with the engine, so later calls reuse it.
    if (e->piece_result == nullptr && (e->piece_result = init_hntagger_result(tagger)) == nullptr)
        return 0;
    if (last_c_d_string(r->text) == 0)
        strcpy_d_string(r->text, text);   // called directly: the offsets refer to this text
    if (r->tokenizer == nullptr)
        r->tokenizer = tokenizer != nullptr ? tokenizer : tagger->tokenizer;
    sentence_token *s = get_token_sentence_tkzo(sentence_tokenizer);
    if (s == nullptr)
        return 0;
    int32_t ordinal = 0;
    for (sentence_token *k = first_token_sentence_tkzo(s, text, sentence_tokenizer, e->ltk); k != nullptr;
         k = next_token_sentence_tkzo(s, text, sentence_tokenizer, e->ltk)) {
        // The piece must be emptied for each sentence: tokenize_hntagger stores a text only where
        // there is none, and leftover words would be appended a second time.
        clear_hntagger_result(e->piece_result);
        tag_string_hntagger_internal(e->piece_result, get_buff_sentence_token(k), tagger, e, tokenizer);
        // Offsets in the piece count from the start of its own sentence, so the append is given
        // that start within the whole text, along with the sentence's number counted from 0.
        append_hntagger_results_with_offset(r, e->piece_result, static_cast<int32_t>(get_start_sentence_token(k)),
                                            ordinal++);
    }
    rm_token_sentence_tkzo(s, sentence_tokenizer, 0);
    return r->word_count;
}

uint32_t tag_string_hntagger(hntagger_result *r, const char *text, const hntagger *tagger, hntagger_engine *e,
                             tokenizer_o *tokenizer, const sentence_tkzo *sentence_tokenizer)
{
    if (r == nullptr || text == nullptr || tagger == nullptr || e == nullptr)
        return 0;
    clear_hntagger_result(r);
    strcpy_d_string(r->text, text);
    // A sentence tokenizer passed in goes before the tagger's own; with neither, the whole text is
    // tagged as a single sentence.
    const sentence_tkzo *st = sentence_tokenizer != nullptr ? sentence_tokenizer : tagger->sentence_tokenizer;
    if (st == nullptr)
        return tag_string_hntagger_internal(r, text, tagger, e, tokenizer);
    r->tokenizer = tokenizer != nullptr ? tokenizer : tagger->tokenizer;
    return tag_string_hntagger_with_stkzo(r, text, tagger, e, tokenizer, st);
}

uint32_t tag_string_with_encoding_hntagger(hntagger_result *r, const char *text, const hntagger *tagger,
                                           hntagger_engine *e, tokenizer_o *tokenizer, const void *,
                                           const sentence_tkzo *sentence_tokenizer)
{
    if (r == nullptr || text == nullptr || tagger == nullptr || e == nullptr)
        return 0;
    // The map is filled before tagging and read after it, yet it lives in the working record that
    // tagging clears on the way. clear_hntagger_internal must therefore leave byte_map alone, and
    // no stage may use e->text as scratch, since it holds the text being tagged.
    dl_tab *map = e->internal->byte_map;
    if (utf8_to_iso_8859_1_map_d_string(e->text, map, text) == nullptr)
        return 0;
    // The count is not taken from this call because map_back_to_utf8 works from r->word_count.
    tag_string_hntagger(r, get_buff_d_string(e->text), tagger, e, tokenizer, sentence_tokenizer);
    map_back_to_utf8(r, text, map);
    return r->word_count;
}

// Same conversion and mapping back, but for a text taken as one sentence: no sentence tokenizer is
// consulted, and r is not cleared first as tag_string_hntagger would do.
uint32_t tag_string_with_encoding_hntagger_internal(hntagger_result *r, const char *text, const hntagger *tagger,
                                                    hntagger_engine *e, tokenizer_o *tokenizer)
{
    if (r == nullptr || text == nullptr || tagger == nullptr || e == nullptr)
        return 0;
    dl_tab *map = e->internal->byte_map;
    if (utf8_to_iso_8859_1_map_d_string(e->text, map, text) == nullptr)
        return 0;
    tag_string_hntagger_internal(r, get_buff_d_string(e->text), tagger, e, tokenizer);
    map_back_to_utf8(r, text, map);
    return r->word_count;
}

int lookup_single_word_hntagger(d_string *out, const char *word, const hntagger *tagger, hntagger_result *r,
                                hntagger_engine *e, tokenizer_o *tokenizer)
{
    if (out == nullptr || word == nullptr || tagger == nullptr || r == nullptr || e == nullptr ||
        tagger->dictionary == nullptr)
        return 0;
    clear_d_string(out);
    hntagger_internal *w = e->internal;
    // Emptying the text makes tokenize_hntagger store this word instead of keeping the previous
    // text.
    clear_d_string(r->text);
    tokenize_hntagger(r, w, word, tagger, e, tokenizer);
    const hntagger_dic *dic = tagger->dictionary;
    uint32_t set = QV_NONE;
    // The word itself is passed as both lower forms and as not sentence-initial, so no lowered
    // spelling is offered to the lookup.
    const uint32_t n = lookup_g_word_hntagger_dic(e->work, &set, word, 0, word, word, e->case_insensitive, dic);
    // Roots are built from the first token's text; when tokenizing gave no token, the word as
    // passed in serves.
    const char *root_word = nb_words_sent_info(r->sentence) > 0 ? si_word(r->sentence, 0) : word;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t tag = at(e->work, i);
        root_of_word_hntagger_dic(e->first_lower, root_word, set, tag, dic);
        fast_strcat_d_string(out, get_buff_d_string(e->first_lower));
        d_string_add_char(out, ':');
        clear_d_string(e->lower);
        getDString_alph_o(dic->tag_alphabet, e->lower, tag);
        const char *name = get_buff_d_string(e->lower);
        // Each tag is written as root, colon, name, comma. A name that brings its own colon loses
        // it, so root "go" with ":V" gives "go:V," and not "go::V,". The comma after the last
        // entry stays.
        fast_strcat_d_string(out, name[0] == ':' ? name + 1 : name);
        d_string_add_char(out, ',');
    }
    return n > 0 ? 1 : 0;
}

// Prints each word with its offsets and weighted candidates as they stand between two stages. r
// and w must come from the same call, because the tables of w are indexed by the words of r's
// sentence.
void display_hntagger_internal(FILE *file, const hntagger_result *r, const hntagger_internal *w,
                               const hntagger *tagger)
{
    if (file == nullptr || r == nullptr || w == nullptr || tagger == nullptr || tagger->dictionary == nullptr)
        return;
    const uint32_t n = nb_words_sent_info(r->sentence);
    d_string *name = init_d_string(50);
    if (name == nullptr)
        return;
    fprintf(file, "CURRENT INTERNAL: %d words\n", static_cast<int>(n));
    for (uint32_t j = 0; j < n; j++) {
        fprintf(file, "[%d(%d-%d)] %s: ", static_cast<int>(j), get_at_dl_tab(w->word_offsets, 2 * j),
                get_at_dl_tab(w->word_offsets, 2 * j + 1), si_word(r->sentence, j));
        const uint32_t count = at(w->cand_count, j);
        for (uint32_t k = 0; k < count; k++) {
            clear_d_string(name);
            getDString_alph_o(tagger->dictionary->tag_alphabet, name,
                              static_cast<uint32_t>(get_at_dl2_tab(w->cand_tags, j, k)));
            fprintf(file, " (%s,%d)", get_buff_d_string(name), get_at_dl2_tab(w->cand_weights, j, k));
        }
        fprintf(file, "\n");
    }
    fprintf(file, "END OF INTERNAL\n\n");
    free_d_string(name);
}
