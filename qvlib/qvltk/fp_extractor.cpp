// Frequent phrases: chunking, word numbering, the two suffix-array passes with their
// interval walks, the merge of the two phrase lists, and the accumulating result.
#include "qvltk/fp_extractor.h"

#include <cstring>
#include <utility>

#include "qvfs/algo/alp_dic_d143.h"
#include "qvltk/sentence_tkzo.h"
#include "qvltk/suffix_array_builder.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/tvf.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"
#include "zade/jeepsort.h"


// ---------------------------------------------------------------- life cycle

fp_extractor *init_fp_extractor()
{
    // The struct starts zeroed, so the tokenizer, sentence tokenizer, stop words and suffix
    // builder are null until a setter or the first chunk fills them; null is how the rest of the
    // code knows that one isn't set.
    auto *e = static_cast<fp_extractor *>(qv_alloc0(sizeof(fp_extractor)));
    if (e == nullptr)
        return nullptr;
    e->work_text = init_d_string(1000);
    e->alphabet = new_alp_dic_d143_alph_o(1000);   // room for about 10,000 words
    e->sequence = init_dl_tab(1000);
    e->word_kinds = init_dl_tab(10000);
    e->word_texts = init_d_strings(10000);
    e->suffixes = init_dl_tab(1000);
    e->lcp = init_dl_tab(1000);
    // Phrases and counts go in pairs: entry i of left_counts belongs to string i of left_phrases,
    // and the same holds on the right. Code that moves or adds one must do the same to the other.
    e->left_phrases = init_d_strings(100);
    e->left_counts = init_dl_tab(100);
    e->right_phrases = init_d_strings(100);
    e->right_counts = init_dl_tab(100);
    e->pool = init_dt_engine();
    if (e->work_text == nullptr || e->alphabet == nullptr || e->sequence == nullptr || e->word_kinds == nullptr ||
        e->word_texts == nullptr || e->suffixes == nullptr || e->lcp == nullptr || e->left_phrases == nullptr ||
        e->left_counts == nullptr || e->right_phrases == nullptr || e->right_counts == nullptr ||
        e->pool == nullptr) {
        rm_fp_extractor(e, 0);
        return nullptr;
    }
    return e;
}

// The owner value is handed on to the alphabet, the tokenizer and the pool; the other members are
// released with a fixed 0 or with no owner at all. The struct itself goes last because its fields
// are read up to then.
void rm_fp_extractor(fp_extractor *e, int32_t owner)
{
    if (e == nullptr)
        return;
    if (e->alphabet != nullptr)
        rm_alph_o(e->alphabet, owner);
    if (e->tokenizer != nullptr)
        rm_tokenizer_o(e->tokenizer, owner);
    if (e->stkzo != nullptr)
        rm_sentence_tkzo(e->stkzo, 0);
    if (e->stop_words != nullptr)
        free_hash_string(e->stop_words);
    free_d_string(e->work_text);
    free_dl_tab(e->sequence);
    free_dl_tab(e->word_kinds);
    rm_d_strings(e->word_texts, 0);
    free_dl_tab(e->suffixes);
    free_dl_tab(e->lcp);
    rm_suffix_array_builder(e->suffix_builder, 0);
    rm_d_strings(e->left_phrases, 0);
    free_dl_tab(e->left_counts);
    rm_d_strings(e->right_phrases, 0);
    free_dl_tab(e->right_counts);
    if (e->pool != nullptr)
        rm_dt_engine(e->pool, owner);
    qv_free(e);
}

// ---------------------------------------------------------------- settings

void set_tkzo_from_object_fp_extractor(fp_extractor *e, tokenizer_o *tokenizer)
{
    if (e->tokenizer != nullptr && e->tokenizer != tokenizer)
        rm_tokenizer_o(e->tokenizer, e->tokenizer->owner);   // the use this extractor took
    e->tokenizer = tokenizer;
    if (tokenizer != nullptr)
        add_count_tokenizer_o(tokenizer);
}

tokenizer_o *set_tkzo_fp_extractor(fp_extractor *e, const char *path)
{
    // The new tokenizer is loaded before the old one is touched, so a failed load returns null and
    // leaves the extractor with the tokenizer it had.
    tokenizer_o *tokenizer = load_tokenizer_o(path);
    if (tokenizer == nullptr)
        return nullptr;
    set_tkzo_from_object_fp_extractor(e, tokenizer);
    return tokenizer;
}

sentence_tkzo *set_stkzo_fp_extractor(fp_extractor *e, const char *path)
{
    sentence_tkzo *st = load_sentence_tkzo(path);
    if (st == nullptr)
        return nullptr;
    if (e->stkzo != nullptr)
        rm_sentence_tkzo(e->stkzo, 0);
    e->stkzo = st;
    return st;
}

void set_use_chuncks_true_fp_extractor(fp_extractor *e)
{
    e->use_chunks = 1;
}

void set_level_fp_extractor(fp_extractor *e, int32_t level)
{
    e->level = level;
}

// Returns 1 on success and 0 on failure. The old set is dropped before the load, so after a
// failure the extractor runs without stop words: stop_words is null then, and is_stop_word answers
// false for each word.
int set_stop_words_fp_extractor(fp_extractor *e, const char *path)
{
    if (e->stop_words != nullptr)
        free_hash_string(e->stop_words);
    e->stop_words = init_hash_string(100, 0);
    if (e->stop_words == nullptr)
        return 0;
    if (add_from_file_hash_string(e->stop_words, path) == 0) {
        free_hash_string(e->stop_words);
        e->stop_words = nullptr;
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------- sorting callbacks

static int compare_phrases(const d_strings *phrases, uint32_t i, uint32_t j)
{
    // The merge in get_freq_phrases_chunck_fp_extractor compares with strcmp too. Both lists must
    // be sorted in that very order, or the merge would step past phrases that the two lists share.
    int c = strcmp(get_at_d_strings(nullptr, phrases, i), get_at_d_strings(nullptr, phrases, j));
    return c < 0 ? -1 : c > 0 ? 1 : 0;   // strcmp compares as unsigned bytes
}

static void exchange_phrases(d_strings *phrases, dl_tab *counts, uint32_t i, uint32_t j)
{
    // The string and its count swap places in the same call; the sort knows only indices, so
    // without the second swap a phrase would end up with another phrase's count.
    exchange_d_strings(phrases, i, j);
    int32_t *values = get_pointer_dl_tab(counts);
    std::swap(values[i], values[j]);
}

int compare_lcs_callback(uint32_t i, uint32_t j, void *data)
{
    return compare_phrases(static_cast<fp_extractor *>(data)->left_phrases, i, j);
}

void exchange_lcs_callback(uint32_t i, uint32_t j, void *data)
{
    auto *e = static_cast<fp_extractor *>(data);
    exchange_phrases(e->left_phrases, e->left_counts, i, j);
}

int compare_rcs_callback(uint32_t i, uint32_t j, void *data)
{
    return compare_phrases(static_cast<fp_extractor *>(data)->right_phrases, i, j);
}

void exchange_rcs_callback(uint32_t i, uint32_t j, void *data)
{
    auto *e = static_cast<fp_extractor *>(data);
    exchange_phrases(e->right_phrases, e->right_counts, i, j);
}

// ---------------------------------------------------------------- one chunk

static const char *word_text(const fp_extractor *e, int32_t word)
{
    return get_at_d_strings(nullptr, e->word_texts, static_cast<uint32_t>(word));
}

static bool is_stop_word(const fp_extractor *e, int32_t word)
{
    // The set is looked up by the word's text, not its number, so it must hold words in the case
    // the text has after process_piece: lower case, unless keep_case was given.
    return e->stop_words != nullptr && get_info_hash_string(word_text(e, word), e->stop_words) != QV_NONE;
}

// One interval: its phrase starts at m and has `length` words. In the backward pass the
// sequence is reversed, so its words are read from the last back to m, which is text order.
static int emit_interval(fp_extractor *e, d_string *phrase, uint32_t m, uint32_t length, int32_t count,
                         bool backward, d_strings *phrases, dl_tab *counts)
{
    const int32_t *words = get_pointer_dl_tab(e->sequence);
    // Only the two end words are tested. With "the" as a stop word, "the hill" is dropped but
    // "over the hill" is kept. A skipped phrase returns 1 like a stored one, since 0 is kept for
    // failures and ends the walk.
    if (is_stop_word(e, words[m]) || is_stop_word(e, words[m + length - 1]))
        return 1;
    // Any level other than 0 leaves out single words.
    if (e->level != 0 && length == 1)
        return 1;
    clear_d_string(phrase);
    for (uint32_t k = 0; k < length; ++k) {
        // For m = 4 and length = 3 the forward pass reads cells 4, 5, 6 and the backward pass 6,
        // 5, 4. Both spell the phrase in text order, which the string comparison of the two lists
        // relies on.
        int32_t word = words[backward ? m + length - 1 - k : m + k];
        int32_t kind = get_at_dl_tab(e->word_kinds, static_cast<uint32_t>(word));
        const char *text = word_text(e, word);
        // One number, punctuation mark, newline or word of at most two bytes rejects the whole
        // phrase, wherever it stands, so "out of range" is never stored. The length is in bytes,
        // not characters.
        if (kind == TOKEN_NUM || kind == TOKEN_PUNCT || kind == TOKEN_NEWLINE || strlen(text) <= 2)
            return 1;
        if (fast_strcat_d_string(phrase, text) == 0 || d_string_add_char(phrase, ' ') == 0)
            return 0;
    }
    uint64_t end = last_c_d_string(phrase);
    char *bytes = get_buff_d_string(phrase);
    // Each word was added with a space after it. The spaces at the end are cut here, and the
    // stored length is set to match the new NUL.
    while (end > 0 && bytes[end - 1] == ' ')
        --end;
    bytes[end] = '\0';
    set_last_char_pos_d_string(phrase, end);
    if (end == 0)
        return 1;
    // The index is read before the string is added, so the count lands in the cell with the same
    // number. Cells left over from an earlier chunk are simply overwritten.
    uint32_t at = get_nb_strings_d_strings(phrases);
    if (d_strings_add_str(phrases, bytes) == 0 || set_at_dl_tab(counts, at, count) == nullptr)
        return 0;
    return 1;
}

// The shared-prefix intervals of the current suffix array, each emitted once with the
// number of its suffixes, when the first smaller shared length after it comes.
static int walk_intervals(fp_extractor *e, bool backward, d_strings *phrases, dl_tab *counts)
{
    struct open_interval {
        uint32_t index;   // the lcp entry that opened it
        int32_t count;    // its suffixes so far
    };
    uint32_t n = static_cast<uint32_t>(e->nb_words);
    // These raw pointers are kept for the whole walk. That works because the walk writes only to
    // the stack, the phrase and the output lists; code that made lcp or suffixes grow in here
    // would have to fetch them again.
    const int32_t *lcp = get_pointer_dl_tab(e->lcp);
    const int32_t *suffixes = get_pointer_dl_tab(e->suffixes);
    d_string *phrase = get_ds_dt_engine(e->pool);
    dl_tab *stack_cells = get_dl_dt_engine(e->pool);
    if (phrase == nullptr || stack_cells == nullptr)
        return 0;
    int ok = 1;
    uint32_t depth = 0;   // open intervals, two cells each in stack_cells
    // An open interval's length isn't stored but read through the lcp entry that opened it.
    // Lengths on the stack rise strictly from bottom to top and are above 0.
    auto length_of = [&](uint32_t slot) { return lcp[get_at_dl_tab(stack_cells, 2 * slot)]; };
    auto push = [&](uint32_t index, int32_t count) {
        if (set_at_dl_tab(stack_cells, 2 * depth, static_cast<int32_t>(index)) == nullptr ||
            set_at_dl_tab(stack_cells, 2 * depth + 1, count) == nullptr)
            return false;
        ++depth;
        return true;
    };
    for (uint32_t j = 1; j <= n && ok; ++j) {
        // lcp[j] is the number of words shared by the suffixes at ranks j - 1 and j, so the loop
        // starts at 1. The extra round at j = n acts as a shared length of 0 and closes all that
        // is still open.
        int32_t here = j < n ? lcp[j] : 0;
        bool pushed = false;
        // Take lcp[1..4] = 2, 2, 1, 0. Entry 1 opens length 2 with 2 suffixes and entry 2 makes it
        // 3. Entry 3 closes it (length 2, count 3) and opens length 1 with 3 + 1 = 4 suffixes.
        // Entry 4 closes that one (length 1, count 4).
        while (depth > 0 && length_of(depth - 1) > here) {
            --depth;
            open_interval top = {static_cast<uint32_t>(get_at_dl_tab(stack_cells, 2 * depth)),
                                 get_at_dl_tab(stack_cells, 2 * depth + 1)};
            // The suffix just before the opening entry already shares the interval's words, so its
            // start serves as the place to read the phrase from.
            uint32_t m = static_cast<uint32_t>(suffixes[top.index - 1]);
            if (emit_interval(e, phrase, m, static_cast<uint32_t>(lcp[top.index]), top.count, backward, phrases,
                              counts) == 0) {
                ok = 0;
                break;
            }
            if (depth > 0 && length_of(depth - 1) >= here) {
                // The closed interval's first suffix was already counted in the one below, hence
                // the minus 1: an inner interval of 3 suffixes adds 2 to the outer one.
                add_at_dl_tab(stack_cells, 2 * (depth - 1) + 1, top.count - 1);
            } else if (here > 0) {
                // No open interval has this shorter length yet. The new one takes over the closed
                // interval's suffixes and adds suffix j; pushed then keeps the code after the loop
                // from counting j a second time.
                if (!push(j, top.count + 1))
                    ok = 0;
                pushed = true;
                break;
            }
        }
        if (!ok || pushed || here == 0)
            continue;
        // An equal length means that suffix j joins the open interval. Otherwise the length is
        // greater than the top's, and a new interval opens with two suffixes, j - 1 and j.
        if (depth > 0 && length_of(depth - 1) == here)
            add_at_dl_tab(stack_cells, 2 * (depth - 1) + 1, 1);
        else if (!push(j, 2))
            ok = 0;
    }
    release_ds_dt_engine(e->pool, phrase);
    release_dl_dt_engine(e->pool, stack_cells);
    return ok;   // a refused allocation was reported by the allocator
}

// The words of work_text into sequence, each numbered by the alphabet.
static int number_words(fp_extractor *e)
{
    tokenizer_o *tk = e->tokenizer;
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return 0;
    const char *text = get_buff_d_string(e->work_text);
    uint32_t count = 0;
    int ok = 1;
    for (token *cur = first_token_tokenizer_o(tk, t, text); cur != nullptr; cur = next_token_tokenizer_o(tk, t, text)) {
        const char *word = get_buff_d_string(t->text);
        uint32_t number = inAddString_alph_o(e->alphabet, word);
        if (number == QV_NONE) {
            ok = 0;   // the alphabet reported why
            break;
        }
        // The alphabet and word_texts live on from chunk to chunk, so a word keeps its number and
        // its text is stored only when the number lies past those already held.
        if (number >= get_nb_strings_d_strings(e->word_texts) &&
            set_at_d_strings(e->word_texts, number, word) == 0) {
            ok = 0;
            break;
        }
        // The kind is kept per word number, not per position: if the tokenizer gives one spelling
        // different types, the last one read counts for all its occurrences in the chunk.
        if (set_at_dl_tab(e->sequence, count, static_cast<int32_t>(number)) == nullptr ||
            set_at_dl_tab(e->word_kinds, number, t->type) == nullptr) {
            ok = 0;
            break;
        }
        ++count;
    }
    // The loop's failures leave by break rather than return so that the token is given back on
    // each path.
    rmToken_tokenizer_o(tk, t, t->owner);
    e->nb_words = static_cast<int32_t>(count);
    return ok;
}

static int build_suffix_array(fp_extractor *e, suffix_array_builder *builder)
{
    return get_suffix_array_suffix_array_builder(e->suffixes, e->lcp, e->sequence, nullptr, e->word_texts, builder);
}

// The extractor's builder fitted to nb_words, made again only when the chunk is longer than
// any before; null when memory ran out.
static suffix_array_builder *fitted_builder(fp_extractor *e)
{
    if (set_length_suffix_array_builder(e->suffix_builder, e->nb_words) == 1)
        return e->suffix_builder;
    rm_suffix_array_builder(e->suffix_builder, 0);
    // The field is overwritten straight after the release, so a failed init leaves null there and
    // not a pointer to the released builder, which would otherwise be released again later.
    e->suffix_builder = init_suffix_array_builder(e->nb_words);
    return e->suffix_builder;
}

// A repeated phrase counts if it can't grow on either side without losing occurrences. The forward
// pass lists those that can't grow to the right, the backward pass those that can't grow to the
// left, and the phrases found in both go to the result.
int get_freq_phrases_chunck_fp_extractor(fp_result *result, fp_extractor *e)
{
    if (e->tokenizer == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "No tokenizer set for frequent phrases");
        return 0;
    }
    // The phrase lists belong to one chunk; totals across chunks build up in result alone.
    clear_d_strings(e->left_phrases);
    clear_d_strings(e->right_phrases);
    e->nb_words = 0;
    if (number_words(e) == 0)
        return 0;
    if (e->nb_words < 2)
        return 1;   // nothing can repeat
    suffix_array_builder *builder = fitted_builder(e);
    if (builder == nullptr)
        return 0;
    // The first walk must finish before the words are reversed: it reads sequence, and the second
    // build writes over the same suffixes and lcp tables.
    int ok = build_suffix_array(e, builder) && walk_intervals(e, false, e->right_phrases, e->right_counts);
    if (ok) {
        // The final "$" stays last: it keeps every suffix of the reversed words distinct.
        int32_t *words = get_pointer_dl_tab(e->sequence);
        // With nb_words = 4, "red fox ran $" becomes "ran fox red $": k starts at 2, the last word
        // before the "$".
        for (int32_t i = 0, k = e->nb_words - 2; i < k; ++i, --k)
            std::swap(words[i], words[k]);
        ok = build_suffix_array(e, builder) && walk_intervals(e, true, e->left_phrases, e->left_counts);
    }
    if (!ok)
        return 0;
    uint32_t nb_left = get_nb_strings_d_strings(e->left_phrases);
    uint32_t nb_right = get_nb_strings_d_strings(e->right_phrases);
    jeepsort(nb_left, compare_lcs_callback, exchange_lcs_callback, e);
    jeepsort(nb_right, compare_rcs_callback, exchange_rcs_callback, e);
    // For "red fox ran red fox ran" the right list holds "fox ran", "ran" and "red fox ran", the
    // left one "red", "red fox" and "red fox ran". Only "red fox ran" is in both, so it alone is
    // added, with count 2.
    for (uint32_t l = 0, r = 0; l < nb_left && r < nb_right;) {
        const char *left = get_at_d_strings(nullptr, e->left_phrases, l);
        int c = strcmp(left, get_at_d_strings(nullptr, e->right_phrases, r));
        if (c < 0) {
            ++l;
        } else if (c > 0) {
            ++r;
        } else {
            if (add_to_fp_result(result, left, get_at_dl_tab(e->left_counts, l)) == 0)
                return 0;
            ++l;
            ++r;
        }
    }
    return 1;
}

// work_text = the piece, lower-cased unless keep_case, NULs as spaces, then " $".
static int process_piece(fp_result *result, const char *piece, uint64_t length, int keep_case, fp_extractor *e)
{
    if (memcpy_d_string(e->work_text, piece, length) == 0)
        return 0;
    char *bytes = get_buff_d_string(e->work_text);
    for (uint64_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        // Both replacements are byte for byte, so the length stays right. Bytes outside A to Z,
        // such as those of UTF-8 letters, are left as they are.
        if (c == 0)
            bytes[i] = ' ';   // the tokenizer reads up to a NUL: the rest would be lost
        else if (!keep_case && c >= 'A' && c <= 'Z')
            bytes[i] = static_cast<char>(c - 'A' + 'a');   // the C locale's tolower
    }
    // The space keeps the "$" apart from the text's last word.
    if (fast_strcat_d_string(e->work_text, " $") == 0)
        return 0;
    return get_freq_phrases_chunck_fp_extractor(result, e);
}

// Chunks are counted separately and their counts added in result, so a phrase must occur at least
// twice within one chunk to be seen there.
int get_freq_phrases_fp_extractor(fp_result *result, const char *text, uint64_t length, int keep_case,
                                  fp_extractor *e)
{
    if (text == nullptr)
        length = 0;
    uint64_t start = 0;
    // With C for the chunk size, 2C + 5 bytes give pieces of C, C and 5, while exactly 2C give C
    // and C. The strict comparison means that the last piece is never empty here.
    if (e->use_chunks == 1 && length > FP_EXTRACTOR_CHUNK) {
        // Full pieces while text remains after them; the rest is the last chunk.
        for (; start + FP_EXTRACTOR_CHUNK < length; start += FP_EXTRACTOR_CHUNK)
            if (process_piece(result, text + start, FP_EXTRACTOR_CHUNK, keep_case, e) == 0)
                return 0;
    }
    return process_piece(result, text == nullptr ? "" : text + start, length - start, keep_case, e);
}

// The files are joined into one text before the count, so a phrase that occurs once in each of two
// files can still be found as a repeated one.
int get_freq_phrases_from_flist_fp_extractor(fp_result *result, const char *list_path, int keep_case,
                                             fp_extractor *e)
{
    d_string *all = get_ds_dt_engine(e->pool);
    d_string *line = get_ds_dt_engine(e->pool);
    d_string *content = get_ds_dt_engine(e->pool);
    int ok = all != nullptr && line != nullptr && content != nullptr;
    tvf *list = ok ? open_from_filename_tvf(list_path, "r") : nullptr;
    if (list != nullptr) {
        while (ok && d_string_tvf_gets(list, line) != 0) {
            if (last_c_d_string(line) == 0)
                continue;
            // A listed file that can't be loaded is passed over, and the rest of the list still
            // counts.
            if (load_filename_d_string_2(content, get_buff_d_string(line)) == 0)
                continue;
            // The space keeps the last word of one file from running into the first of the next.
            // The content is added by length, so NUL bytes inside it don't cut it short;
            // process_piece turns them into spaces later.
            ok = d_string_add_char(all, ' ') != 0 &&
                 memcat_d_string(all, get_buff_d_string(content), last_c_d_string(content)) != 0;
        }
        fclose_tvf(list);
    }
    if (ok)
        ok = get_freq_phrases_fp_extractor(result, get_buff_d_string(all), last_c_d_string(all), keep_case, e);
    release_ds_dt_engine(e->pool, all);
    release_ds_dt_engine(e->pool, line);
    release_ds_dt_engine(e->pool, content);
    return ok;
}

// ---------------------------------------------------------------- results

fp_result *init_fp_result()
{
    auto *r = static_cast<fp_result *>(qv_alloc0(sizeof(fp_result)));
    if (r == nullptr)
        return nullptr;
    // The table holds the running totals, keyed by phrase. The phrases and counts lists are filled
    // from it by flatten_fp_result, and nb says how many pairs are valid.
    r->table = init_hash_string(10000, 0);
    r->phrases = init_d_strings(1000);
    r->counts = init_dl_tab(1000);
    if (r->table == nullptr || r->phrases == nullptr || r->counts == nullptr) {
        rm_fp_result(r);
        return nullptr;
    }
    return r;
}

void rm_fp_result(fp_result *r)
{
    if (r == nullptr)
        return;
    if (r->table != nullptr)
        free_hash_string(r->table);
    rm_d_strings(r->phrases, 0);
    free_dl_tab(r->counts);
    qv_free(r);
}

void clear_fp_result(fp_result *r)
{
    clear_hash_string(r->table);
    clear_d_strings(r->phrases);
    // Old values may stay in counts: nb bounds what is read, and the next flatten writes from
    // index 0 again.
    r->nb = 0;
}

int add_to_fp_result(fp_result *r, const char *phrase, int32_t count)
{
    uint32_t earlier = get_info_hash_string(phrase, r->table);
    // The sum is made in 64 bits so that it can't wrap before the cap below; a negative count adds
    // nothing. A phrase with 2 from one chunk and 3 from the next is stored again with 5.
    uint64_t total = static_cast<uint64_t>(count < 0 ? 0 : count) + (earlier == QV_NONE ? 0 : earlier);
    if (total >= QV_NONE)
        total = QV_NONE - 1;   // the table takes infos below QV_NONE only
    return add_elt_hash_string(r->table, phrase, static_cast<uint32_t>(total)) != HASH_STRING_ADD_FAILED;
}

static int flatten_one(const char *key, uint32_t, uint32_t info, void *user)
{
    auto *r = static_cast<fp_result *>(user);
    if (d_strings_add_str(r->phrases, key) == 0 ||
        set_at_dl_tab(r->counts, static_cast<uint32_t>(r->nb), static_cast<int32_t>(info)) == nullptr)
        return 0;
    ++r->nb;
    return 1;
}

// Call this when the counting is over. It appends to the lists without emptying them, so a second
// call needs clear_fp_result and a new count first, and phrases added afterwards don't show up by
// index.
void flatten_fp_result(fp_result *r)
{
    enumerate_hash_string(r->table, flatten_one, r);
}

// Gives null for an index outside 0 to nb - 1, and so for any index before flatten_fp_result has
// run. The text returned lies in the buffer of out and lasts only until out is changed or freed.
const char *get_fp_string_fp_result(d_string *out, int32_t index, const fp_result *r)
{
    if (index < 0 || index >= r->nb)
        return nullptr;
    get_at_d_strings(out, r->phrases, static_cast<uint32_t>(index));
    return get_buff_d_string(out);
}

hash_string *get_raw_result_fp_result(fp_result *r)
{
    // This is the live table, not a copy. It still belongs to r: clear_fp_result empties it and
    // rm_fp_result frees it, so the caller must not free it.
    return r->table;
}

void display_sorted_fp_result(fp_result *)
{
}
