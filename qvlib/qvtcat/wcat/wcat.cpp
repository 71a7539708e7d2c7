// The weighted category matcher's record, engine, keys, lowering and matching.
#include "qvtcat/wcat/wcat.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "qvltk/fpat.h"
#include "qvltk/fpat_match.h"
#include "qvltk/fpat_result.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/mcatrules/mcat_result.h"
#include "qvtcat/wcat/wcat_file.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "qvuni/utf_convert.h"
#include "zade/static_hash_string.h"

namespace {

std::atomic<uint64_t> released_records{0};

// The key of text (see tokenize_wcat_term) cut with the caller's token of tokenizer.
const char *key_with_token(const char *text, tokenizer_o *tokenizer, token *t, d_string *out);

// Grows the table to index + 1 zero-filled entries and does not shrink it, so a reused table may
// be longer than its current contents. Readers of the result must go by nb_rules, nb_positions and
// rule_nb_matches, not by size().
template <typename T>
void put_at(std::vector<T> &table, size_t index, T value)
{
    if (table.size() <= index)
        table.resize(index + 1, T{});
    table[index] = value;
}

// The reference holds until a later call makes the same rows vector grow. match_wcat may keep two
// of them at once because they come from two different tables.
std::vector<int32_t> &row_of(std::vector<std::vector<int32_t>> &rows, size_t index)
{
    if (rows.size() <= index)
        rows.resize(index + 1);
    return rows[index];
}

void append_utf8(d_string *out, uint16_t code)
{
    // Three bytes are enough, since a 16-bit code takes at most three in UTF-8.
    char bytes[3];
    memcat_d_string(out, bytes, static_cast<size_t>(uni2utf8(bytes, code)));
}

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Width and code of the character at p (n bytes left); a byte that opens no valid two- or
// three-byte sequence is a character of its own.
size_t utf8_char(const unsigned char *p, size_t n, uint32_t *code)
{
    // Needs both the lead byte and its continuation byte: C3 89 gives (3 << 6) | 9 = 0xC9. The n
    // >= 2 test comes before p[1] is read, so a sequence cut off by the end of the text is not
    // read past it.
    if (p[0] >= 0xC0 && p[0] < 0xE0 && n >= 2 && continuation(p[1])) {
        *code = ((p[0] & 0x1Fu) << 6) | (p[1] & 0x3Fu);
        return 2;
    }
    if (p[0] >= 0xE0 && p[0] < 0xF0 && n >= 3 && continuation(p[1]) && continuation(p[2])) {
        *code = ((p[0] & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
        return 3;
    }
    *code = p[0];
    return 1;
}

// origin, when given, receives for every byte written the offset of the character of text
// it came from (a mapping may change a character's width).
void lower_into(d_string *out, const char *text, size_t length, const case_mapping *mapping,
                std::vector<int32_t> *origin = nullptr)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    // The byte table maps one byte to one byte, so offsets do not move and origin is left
    // untouched here. original_span relies on this: an empty origin means that both texts share
    // their offsets.
    if (mapping == nullptr) {
        const unsigned char *table = get_std_tolower_tab();
        d_string_additional_space(out, length);
        for (size_t i = 0; i < length; i++) {
            const char c = static_cast<char>(table[p[i]]);
            memcat_d_string(out, &c, 1);
        }
        return;
    }
    for (size_t i = 0; i < length;) {
        uint32_t code = 0;
        const size_t width = utf8_char(p + i, length - i, &code);
        // A result of 0 stands for "no lower form", and the character's own bytes are then copied.
        const uint16_t lower = code != 0xFFFF ? get_lower_case_mapping(mapping, code) : 0;
        if (lower != 0)
            append_utf8(out, lower);
        else
            memcat_d_string(out, p + i, width);
        // Fills just the bytes added for this character with i. A two-byte character lowered to
        // one byte and followed by "a" gives origin {0, 2}. Entries are indexed by position in
        // out, so out and origin must both be empty on entry, as match_wcat ensures.
        if (origin != nullptr)
            origin->resize(last_c_d_string(out), static_cast<int32_t>(i));
        i += width;
    }
}

void give_tokenizer(fpat *matcher, tokenizer_o *tokenizer)
{
    if (matcher == nullptr || get_tkzo_fpat(matcher) != nullptr || matcher->member_count != 0)
        return;
    // The use is taken before the pointer is stored, one for each matcher that receives the
    // tokenizer, apart from the record's own use.
    add_count_tokenizer_o(tokenizer);
    matcher->tokenizer = tokenizer;
}

int32_t mapped(int32_t offset, int map_positions, const wcat_match_tables *tables)
{
    if (!map_positions || tables == nullptr || tables->position_map == nullptr || offset < 0 ||
        static_cast<uint32_t>(offset) >= tables->position_map_length)
        return offset;
    return tables->position_map[offset];
}

// One pass of a phrase matcher over text: every occurrence whose key is a known term adds
// its weights. original is the unlowered text the keys are cut from.
// The span of the unlowered text that the lowered bytes start..end came from: the same
// span unless a mapping changed the width of some character.
bool original_span(const wcat_engine *e, size_t original_length, int32_t *start, int32_t *end)
{
    // Spans are inclusive at both ends, so a one-byte match has start equal to end. With this test
    // passed, checking end against the length also bounds start.
    if (*start < 0 || *end < *start)
        return false;
    const std::vector<int32_t> &origin = e->origin;
    if (origin.empty())
        return static_cast<size_t>(*end) < original_length;
    const auto last = static_cast<size_t>(*end);
    if (last >= origin.size())
        return false;
    // Steps over the remaining lowered bytes of the last character to find where the next one
    // begins in the original. With origin {0, 2} and a text of 3 bytes, the lowered span 0..0
    // gives next = 1 and end = 2 - 1 = 1, which covers both bytes of the first character. Without
    // a next character, the end is the last byte of the text.
    size_t next = last + 1;
    while (next < origin.size() && origin[next] == origin[last])
        next++;
    *start = origin[static_cast<size_t>(*start)];
    *end = (next < origin.size() ? origin[next] : static_cast<int32_t>(original_length)) - 1;
    return *start <= *end;
}

// The engine's index of w's weights (see wcat_engine::indexed), rebuilt when it was made
// for another record. Rows past the weight table's rows have no entries.
void index_categories(const wcat *w, wcat_engine *e)
{
    const int32_t rows = std::max<int32_t>(w->nb_terms, w->weights != nullptr ? static_cast<int32_t>(
                                                                                   w->weights->row_count)
                                                                             : 0);
    const uint64_t generation = released_wcat_generation();
    // Compares addresses and counts, not contents: a weight changed in place would leave the old
    // index in use. A record must therefore stay unchanged once it has been matched.
    if (e->indexed == w && e->indexed_generation == generation && e->indexed_weights == w->weights &&
        e->indexed_terms == rows && e->indexed_categories == w->nb_categories)
        return;
    // Cleared before the rebuild and set again after it, so that if a vector throws for lack of
    // memory the half-built index is not taken as valid by the next match.
    e->indexed = nullptr;
    // One entry more than there are rows, so that the last term also has an end. Rows {0, 1.5, 0}
    // and {2, 0, 0.5} give term_starts {0, 1, 3}, term_categories {1, 0, 2} and term_weights {1.5,
    // 2, 0.5}.
    e->term_starts.assign(static_cast<size_t>(rows) + 1, 0);
    e->term_categories.clear();
    e->term_weights.clear();
    for (int32_t t = 0; t < rows; t++) {
        for (int32_t c = 0; c < w->nb_categories; c++) {
            const float weight = get_at_df2_tab(w->weights, static_cast<uint32_t>(t), static_cast<uint32_t>(c));
            // Written as a negation so that NaN is dropped along with zero and negative weights.
            // Scores therefore never fall during a match, which the threshold test in score_pass
            // depends on.
            if (!(weight > 0))
                continue;
            e->term_categories.push_back(c);
            e->term_weights.push_back(weight);
        }
        e->term_starts[static_cast<size_t>(t) + 1] = static_cast<uint32_t>(e->term_categories.size());
    }
    e->indexed = w;
    e->indexed_generation = generation;
    e->indexed_weights = w->weights;
    e->indexed_terms = rows;
    e->indexed_categories = w->nb_categories;
}

void score_pass(const wcat *w, wcat_engine *e, fpat *matcher, const char *text, const char *original,
                size_t original_length, const case_mapping *mapping, bool lower)
{
    // Without a tokenizer no key can be built, so this matcher adds nothing to the scores.
    tokenizer_o *tokenizer = get_tkzo_fpat(matcher);
    if (tokenizer == nullptr)
        return;
    held_token holder(tokenizer);   // one token for every key of the pass
    const uint32_t n = match_word_string_fpat(e->word_spans, e->byte_spans, e->scratch, e->infos, text,
                                              FPAT_MATCH_ALL, matcher, e->fpat_scratch);
    for (uint32_t k = 0; k < n; k++) {
        int32_t start = get_at_dl_tab(e->byte_spans, 2 * k);
        int32_t end = get_at_dl_tab(e->byte_spans, 2 * k + 1);
        if (!original_span(e, original_length, &start, &end))
            continue;
        // The piece is cut from the original text and tokenized by itself, the way
        // tokenize_wcat_term treats a term. For the case-insensitive matcher it is lowered again
        // here, because the offsets now refer to the unlowered text.
        clear_d_string(e->piece);
        const size_t length = static_cast<size_t>(end - start) + 1;
        if (lower)
            lower_into(e->piece, original + start, length, mapping);
        else
            memcat_d_string(e->piece, original + start, length);
        clear_d_string(e->key);
        // A piece that the tokenizer splits into "new" and "york" gets the key "/new/york/". The
        // key is looked up whole, so the terms table must hold keys built in the same form.
        const char *key = key_with_token(get_buff_d_string(e->piece), tokenizer, holder.get(), e->key);
        const uint32_t id = key != nullptr ? get_info_static_hash_string(key, w->terms) : QV_NONE;
        // Skips unknown keys and ids without an index row. With two rows term_starts has 3
        // entries: id 1 passes (2 < 3) and id 2 is skipped. The 64-bit sum keeps id + 1 from
        // wrapping to 0.
        if (id == QV_NONE || static_cast<uint64_t>(id) + 1 >= e->term_starts.size())
            continue;
        for (uint32_t at = e->term_starts[id]; at < e->term_starts[id + 1]; at++) {
            const int32_t c = e->term_categories[at];
            const float weight = e->term_weights[at];
            wcat_category_state &s = e->categories[static_cast<size_t>(c)];
            const float t = w->thresholds[c];
            // True just at the hit that carries the score from below the threshold to it or past
            // it, so a category enters reached at most once. With threshold 2 and weight 0.75 the
            // scores run 0.75, 1.5, 2.25, and the third hit adds it. A threshold of 0 or less is
            // not crossed, as scores start at 0.
            if (s.score + weight >= t && t > s.score)
                e->reached.push_back(c);
            // Counting goes on after the threshold is reached, so the reported score and spans
            // cover later hits too. The state is not reset between the two passes, and hits of
            // both matchers add up.
            s.score += weight;
            s.chars.push_back(start);
            s.chars.push_back(end);
            s.words.push_back(get_at_dl_tab(e->word_spans, 2 * k));
            s.words.push_back(get_at_dl_tab(e->word_spans, 2 * k + 1));
            s.nb_matches++;
        }
    }
}

}  // namespace

wcat *init_wcat()
{
    return new (std::nothrow) wcat{};
}

void rm_wcat(wcat *w, int32_t owner)
{
    // A relocated record's parts lie in its image and pool: rm_offset_wcat releases them.
    if (w == nullptr || w->owner != owner || w->owner == -1)
        return;
    // A count of 0, as init_wcat leaves it, and a count of 1 both mean the last use; 2 drops to 1
    // and the record stays.
    if (w->use_count >= 2) {
        w->use_count--;
        return;
    }
    // Counted before the memory is given back, so by the time a new record can take this address
    // the generation has already moved on.
    note_released_wcat();
    free_static_hash_string(w->categories);
    // thresholds and id_map are released with delete[], so whoever fills a record must allocate
    // them with new[].
    delete[] w->thresholds;
    free_static_hash_string(w->terms);
    free_df2_tab(w->weights);
    rm_fpat(w->matcher, 0);
    rm_fpat(w->case_matcher, 0);
    delete[] w->id_map;
    rm_tokenizer_o(w->tokenizer, 0);
    delete w;
}

void set_wcat_tokenizer(wcat *w, tokenizer_o *tokenizer)
{
    if (w == nullptr || tokenizer == nullptr || w->tokenizer != nullptr)
        return;
    // This use belongs to the record and is given back in rm_wcat. give_tokenizer adds one more
    // for each matcher it fills, so a call can take up to three.
    add_count_tokenizer_o(tokenizer);
    w->tokenizer = tokenizer;
    give_tokenizer(w->matcher, tokenizer);
    give_tokenizer(w->case_matcher, tokenizer);
}

void note_released_wcat() { released_records.fetch_add(1); }

uint64_t released_wcat_generation() { return released_records.load(); }

wcat_engine *init_wcat_engine()
{
    auto *e = new (std::nothrow) wcat_engine{};
    if (e == nullptr)
        return nullptr;
    e->word_spans = init_dl_tab(1000);
    e->byte_spans = init_dl_tab(1000);
    e->scratch = init_d_string(1000);
    e->infos = init_dl_tab(1000);
    e->fpat_scratch = init_fpat_engine();
    e->lowered = init_d_string(1000);
    e->piece = init_d_string(100);
    e->key = init_d_string(100);
    // The engine was created zeroed, so members that could not be made are null and owner is 0.
    // The call with owner 0 below therefore passes the owner check and releases whatever was made.
    if (e->word_spans == nullptr || e->byte_spans == nullptr || e->scratch == nullptr || e->infos == nullptr ||
        e->fpat_scratch == nullptr || e->lowered == nullptr || e->piece == nullptr || e->key == nullptr) {
        e->use_count = 0;
        rm_wcat_engine(e, 0);
        return nullptr;
    }
    return e;
}

void rm_wcat_engine(wcat_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    if (engine->use_count >= 2) {
        engine->use_count--;
        return;
    }
    free_dl_tab(engine->word_spans);
    free_dl_tab(engine->byte_spans);
    free_d_string(engine->scratch);
    free_dl_tab(engine->infos);
    rm_fpat_engine(engine->fpat_scratch, engine->fpat_scratch != nullptr ? engine->fpat_scratch->owner : 0);
    free_d_string(engine->lowered);
    free_d_string(engine->piece);
    free_d_string(engine->key);
    delete engine;
}

const char *tokenize_wcat_term(const char *text, tokenizer_o *tokenizer, d_string *out)
{
    if (text == nullptr || tokenizer == nullptr || out == nullptr)
        return nullptr;
    // The token lives for this call alone. The returned text lies in out's buffer, so it outlasts
    // the token but not a later change to out.
    held_token holder(tokenizer);
    return key_with_token(text, tokenizer, holder.get(), out);
}

namespace {

const char *key_with_token(const char *text, tokenizer_o *tokenizer, token *t, d_string *out)
{
    // Appends without clearing, so a caller that wants a single key must empty out first, as
    // score_pass does. A text without tokens gives "/", and a token without text adds just its
    // closing "/".
    memcat_d_string(out, "/", 1);
    if (t == nullptr)
        return get_buff_d_string(out);
    for (token *at = first_token_tokenizer_o(tokenizer, t, text); at != nullptr;
         at = next_token_tokenizer_o(tokenizer, t, text)) {
        const char *word = at->text != nullptr ? get_buff_d_string(at->text) : nullptr;
        if (word != nullptr)
            memcat_d_string(out, word, last_c_d_string(at->text));
        memcat_d_string(out, "/", 1);
    }
    return get_buff_d_string(out);
}

}  // namespace

const char *normalize_text_for_wcat(const char *text, const case_mapping *mapping, d_string *out)
{
    if (text == nullptr || out == nullptr)
        return nullptr;
    lower_into(out, text, strlen(text), mapping);
    return get_buff_d_string(out);
}

int32_t match_wcat(mcat_result *result, const char *text, int map_positions, const case_mapping *mapping,
                   const wcat *w, wcat_engine *engine, const wcat_match_tables *tables)
{
    if (result == nullptr || text == nullptr || w == nullptr || engine == nullptr || w->nb_categories <= 0 ||
        w->thresholds == nullptr)
        return 0;
    wcat_engine *e = engine;
    // Must run before the passes, which read the term rows from the engine and not from the
    // record.
    index_categories(w, e);
    // States are kept between matches so that their span vectors can reuse memory; the loop below
    // resets their contents, or scores of the previous text would carry over.
    e->categories.resize(static_cast<size_t>(w->nb_categories));
    for (wcat_category_state &s : e->categories) {
        s.score = 0;
        s.nb_matches = 0;
        s.chars.clear();
        s.words.clear();
    }
    e->reached.clear();
    const size_t length = strlen(text);
    // Emptied even when no mapping is given, since lower_into would then leave the offsets of an
    // earlier text in place.
    e->origin.clear();
    if (w->matcher != nullptr) {
        clear_d_string(e->lowered);
        lower_into(e->lowered, text, length, mapping, mapping != nullptr ? &e->origin : nullptr);
        score_pass(w, e, w->matcher, get_buff_d_string(e->lowered), text, length, mapping, true);
    }
    // The case-sensitive pass searches the original text, so its spans are already original
    // offsets. Leftover entries would make original_span translate them a second time.
    e->origin.clear();
    if (w->case_matcher != nullptr)
        score_pass(w, e, w->case_matcher, text, text, length, mapping, false);

    for (size_t k = 0; k < e->reached.size(); k++) {
        const int32_t c = e->reached[k];
        const wcat_category_state &s = e->categories[static_cast<size_t>(c)];
        // A category beyond the end of id_map is reported under its own number.
        const int32_t id = w->id_map != nullptr && c < w->id_map_length ? w->id_map[c] : c;
        // New entries go after those already in the result, so several matches can be collected in
        // one result; the caller empties it when that is not wanted.
        const auto i = static_cast<size_t>(result->nb_rules);
        put_at(result->rule_ids, i, id);
        put_at(result->rule_weights, i, s.score);
        put_at(result->rule_nb_matches, i, s.nb_matches);
        // Indexed by k, not i: the rows of this table start at 0 in each call, even when the
        // result already holds entries. The second category reached fills entries 3, 4 and 5.
        if (tables != nullptr && tables->weights != nullptr) {
            put_at(*tables->weights, 3 * k, static_cast<float>(id));
            put_at(*tables->weights, 3 * k + 1, s.score);
            put_at(*tables->weights, 3 * k + 2, static_cast<float>(k));
        }
        std::vector<int32_t> &chars = row_of(result->rule_positions, i);
        std::vector<int32_t> &words = row_of(result->rule_word_positions, i);
        for (size_t j = 0; j < static_cast<size_t>(s.nb_matches); j++) {
            // Mapping is applied here, after scoring, and to byte offsets alone; word positions
            // are copied unchanged.
            const int32_t start = mapped(s.chars[2 * j], map_positions, tables);
            const int32_t end = mapped(s.chars[2 * j + 1], map_positions, tables);
            // Spans are written twice: to the flat list running over the whole result, and to the
            // row of this category, where j starts at 0. A piece that counts for two reached
            // categories appears twice in the flat list.
            const auto p = static_cast<size_t>(result->nb_positions);
            put_at(result->positions, 2 * p, start);
            put_at(result->positions, 2 * p + 1, end);
            put_at(result->word_positions, 2 * p, s.words[2 * j]);
            put_at(result->word_positions, 2 * p + 1, s.words[2 * j + 1]);
            result->nb_positions++;
            put_at(chars, 2 * j, start);
            put_at(chars, 2 * j + 1, end);
            put_at(words, 2 * j, s.words[2 * j]);
            put_at(words, 2 * j + 1, s.words[2 * j + 1]);
        }
        result->nb_rules++;
    }
    // Counts the categories of this call, which is less than nb_rules when the result already held
    // entries.
    return static_cast<int32_t>(e->reached.size());
}

wcat *load_wcat(const char *path)
{
    int failure = 0;
    // failure tells the two error messages apart: 1 means the file could not be opened, another
    // value that its header was not accepted.
    FILE *file = open_with_header_wcat(path, WCAT_TYPE, &failure);
    if (file == nullptr) {
        // The location line names the module as callers match it, whatever the build's paths.
        const char *format = failure == 1 ? "[%s,%d,%s] error 0.\nUnable to open %s.\n"
                                          : "[%s,%d,%s] error 0.\nUnknown file type in %s.\n";
        QV_RAISE(QV_ERR_ERROR, format, "qvtcat/wcat/wcat", __LINE__, "load_wcat", path != nullptr ? path : "");
        return nullptr;
    }
    // Reads on from where the header ended. The file is closed whether or not a record came back,
    // and a null from the reader is passed on to the caller.
    wcat *w = read_wcat(file);
    fclose(file);
    return w;
}
