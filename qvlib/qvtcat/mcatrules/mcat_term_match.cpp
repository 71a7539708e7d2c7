/*
 * Turns one text into two token strings, one literal and one case-folded, in which a separator
 * stands before each token, and runs the matcher's members over them or over the text itself.
 * While the strings are built, tables record which token every byte belongs to and which text span
 * every token covers. Each member then reports raw spans, which the collector converts through
 * those tables into 0-based word pairs and text offset pairs, with one NUL-ended decimal number
 * per hit. The strings, tables and stages belong to the engine and are overwritten by the next
 * call, so one engine serves one match at a time.
 */
#include "qvtcat/mcatrules/mcat_term_match.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvltk/fpat.h"
#include "qvltk/fpat_match.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/object_pools.h"
#include "qvstd/pup_exception.h"
#include "qvtcat/mcatrules/mcat_concept_matcher.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtcat/mcatrules/mcat_matcher.h"
#include "qvtcat/mcatrules/mcat_numeric_matcher.h"
#include "qvtkzo/case.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvuni/case_mapping.h"
#include "qvuni/utf_convert.h"

namespace {

// Errors of term matching are reported under the term matcher's module.
constexpr char MATCHER_MODULE[] = "qvtcat/mcatrules/mcat_matcher";
// A slash inside a token would read as a token boundary, so build_token_strings writes a space and
// an 's' in its place: the token "a/b" becomes "/a sb".
constexpr uint8_t SEPARATOR = '/';

bool in_range(uint8_t c, uint8_t low, uint8_t high) { return c >= low && c <= high; }

bool is_content_token(const token *t)
{
    // Content is decided by exclusion: a token type not listed here counts as content, so a new
    // filler type has to be added to the list.
    const int32_t type = f_token_type(t);
    return type != TOKEN_UNKNOWN && type != TOKEN_DEFAULT && type != TOKEN_PUNCT && type != TOKEN_NEWLINE;
}

// Appends to both token strings, mapping every byte written to the current token.
struct token_string_writer {
    // The two strings can differ in length, because a case mapping may give a lower-case form of
    // another UTF-8 width. That is why each has its own byte-to-token table and an offset in one
    // must not be looked up in the other's.
    d_string *literal;
    d_string *folded;
    dl_tab *literal_chars;
    dl_tab *folded_chars;
    int32_t token = 0;
    // Once false it stays false and every later put does nothing, so callers may write a whole run
    // of bytes and test it once afterwards.
    bool ok = true;

    void put(d_string *string, dl_tab *chars, uint8_t byte)
    {
        if (!ok)
            return;
        // The length before the append is the index the new byte will get. The table entry is set
        // first, so no byte enters the string without its token.
        const uint64_t at = last_c_d_string(string);
        if (at >= INT32_MAX || set_at_dl_tab(chars, static_cast<uint32_t>(at), token) == nullptr ||
            d_string_add_char(string, byte) == 0)
            ok = false;
    }
    void put_literal(const char *bytes, int n)
    {
        for (int i = 0; i < n; i++)
            put(literal, literal_chars, static_cast<uint8_t>(bytes[i]));
    }
    void put_folded(const char *bytes, int n)
    {
        for (int i = 0; i < n; i++)
            put(folded, folded_chars, static_cast<uint8_t>(bytes[i]));
    }
    void put_both(uint8_t byte)
    {
        put(literal, literal_chars, byte);
        put(folded, folded_chars, byte);
    }
    void put_marker(const char *marker)
    {
        // The folded string carries the marker in lower case, so a pattern run on the folded view
        // has to hold it in lower case too, while the literal view keeps it as defined.
        const unsigned char *lower = get_std_tolower_tab();
        for (const char *c = marker; *c != '\0'; c++) {
            put(literal, literal_chars, static_cast<uint8_t>(*c));
            put(folded, folded_chars, lower[static_cast<uint8_t>(*c)]);
        }
    }
    // Maps the terminating NUL too, so a span ending on it stays inside the table.
    void finish()
    {
        if (!ok)
            return;
        ok = set_at_dl_tab(literal_chars, static_cast<uint32_t>(last_c_d_string(literal)), token) != nullptr &&
             set_at_dl_tab(folded_chars, static_cast<uint32_t>(last_c_d_string(folded)), token) != nullptr;
    }
};

// One character of a token into both strings, folded as without a case mapping. The bytes taken.
int fold_without_mapping(token_string_writer &w, const uint8_t *p, size_t left)
{
    char folded[2];
    // The fold yields exactly as many bytes as it takes, so one count serves both strings and they
    // grow evenly on this path.
    const int taken = fold_char_mcat_matcher(p, left, folded);
    w.put_literal(reinterpret_cast<const char *>(p), taken);
    w.put_folded(folded, taken);
    return taken;
}

struct token_string_input {
    const char *text;
    uint32_t scratch_end;   // last offset of the scratch text table (the text's NUL at least)
    // Nonzero first_unit and last_unit choose the field markers instead of the unit markers at the
    // start and end of the strings.
    int first_unit;
    int last_unit;
    // Either mapping may be null: without cases the folding falls back to fold_char_mcat_matcher,
    // without punctuation no character is replaced.
    const case_mapping *cases;
    const uni_punc_mapping *punctuation;
};

// Pairs lie flat in the table: the pair of token 3 is in entries 6 and 7.
bool set_pair(dl_tab *table, uint32_t t, int32_t first, int32_t last)
{
    return set_at_dl_tab(table, 2 * t, first) != nullptr && set_at_dl_tab(table, 2 * t + 1, last) != nullptr;
}

// Both ends are inclusive, and a range with from above to writes nothing and succeeds. The caller
// relies on this when a token starts right behind or inside the part already filled.
bool fill(dl_tab *table, int64_t from, int64_t to, int32_t value)
{
    for (int64_t o = from; o <= to; o++)
        if (set_at_dl_tab(table, static_cast<uint32_t>(o), value) == nullptr)
            return false;
    return true;
}

// Builds the two token strings and their tables in the engine; the scratch text table gets
// the 1-based token of every text offset. False when a table could not grow (raised).
bool build_token_strings(mcat_engine *e, tokenizer_o *tokenizer, const token_string_input &in, dl_tab *scratch,
                         uint32_t *nb_tokens, int32_t *nb_content)
{
    // The strings are emptied but the tables are not: entries from a longer earlier text may
    // remain behind the new ones, so readers must stay within the current lengths.
    clear_d_string(e->token_string);
    clear_d_string(e->folded_token_string);
    token_string_writer w{e->token_string, e->folded_token_string, e->token_chars, e->folded_token_chars};
    w.put_marker(in.first_unit != 0 ? MCAT_FIELD_START : MCAT_UNIT_START);
    // The start marker takes token number 0, so real tokens count from 1.
    bool ok = set_pair(e->token_offsets, 0, 0, 6);
    const int64_t text_length = static_cast<int64_t>(strlen(in.text));
    int32_t m = 1;
    int32_t content = 0;
    int64_t words_filled = -1, scratch_filled = -1;
    {
        // The document's leased token when the rule-set match opened a lease, else our own.
        token *leased = lease_token_mcat_engine(e, tokenizer);
        std::optional<held_token> held;
        if (leased == nullptr)
            held.emplace(tokenizer);
        token *own = leased != nullptr ? leased : held->get();
        token *t = own == nullptr ? nullptr : first_token_tokenizer_o(tokenizer, own, in.text);
        for (; t != nullptr && ok && w.ok && m < INT32_MAX - 2; t = next_token_tokenizer_o(tokenizer, t, in.text)) {
            const int64_t start = t->start, end = t->end;
            // A span outside the text would send the tables past it.
            if (start < 0 || end < start || end >= text_length)
                continue;
            // Token ends are inclusive. With tokens at 0-1 and 3-4, word_of_char becomes 0 0 0 1 1
            // and the scratch table 1 1 2 2 2: the gap at offset 2 goes to the preceding word in
            // the first and to the following token in the second. The first table is 0-based, the
            // second 1-based, and the max keeps a gap before the first token at word 0.
            ok = set_pair(e->token_offsets, static_cast<uint32_t>(m), t->start, t->end) &&
                 fill(e->word_of_char, words_filled + 1, start - 1, std::max(m, 2) - 2) &&
                 fill(e->word_of_char, start, end, m - 1) && fill(scratch, scratch_filled + 1, end, m);
            // The maximum keeps the filled mark from moving back when a token ends before an
            // earlier one did.
            words_filled = std::max(words_filled, end);
            scratch_filled = std::max(scratch_filled, end);
            w.token = m;
            w.put_both(SEPARATOR);
            const auto *p = reinterpret_cast<const uint8_t *>(t->text == nullptr ? "" : get_buff_d_string(t->text));
            const size_t length = t->text == nullptr ? 0 : last_c_d_string(t->text);
            for (size_t i = 0; i < length && ok && w.ok;) {
                if (p[i] == SEPARATOR) {
                    w.put_both(' ');
                    w.put_both('s');
                    i++;
                    continue;
                }
                int width = 0;
                // One decoding serves the punctuation and the case look-ups.
                const uint16_t code = in.punctuation != nullptr || in.cases != nullptr
                                          ? utf8_uni_with_len(&width, reinterpret_cast<const char *>(p + i), length - i)
                                          : 0;
                if (in.punctuation != nullptr) {
                    const uint32_t replacement = get_uni_punc_mapping_value(in.punctuation, code);
                    // A value of 0 means the character has no replacement and goes on to the case
                    // handling.
                    if (replacement != 0) {
                        char bytes[4];
                        const int n = uni2utf8(bytes, static_cast<uint16_t>(replacement));
                        // A mark that becomes a comma or an apostrophe is not written itself; it
                        // only opens a new token. If the middle character of a three-character
                        // token maps to an apostrophe, the result is "/a/b" for a and b around it,
                        // and both tokens carry the span of the whole.
                        if (bytes[0] == ',' || bytes[0] == '\'') {
                            // The split-off token is part of the tokenizer's token: it takes
                            // that token's offsets, so its hits map to real text.
                            m++;
                            w.token = m;
                            w.put_both(SEPARATOR);
                            ok = set_pair(e->token_offsets, static_cast<uint32_t>(m), t->start, t->end);
                        } else {
                            for (int k = 0; k < n; k++)
                                w.put_both(static_cast<uint8_t>(bytes[k]));
                        }
                        // At least one byte is taken even if the decoder reports a width of 0,
                        // otherwise the loop would not advance.
                        i += static_cast<size_t>(std::max(width, 1));
                        continue;
                    }
                }
                if (in.cases != nullptr) {
                    width = std::max(width, 1);
                    // Code 0xFFFF is not looked up; like a character without a lower-case form, it
                    // gets 0 and its bytes are copied unchanged into the folded string.
                    const uint16_t lower = code == 0xFFFF ? 0 : get_lower_case_mapping(in.cases, code);
                    w.put_literal(reinterpret_cast<const char *>(p + i), width);
                    if (lower != 0) {
                        char bytes[4];
                        w.put_folded(bytes, uni2utf8(bytes, lower));
                    } else {
                        w.put_folded(reinterpret_cast<const char *>(p + i), width);
                    }
                    i += static_cast<size_t>(width);
                    continue;
                }
                i += static_cast<size_t>(fold_without_mapping(w, p + i, length - i));
            }
            // Counted once per tokenizer token, while m also counts the tokens split off at
            // punctuation, so the content count can be lower than the token count even when every
            // token is content.
            if (is_content_token(t))
                content++;
            m++;
        }
    }
    // Taken before the end marker is written, because this length is the position at which the
    // marker begins and becomes the first half of pair m.
    const auto literal_length = static_cast<int32_t>(last_c_d_string(e->token_string));
    ok = ok && w.ok && set_at_dl_tab(e->token_offsets, 2 * static_cast<uint32_t>(m), literal_length) != nullptr;
    // The bytes of the end marker map to the last real token, or to token 0 when there is none,
    // although the marker has a pair of its own at m in token_offsets.
    w.token = m - 1;
    w.put_marker(in.last_unit != 0 ? MCAT_FIELD_END : MCAT_UNIT_END);
    w.finish();
    ok = ok && w.ok &&
         set_at_dl_tab(e->token_offsets, 2 * static_cast<uint32_t>(m) + 1,
                       static_cast<int32_t>(last_c_d_string(e->token_string)) - 1) != nullptr &&
         fill(scratch, scratch_filled + 1, in.scratch_end, m);
    *nb_tokens = static_cast<uint32_t>(m - 1);
    *nb_content = content;
    // Both counts are set even when this is false, so the result has to be tested before the
    // strings and tables are used.
    return ok;
}

// Which string or text a member ran on, with the table that maps its bytes to tokens.
struct match_view {
    const char *string;
    uint32_t length;
    // Must have an entry for index length as well, since spans are clamped to that value and not
    // to the last byte.
    const int32_t *chars;
};

// The hits of the members in order: the first member that finds anything writes the
// caller's tables directly, later ones stage theirs in the engine and are copied behind.
struct hit_collector {
    mcat_engine *e;
    dl_tab *words;
    dl_tab *offsets;
    d_string *infos;
    int32_t last_word;
    int32_t last_text_offset;
    uint32_t count = 0;

    // The target depends on count, so for one member place, the add call and its settle must run
    // in this order with count unchanged until settle ends. Otherwise the pairs would be written
    // to one table and read from another.
    dl_tab *target_words() const { return count == 0 ? words : e->stage_words; }
    dl_tab *target_offsets() const { return count == 0 ? offsets : e->stage_offsets; }

    // Hit k of a stage stays (moved down to pair kept) only with a number a caller can index
    // action sets with; a damaged matcher's negative or unreadable number drops it.
    bool keep(uint32_t k, uint32_t &kept, int64_t number)
    {
        // A dropped hit is no failure: the result is true and kept stays behind k. With the
        // numbers 4, -1 and 7, the third hit moves from pair 2 to pair 1 and infos receives "4"
        // and "7".
        if (number < 0 || number >= INT32_MAX)
            return true;
        // Since kept never exceeds k, moving a pair down overwrites only pairs already dropped or
        // moved.
        if (kept != k) {
            dl_tab *w = target_words(), *o = target_offsets();
            for (uint32_t i = 0; i < 2; i++) {
                set_at_dl_tab(w, 2 * kept + i, get_at_dl_tab(w, 2 * k + i));
                set_at_dl_tab(o, 2 * kept + i, get_at_dl_tab(o, 2 * k + i));
            }
        }
        kept++;
        return fast_append_long_d_string(infos, number) != 0 && d_string_add_char(infos, 0) != 0;
    }
    // Infos of n hits read from n NUL-ended decimal texts; the kept hits settled.
    bool add_string_infos(const d_string *found, uint32_t n)
    {
        bool ok = true;
        const char *at = get_buff_d_string(found);
        const char *end = at + last_c_d_string(found);
        uint32_t kept = 0;
        for (uint32_t k = 0; k < n && ok; k++) {
            // The number stays -1, and keep drops the hit, when there are fewer texts than hits,
            // when a text is empty or when something follows the digits, as in "12x".
            int64_t number = -1;
            if (at < end) {
                char *stop = nullptr;
                const long long value = strtoll(at, &stop, 10);
                if (stop != at && *stop == '\0')
                    number = value;
                at += strlen(at) + 1;
            }
            ok = keep(k, kept, number);
        }
        return ok && settle(kept);
    }
    // Phrase matchers report the action-set number plus one.
    bool add_number_infos(const dl_tab *found, uint32_t n)
    {
        bool ok = true;
        uint32_t kept = 0;
        // A stored 0 becomes -1 here and is dropped by keep; the subtraction is made in 64 bits so
        // it cannot overflow.
        for (uint32_t k = 0; k < n && ok; k++)
            ok = keep(k, kept, static_cast<int64_t>(get_at_dl_tab(found, k)) - 1);
        return ok && settle(kept);
    }
    // Staged pairs go behind the hits already found.
    bool settle(uint32_t n)
    {
        // With count 0 the pairs already lie in the caller's tables and only the count moves. With
        // 3 hits found and 2 staged, stage entries 0 to 3 go to entries 6 to 9.
        if (count != 0)
            for (uint32_t k = 0; k < 2 * n; k++)
                if (set_at_dl_tab(words, 2 * count + k, get_at_dl_tab(e->stage_words, k)) == nullptr ||
                    set_at_dl_tab(offsets, 2 * count + k, get_at_dl_tab(e->stage_offsets, k)) == nullptr)
                    return false;
        count += n;
        return true;
    }
    // Raw spans of a member to words and offsets, words made 0-based and kept below N.
    uint32_t place(uint32_t n, const match_view &view)
    {
        if (n == 0)
            return 0;
        int32_t *raw = get_pointer_dl_tab(e->raw_positions);
        const auto high = static_cast<int32_t>(view.length);
        // The positions will index view.chars, so a position outside the view is pulled back to an
        // index the table covers.
        for (uint32_t k = 0; k < 2 * n; k++)
            raw[k] = std::clamp(raw[k], 0, high);
        // A conversion that does not return all n hits discards the member's whole result, since
        // pairs and numbers are matched by index and a gap would shift them.
        if (char_pos_to_word_pos_fpat(target_words(), target_offsets(), n, view.string, SEPARATOR, raw, view.chars,
                                      get_pointer_dl_tab(e->token_offsets)) != n)
            return 0;
        int32_t *w = get_pointer_dl_tab(target_words());
        int32_t *o = get_pointer_dl_tab(target_offsets());
        for (uint32_t k = 0; k < 2 * n; k++) {
            // Token 1 becomes word 0, and the start marker's 0 stays 0. With two tokens last_word
            // is 1, so a hit reaching the end marker's number 3 would give 2 and is lowered to 1.
            if (w[k] > 0)
                w[k]--;
            w[k] = std::min(w[k], last_word);
            // Past the last token, and for the start marker, the table holds token-string
            // positions: keep offsets in the text.
            o[k] = std::clamp(o[k], 0, last_text_offset);
        }
        return n;
    }
};

uint32_t raise_no_tokenizer()
{
    // Reported under the matcher's module name, and the 0 returned lets the caller hand it on as
    // "no hits".
    pup_throw_exception_format(QV_ERR_ERROR, MATCHER_MODULE, __LINE__, __func__, "NO Tokenizer found \n");
    return 0;
}

// Gives the scratch pool's table back on every path.
struct pooled_table {
    dl_engine *pool;
    dl_tab *table;
    ~pooled_table()
    {
        if (table != nullptr)
            release_dl_dl_engine(pool, table);
    }
};

bool run_concepts(hit_collector &hits, const mcat_concept_matcher *cm, const char *text, const match_view &text_view,
                  int no_categoriser, const mcatrules_context *options)
{
    mcat_engine *e = hits.e;
    // A negative result is turned into no hits before the cast, which would otherwise make it a
    // huge unsigned count.
    const auto n = static_cast<uint32_t>(
        std::max(0, match_string_mcat_concept_matcher(e->raw_positions, e->stage_infos, text, cm, e, no_categoriser,
                                                      options)));
    // Concept spans are offsets in the original text, not in a token string, so they are placed
    // through the scratch table by way of text_view.
    const uint32_t placed = hits.place(n, text_view);
    return hits.add_string_infos(e->stage_infos, placed);
}

}  // namespace

int fold_char_mcat_matcher(const uint8_t *p, size_t left, char folded[2])
{
    // The caller must pass at least one byte. When it is the last one, the second byte reads as 0,
    // which fits none of the two-byte ranges, so a cut-off pair is handled as a single byte.
    const unsigned char *lower = get_std_tolower_tab();
    const uint8_t b = p[0];
    const uint8_t c = left > 1 ? p[1] : 0;
    if (b <= 0x80) {
        folded[0] = static_cast<char>(lower[b]);
        return 1;
    }
    if ((b == 0xD0 && in_range(c, 0x90, 0xAF)) || (b == 0xC3 && in_range(c, 0x80, 0x9F))) {
        // Cyrillic capitals are split over two lead bytes when lowered: D0 90 becomes D0 B0, but
        // D0 A0 becomes D1 80. The Latin range under C3 keeps its lead byte: C3 89 becomes C3 A9.
        const bool upper_half = b == 0xD0 && c >= 0xA0;
        folded[0] = static_cast<char>(upper_half ? 0xD1 : b);
        folded[1] = static_cast<char>(upper_half ? c - 0x20 : c + 0x20);
        return 2;
    }
    // Lower-case Cyrillic stays as it is: taking its lead byte for an ISO-8859-1 capital would
    // give it another form than the folded capital, and the two would never meet.
    if ((b == 0xD0 && in_range(c, 0xB0, 0xBF)) || (b == 0xD1 && in_range(c, 0x80, 0x8F))) {
        folded[0] = static_cast<char>(b);
        folded[1] = static_cast<char>(c);
        return 2;
    }
    // What remains is folded as a single ISO-8859-1 byte. D7 is the multiplication sign and has no
    // lower case, and C3 before A0-BF leads a UTF-8 letter that is already small, so both stay as
    // they are.
    const bool latin_capital = in_range(b, 0xC0, 0xDE) && b != 0xD7 && !(b == 0xC3 && in_range(c, 0xA0, 0xBF));
    folded[0] = static_cast<char>(latin_capital ? lower[b] : b);
    return 1;
}

void fold_text_mcat_matcher(std::string &out, std::string_view text)
{
    // Appends to out without clearing it, and adds exactly text.size() bytes. The folding is the
    // one the folded token string gets without a case mapping, so text prepared here compares byte
    // for byte with that string only in that case.
    const auto *p = reinterpret_cast<const uint8_t *>(text.data());
    char folded[2];
    for (size_t i = 0; i < text.size();) {
        const int taken = fold_char_mcat_matcher(p + i, text.size() - i, folded);
        out.append(folded, static_cast<size_t>(taken));
        i += static_cast<size_t>(taken);
    }
}

uint32_t match_string_mcat_matcher(dl_tab *words, dl_tab *offsets, d_string *infos, uint32_t *nb_tokens,
                                   const char *text, const char *raw_text, int first_unit, int last_unit,
                                   int match_type, const mcat_matcher *matcher, mcat_engine *engine,
                                   const case_mapping *cases, int no_categoriser, const mcatrules_context *options,
                                   const uni_punc_mapping *punctuation, int32_t *nb_content_tokens,
                                   const mcat_concept_matcher *concept_matcher, int skip_concepts)
{
    // matcher and concept_matcher are not tested here because either may be null; with both null
    // the tokenizer test below raises.
    if (QV_FAILED(words != nullptr && offsets != nullptr && infos != nullptr && nb_tokens != nullptr &&
                  text != nullptr && engine != nullptr && nb_content_tokens != nullptr))
        return 0;
    // The concept matcher's tokenizer is used only when there is no matcher. A matcher without a
    // tokenizer is an error even if concept_matcher has one.
    tokenizer_o *tokenizer = matcher != nullptr          ? matcher->tokenizer
                             : concept_matcher != nullptr ? concept_matcher->tokenizer
                                                          : nullptr;
    // A kind that cannot cut text is no tokenizer here either.
    if (tokenizer == nullptr || tokenizer->slots.getToken == nullptr || tokenizer->slots.rmToken == nullptr ||
        tokenizer->slots.first_token == nullptr || tokenizer->slots.next_token == nullptr)
        return raise_no_tokenizer();

    const char *literal_text = raw_text != nullptr ? raw_text : text;
    const size_t text_length = strlen(text);
    // The scratch table has to cover the longer of the two texts, because the literal patterns run
    // on raw_text and look their offsets up in the same table.
    const size_t scratch_end = std::max(text_length, strlen(literal_text));
    if (scratch_end >= INT32_MAX / 2) {
        QV_RAISE(QV_ERR_ERROR, "Text too long for term matching (%llu bytes)\n",
                 static_cast<unsigned long long>(scratch_end));
        return 0;
    }
    pooled_table scratch{engine->table_pool, get_dl_dl_engine(engine->table_pool)};
    if (scratch.table == nullptr)
        return 0;
    uint32_t n = 0;
    int32_t content = 0;
    const token_string_input input{text, static_cast<uint32_t>(scratch_end), first_unit, last_unit, cases, punctuation};
    const bool built = build_token_strings(engine, tokenizer, input, scratch.table, &n, &content);
    *nb_tokens = n;
    *nb_content_tokens = content;
    // Returns above this point leave the caller's infos and counts untouched; from here on infos
    // holds only this call's numbers.
    clear_d_string(infos);
    if (!built)
        return 0;

    // An empty text or one without tokens gives 0 for both limits, so the clamps in place never
    // get an upper bound below zero.
    hit_collector hits{engine, words, offsets, infos, n == 0 ? 0 : static_cast<int32_t>(n) - 1,
                       text_length == 0 ? 0 : static_cast<int32_t>(text_length) - 1};
    const match_view literal_view{get_buff_d_string(engine->token_string),
                                  static_cast<uint32_t>(last_c_d_string(engine->token_string)),
                                  get_pointer_dl_tab(engine->token_chars)};
    const match_view folded_view{get_buff_d_string(engine->folded_token_string),
                                 static_cast<uint32_t>(last_c_d_string(engine->folded_token_string)),
                                 get_pointer_dl_tab(engine->folded_token_chars)};
    const int32_t *scratch_chars = get_pointer_dl_tab(scratch.table);
    const match_view text_view{text, static_cast<uint32_t>(text_length), scratch_chars};

    // With the concept matcher alone, skip_concepts is not consulted and no other kind of member
    // runs.
    if (matcher == nullptr) {
        run_concepts(hits, concept_matcher, text, text_view, no_categoriser, options);
        return hits.count;
    }

    // A member that fails stops those after it, and the hits settled before it are still returned.
    bool ok = true;
    // The classifiers' look-up scratch lives in the engine, made once per thread.
    const clmatcher *classifiers[] = {matcher->term_clmatcher, matcher->case_term_clmatcher};
    // Parallel to the classifiers above: the case-insensitive one reads the folded string, the
    // case-sensitive one the literal string.
    const match_view *classifier_views[] = {&folded_view, &literal_view};
    for (int i = 0; i < 2 && ok; i++) {
        if (classifiers[i] == nullptr || classifiers[i]->cl == nullptr)
            continue;
        const uint32_t found = match_pattern_with_string_classifier(
            hits.target_words(), engine->raw_positions, engine->stage_infos, classifier_views[i]->string, SEPARATOR,
            classifiers[i]->cl, match_type, 1, engine->classifier_scratch);
        const uint32_t placed = hits.place(found, *classifier_views[i]);
        ok = hits.add_string_infos(engine->stage_infos, placed);
    }
    struct phrase_stage {
        fpat *matcher;
        const match_view *view;
        int32_t type;
    };
    // The order of this table is the order of the hits in the caller's tables. The quest patterns
    // run with type 0 whatever match_type the caller asked for.
    const phrase_stage phrases[] = {{matcher->term_fpat, &folded_view, match_type},
                                    {matcher->case_term_fpat, &literal_view, match_type},
                                    {matcher->quest_fpat, &folded_view, 0},
                                    {matcher->case_quest_fpat, &literal_view, 0}};
    for (const phrase_stage &stage : phrases) {
        if (!ok || stage.matcher == nullptr)
            continue;
        const uint32_t found =
            match_string_fpat(engine->raw_positions, nullptr, engine->fpat_infos, stage.view->string, stage.matcher,
                              stage.type);
        const uint32_t placed = hits.place(found, *stage.view);
        ok = hits.add_number_infos(engine->fpat_infos, placed);
    }
    // skip_concepts suppresses only the matcher's own concept matcher; the concept_matcher
    // argument is not run when a matcher is given.
    if (ok && matcher->concept_matcher != nullptr && skip_concepts == 0)
        ok = run_concepts(hits, matcher->concept_matcher, text, text_view, no_categoriser, options);
    // These hits bypass place, so neither their words nor their offsets are clamped here.
    if (ok && matcher->numeric_matcher != nullptr) {
        // Numeric hits carry their own text span and the word pair (0, 0).
        const auto found = static_cast<uint32_t>(std::max(
            0, match_string_mcat_numeric_matcher(hits.target_words(), hits.target_offsets(), engine->stage_infos, text,
                                                 matcher->numeric_matcher, engine)));
        ok = hits.add_string_infos(engine->stage_infos, found);
    }
    if (ok && matcher->literal_fpat != nullptr) {
        // The table was filled from the tokens of text, so an offset in raw_text is read as the
        // same offset in text. Where the two differ in length, the resulting offsets are still
        // clamped to text.
        const match_view raw_view{literal_text, static_cast<uint32_t>(strlen(literal_text)), scratch_chars};
        const uint32_t found =
            match_string_fpat(engine->raw_positions, nullptr, engine->fpat_infos, literal_text, matcher->literal_fpat,
                              0);
        const uint32_t placed = hits.place(found, raw_view);
        ok = hits.add_number_infos(engine->fpat_infos, placed);
    }
    return hits.count;
}
