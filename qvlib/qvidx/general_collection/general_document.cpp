// general_document: the record's life cycle, the texts built from the configuration, the
// Boolean term strings and their decoders, the callbacks, the token pass with its bigram
// codes and the document object's slots.
#include "qvidx/general_collection/general_document.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <strings.h>

#include "qvidx/collection_context/collection_context.h"
#include "qvidx/collection_context/document_o.h"
#include "qvidx/collection_context/index_token.h"
#include "qvidx/collection_context/latin1_words.h"
#include "qvidx/general_collection/simple_xml_converters.h"
#include "qvidx/gf_collection/bigram_to_num.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/xml_doc.h"

// Turns a parsed XML document into the text, information lines and index tokens that an indexer
// reads through a document object. The text for a type is built from the configuration's standard
// fields, with encoded Boolean terms appended; the information string is built separately, from
// its own fields. The token pass lower-cases the text, hands out the tokenizer's words first and
// then, when switched on, one code token per word pair. A build for the current type has to run
// before the token pass, and both the builds and the bigram pass reuse the record's scratch
// strings, so nothing may keep a pointer into those across calls.
static const char boolean_prefix[] = "xybt-";
// Both prefixes are five bytes long, and the decoders below rely on that when they skip term + 5.
// Other code recognises a Boolean term by its first four letters, "xybt", so a "stbt-" term counts
// there as ordinary text.
static const char std_boolean_prefix[] = "stbt-";

// ---------------------------------------------------------------- life cycle

void rm_general_document(general_document *doc, int32_t owner)
{
    // There is no use count on the record itself: the first call frees it. Owner only matters for
    // the use of the tokenizer.
    if (doc == nullptr)
        return;
    // The token is given back through the tokenizer that made it, so it has to go before this
    // record's use of the tokenizer is released.
    if (doc->tokenizer != nullptr) {
        if (doc->tok != nullptr)
            rmToken_tokenizer_o(doc->tokenizer, doc->tok, doc->tok->owner);
        rm_tokenizer_o(doc->tokenizer, owner);
    }
    free_doc_xml(doc->xml);
    free_d_string(doc->text);
    free_d_string(doc->info);
    free_dl_tab(doc->bigram_codes);
    if (doc->bigram_cutter != nullptr)
        rm_charset_tkize(doc->bigram_cutter, doc->bigram_cutter->owner);
    if (doc->bigram_token != nullptr)
        rm_token(doc->bigram_token, doc->bigram_token->owner);
    free_d_string(doc->field_name);
    free_d_string(doc->field_value);
    free_d_string(doc->term);
    qv_free(doc);
}

// Takes one use of the tokenizer and builds every part before checking any of them, so a single
// test covers all the failures. The context is not set here; until a caller sets it, the text
// build gives an empty text and the information holds at most the url line.
general_document *init_general_document(tokenizer_o *tokenizer)
{
    if (tokenizer == nullptr)
        return nullptr;
    auto *doc = static_cast<general_document *>(qv_alloc0(sizeof(general_document)));
    if (doc == nullptr)
        return nullptr;
    add_count_tokenizer_o(tokenizer);
    doc->tokenizer = tokenizer;
    doc->tok = getToken_tokenizer_o(tokenizer);
    doc->xml = init_doc_xml();
    doc->text = init_d_string(GENERAL_DOCUMENT_TEXT_SIZE);
    doc->info = init_d_string(GENERAL_DOCUMENT_INFO_SIZE);
    doc->bigram_codes = init_dl_tab(GENERAL_DOCUMENT_BIGRAM_SIZE);
    doc->bigram_switch = 1;
    doc->bigram_cutter = init_from_regset_charset_tkize(latin1_word_class(0));   // bigram words take no "_"
    doc->bigram_token = init_token();
    doc->field_name = init_d_string(100);
    doc->field_value = init_d_string(1000);
    doc->term = init_d_string(100);
    if (doc->tok == nullptr || doc->xml == nullptr || doc->text == nullptr || doc->info == nullptr ||
        doc->bigram_codes == nullptr || doc->bigram_cutter == nullptr || doc->bigram_token == nullptr ||
        doc->field_name == nullptr || doc->field_value == nullptr || doc->term == nullptr) {
        // Give back the token and the use taken above, without releasing the caller's tokenizer.
        if (doc->tok != nullptr)
            rmToken_tokenizer_o(tokenizer, doc->tok, doc->tok->owner);
        // With both pointers null, rm_general_document skips its tokenizer branch; otherwise the
        // token and the use would be given back twice.
        doc->tok = nullptr;
        doc->tokenizer = nullptr;
        tokenizer->count--;
        rm_general_document(doc, 0);
        return nullptr;
    }
    return doc;
}

// Empties what was derived from the previous source and goes back to type 0. The parsed XML, the
// dates and the file number are left as they are.
void initialize_content_general_document(general_document *doc)
{
    clear_d_string(doc->text);
    clear_d_string(doc->info);
    doc->current_type = 0;
    doc->next_type = 0;
}

// ---------------------------------------------------------------- Boolean terms

namespace {

// Trims tabs and line ends as well as blanks. Taking an unsigned char matters: isspace is
// undefined for negative values, which Latin-1 letters would give as plain char.
bool is_c_space(unsigned char c)
{
    return isspace(c) != 0;
}

// Trims the blank only, so a leading tab stays in the value and is encoded as "x9", where
// is_c_space would drop it.
bool is_blank(unsigned char c)
{
    return c == ' ';
}

// prefix, field, "-", then "x%d" per byte of value once trimmed both ends by is_white.
int build_boolean_term(d_string *out, const char *prefix, const char *field, std::string_view value,
                       bool (*is_white)(unsigned char))
{
    // Example: field "dno" and value " A B " with the prefix "xybt-" give "xybt-dno-x65x32x66".
    // The outer blanks go, while the inner one is encoded, so the term holds no white space from
    // the value and stays one piece in the text.
    clear_d_string(out);
    size_t from = 0;
    size_t to = value.size();
    while (from < to && is_white(static_cast<unsigned char>(value[from])))
        from++;
    while (to > from && is_white(static_cast<unsigned char>(value[to - 1])))
        to--;
    // An empty or all-white value gives no term: out is left empty and 0 tells the caller to
    // append nothing.
    if (from == to)
        return 0;
    if (!fast_strcat_d_string(out, prefix) || !fast_strcat_d_string(out, field != nullptr ? field : "") ||
        !d_string_add_char(out, '-'))
        return 0;
    for (size_t k = from; k < to; k++) {
        // Codes are the unsigned byte values, so every term decodes back.
        if (!d_string_add_char(out, 'x') || !fast_append_ulong_d_string(out, static_cast<unsigned char>(value[k]))) {
            // A half-encoded value would decode to a different, shorter one, so the partial term
            // is dropped.
            clear_d_string(out);
            return 0;
        }
    }
    return 1;
}

std::string_view view_or_empty(const char *text)
{
    return text != nullptr ? std::string_view(text) : std::string_view();
}

// Decodes "x%d" codes from p into out, lower-casing when asked; stops at the first byte that
// is neither "x" nor a digit. A code outside 1..255 gives no byte.
void decode_boolean_value(d_string *out, const char *p, bool lower)
{
    bool pending = false;
    unsigned code = 0;
    // Ends the code being read. It runs at each "x" and once after the loop, because the last code
    // has no "x" after it.
    auto flush = [&]() {
        if (pending && code >= 1 && code <= 255)
            d_string_add_char(out, lower ? tolower(static_cast<int>(code)) : static_cast<int>(code));
        pending = false;
        code = 0;
    };
    for (; *p == 'x' || isdigit(static_cast<unsigned char>(*p)); p++) {
        if (*p == 'x') {
            flush();
            pending = true;
        } else if (pending && code <= 255) {
            code = code * 10 + static_cast<unsigned>(*p - '0');
        }
    }
    flush();
}

}   // namespace

int get_boolean_term_general_document(d_string *out, const char *field, const char *value)
{
    return build_boolean_term(out, boolean_prefix, field, view_or_empty(value), is_c_space);
}

int get_std_boolean_term_general_document(d_string *out, const char *field, const char *value)
{
    return build_boolean_term(out, std_boolean_prefix, field, view_or_empty(value), is_blank);
}

int get_boolean_term_general_document_old(d_string *out, const char *field, const char *value)
{
    return build_boolean_term(out, boolean_prefix, field, view_or_empty(value), is_blank);
}

// Gives the readable form: "xybt-dno-x65x66" becomes "dno:AB". The field ends at the first dash
// after the prefix. A term with another prefix, "stbt-" included, gives an empty string.
void get_boolean_string_general_document(d_string *out, const char *term)
{
    clear_d_string(out);
    if (term == nullptr || strncmp(term, boolean_prefix, 5) != 0)
        return;
    const char *field = term + 5;
    const char *dash = strchr(field, '-');
    size_t length = dash != nullptr ? static_cast<size_t>(dash - field) : strlen(field);
    if (!fast_strncat_d_string(out, field, length) || !d_string_add_char(out, ':'))
        return;
    // Without a second dash there is no value part, and the result is the field and its colon
    // alone.
    if (dash != nullptr)
        decode_boolean_value(out, dash + 1, false);
}

// Like get_boolean_string_general_document but gives the value alone: "xybt-dno-x65x66" gives
// "AB", or "ab" when lower is not 0. A null term, another prefix or a missing dash gives an empty
// string.
void get_original_boolean_string_general_document(d_string *out, const char *term, int32_t lower)
{
    clear_d_string(out);
    if (term == nullptr || strncmp(term, boolean_prefix, 5) != 0)
        return;
    const char *dash = strchr(term + 5, '-');
    if (dash != nullptr)
        decode_boolean_value(out, dash + 1, lower != 0);
}

// ---------------------------------------------------------------- texts

namespace {

// Scratch strings of one text build.
struct text_scratch {
    // Three separate strings are needed because the name stays in use while the value is split and
    // each term is built from both.
    d_string *name;
    d_string *value;
    d_string *term;
};

// The element text of name as a user reads it: the converters' entities decoded.
int read_element_text(d_string *out, const doc_xml *xml, const char *name)
{
    // Clearing first means that a missing element leaves an empty value, not the previous field's;
    // the callers test the string's length and ignore the result.
    clear_d_string(out);
    if (xml == nullptr || !get_element_data_doc_xml(out, xml, name))
        return 0;
    unescape_simple_xml_d_string(out);
    return 1;
}

// Appends separator-term-separator (or without the trailing blank) when the term builds.
bool append_term(d_string *out, const d_string *term, bool trailing_blank)
{
    return d_string_add_char(out, ' ') && fast_strcat_d_string(out, get_buff_d_string(term)) &&
           (!trailing_blank || d_string_add_char(out, ' '));
}

// Writes each standard field of the type, followed by "stbt-" terms when the field is also a
// Boolean one, then for type 0 the "xybt-" terms of all Boolean fields. Gives 0 when an append
// fails, with out possibly holding part of the text.
int build_current_text(const collection_context *context, int32_t type, const doc_xml *xml, d_string *out,
                       const text_scratch &s)
{
    clear_d_string(out);
    if (context == nullptr)
        return 1;
    int32_t nb_bln = get_nb_bln_fields_collection_context(context);
    int32_t nb_std = get_nb_std_fields_in_type_collection_context(context, type);
    for (int32_t j = 0; j < nb_std; j++) {
        if (!get_std_field_in_type_collection_context(s.name, context, type, j))
            continue;
        const char *name = get_buff_d_string(s.name);
        read_element_text(s.value, xml, name);
        // The type's default text stands in for an element that is missing or empty. It then goes
        // through the same steps as real content, Boolean terms included.
        if (last_c_d_string(s.value) == 0)
            get_default_text_for_type_collection_context(s.value, context, type, j);
        // A field's last standard term ends without a blank: keep it apart from this text.
        uint64_t length = last_c_d_string(out);
        if (length > 0 && get_buff_d_string(out)[length - 1] != ' ' && !d_string_add_char(out, ' '))
            return 0;
        // The blank is added to the value itself, so the view split below ends in one too;
        // is_blank trims it off the last term.
        if (!d_string_add_char(s.value, ' ') || !fast_strcat_d_string(out, get_buff_d_string(s.value)))
            return 0;
        bool is_boolean = false;
        for (int32_t k = 0; k < nb_bln && !is_boolean; k++)
        {
            // No scratch string is passed here, because name still points into s.name and has to
            // survive this loop.
            const char *bln = get_bln_field_collection_context(nullptr, context, k);
            is_boolean = bln != nullptr && strcmp(bln, name) == 0;
        }
        if (!is_boolean)
            continue;
        std::string_view v(get_buff_d_string(s.value), last_c_d_string(s.value));
        // Splits on ";": "a;b" in field "f" adds "stbt-f-x97" and "stbt-f-x98". Items that are
        // empty or blank build no term and are skipped. The view points into s.value, so that
        // string must not change while the loop runs.
        for (size_t cut; (cut = v.find(';')) != std::string_view::npos; v.remove_prefix(cut + 1))
            if (build_boolean_term(s.term, std_boolean_prefix, name, v.substr(0, cut), is_blank) &&
                !append_term(out, s.term, true))
                return 0;
        if (!v.empty() && build_boolean_term(s.term, std_boolean_prefix, name, v, is_blank) &&
            !append_term(out, s.term, false))
            return 0;
    }
    // The "xybt-" terms go into type 0 only, so a file presented under several types carries them
    // once.
    if (type != 0)
        return 1;
    for (int32_t k = 0; k < nb_bln; k++) {
        const char *name = get_bln_field_collection_context(s.name, context, k);
        read_element_text(s.value, xml, name);
        int terms = 0;
        std::string_view v(get_buff_d_string(s.value), last_c_d_string(s.value));
        // The flag lets the piece after the last ";" be handled in the same body, and a value
        // without any ";" is taken whole as one item.
        for (bool last = false; !last;) {
            size_t cut = v.find(';');
            last = cut == std::string_view::npos;
            std::string_view item = v.substr(0, cut);
            if (!item.empty() && build_boolean_term(s.term, boolean_prefix, name, item, is_c_space)) {
                if (!append_term(out, s.term, true))
                    return 0;
                terms++;
            }
            if (!last)
                v.remove_prefix(cut + 1);
        }
        // The default applies when the element gave no usable term, which covers a missing element
        // and one such as "; ;". It is encoded whole as a single term, without splitting on ";".
        if (terms == 0) {
            get_default_text_for_bln_field_collection_context(s.value, context, k);
            if (get_boolean_term_general_document(s.term, name, get_buff_d_string(s.value)) &&
                !append_term(out, s.term, true))
                return 0;
        }
    }
    return 1;
}

}   // namespace

// Builds the text without a document record, on scratch strings of its own that are freed on
// success and failure alike. Gives 0 when memory ran out.
int get_current_text_general_document(const collection_context *context, int32_t type, const doc_xml *xml,
                                      d_string *out)
{
    text_scratch s = {init_d_string(100), init_d_string(1000), init_d_string(100)};
    int done = s.name != nullptr && s.value != nullptr && s.term != nullptr &&
               build_current_text(context, type, xml, out, s);
    free_d_string(s.name);
    free_d_string(s.value);
    free_d_string(s.term);
    return done;
}

// Changes only the number; the text still belongs to the former type until
// update_current_text_general_document runs.
void setType_general_document(general_document *doc, int32_t type)
{
    doc->current_type = type;
}

void update_current_text_general_document(general_document *doc)
{
    // Uses the record's own scratch strings, which spares an allocation per document but
    // overwrites field_name, field_value and term.
    build_current_text(doc->context, doc->current_type, doc->xml, doc->text,
                       {doc->field_name, doc->field_value, doc->term});
}

void putInfo_general_document(general_document *doc, const char *path)
{
    // Writes one "name=value" line per information field, after a "url=" line when there is a
    // path. The context and the parsed XML must already be in place. A missing element still gets
    // its line, with an empty value.
    d_string *info = doc->info;
    clear_d_string(info);
    if (path != nullptr) {
        fast_strcat_d_string(info, "url=");
        fast_strcat_d_string(info, path);
        d_string_add_char(info, '\n');
    }
    const collection_context *context = doc->context;
    if (context == nullptr)
        return;
    int32_t nb = get_nb_info_fields_collection_context(context);
    // The limit counts bytes of each value, not of the whole string, and a size of 0 or less means
    // no limit. With a limit of 5, "abcdefg" is stored as "abcde".
    uint64_t most = context->max_info_size > 0 ? static_cast<uint64_t>(context->max_info_size) : UINT64_MAX;
    for (int32_t i = 0; i < nb; i++) {
        const char *name = get_info_field_collection_context(doc->field_name, context, i);
        clear_d_string(doc->field_value);
        if (doc->xml != nullptr)
            get_element_data_doc_xml(doc->field_value, doc->xml, name);
        // Tags go first, so that a decoded "<" is kept as text.
        char *v = get_buff_d_string(doc->field_value);
        uint64_t n = last_c_d_string(doc->field_value);
        uint64_t w = 0;
        // Removes tags in place: w cannot pass r, so no unread byte is overwritten. A "<" without
        // a closing ">" drops the rest of the value.
        for (uint64_t r = 0; r < n; r++) {
            if (v[r] == '<') {
                while (r < n && v[r] != '>')
                    r++;
                continue;
            }
            v[w++] = v[r];
        }
        v[w] = '\0';
        // The recorded length has to follow the shortened text before it is decoded and its length
        // read back.
        set_last_char_pos_d_string(doc->field_value, w);
        unescape_simple_xml_d_string(doc->field_value);
        n = last_c_d_string(doc->field_value);
        fast_strcat_d_string(info, name);
        d_string_add_char(info, '=');
        fast_strncat_d_string(info, get_buff_d_string(doc->field_value), n < most ? n : most);
        d_string_add_char(info, '\n');
    }
}

// ---------------------------------------------------------------- callbacks and access

int32_t time_stamp_general_document(general_document *doc, const char *)
{
    // Takes the number after the first "pdate=" in the information string, six bytes long, so
    // putInfo_general_document must have run. No match gives 0.
    const char *found = strstr(get_buff_d_string(doc->info), "pdate=");
    return found != nullptr ? static_cast<int32_t>(atol(found + 6)) : 0;
}

int32_t get_document_id_general_document(general_document *, int32_t count)
{
    return count;
}

int32_t get_document_external_id_general_document(general_document *, int32_t count)
{
    return count;
}

// Compares only at the start of a line and wants "=" straight after the name, so "date" matches
// neither "pdate=5" nor "dates=5". Gives 0 when the field is absent, the same as for a stored 0.
int32_t get_number_from_info_field_general_document(general_document *doc, const char *field)
{
    if (field == nullptr || *field == '\0')
        return 0;
    size_t length = strlen(field);
    for (const char *line = get_buff_d_string(doc->info); *line != '\0';) {
        if (strncmp(line, field, length) == 0 && line[length] == '=')
            return static_cast<int32_t>(atol(line + length + 1));
        const char *end = strchr(line, '\n');
        if (end == nullptr)
            break;
        line = end + 1;
    }
    return 0;
}

// The tree stays with the record and is freed with it; callers only borrow it.
doc_xml *get_xml_doc_general_document(general_document *doc)
{
    return doc->xml;
}

// Tests equality without regard to case: 0 for equal, 1 for different, with no ordering. A length
// of 0 is equal whatever the pointers are; two nulls are equal, and one null differs from any
// string.
int xstrncmp(const char *a, const char *b, uint64_t n)
{
    if (n == 0)
        return 0;
    if (a == nullptr || b == nullptr)
        return a == b ? 0 : 1;
    return strncasecmp(a, b, n) == 0 ? 0 : 1;
}

// ---------------------------------------------------------------- tokens

namespace {

// The bigram codes of the text: one per word after the text's first, paired with the word
// before it; Boolean terms ("xybt" words) pair with nothing and are not the word before.
void compute_bigrams(general_document *doc, const char *text)
{
    // Only the counters are reset. Codes from a longer earlier text may stay in the table, but
    // reads stop at bigram_count.
    doc->bigram_count = 0;
    doc->bigram_position = 0;
    doc->bigram_phase = 0;
    d_string *pair = doc->term;
    clear_d_string(pair);
    bool first = true;   // pair holds the previous word, then the pair itself
    for (token *t = first_token_charset_tkize(doc->bigram_token, doc->bigram_cutter, text); t != nullptr;
         t = next_token_charset_tkize(t, doc->bigram_cutter, text)) {
        const char *word = get_buff_d_string(t->text);
        if (strncmp(word, "xybt", 4) == 0) {
            first = false;
            continue;
        }
        uint64_t length = last_c_d_string(t->text);
        if (!first) {
            // Example: "new york city" stores the codes of "new york" and then of "york city", two
            // codes for three words.
            if (!d_string_add_char(pair, ' ') || !fast_strncat_d_string(pair, word, length))
                return;
            if (set_at_dl_tab(doc->bigram_codes, static_cast<uint32_t>(doc->bigram_count),
                              static_cast<int32_t>(bigram_to_num(get_buff_d_string(pair)))) == nullptr)
                return;
            // Counted only once the code is stored, so an early return on failure leaves a shorter
            // but consistent list.
            doc->bigram_count++;
        }
        first = false;
        // The current word replaces the pair and becomes the left half of the next one.
        clear_d_string(pair);
        if (!fast_strncat_d_string(pair, word, length))
            return;
    }
}

index_token *fill_index_token(general_document *doc, index_token *it)
{
    // The token's field carries the file number, so the tokens of one file share it whichever type
    // is presented.
    it->field = doc->file_number;
    it->is_boolean = strncmp(get_buff_d_string(it->text), "xybt", 4) == 0 ? 1 : 0;
    return it;
}

index_token *next_bigram_token(general_document *doc, index_token *it)
{
    // Marks the words as used up, so later calls of next_chunk_token_general_document come
    // straight here and do not ask the tokenizer again.
    doc->bigram_phase = 1;
    if (doc->bigram_position >= doc->bigram_count)
        return nullptr;
    int32_t code = get_at_dl_tab(doc->bigram_codes, static_cast<uint32_t>(doc->bigram_position++));
    // A code of 42 becomes the token "__c42", which puts word pairs in the index beside ordinary
    // words.
    if (sprintf_d_string(it->text, "__c%d", code) == 0)
        return nullptr;
    it->length = static_cast<int32_t>(last_c_d_string(it->text));
    return fill_index_token(doc, it);
}

}   // namespace

index_token *first_chunk_token_general_document(document_o *document, index_token *it, alph_o *)
{
    auto *doc = static_cast<general_document *>(document->object);
    // Lower-cases the stored text itself, so getText_general_document gives the lower-cased form
    // from now on. Boolean values keep their case, because they are held as digits: "x65" is still
    // "A".
    to_lower_case_d_string(doc->text);
    const char *text = get_buff_d_string(doc->text);
    doc->bigram_phase = 0;
    // The whole pair list is made before the first word is handed out. It uses its own cutter and
    // token, so it does not disturb the state of doc->tok.
    if (doc->bigram_switch != 0)
        compute_bigrams(doc, text);
    token *t = first_token_tokenizer_o(doc->tokenizer, doc->tok, text);
    if (t != nullptr) {
        cp_token_to_index_token(it, t);
        return fill_index_token(doc, it);
    }
    // A text without words for the tokenizer goes directly to the pair codes, which may still
    // exist because the two cutters can differ.
    return doc->bigram_switch != 0 ? next_bigram_token(doc, it) : nullptr;
}

// Goes on from the state left by first_chunk_token_general_document, which must have run first.
// The text must not be rebuilt in between, since the tokenizer reads it again on every call.
index_token *next_chunk_token_general_document(document_o *document, index_token *it, alph_o *)
{
    auto *doc = static_cast<general_document *>(document->object);
    if (doc->bigram_phase == 0) {
        token *t = next_token_tokenizer_o(doc->tokenizer, doc->tok, get_buff_d_string(doc->text));
        if (t != nullptr) {
            cp_token_to_index_token(it, t);
            return fill_index_token(doc, it);
        }
        if (doc->bigram_switch == 0)
            return nullptr;
    }
    return next_bigram_token(doc, it);
}

// ---------------------------------------------------------------- document object

namespace {

general_document *record_of(document_o *document)
{
    return static_cast<general_document *>(document->object);
}

void rmO_general_document(document_o *document)
{
    // The last use frees the record together with the object, so the record must not be released
    // separately once it is wrapped.
    if (document->count < 2) {
        rm_general_document(record_of(document), 0);
        qv_free(document);
    } else {
        document->count--;
    }
}

// Borrowed: the pointer is into the record's buffer, and the next text build or token pass changes
// what it shows.
const char *getText_general_document(document_o *document)
{
    return get_buff_d_string(record_of(document)->text);
}

int32_t getExternDocId_general_document(document_o *document)
{
    general_document *doc = record_of(document);
    // Wraps like the stored 32-bit identifier instead of overflowing on huge file numbers.
    uint32_t id = static_cast<uint32_t>(doc->file_number) * static_cast<uint32_t>(doc->nb_types) +
                  static_cast<uint32_t>(doc->current_type);
    return static_cast<int32_t>(id);
}

int32_t getDocType_general_document(document_o *document)
{
    return record_of(document)->current_type;
}

int32_t getDate_general_document(document_o *document)
{
    return record_of(document)->date;
}

const char *getInfo_general_document(document_o *document)
{
    return get_buff_d_string(record_of(document)->info);
}

int32_t getDocFID_general_document(document_o *document)
{
    return record_of(document)->file_number;
}

int32_t getStartDate_general_document(document_o *document)
{
    return record_of(document)->start_date;
}

int32_t getEndDate_general_document(document_o *document)
{
    return record_of(document)->end_date;
}

// Copied whole into each new document object, so a later change to one object's slots does not
// touch the others.
const document_o_slots general_document_slots = {
    .rmO = rmO_general_document,
    .first_chunk_token = first_chunk_token_general_document,
    .next_chunk_token = next_chunk_token_general_document,
    .getText = getText_general_document,
    .getDate = getDate_general_document,
    .getInfo = getInfo_general_document,
    .callBackWithId = nullptr,   // the builder's number is not kept
    .getExternDocId = getExternDocId_general_document,   // file number × types + type
    .getDocType = getDocType_general_document,
    .getDocFID = getDocFID_general_document,
    .getStartDate = getStartDate_general_document,
    .getEndDate = getEndDate_general_document,
};

}   // namespace

// Gives an object with the slots only; the record passed in is not used or attached. Calling a
// slot that reads the record needs document->object set first.
document_o *init_document_o_general_document(general_document *)
{
    document_o *document = init_document_o();
    if (document != nullptr)
        document->slots = general_document_slots;
    return document;
}

// On success the object takes over the record and frees it at its last release. On null the record
// is untouched and still the caller's to free.
document_o *general_document_to_document_o(general_document *doc)
{
    document_o *document = init_document_o_general_document(doc);
    if (document == nullptr)
        return nullptr;
    document->kind = DOCUMENT_O_GENERAL;
    document->object = doc;
    return document;
}
