// Keyword tags: per-word scores from part-of-speech tags and spread over paragraphs and
// sentences, then the best words through a bounded heap.
#include "qvcjk/chinese/keyword_tags.h"

#include <cstdio>
#include <cstring>

#include "qvcjk/chinese/c_sentence.h"
#include "qvcjk/dtagger/tagger_o_tkzo.h"
#include "qvcjk/dtagger_result.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/callback_heaps.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

constexpr char kModule[] = "qvcjk/chinese/keyword_tags";
constexpr uint32_t kRoom = 100;
// Paragraph and sentence numbers count up from 0, so this value differs from the current one and a
// new word's first occurrence takes the new-paragraph branch of compute_tags_ctag.
constexpr int32_t kNever = 100000000;   // last paragraph / sentence of a word not yet placed

// Scores and weights are int32: sums and factors stop at the bounds instead of wrapping.
int32_t saturated(int64_t value)
{
    // The sum or product must already be in int64 when it arrives here. The largest one built in
    // this file, an int32 weight times 100 times 10, stays far inside that range.
    return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value));
}

// Makes room for at least needed cells by doubling from kRoom: a first request for 250 gives 100,
// 200, then 400. Growth may move the array, so pointers to cells are good only once no more words
// are added.
bool grow_cells(ctag_engine *engine, uint32_t needed)
{
    if (needed <= engine->cell_room)
        return true;
    uint32_t n = engine->cell_room == 0 ? kRoom : engine->cell_room;
    while (n < needed)
        n *= 2;
    // The old pointer stays in the engine until the new one is known to be good. On failure the
    // cells and cell_room still agree, and free_ctag_engine can release them.
    auto *grown = static_cast<ctag_cell *>(qv_realloc(engine->cells, uint64_t{n} * sizeof(ctag_cell)));
    if (grown == nullptr)
        return false;
    engine->cells = grown;
    engine->cell_room = n;
    return true;
}

// Words too short to characterise a text score nothing: a one-character Chinese word is
// three bytes, a short Latin word is two or three bytes below 0x81.
bool may_score(const char *word, size_t length)
{
    if (length >= 4)
        return true;
    // "a" is refused here, while "UN" passes the byte test below and a two-character Chinese word
    // of six bytes has already passed above.
    if (length < 2)
        return false;
    for (size_t i = 0; i < length; i++)
        if (static_cast<unsigned char>(word[i]) > 0x80)
            return false;
    return true;
}

// Looks at the first byte only, and only for A to Z. An empty word gives false, because its first
// byte is the terminator.
bool capitalised(const char *word)
{
    return word[0] >= 'A' && word[0] <= 'Z';
}

// Calls each(piece, length) for the non-empty pieces of tags between ','; stops when it
// returns false.
template <typename F> void for_each_tag(const char *tags, F each)
{
    // A piece is not terminated at its end, so callers must compare within the given length. For
    // "NR,,V" the callback sees "NR" and "V"; the empty middle piece is skipped.
    const char *p = tags;
    while (*p != '\0') {
        const char *end = strchr(p, ',');
        const size_t n = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
        if (n > 0 && !each(p, n))
            return;
        if (end == nullptr)
            return;
        p = end + 1;
    }
}

// Gives the highest weight among the word's tags, each tag taking the first entry whose name is a
// prefix of it. File order therefore matters: with "N,1" ahead of "NR,50", the tag "NR" gets 1. A
// word whose tags match no entry gets 0.
int64_t weighted_value(const ctag *tagger, const char *word, const char *tags)
{
    int64_t best = 0;
    // Tells a real match from the initial 0. Without it a word whose only matching weight is -2
    // would come out as 0 instead of -2.
    bool matched = false;
    for_each_tag(tags, [&](const char *tag, size_t n) {
        for (uint32_t i = 0; i < tagger->nb_weights; i++) {
            const char *name = get_at_d_strings(nullptr, tagger->weight_names, i);
            const size_t name_length = strlen(name);
            if (name_length > n || memcmp(name, tag, name_length) != 0)
                continue;
            int64_t weight = get_at_dl_tab(tagger->weights, i);
            // The entry must be named exactly "ASCII", though the tag need only begin with that.
            // With weight 3, "Paris" gets 300 and "paris" gets 3.
            if (strcmp(name, "ASCII") == 0 && capitalised(word))
                weight *= 100;
            if (!matched || weight > best)
                best = weight;
            matched = true;
            break;   // the first matching entry decides this tag
        }
        return true;
    });
    return best;
}

// Used when no weights are loaded. A tag of exactly "ASCII", or one starting with NT, NR or NZ,
// settles the value at once; another N tag sets 1 but lets later tags raise it. "N,V" gives 1,
// "N,NR" gives 100, and "V" alone gives 0.
int64_t rule_value(const char *word, const char *tags)
{
    int64_t value = 0;
    for_each_tag(tags, [&](const char *tag, size_t n) {
        if (n == 5 && memcmp(tag, "ASCII", 5) == 0) {
            value = capitalised(word) ? 100 : 1;
            return false;
        }
        if (tag[0] == 'N') {
            value = 1;
            if (n >= 2 && (tag[1] == 'T' || tag[1] == 'R' || tag[1] == 'Z')) {
                value = 100;
                return false;
            }
        }
        return true;
    });
    return value;
}

}  // namespace

// ------------------------------------------------------------------------------ life cycles

ctag *init_ctag()
{
    auto *tagger = static_cast<ctag *>(qv_alloc0(sizeof(ctag)));
    if (tagger == nullptr)
        return nullptr;
    tagger->weight_names = init_d_strings(kRoom);
    tagger->weights = init_dl_tab(kRoom);
    if (tagger->weight_names == nullptr || tagger->weights == nullptr) {
        // The struct starts zeroed, so free_ctag finds a null tokenizer here and releases only
        // what was created.
        free_ctag(tagger);
        return nullptr;
    }
    return tagger;
}

void free_ctag(ctag *tagger)
{
    if (tagger == nullptr)
        return;
    // Gives back the one use taken by set_tokenizer_ctag; other holders of the same tokenizer keep
    // theirs.
    if (tagger->tokenizer != nullptr)
        rm_tokenizer_o(tagger->tokenizer, tagger->tokenizer->owner);
    rm_d_strings(tagger->weight_names, 0);
    free_dl_tab(tagger->weights);
    qv_free(tagger);
}

ctag_context *init_ctag_context()
{
    return static_cast<ctag_context *>(qv_alloc0(sizeof(ctag_context)));
}

void free_ctag_context(ctag_context *context)
{
    qv_free(context);
}

ctag_engine *init_ctag_engine()
{
    auto *engine = static_cast<ctag_engine *>(qv_alloc0(sizeof(ctag_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->pools = init_dt_engine();
    engine->heap = init_sheap(kRoom, my_compare);
    // The zeroed cell_room makes grow_cells start from an empty array. The heap gets my_compare
    // now, and each later call only clears and resizes it.
    if (engine->pools == nullptr || engine->heap == nullptr || !grow_cells(engine, kRoom)) {
        free_ctag_engine(engine);
        return nullptr;
    }
    return engine;
}

void free_ctag_engine(ctag_engine *engine)
{
    if (engine == nullptr)
        return;
    rm_dt_engine(engine->pools, 0);
    rm_sheap(engine->heap, 0);
    qv_free(engine->cells);
    qv_free(engine);
}

ctag_result *init_ctag_result()
{
    auto *result = static_cast<ctag_result *>(qv_alloc0(sizeof(ctag_result)));
    if (result == nullptr)
        return nullptr;
    result->words = init_d_strings(kRoom);
    result->scores = init_dl_tab(kRoom);
    if (result->words == nullptr || result->scores == nullptr) {
        free_ctag_result(result);
        return nullptr;
    }
    return result;
}

void free_ctag_result(ctag_result *result)
{
    if (result == nullptr)
        return;
    rm_d_strings(result->words, 0);
    free_dl_tab(result->scores);
    qv_free(result);
}

// The count has to go back to 0 together with both tables, since compute_tags_ctag uses it as the
// index of the next score.
void clear_ctag_result(ctag_result *result)
{
    clear_d_strings(result->words);
    clear_dl_tab(result->scores);
    result->count = 0;
}

// ------------------------------------------------------------------------------ set-up

void set_tokenizer_ctag(ctag *tagger, tokenizer_o *tokenizer)
{
    // Setting the tokenizer already held changes no use count. Otherwise the new use is taken
    // before the old one is given back. Null is accepted and only releases; compute_tags_ctag then
    // returns 0.
    if (tokenizer == tagger->tokenizer)
        return;
    if (tokenizer != nullptr)
        add_count_tokenizer_o(tokenizer);
    if (tagger->tokenizer != nullptr)
        rm_tokenizer_o(tagger->tokenizer, tagger->tokenizer->owner);
    tagger->tokenizer = tokenizer;
}

int append_tag_weight_lines(d_strings *names, dl_tab *weights, uint32_t *count, const char *text, size_t length)
{
    const char *end = text + length;
    // Each line is cut at its first comma, so "NR,100" adds the name "NR" with weight 100. The
    // name is taken as written, blanks included. The last line may lack its newline, in which case
    // it stops at end.
    for (const char *line = text; line < end;) {
        const char *stop = static_cast<const char *>(memchr(line, '\n', static_cast<size_t>(end - line)));
        if (stop == nullptr)
            stop = end;
        const char *comma = static_cast<const char *>(memchr(line, ',', static_cast<size_t>(stop - line)));
        if (comma != nullptr) {
            // Digits past the int32 range keep the nearest bound: a forged weight cannot wrap.
            // Blanks before the number are a hand-written file's, as the C library reads it.
            const char *p = comma + 1;
            while (p < stop && (*p == ' ' || *p == '\t'))
                p++;
            bool negative = false;
            if (p < stop && (*p == '-' || *p == '+'))
                negative = *p++ == '-';
            int64_t weight = 0;
            // Once the value passes INT32_MAX further digits are skipped, so it stays below 22
            // billion and cannot overflow int64. "99999999999" stops growing after ten digits and
            // is then stored as 2147483647. Reading ends at the first non-digit, which also drops
            // a carriage return, and a line without digits gets weight 0.
            for (; p < stop && *p >= '0' && *p <= '9'; p++)
                weight = weight > INT32_MAX ? weight : weight * 10 + (*p - '0');
            // The weight first: a name that cannot be added leaves no entry behind, and the
            // weight's slot is taken by the next one.
            if (set_at_dl_tab(weights, *count, saturated(negative ? -weight : weight)) == nullptr ||
                !d_strings_add_str_with_length(names, line, static_cast<uint32_t>(comma - line)))
                return 0;
            (*count)++;
        }
        line = stop + 1;
    }
    return 1;
}

int parse_tag_weight_ctag(ctag *tagger, const char *text, size_t length)
{
    return append_tag_weight_lines(tagger->weight_names, tagger->weights, &tagger->nb_weights, text, length);
}

// New entries go after those already loaded. As the first matching prefix wins in weighted_value,
// a file loaded earlier takes precedence over a later one.
int load_tag_weight_ctag(ctag *tagger, const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return 0;
    d_string *content = init_d_string(4096);
    int ok = content != nullptr;
    char block[4096];
    size_t n = 0;
    // The whole file is gathered before parsing because a line may straddle two blocks. If memory
    // runs out on the way nothing is parsed and the weights stay as they were.
    while (ok && (n = fread(block, 1, sizeof block, file)) > 0)
        ok = strncat_d_string(content, block, static_cast<uint32_t>(n)) != 0;
    fclose(file);
    if (ok)
        ok = parse_tag_weight_ctag(tagger, content->buff, content->length);
    else
        pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, "load_tag_weight_ctag",
                                   "Can't allocate more memory.");
    free_d_string(content);
    return ok;
}

// The returned text belongs to the token or its result, so it has to be read before the next token
// is asked for, as compute_tags_ctag does.
const char *token_tags_ctag(const tokenizer_o *tokenizer, const token *t)
{
    if (tokenizer != nullptr && tokenizer->kind == TKZO_TAGGER) {
        const auto *holder = static_cast<const tagger_o_token_holder *>(t->kind_data);
        // The cursor stands one past the word just given, so 0 means that no word has been given
        // yet and there is no tag to look up; the subtraction below relies on this test.
        if (holder == nullptr || holder->result == nullptr || holder->cursor == 0)
            return "";
        const char *tag = get_tag_name_dtagger_result(holder->result, holder->cursor - 1);
        return tag != nullptr ? tag : "";
    }
    return t->categories != nullptr && t->categories->buff != nullptr ? t->categories->buff : "";
}

// ------------------------------------------------------------------------------ tagging

int my_compare(const void *a, const void *b)
{
    const auto *x = static_cast<const ctag_cell *>(a);
    const auto *y = static_cast<const ctag_cell *>(b);
    if (x->score != y->score)
        return x->score < y->score ? -1 : 1;
    // Equal scores: the text that sorts first ranks higher, so the order is the texts'.
    const int order = strcmp(x->word, y->word);
    return order < 0 ? 1 : (order > 0 ? -1 : 0);
}

// Works in two phases. The first walks paragraphs, sentences and tokens, giving each distinct word
// a number and adding to its score; the second picks the best words through the heap and copies
// them into result. The ok flag carries any failure past the remaining work to the releases at the
// end. An engine must serve one call at a time, since its cells and heap are overwritten.
uint32_t compute_tags_ctag(ctag_result *result, const char *text, const ctag_context *context, const ctag *tagger,
                           ctag_engine *engine)
{
    clear_ctag_result(result);
    if (text == nullptr || context->nb_tags <= 0 || tagger->tokenizer == nullptr)
        return 0;
    tokenizer_o *tk = tagger->tokenizer;
    token *t = getToken_tokenizer_o(tk);
    dt_engine *pools = engine->pools;
    hash_string *dictionary = get_hash_string_dt_engine(pools);
    d_strings *words = get_dds_dt_engine(pools);
    dl_tab *last_paragraph = get_dl_dt_engine(pools);
    dl_tab *last_sentence = get_dl_dt_engine(pools);
    d_string *paragraph = get_ds_dt_engine(pools);
    d_string *sentence = get_ds_dt_engine(pools);
    bool ok = t != nullptr && dictionary != nullptr && words != nullptr && last_paragraph != nullptr &&
              last_sentence != nullptr && paragraph != nullptr && sentence != nullptr;
    uint32_t nb_words = 0;
    // Pool objects may still hold words and numbers from an earlier use, and stale dictionary
    // entries would point at cells that this call has not set.
    if (ok) {
        clear_hash_string(dictionary);
        clear_d_strings(words);
        clear_dl_tab(last_paragraph);
        clear_dl_tab(last_sentence);
    }
    const char *at = text;
    uint32_t step = ok ? first_paragraph_chinese_utf8(paragraph, at) : 0;
    // The position moves on by the old step before the next step is read from it, so the order of
    // these expressions matters. A step of 0 ends the text.
    for (int32_t p = 0; ok && step > 0; p++, at += step, step = next_paragraph_chinese_utf8(paragraph, at)) {
        const char *s_at = paragraph->buff;
        uint32_t s_step = first_sentense_chinese_utf8(sentence, s_at);
        for (int32_t s = 0; ok && s_step > 0;
             s++, s_at += s_step, s_step = next_sentense_chinese_utf8(sentence, s_at)) {
            for (token *k = first_token_tokenizer_o(tk, t, sentence->buff); ok && k != nullptr;
                 k = next_token_tokenizer_o(tk, t, sentence->buff)) {
                // This text lives in the token, which the next call refills. The cells therefore
                // get their word pointers later, from the word list.
                const char *word = t->text->buff;
                const size_t length = t->text->length;
                // One number indexes the dictionary entry, the word list, the cells and both
                // last-seen tables, so all of them must gain a new word together.
                uint32_t number = get_info_hash_string(word, dictionary);
                if (number == QV_NONE) {
                    if (length == 0)
                        continue;
                    number = nb_words;
                    ok = grow_cells(engine, nb_words + 1) &&
                         add_elt_hash_string(dictionary, word, number) != HASH_STRING_ADD_FAILED &&
                         d_strings_add_str(words, word) && set_at_dl_tab(last_paragraph, number, kNever) &&
                         set_at_dl_tab(last_sentence, number, kNever);
                    if (!ok)
                        break;
                    engine->cells[number].score = 0;
                    nb_words++;
                }
                int64_t value = 0;
                // A word too short to score still gets a number and has its position recorded; it
                // merely adds 0. Once any weights are loaded they replace the built-in rules
                // entirely.
                if (may_score(word, length)) {
                    const char *tags = token_tags_ctag(tk, t);
                    value = tagger->nb_weights != 0 ? weighted_value(tagger, word, tags) : rule_value(word, tags);
                }
                // The first occurrence in a paragraph counts tenfold, the first in a further
                // sentence of it counts once, and a repeat within a sentence adds nothing. A word
                // of value 100 in two sentences of one paragraph and one of the next scores 1000 +
                // 100 + 1000 = 2100. Sentence numbers restart in each paragraph, so the paragraph
                // has to be tested first.
                if (get_at_dl_tab(last_paragraph, number) != p) {
                    value *= 10;
                    set_at_dl_tab(last_paragraph, number, p);
                    set_at_dl_tab(last_sentence, number, s);
                } else if (get_at_dl_tab(last_sentence, number) != s) {
                    set_at_dl_tab(last_sentence, number, s);
                } else {
                    value = 0;
                }
                engine->cells[number].score = saturated(int64_t{engine->cells[number].score} + value);
            }
        }
    }
    if (ok) {
        // The word list no longer grows: its texts stay put for the comparisons.
        for (uint32_t i = 0; i < nb_words; i++)
            engine->cells[i].word = get_at_d_strings(nullptr, words, i);
        const auto wanted = static_cast<uint32_t>(context->nb_tags);
        uint32_t count = wanted < nb_words ? wanted : nb_words;
        // The heap never needs more room than there are words: a huge count asked for must
        // not size it.
        clear_sheap(engine->heap);
        ok = resize_sheap(engine->heap, count);
        // The heap receives the addresses of the cells, which is sound only because grow_cells is
        // not called again in this call.
        for (uint32_t i = 0; ok && i < nb_words; i++)
            push_sheap(engine->heap, static_cast<int32_t>(i), &engine->cells[i]);
        if (ok && count > engine->heap->nb_elts)
            count = engine->heap->nb_elts;
        // Room for the scores is made before any word is copied, so the two parallel tables cannot
        // part over a failed score.
        ok = ok && dl_tab_adjust_size(result->scores, count);
        if (ok) {
            // Lowest first: numbers go from the end, so the result reads by decreasing score.
            // The last-sentence table is done with and holds them.
            for (uint32_t i = count; i > 0; i--) {
                int32_t number = 0;
                pop_sheap(&number, nullptr, engine->heap);
                set_at_dl_tab(last_sentence, i - 1, number);
            }
            for (uint32_t i = 0; ok && i < count; i++) {
                const ctag_cell &cell = engine->cells[get_at_dl_tab(last_sentence, i)];
                // Scores only fall from here on, so the first 0 ends the list: 1000, 10, 0, 0
                // yields two words even if four were wanted.
                if (cell.score == 0)
                    break;
                // The count rises only after the word is stored. If memory runs out here, the
                // words already copied remain in result and are the ones counted in the return
                // value.
                ok = d_strings_add_str(result->words, cell.word) != 0;
                if (ok)
                    set_at_dl_tab(result->scores, result->count++, cell.score);
            }
        }
    }
    // Reached on success and failure alike once the token and pool objects have been requested, so
    // each goes back for the next call. The cell word pointers must not be used after this.
    release_ds_dt_engine(pools, sentence);
    release_ds_dt_engine(pools, paragraph);
    release_dl_dt_engine(pools, last_sentence);
    release_dl_dt_engine(pools, last_paragraph);
    release_dds_dt_engine(pools, words);
    release_hash_string_dt_engine(pools, dictionary);
    if (t != nullptr)
        rmToken_tokenizer_o(tk, t, t->owner);
    return result->count;
}
