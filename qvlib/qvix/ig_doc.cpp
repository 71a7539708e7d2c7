// The document for indexing: its life cycle, setters and Boolean-term names.
#include "qvix/ig_doc.h"

#include <atomic>
#include <cctype>
#include <cstring>

#include "qvix/coll_context.h"
#include "qvix/rux_build_word_cache.h"
#include "qvltk/ltk_engine.h"
#include "qvmemd/mem.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/xml_doc.h"

namespace {

// Set once at start-up, read by every document of every thread.
std::atomic<char> boolean_term_separator{';'};

// Terms with this prefix are kind 1 in split_term, and the only ones is_valid_rux_boolean_term
// accepts.
const char kFreeTermPrefix[] = "xybt-";
const char kStdTermPrefix[] = "stbt-";
// Holds for both prefixes: split_term skips this many characters whichever one matched, so a
// prefix of another length would shift the field name.
constexpr unsigned kPrefixLength = 5;

// Trims the value with the caller's blank test, then codes each remaining byte in decimal. Field
// "lang" with value " Fr " and the free prefix gives "xybt-lang-x70x114".
int make_term(d_string *out, const char *prefix, const char *field, const char *value, unsigned length,
              bool (*blank)(unsigned char))
{
    clear_d_string(out);
    unsigned first = 0, end = length;
    while (first < end && blank(static_cast<unsigned char>(value[first])))
        first++;
    while (end > first && blank(static_cast<unsigned char>(value[end - 1])))
        end--;
    // An empty or all-blank value ends here with out already cleared, so no term of an earlier
    // call is left in it.
    if (first == end)
        return 0;
    strcpy_d_string(out, prefix);
    fast_strcat_d_string(out, field);
    d_string_add_char(out, '-');
    for (unsigned i = first; i < end; i++) {
        // The codes vary in width, so the 'x' is what keeps them apart: bytes 1 and 12 give
        // "x1x12", bytes 11 and 2 give "x11x2".
        d_string_add_char(out, 'x');
        fast_append_ulong_d_string(out, static_cast<unsigned char>(value[i]));
    }
    return 1;
}

// Everything but the tokenizer and its token, then the record.
void free_parts(ig_doc *doc, int32_t owner)
{
    for (d_string *s : {doc->text, doc->info, doc->url, doc->concordance, doc->wildcard_text, doc->auth, doc->scratch,
                        doc->piece, doc->term, doc->word})
        free_d_string(s);
    // The sentence token goes back through the tokenizer it came from, so it must be released
    // before that tokenizer.
    if (doc->sentence != nullptr)
        rm_token_sentence_tkzo(doc->sentence, doc->sentence_tokenizer, owner);
    if (doc->sentence_tokenizer != nullptr)
        rm_sentence_tkzo(doc->sentence_tokenizer, owner);
    rm_ltk_engine(doc->sentence_engine, owner);
    rm_rux_build_word_cache(doc->word_ids);
    free_doc_xml(doc->xml);
    free_dl_tab(doc->int_fields);
    qv_free(doc);
}

}  // namespace

ig_doc *init_ig_doc(tokenizer_o *tokenizer)
{
    // The zeroed record lets a failed set-up be undone: parts not reached yet are still null when
    // free_parts looks at them.
    auto *doc = static_cast<ig_doc *>(qv_alloc0(sizeof(ig_doc)));
    if (doc == nullptr)
        return nullptr;
    // One report at most: stop at the first refusal.
    bool made = (doc->text = init_d_string(100)) != nullptr && (doc->info = init_d_string(1000)) != nullptr &&
                (doc->url = init_d_string(100)) != nullptr && (doc->concordance = init_d_string(100)) != nullptr &&
                (doc->wildcard_text = init_d_string(100)) != nullptr && (doc->auth = init_d_string(100)) != nullptr &&
                (doc->scratch = init_d_string(100)) != nullptr && (doc->piece = init_d_string(100)) != nullptr &&
                (doc->term = init_d_string(100)) != nullptr && (doc->word = init_d_string(100)) != nullptr &&
                (doc->int_fields = init_dl_tab(10)) != nullptr &&
                (doc->word_ids = init_rux_build_word_cache()) != nullptr && (doc->xml = init_doc_xml()) != nullptr;
    // A tokenizer without getToken is accepted; word_token then stays null and rm_ig_doc skips its
    // release.
    if (made && tokenizer != nullptr && tokenizer->slots.getToken != nullptr)
        made = (doc->word_token = getToken_tokenizer_o(tokenizer)) != nullptr;
    if (!made) {
        // The document has not stored the tokenizer or taken a use of it yet, so the token is
        // returned through the parameter and no use is dropped.
        if (doc->word_token != nullptr)
            rmToken_tokenizer_o(tokenizer, doc->word_token, 0);
        free_parts(doc, 0);
        return nullptr;
    }
    if (tokenizer != nullptr) {
        // A new tokenizer counts 0 for its one holder: that use is made explicit first.
        if (tokenizer->count == 0)
            add_count_tokenizer_o(tokenizer);
        // This is the document's own use, dropped again in rm_ig_doc. A count of 0 ends at 2, one
        // for the holder and one for the document.
        add_count_tokenizer_o(tokenizer);
        doc->tokenizer = tokenizer;
    }
    return doc;
}

void rm_ig_doc(ig_doc *doc, int32_t owner)
{
    if (doc == nullptr)
        return;
    if (doc->tokenizer != nullptr) {
        // The token needs its tokenizer for the release, so it goes before the document's use,
        // which may be the last one.
        if (doc->word_token != nullptr)
            rmToken_tokenizer_o(doc->tokenizer, doc->word_token, owner);
        rm_tokenizer_o(doc->tokenizer, owner);
    }
    free_parts(doc, owner);
}

// Resets what one document produced but keeps the strings and the table for the next one. The
// dates, the fresh flag, the parsed XML and the word ids are not touched here.
void initialize_content_ig_doc(ig_doc *doc)
{
    clear_d_string(doc->text);
    clear_d_string(doc->info);
    clear_d_string(doc->concordance);
    clear_d_string(doc->wildcard_text);
    clear_d_string(doc->auth);
    clear_dl_tab(doc->int_fields);
    doc->nb_int_fields = 0;
    doc->current_type = 0;
    doc->next_type = 0;
    doc->auth_type = 0;
    doc->int_sorter = 0;
}

void set_url_ig_doc(ig_doc *doc, const char *text)
{
    if (text == nullptr)
        clear_d_string(doc->url);
    else
        strcpy_d_string(doc->url, text);
}

void set_type_ig_doc(ig_doc *doc, int32_t type)
{
    doc->current_type = type;
}

void set_auth_ig_doc(ig_doc *doc, const char *text)
{
    if (text == nullptr)
        clear_d_string(doc->auth);
    else
        strcpy_d_string(doc->auth, text);
}

void set_authtype_ig_doc(ig_doc *doc, int32_t value)
{
    doc->auth_type = value;
}

void set_boolean_term_separator_ig_doc(char separator)
{
    // Relaxed order is enough, since the character stands alone and no other data is published
    // through it.
    boolean_term_separator.store(separator, std::memory_order_relaxed);
}

char get_boolean_term_separator_ig_doc()
{
    return boolean_term_separator.load(std::memory_order_relaxed);
}

doc_xml *get_xml_doc_ig_doc(ig_doc *doc)
{
    return doc->xml;
}

int get_boolean_term_ig_doc(d_string *out, const char *field, const char *value, unsigned length)
{
    return make_term(out, kFreeTermPrefix, field, value, length,
                     [](unsigned char c) { return isspace(c) != 0; });
}

// Only spaces are trimmed, so other white space at the ends becomes part of the term: a tab
// followed by "A" gives "x9x65" here, but "x65" in get_boolean_term_ig_doc.
int get_std_boolean_term_ig_doc(d_string *out, const char *field, const char *value, unsigned length)
{
    return make_term(out, kStdTermPrefix, field, value, length, [](unsigned char c) { return c == ' '; });
}

// Must run before units are indexed into another word table, since the cached ids belong to the
// old one. A null sentence tokenizer counts as success and leaves the one already set in place.
int set_up_for_collection_ig_doc(ig_doc *doc, const coll_context *context, rux_alph *alph,
                                 sentence_tkzo *sentence_tokenizer)
{
    doc->type_count = static_cast<uint32_t>(get_nb_index_field_coll_context(context));
    doc->alph = alph;
    clear_rux_build_word_cache(doc->word_ids);   // a table at the old one's address would not be it
    return sentence_tokenizer == nullptr || set_sentence_tokenizer_ig_doc(doc, sentence_tokenizer);
}

void line_dates_ig_doc(ig_doc *doc, const coll_context *context)
{
    // The hook is optional, and without it the date is 0. It runs before the two resets below, so
    // a to_date or int_sorter it sets would be overwritten.
    doc->date = context->time_stamp != nullptr ? context->time_stamp(doc) : 0;
    doc->to_date = 0;
    doc->int_sorter = 0;
}

int set_sentence_tokenizer_ig_doc(ig_doc *doc, sentence_tkzo *sentence_tokenizer)
{
    // The old token is released while its tokenizer is still held, then the tokenizer's use is
    // dropped.
    if (doc->sentence != nullptr)
        rm_token_sentence_tkzo(doc->sentence, doc->sentence_tokenizer, 0);
    if (doc->sentence_tokenizer != nullptr)
        rm_sentence_tkzo(doc->sentence_tokenizer, 0);
    // Cleared at once, so that a null argument or a failed token leaves the document with no
    // sentence tokenizer instead of pointers to released ones.
    doc->sentence = nullptr;
    doc->sentence_tokenizer = nullptr;
    if (sentence_tokenizer == nullptr)
        return 1;
    doc->sentence = get_token_sentence_tkzo(sentence_tokenizer);
    // Failure comes before any use is counted, so the caller's tokenizer keeps its count.
    if (doc->sentence == nullptr)
        return 0;
    // A new sentence tokenizer counts 0 for its one holder: that use is made explicit first.
    if (sentence_tokenizer->count == 0)
        add_count_sentence_tkzo(sentence_tokenizer);
    add_count_sentence_tkzo(sentence_tokenizer);
    doc->sentence_tokenizer = sentence_tokenizer;
    return 1;
}

// Accepts the free prefix, a field of ASCII letters and digits, a '-', and then groups of 'x' and
// digits up to the end. "xybt-lang-x70x114" passes; "xybt-lang-" and "xybt-my_field-x70" do not.
int is_valid_rux_boolean_term(const char *text)
{
    if (text == nullptr || strncmp(text, kFreeTermPrefix, kPrefixLength) != 0)
        return 0;
    const char *p = text + kPrefixLength;
    // In some locales isalnum also accepts bytes above 0x7F, so the range test keeps the field
    // ASCII.
    while (isalnum(static_cast<unsigned char>(*p)) && static_cast<unsigned char>(*p) < 0x80)
        p++;
    if (*p != '-')
        return 0;
    p++;
    if (*p == '\0')
        return 0;
    while (*p == 'x') {
        p++;
        if (!isdigit(static_cast<unsigned char>(*p)))
            return 0;
        while (isdigit(static_cast<unsigned char>(*p)))
            p++;
    }
    // Text left after the last group makes the term invalid, as in "xybt-lang-x70y", and so does a
    // value that does not start with 'x'.
    return *p == '\0' ? 1 : 0;
}

namespace {

// The kind of a coded term and where its field name and coded value lie; 0 for other texts.
int split_term(const char *term, const char **field, size_t *field_length, const char **value)
{
    int kind = 0;
    if (term == nullptr)
        return 0;
    if (strncmp(term, kFreeTermPrefix, kPrefixLength) == 0)
        kind = 1;
    else if (strncmp(term, kStdTermPrefix, kPrefixLength) == 0)
        kind = 2;
    if (kind == 0)
        return 0;
    *field = term + kPrefixLength;
    // The coded value holds only 'x' and digits, so the field ends at the last '-'.
    const char *dash = strrchr(*field, '-');
    // The search starts after the prefix, so the prefix's own '-' never counts: "xybt-lang" is
    // refused here, while "xybt-my-field-x65" splits into "my-field" and "x65".
    if (dash == nullptr)
        return 0;
    *field_length = static_cast<size_t>(dash - *field);
    *value = dash + 1;
    return kind;
}

// Appends the bytes of a coded value; an "x" without digits gives no byte.
void decode_value(d_string *out, const char *p, bool lower)
{
    // Stops at the first character that is not 'x' and keeps the bytes decoded so far; "x70x114"
    // gives "Fr".
    while (*p == 'x') {
        p++;
        if (!isdigit(static_cast<unsigned char>(*p)))
            break;
        unsigned code = 0;
        for (; isdigit(static_cast<unsigned char>(*p)); p++)
            code = code * 10 + static_cast<unsigned>(*p - '0');   // wraps by whole multiples of 256
        // Codes above 255 keep their low eight bits, so "x326" gives the same byte as "x70".
        int byte = static_cast<int>(code & 0xFF);
        if (byte == 0)
            continue;   // a NUL would end the text early
        d_string_add_char(out, lower ? tolower(byte) : byte);
    }
}

}  // namespace

int get_boolean_string_ig_doc(d_string *out, const char *term)
{
    // Cleared before the split, so that a return of 0 leaves out empty. "xybt-lang-x70x114"
    // becomes "lang:Fr".
    clear_d_string(out);
    const char *field = nullptr, *value = nullptr;
    size_t field_length = 0;
    int kind = split_term(term, &field, &field_length, &value);
    if (kind == 0)
        return 0;
    fast_strncat_d_string(out, field, field_length);
    d_string_add_char(out, ':');
    decode_value(out, value, false);
    return kind;
}

int get_boolean_field_and_term_ig_doc(d_string *field_out, d_string *value_out, const char *term)
{
    // Both outputs are emptied before the term is looked at, so a text that is not a coded term
    // leaves neither with old content.
    clear_d_string(field_out);
    clear_d_string(value_out);
    const char *field = nullptr, *value = nullptr;
    size_t field_length = 0;
    int kind = split_term(term, &field, &field_length, &value);
    if (kind == 0)
        return 0;
    fast_strncat_d_string(field_out, field, field_length);
    decode_value(value_out, value, false);
    return kind;
}

void get_original_boolean_string_ig_doc(d_string *out, const char *term, int lower)
{
    clear_d_string(out);
    const char *field = nullptr, *value = nullptr;
    size_t field_length = 0;
    // Only kind 1 is decoded: a "stbt-" term leaves out empty, just as an uncoded text does.
    // Lower-casing works on single decoded bytes, so "x70x114" gives "fr" when lower is set.
    if (split_term(term, &field, &field_length, &value) == 1)
        decode_value(out, value, lower != 0);
}
