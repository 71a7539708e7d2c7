// How a document for indexing is handed out: the unit sequence every collection shares,
// the token contexts of a unit and the document object's slots.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "qvix/build/coll_context.h"
#include "qvix/build/ig_doc.h"
#include "qvix/index/rux_alph.h"
#include "qvix/index/rux_concordance.h"
#include "qvix/build/rux_build_word_cache.h"
#include "qvix/build/rux_coll.h"
#include "qvix/index/rux_context.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvtkzo/utkize.h"
#include "qvzp/xml_doc.h"

namespace {

// What of the parse the document's values read after its first unit is made: an outside
// hook or another function may read any field; the standard ones the date fields only (the
// sort key reads the info).
int32_t values_read_parse(const coll_context *context, const ig_doc_source *source)
{
    const bool other = (source->after_parse != nullptr && source->after_parse_as_configured != 1) ||
                       (context->time_stamp != nullptr && context->time_stamp != time_stamp_ig_doc) ||
                       (context->int_sorter != nullptr && context->int_sorter != int_sorter_ig_doc);
    return other ? IG_DOC_PARSE_READ : IG_DOC_PARSE_DATES_READ;
}

// The unit text only: its concordance is copied from it when asked for, or coded from its
// spans without a copy. The document's last unit may take its value from the parse, unless
// the parse is read after it.
void build_unit(ig_doc *doc, const ig_doc_source *source, int32_t read_after)
{
    if (source->before_unit != nullptr)
        source->before_unit(doc, doc->current_type, source->arg);
    doc->parse_after_unit = doc->next_type == 0 ? read_after : IG_DOC_PARSE_READ;
    update_unit_text_ig_doc(doc);
    doc->parse_after_unit = IG_DOC_PARSE_READ;
}

// The parse once the document's last unit is made: nothing reads it before the next
// document's, and a large text it holds (a plain-text document is one) goes now instead of
// staying beside the unit's copy and tokens.
// The bytes of data it held.
uint64_t drop_parse(ig_doc *doc)
{
    doc_xml *xml = doc->xml;
    uint64_t held = 0;
    for (uint32_t i = 0; i < num_elements_doc_xml(xml); i++)
        if (element_xml *e = get_element_doc_xml(xml, i); e->type == ELEMENT_XML_DATA && e->data != nullptr) {
            held += e->data->capacity;
            clear_d_string(e->data);   // gives back the room of a large text
        }
    clear_doc_xml(xml);
    return held;
}

// The parse goes with the document's last unit, before its concordance and tokens are
// made. The C library keeps the pages of a large freed text and may lay what comes next
// elsewhere: they are given back first.
void finish_unit(ig_doc *doc)
{
    constexpr uint64_t kLargeParse = 1 << 20;
    if (doc->next_type == 0 && drop_parse(doc) >= kLargeParse) {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
}

void set_document_values(ig_doc *doc, const coll_context *context, const ig_doc_source *source)
{
    if (source->after_parse != nullptr) {
        source->after_parse(doc, source->arg);
        return;
    }
    doc->date = context->time_stamp != nullptr ? context->time_stamp(doc) : 0;
    doc->to_date = 0;
    if (context->to_date != 0 && !context->to_date_field.empty()) {
        get_element_data_doc_xml(doc->scratch, doc->xml, context->to_date_field.c_str());
        doc->to_date = static_cast<int32_t>(strtol(get_buff_d_string(doc->scratch), nullptr, 10));
    }
    doc->int_sorter = context->int_sorter != nullptr ? context->int_sorter(doc) : 0;
}

// Whether the text holds a byte that begins no well-formed UTF-8 character; ASCII runs are
// passed over 32 and then eight bytes at a time without a call.
bool has_invalid_utf8(const d_string *text)
{
    constexpr uint64_t kHigh = 0x8080808080808080ull;
    const char *p = get_buff_d_string(text), *end = p + last_c_d_string(text);
    while (p < end) {
        if (uint64_t w[4]; end - p >= 32 && (std::memcpy(w, p, 32), ((w[0] | w[1] | w[2] | w[3]) & kHigh) == 0)) {
            p += 32;   // 32 ASCII bytes
            continue;
        }
        if (uint64_t w; end - p >= 8 && (std::memcpy(&w, p, 8), (w & kHigh) == 0)) {
            p += 8;   // eight ASCII bytes
            continue;
        }
        if (static_cast<unsigned char>(*p) < 0x80) {
            p++;
            continue;
        }
        const size_t n = char_length_utkize(p);
        if (n == 0)
            return true;
        p += n;
    }
    return false;
}

// Tokens of text into the context: word-table id and Boolean flag each. text is lowered in
// place when lower is set: the unit text itself, or a copy of a sentence of it.
rux_context *tokenize_into(ig_doc *doc, rux_context *context, rux_engine *engine, d_string *text, int lower)
{
    // The context's text is not kept: a whole unit copied for every document, read by nothing.
    clear_d_string(context->text);
    if (lower != 0)
        to_lower_case_d_string_rux(text);
    if (doc->tokenizer == nullptr || doc->word_token == nullptr)
        return context;
    const char *copy = get_buff_d_string(text);
    // What the loop reads for every word, read once: the calls it makes could change any of
    // them as far as the compiler knows.
    tokenizer_o *tokenizer = doc->tokenizer;
    rux_build_word_cache *cache = doc->word_ids;
    rux_alph *alph = doc->alph;
    d_string *scratch = doc->word;
    const ig_doc_token_sink *sink = doc->sink;
    // A short word's cache entry is asked for before the next word is cut and read after: the
    // tokenizer's work hides the wait for its memory. Ids are still taken in word order.
    rux_build_word_ask ask;
    for (token *t = first_token_tokenizer_o(tokenizer, doc->word_token, copy); t != nullptr;) {
        // An empty word would become a word-table entry without text.
        const d_string *word = t->text;
        const uint64_t length = word != nullptr ? word->length : 0;
        if (length == 0) {
            t = next_token_tokenizer_o(tokenizer, t, copy);
            continue;
        }
        int boolean = 0;
        uint32_t id;
        if (ask_rux_build_word_cache(cache, &ask, word->buff, length) == 1) {
            t = next_token_tokenizer_o(tokenizer, t, copy);
            id = get_asked_rux_build_word_cache(cache, alph, &ask, scratch, engine, &boolean);
        } else {
            id = get_id_rux_build_word_cache(cache, alph, word->buff, length, scratch, engine, &boolean);
            t = next_token_tokenizer_o(tokenizer, t, copy);
        }
        if (id == QV_NONE)
            return nullptr;
        if (sink != nullptr ? sink->take(sink->user, id, boolean) != 1
                            : add_token_rux_context(context, id, boolean, RUX_CASE_AS_STORED, nullptr) != 1)
            return nullptr;
    }
    return context;
}

bool sentence_walk(const ig_doc *doc, const rux_context *context)
{
    return context->level > 0 && doc->sentence_tokenizer != nullptr && doc->sentence != nullptr;
}

// The per-thread pools a word-mode sentence tokenizer walks with: made on first use.
bool sentence_engine_ready(ig_doc *doc)
{
    if (doc->sentence_tokenizer->word_tokenizer == nullptr || doc->sentence_engine != nullptr)
        return true;
    doc->sentence_engine = init_ltk_engine();
    return doc->sentence_engine != nullptr;
}

// The unit's first sentence. A break-mode walk is given the unit's length: its plain form
// reads "up to the NUL" as up to 100,000,000 bytes and would drop the rest of a longer unit.
sentence_token *first_sentence(ig_doc *doc, const char *text)
{
    const sentence_tkzo *st = doc->sentence_tokenizer;
    if (st->word_tokenizer != nullptr)
        return first_token_sentence_tkzo(doc->sentence, text, st, doc->sentence_engine);
    const uint64_t length = std::min<uint64_t>(last_c_d_string(doc->text), UINT32_MAX);
    return first_token_length_sentence_tkzo(doc->sentence, text, static_cast<uint32_t>(length), st,
                                            doc->sentence_engine);
}

ig_doc *inner(doc_o *doc)
{
    return static_cast<ig_doc *>(doc->object);
}

}  // namespace

int next_unit_ig_doc(ig_doc *doc, coll_context *context, const ig_doc_source *source)
{
    if (QV_FAILED(doc != nullptr && context != nullptr && source != nullptr && source->read_next != nullptr))
        return 0;
    if (doc->type_count == 0)
        doc->type_count = static_cast<uint32_t>(get_nb_index_field_coll_context(context));
    if (doc->type_count == 0) {
        QV_RAISE(QV_ERR_ERROR, "No std type in the collection configuration.");
        return 0;
    }
    for (;;) {
        // The remaining types of the current document.
        while (doc->next_type != 0) {
            doc->current_type = static_cast<int32_t>(doc->next_type);
            doc->next_type = (doc->next_type + 1) % doc->type_count;
            build_unit(doc, source, IG_DOC_PARSE_UNREAD);
            finish_unit(doc);
            if (last_c_d_string(doc->text) == 0)
                continue;
            if (doc->fresh == 1) {
                doc->fresh = 0;   // the first unit with text carries URL and info
            } else {
                clear_d_string(doc->info);
                clear_d_string(doc->url);
            }
            return 1;
        }
        // The next source document. The URL is dropped first: a reader that sets none must
        // not hand out the previous document's.
        doc->fresh = 1;
        doc->invalid_utf8 = 0;
        initialize_content_ig_doc(doc);
        clear_d_string(doc->url);
        const int read = source->read_next(doc, source->arg);
        if (read == 0)
            return 0;
        if (read < 0)
            continue;
        doc->nb_parsed++;
        doc->context = context;
        if (!context->url_field.empty())
            get_element_data_doc_xml(doc->url, doc->xml, context->url_field.c_str());
        if (last_c_d_string(doc->url) == 0) {
            strcpy_d_string(doc->url, "#");
            fast_append_ulong_d_string(doc->url, doc->nb_parsed);
        }
        set_info_ig_doc(doc);
        doc->current_type = 0;
        doc->next_type = 1 % doc->type_count;
        build_unit(doc, source, values_read_parse(context, source));
        set_document_values(doc, context, source);
        finish_unit(doc);
        if (last_c_d_string(doc->text) != 0) {
            doc->fresh = 0;
            return 1;
        }
    }
}

rux_context *first_context_ig_doc(ig_doc *doc, rux_context *context, rux_engine *engine, int lower)
{
    clear_rux_context(context);
    if (doc->alph == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "The document has no word table.");
        return nullptr;
    }
    // The concordance is taken from the unit text as made, before cutting lowers it.
    get_concordance_ig_doc(doc);
    // The whole unit, as a sentence walk may leave bytes out of its sentences.
    if (doc->invalid_utf8 == 0 && has_invalid_utf8(doc->text)) {
        doc->invalid_utf8 = 1;
        doc->nb_invalid_utf8++;
    }
    if (!sentence_walk(doc, context))
        return tokenize_into(doc, context, engine, doc->text, lower);   // nothing reads its case after
    if (!sentence_engine_ready(doc))
        return nullptr;
    doc->sentence->no_length_cut = 1;
    // The sentence walk reads the unit text as written: a sentence is lowered in a copy.
    if (first_sentence(doc, get_buff_d_string(doc->text)) == nullptr ||
        strcpy_d_string(doc->scratch, get_buff_d_string(doc->sentence->text)) != 1)
        return nullptr;
    return tokenize_into(doc, context, engine, doc->scratch, lower);
}

rux_context *next_context_ig_doc(ig_doc *doc, rux_context *context, rux_engine *engine, int lower)
{
    if (!sentence_walk(doc, context))
        return nullptr;   // the unit was one context
    clear_rux_context(context);
    if (doc->alph == nullptr || !sentence_engine_ready(doc) ||
        next_token_sentence_tkzo(doc->sentence, get_buff_d_string(doc->text), doc->sentence_tokenizer,
                                 doc->sentence_engine) == nullptr)
        return nullptr;
    if (strcpy_d_string(doc->scratch, get_buff_d_string(doc->sentence->text)) != 1)
        return nullptr;
    return tokenize_into(doc, context, engine, doc->scratch, lower);
}

rux_context *getFirstContext_ig_doc(doc_o *doc, rux_context *context, rux_engine *engine)
{
    return first_context_ig_doc(inner(doc), context, engine, 1);
}

rux_context *getNextContext_ig_doc(doc_o *doc, rux_context *context, rux_engine *engine)
{
    return next_context_ig_doc(inner(doc), context, engine, 1);
}

void rmO_ig_doc(doc_o *doc)
{
    if (doc == nullptr)
        return;
    rm_ig_doc(inner(doc), 0);
    free_doc_o(doc);
}

const char *getUrl_ig_doc(doc_o *doc)
{
    return get_buff_d_string(inner(doc)->url);
}

const char *getInfo_ig_doc(doc_o *doc)
{
    return get_buff_d_string(inner(doc)->info);
}

int32_t getType_ig_doc(doc_o *doc)
{
    return inner(doc)->current_type;
}

int32_t getDate_ig_doc(doc_o *doc)
{
    return inner(doc)->date;
}

int32_t getToDate_ig_doc(doc_o *doc)
{
    return inner(doc)->to_date;
}

const char *getConcordance_ig_doc(doc_o *doc)
{
    return get_concordance_ig_doc(inner(doc));
}

int getConcordancePieces_ig_doc(doc_o *doc, rux_text_pieces *pieces)
{
    ig_doc *d = inner(doc);
    if (d->concordance_due == 0)
        return 0;   // already copied
    pieces->text = get_buff_d_string(d->text);
    pieces->length = last_c_d_string(d->text);
    pieces->pairs = d->concordance_spans->values;
    pieces->count = d->nb_concordance_spans;
    return 1;
}

namespace {

// Empties a text of the document. Below this its buffer is kept for the next documents; a
// larger one would stay as large as the largest document beside every later one's tokens.
void drop_text(d_string **text)
{
    constexpr uint64_t kKeptCapacity = 1 << 16;
    d_string *fresh = (*text)->capacity > kKeptCapacity ? init_d_string(100) : nullptr;
    if (fresh == nullptr) {
        clear_d_string(*text);
        return;
    }
    free_d_string(*text);
    *text = fresh;
}

}  // namespace

void dropConcordance_ig_doc(doc_o *doc)
{
    inner(doc)->concordance_due = 0;
    drop_text(&inner(doc)->concordance);
}

void dropUnitText_ig_doc(doc_o *doc, const rux_context *context)
{
    ig_doc *d = inner(doc);
    if (!sentence_walk(d, context))
        drop_text(&d->text);
}

const char *getWildcardText_ig_doc(doc_o *doc)
{
    return get_buff_d_string(inner(doc)->wildcard_text);
}

int32_t getIntSorter_ig_doc(doc_o *doc)
{
    return inner(doc)->int_sorter;
}

namespace {

float coordinate(doc_o *doc, std::string coll_context::*field)
{
    ig_doc *d = inner(doc);
    return d->context != nullptr ? get_float_from_info_field_ig_doc(d, (d->context->*field).c_str()) : 0.0f;
}

}  // namespace

float getXCoord_ig_doc(doc_o *doc)
{
    return coordinate(doc, &coll_context::x_coord_field);
}

float getYCoord_ig_doc(doc_o *doc)
{
    return coordinate(doc, &coll_context::y_coord_field);
}

float getZCoord_ig_doc(doc_o *doc)
{
    return coordinate(doc, &coll_context::z_coord_field);
}

int32_t getIntField_ig_doc(doc_o *doc, int32_t i)
{
    const ig_doc *d = inner(doc);
    return i >= 0 && i < d->nb_int_fields ? get_at_dl_tab(d->int_fields, static_cast<uint32_t>(i)) : 0;
}

int32_t getAuthType_ig_doc(doc_o *doc)
{
    return inner(doc)->auth_type;
}

const char *getAuth_ig_doc(doc_o *doc)
{
    return get_buff_d_string(inner(doc)->auth);
}

doc_o *init_doc_o_ig_doc()
{
    doc_o *doc = init_doc_o();
    if (doc == nullptr)
        return nullptr;
    doc->kind = QV_IG_DOC_KIND;
    doc->rmO = rmO_ig_doc;
    doc->getFirstContext = getFirstContext_ig_doc;
    doc->getNextContext = getNextContext_ig_doc;
    doc->getUrl = getUrl_ig_doc;
    doc->getInfo = getInfo_ig_doc;
    doc->getType = getType_ig_doc;
    doc->getDate = getDate_ig_doc;
    doc->getToDate = getToDate_ig_doc;
    doc->getConcordance = getConcordance_ig_doc;
    doc->dropConcordance = dropConcordance_ig_doc;
    doc->getConcordancePieces = getConcordancePieces_ig_doc;
    doc->dropUnitText = dropUnitText_ig_doc;
    doc->getWildcardText = getWildcardText_ig_doc;
    doc->getIntSorter = getIntSorter_ig_doc;
    doc->getXCoord = getXCoord_ig_doc;
    doc->getYCoord = getYCoord_ig_doc;
    doc->getZCoord = getZCoord_ig_doc;
    doc->getIntField = getIntField_ig_doc;
    doc->getAuthType = getAuthType_ig_doc;
    doc->getAuth = getAuth_ig_doc;
    return doc;
}

doc_o *ig_doc_to_doc_o(ig_doc *doc)
{
    doc_o *wrapped = init_doc_o_ig_doc();
    if (wrapped != nullptr)
        wrapped->object = doc;
    return wrapped;
}
