// rux_doc: the document under construction, its fields of token records and its doc_o slots.
#include "qvix/build/rux_doc.h"

#include <algorithm>
#include <cstring>

#include "qvix/build/coll_context.h"
#include "qvix/build/ig_doc.h"
#include "qvix/index/rux_alph.h"
#include "qvix/build/rux_coll.h"
#include "qvix/index/rux_context.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

// Builds a document in memory, token by token, and serves it to the index build through function
// slots. The append and add calls turn a field name into a field number and store a record that
// points at a copy of the text inside that field. Reading needs a word table and a current field
// set first; getFirstContext then rewinds that field's cursor and getNextContext carries on from
// it, turning record texts into term ids. Boolean terms and term lookup share the document's one
// scratch string, so its content lasts only until the next of these steps.
static_assert(RUX_DOC_KIND == QV_RUX_DOC_KIND);

namespace {

const char kInvalidFieldName[] = "invalid field name\n";

// The object pointer is cast without looking at the doc_o's kind, so these slots may only be
// called on a doc_o that holds a rux_doc.
rux_doc *inner(doc_o *doc)
{
    return static_cast<rux_doc *>(doc->object);
}

const rux_field *current(const rux_doc *d)
{
    // The setter stores any number unchecked, so the range is tested here, before each use as an
    // index; callers answer null or an empty text.
    if (d->current_field < 0 || d->current_field >= d->nb_fields)
        return nullptr;
    return d->fields[d->current_field];
}

// The field number of a std type name; -1 after raising for any other name.
int32_t field_number(const rux_doc *doc, const char *name)
{
    const uint32_t i = name != nullptr ? findstr_d_strings(doc->field_names, name) : QV_NONE;
    // Names were added in field order, so the place of a name in the list is its field number.
    if (i == QV_NONE || static_cast<int32_t>(i) >= doc->nb_fields) {
        qv_exception(QV_ERR_ERROR, kInvalidFieldName);
        return -1;
    }
    return static_cast<int32_t>(i);
}

bool grow_records(rux_field *field, int32_t needed)
{
    if (needed <= field->records_room)
        return true;
    // Room doubles from the need, not from the old room: with room 2, a need of 3 gives 6, and the
    // next growth comes at 7 and gives 14. Appending one by one thus reallocates rarely.
    const int32_t room = needed * 2;
    auto *records = static_cast<rux_token_record *>(
        qv_realloc(field->records, static_cast<uint64_t>(room) * sizeof(rux_token_record)));
    if (records == nullptr)
        return false;
    // The field is changed only after the reallocation succeeded. Pointers and references into the
    // old array are invalid from here on.
    field->records = records;
    field->records_room = room;
    return true;
}

// The term of a Boolean value into out (out emptied when the value is only white space).
bool boolean_term(d_string *out, const char *field, const char *value, bool standard)
{
    const unsigned length = static_cast<unsigned>(strlen(value));
    // Only a result of 1 counts as a term; callers must not use out after any other result.
    return (standard ? get_std_boolean_term_ig_doc(out, field, value, length)
                     : get_boolean_term_ig_doc(out, field, value, length)) == 1;
}

int first_field_with_tokens(const rux_doc *doc)
{
    for (int32_t i = 0; i < doc->nb_fields; i++)
        if (doc->fields[i]->nb_tokens > 0)
            return i;
    return -1;
}

// Records from the field's cursor into the context: one context number's run, or all of
// them at level 0 and below.
rux_context *fill_context(rux_doc *d, rux_context *context, rux_engine *engine)
{
    const rux_field *f = current(d);
    if (f == nullptr || d->alph == nullptr)
        return nullptr;
    auto *field = const_cast<rux_field *>(f);
    // The level picks the mode: above 0 a call takes one run, otherwise all that is left. With
    // context numbers 0, 0, 1 and level 1, the first call takes two records, the second takes one,
    // and the third finds the cursor at the end and gives null.
    const bool by_context = context->level > 0;
    const int32_t first = field->cursor;
    while (field->cursor < field->nb_tokens) {
        const rux_token_record &r = field->records[field->cursor];
        // Compared with the run's first record, not with a sorted list of numbers: a context
        // number that comes back after another one starts a new run.
        if (by_context && r.context != field->records[first].context)
            break;
        if (strcpy_d_string(d->scratch, get_token_text_rux_field(field, field->cursor)) == 0)
            return nullptr;
        const char *text = get_buff_d_string(d->scratch);
        const int boolean = is_valid_rux_boolean_term(text);
        const uint32_t term = get_id_rux_alph(d->alph, get_buff_d_string(d->scratch), 1, 0, 1, engine);
        if (term == QV_NONE)
            return nullptr;   // raised: the table takes no more words
        // The position goes into the slot of the token just added, hence nb_tokens - 1 after the
        // add; this order of the two calls matters.
        if (add_token_rux_context(context, term, boolean, RUX_CASE_AS_STORED, nullptr) == 0 ||
            set_at_dl_tab(context->positions, context->nb_tokens - 1, static_cast<int32_t>(r.position)) == nullptr)
            return nullptr;
        // Moved only once the record is fully stored, so after a failure the cursor still stands
        // on the record that failed.
        field->cursor++;
    }
    // An exhausted field leaves the context without tokens, and null tells the reader to stop.
    return context->nb_tokens > 0 ? context : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- fields
rux_field *init_rux_field()
{
    auto *field = static_cast<rux_field *>(qv_alloc0(sizeof(rux_field)));
    if (field == nullptr)
        return nullptr;
    field->texts = init_d_string(100);
    field->concordance = init_d_string(100);
    if (field->texts == nullptr || field->concordance == nullptr) {
        rm_rux_field(field);
        return nullptr;
    }
    return field;
}

// The record array and its room are kept, so a reused field fills up again without allocating
// until it needs more than before.
void clear_rux_field(rux_field *field)
{
    clear_d_string(field->texts);
    clear_d_string(field->concordance);
    field->text_length = 0;
    field->nb_tokens = 0;
    field->cursor = 0;
}

void rm_rux_field(rux_field *field)
{
    if (field == nullptr)
        return;
    free_d_string(field->texts);
    free_d_string(field->concordance);
    qv_free(field->records);
    qv_free(field);
}

int add_token_rux_field(rux_field *field, uint32_t position, int32_t kind, int32_t context, const char *text)
{
    // A null text still makes a token: one record whose text is a single zero byte.
    if (text == nullptr)
        text = "";
    // Room for the record is made before the text is appended, so a failure here leaves the texts
    // as they were.
    if (!grow_records(field, field->nb_tokens + 1))
        return 0;
    // Taken before the append, this is where the new text will start. Adding "ab" and then "cde"
    // gives offsets 0 and 3, and text_length goes from 0 to 3 to 7, zero bytes included.
    const int32_t offset = field->text_length;
    const size_t length = strlen(text);
    // Texts keep their zero bytes, so the length field, not a terminator, marks the end.
    if (memcat_d_string(field->texts, text, length + 1) == 0)
        return 0;
    field->text_length = static_cast<int32_t>(last_c_d_string(field->texts));
    field->records[field->nb_tokens++] = rux_token_record{position, kind, context, offset};
    return 1;
}

void sort_tokens_rux_field(rux_field *field)
{
    // Only records move; each carries its text offset, so the texts stay in the order added.
    // Context numbers take no part in the comparison, and the stable sort keeps alternates at one
    // position in the order they were appended.
    std::stable_sort(field->records, field->records + field->nb_tokens,
                     [](const rux_token_record &a, const rux_token_record &b) {
                         if (a.position != b.position)
                             return a.position < b.position;
                         return a.kind == RUX_DOC_TOKEN_REGULAR && b.kind != RUX_DOC_TOKEN_REGULAR;
                     });
}

int copy_rux_field(rux_field *target, const rux_field *source)
{
    // Copying a field onto itself would replace its strings from their own buffers, so it is
    // answered without work.
    if (target == source)
        return 1;
    if (!grow_records(target, source->nb_tokens) ||
        memcpy_d_string(target->texts, get_buff_d_string(source->texts), last_c_d_string(source->texts)) == 0 ||
        memcpy_d_string(target->concordance, get_buff_d_string(source->concordance),
                        last_c_d_string(source->concordance)) == 0)
        return 0;
    // A source that never had a token may have a null record array, which memcpy must not be given
    // even for zero bytes.
    if (source->nb_tokens > 0)
        memcpy(target->records, source->records, static_cast<size_t>(source->nb_tokens) * sizeof(rux_token_record));
    target->nb_tokens = source->nb_tokens;
    target->text_length = source->text_length;
    // The reading place is copied too; getFirstContext_rux_doc resets it before reading.
    target->cursor = source->cursor;
    return 1;
}

const char *get_token_text_rux_field(const rux_field *field, int32_t record)
{
    if (record < 0 || record >= field->nb_tokens)
        return "";
    // Points into the field's texts, which may move when a token is added, so the pointer must not
    // be kept across an add.
    return get_buff_d_string(field->texts) + field->records[record].text_offset;
}

// ---------------------------------------------------------------- document
rux_doc *init_rux_doc(const coll_context *configuration)
{
    auto *doc = static_cast<rux_doc *>(qv_alloc0(sizeof(rux_doc)));
    if (doc == nullptr)
        return nullptr;
    // The zeroed block already gives date 0, current field 0 and use count 0; only the end date
    // needs a value of its own.
    doc->to_date = static_cast<int32_t>(QV_NONE);
    doc->url = init_d_string(100);
    doc->info = init_d_string(100);
    doc->scratch = init_d_string(100);
    doc->field_names = init_d_strings(100);
    doc->boolean_terms = init_d_strings(100);
    const int32_t n = get_nb_index_field_coll_context(configuration);
    // A configuration without index fields is valid: the array stays null, and the check below
    // accepts that for n equal to 0.
    doc->fields = n > 0 ? static_cast<rux_field **>(qv_alloc0(static_cast<uint64_t>(n) * sizeof(rux_field *))) : nullptr;
    bool ok = doc->url != nullptr && doc->info != nullptr && doc->scratch != nullptr && doc->field_names != nullptr &&
              doc->boolean_terms != nullptr && (n == 0 || doc->fields != nullptr);
    for (int32_t i = 0; ok && i < n; i++) {
        doc->fields[i] = init_rux_field();
        // Counted before the check, so that rm_rux_doc also visits a field whose name could not be
        // added; a field that is null passes there.
        doc->nb_fields = i + 1;
        ok = doc->fields[i] != nullptr &&
             d_strings_add_str(doc->field_names, get_index_field_coll_context(configuration, i)) != 0;
    }
    if (!ok) {
        rm_rux_doc(doc, 0);
        return nullptr;
    }
    return doc;
}

void clear_rux_doc(rux_doc *doc)
{
    for (int32_t i = 0; i < doc->nb_fields; i++)
        clear_rux_field(doc->fields[i]);
    clear_d_string(doc->url);
    clear_d_string(doc->info);
    // The list and its counter must be emptied together, since the counter bounds the loop that
    // reads the list.
    clear_d_strings(doc->boolean_terms);
    doc->nb_boolean_terms = 0;
    doc->date = 0;
    doc->to_date = static_cast<int32_t>(QV_NONE);
    doc->current_field = 0;
}

void rm_rux_doc(rux_doc *doc, int32_t)
{
    if (doc == nullptr)
        return;
    // The count holds the extra holders, so a document with count 2 is freed by the third call.
    // The second parameter is not used.
    if (doc->use_count > 0) {
        doc->use_count--;
        return;
    }
    for (int32_t i = 0; i < doc->nb_fields; i++)
        rm_rux_field(doc->fields[i]);
    qv_free(doc->fields);
    free_d_string(doc->url);
    free_d_string(doc->info);
    free_d_string(doc->scratch);
    rm_d_strings(doc->field_names, 0);
    rm_d_strings(doc->boolean_terms, 0);
    // The word table is left alone, as it belongs to the builder.
    qv_free(doc);
}

int set_url_rux_doc(rux_doc *doc, const char *url)
{
    return strcpy_d_string(doc->url, url != nullptr ? url : "") != 0 ? 1 : 0;
}

int set_info_rux_doc(rux_doc *doc, const char *info)
{
    return strcpy_d_string(doc->info, info != nullptr ? info : "") != 0 ? 1 : 0;
}

void set_date_rux_doc(rux_doc *doc, int32_t date) { doc->date = date; }
void set_to_date_rux_doc(rux_doc *doc, int32_t date) { doc->to_date = date; }
void set_int_sorter_rux_doc(rux_doc *doc, int32_t value) { doc->int_sorter = value; }
// Coordinates are narrowed to float, so large or fine values are rounded: 16777217.0 is stored as
// 16777216.
void set_x_coord_rux_doc(rux_doc *doc, double x) { doc->x_coord = static_cast<float>(x); }
void set_y_coord_rux_doc(rux_doc *doc, double y) { doc->y_coord = static_cast<float>(y); }
void set_z_coord_rux_doc(rux_doc *doc, double z) { doc->z_coord = static_cast<float>(z); }
// Takes any number; one outside the fields makes the context slots give null and the concordance
// empty, while getType_rux_doc returns it as it is.
void set_current_field_rux_doc(rux_doc *doc, int32_t i) { doc->current_field = i; }
void set_alph_rux_doc(rux_doc *doc, rux_alph *alph) { doc->alph = alph; }

int set_field_rux_doc(rux_doc *doc, int32_t i, const rux_field *field)
{
    if (i < 0 || i >= doc->nb_fields)
        return 0;
    // The field's contents are copied, so the caller keeps its own field and still has to free it.
    return copy_rux_field(doc->fields[i], field);
}

int append_regular_token_rux_doc(rux_doc *doc, const char *field, const char *text)
{
    const int32_t i = field_number(doc, field);
    if (i < 0)
        return 0;
    rux_field *f = doc->fields[i];
    if (f->nb_tokens == 0)
        return add_token_rux_field(f, 0, RUX_DOC_TOKEN_REGULAR, 0, text);
    // The last record counts whatever its kind: after one at position 4 in context 2 the new token
    // gets position 5 in context 2. Its values are passed by value, so growth of the array during
    // the add does not disturb them.
    const rux_token_record &last = f->records[f->nb_tokens - 1];
    return add_token_rux_field(f, last.position + 1, RUX_DOC_TOKEN_REGULAR, last.context, text);
}

int append_alternate_token_rux_doc(rux_doc *doc, const char *field, const char *text)
{
    const int32_t i = field_number(doc, field);
    if (i < 0)
        return 0;
    rux_field *f = doc->fields[i];
    if (f->nb_tokens == 0)
        return add_token_rux_field(f, 0, RUX_DOC_TOKEN_REGULAR, 0, text);
    const rux_token_record &last = f->records[f->nb_tokens - 1];
    // Sharing the position is what makes this an alternate; the kind stored is the same as for a
    // regular token.
    return add_token_rux_field(f, last.position, RUX_DOC_TOKEN_REGULAR, last.context, text);
}

int append_regular_token_to_new_context_rux_doc(rux_doc *doc, const char *field, const char *text)
{
    const int32_t i = field_number(doc, field);
    if (i < 0)
        return 0;
    rux_field *f = doc->fields[i];
    // Numbers go up from the last record, not from the highest one in the field. Positions start
    // again at 0, so they are unique only within a context.
    const int32_t context = f->nb_tokens == 0 ? 0 : f->records[f->nb_tokens - 1].context + 1;
    return add_token_rux_field(f, 0, RUX_DOC_TOKEN_REGULAR, context, text);
}

int append_boolean_token_rux_doc(rux_doc *doc, const char *field, const char *value)
{
    if (field == nullptr || value == nullptr)
        return 0;
    // Looked up directly and not through field_number, because an unknown name is allowed here and
    // must not raise.
    const uint32_t i = findstr_d_strings(doc->field_names, field);
    if (i != QV_NONE && static_cast<int32_t>(i) < doc->nb_fields) {
        if (boolean_term(doc->scratch, field, value, true) &&
            add_token_rux_field(doc->fields[i], 0, RUX_DOC_TOKEN_BOOLEAN, 0, get_buff_d_string(doc->scratch)) == 0)
            return 0;
    }
    // The second term overwrites scratch, which is fine because the field has already copied the
    // standard one into its texts.
    if (!boolean_term(doc->scratch, field, value, false) ||
        d_strings_add_str(doc->boolean_terms, get_buff_d_string(doc->scratch)) == 0)
        return 0;
    doc->nb_boolean_terms++;
    return 1;
}

int add_token_rux_doc(rux_doc *doc, const char *field, const char *text, uint32_t position, int32_t context,
                      int32_t kind, int as_boolean)
{
    const int32_t i = field_number(doc, field);
    if (i < 0)
        return 0;
    // A plain token is stored exactly as given: position, context and kind are not compared with
    // the records already there.
    if (as_boolean == 0)
        return add_token_rux_field(doc->fields[i], position, kind, context, text);
    // The caller's kind is stored for the Boolean term as well, so it has to pass
    // RUX_DOC_TOKEN_BOOLEAN to keep the term out of the concordance.
    if (!boolean_term(doc->scratch, field, text != nullptr ? text : "", true) ||
        add_token_rux_field(doc->fields[i], position, kind, context, get_buff_d_string(doc->scratch)) == 0 ||
        !boolean_term(doc->scratch, field, text, false) ||
        d_strings_add_str(doc->boolean_terms, get_buff_d_string(doc->scratch)) == 0)
        return 0;
    doc->nb_boolean_terms++;
    return 1;
}

int add_boolean_terms_to_info_field_rux_doc(rux_doc *doc)
{
    // With no field to take them, the call succeeds only if there are no terms to place.
    if (doc->nb_fields == 0)
        return doc->nb_boolean_terms == 0 ? 1 : 0;
    // Chosen once before the loop, so all terms land in one field; with no tokens anywhere it is
    // field 0, which exists here.
    rux_field *f = doc->fields[get_info_field_rux_doc(doc)];
    for (int32_t k = 0; k < doc->nb_boolean_terms; k++) {
        // Copied first: the term lives in the document's list, the field's texts may move.
        if (strcpy_d_string(doc->scratch, get_at_d_strings(nullptr, doc->boolean_terms, static_cast<uint32_t>(k))) == 0 ||
            add_token_rux_field(f, static_cast<uint32_t>(f->nb_tokens), RUX_DOC_TOKEN_BOOLEAN, 0,
                                get_buff_d_string(doc->scratch)) == 0)
            return 0;
    }
    return 1;
}

int32_t get_info_field_rux_doc(const rux_doc *doc)
{
    const int i = first_field_with_tokens(doc);
    return i < 0 ? 0 : i;
}

// ---------------------------------------------------------------- doc_o
doc_o *init_doc_o_rux_doc()
{
    doc_o *doc = init_doc_o();
    if (doc == nullptr)
        return nullptr;
    // Marks the doc_o as holding a rux_doc; the static_assert keeps this number equal to
    // QV_RUX_DOC_KIND.
    doc->kind = RUX_DOC_KIND;
    doc->rmO = rmO_rux_doc;
    doc->getFirstContext = getFirstContext_rux_doc;
    doc->getNextContext = getNextContext_rux_doc;
    doc->getUrl = getUrl_rux_doc;
    doc->getInfo = getInfo_rux_doc;
    doc->getType = getType_rux_doc;
    doc->getDate = getDate_rux_doc;
    doc->getToDate = getToDate_rux_doc;
    doc->getConcordance = getConcordance_rux_doc;
    doc->getWildcardText = getWildcardText_rux_doc;
    doc->getIntSorter = getIntSorter_rux_doc;
    doc->getXCoord = getXCoord_rux_doc;
    doc->getYCoord = getYCoord_rux_doc;
    doc->getZCoord = getZCoord_rux_doc;
    return doc;
}

doc_o *to_doc_o_rux_doc(rux_doc *doc)
{
    doc_o *wrapped = init_doc_o_rux_doc();
    // Wrapping does not raise the use count: the doc_o takes over the caller's hold, and
    // rmO_rux_doc gives it up. On null the caller still holds the document.
    if (wrapped != nullptr)
        wrapped->object = doc;
    return wrapped;
}

void rmO_rux_doc(doc_o *doc)
{
    if (doc == nullptr)
        return;
    // The document may live on if its use count was above 0; the doc_o itself is freed in either
    // case.
    rm_rux_doc(inner(doc), 0);
    free_doc_o(doc);
}

rux_context *getFirstContext_rux_doc(doc_o *doc, rux_context *context, rux_engine *engine)
{
    rux_doc *d = inner(doc);
    clear_rux_context(context);
    context->paragraph = 0;
    const rux_field *f = current(d);
    if (f == nullptr)
        return nullptr;
    // Rewinding lets the same field be read more than once, from its first record each time.
    const_cast<rux_field *>(f)->cursor = 0;
    return fill_context(d, context, engine);
}

rux_context *getNextContext_rux_doc(doc_o *doc, rux_context *context, rux_engine *engine)
{
    // At level 0 the first context already took all records, so there is no next one.
    if (context->level == 0)
        return nullptr;
    clear_rux_context(context);
    return fill_context(inner(doc), context, engine);
}

const char *getUrl_rux_doc(doc_o *doc)
{
    const rux_doc *d = inner(doc);
    // Ties the URL to one field per document: if field 0 is empty and fields 1 and 2 have tokens,
    // only current field 1 gives it. Without tokens the search gives -1, which matches no valid
    // field number.
    return first_field_with_tokens(d) == d->current_field ? get_buff_d_string(d->url) : nullptr;
}

const char *getInfo_rux_doc(doc_o *doc) { return get_buff_d_string(inner(doc)->info); }
int32_t getType_rux_doc(doc_o *doc) { return inner(doc)->current_field; }
int32_t getDate_rux_doc(doc_o *doc) { return inner(doc)->date; }
int32_t getToDate_rux_doc(doc_o *doc) { return inner(doc)->to_date; }
int32_t getIntSorter_rux_doc(doc_o *doc) { return inner(doc)->int_sorter; }
float getXCoord_rux_doc(doc_o *doc) { return inner(doc)->x_coord; }
float getYCoord_rux_doc(doc_o *doc) { return inner(doc)->y_coord; }
float getZCoord_rux_doc(doc_o *doc) { return inner(doc)->z_coord; }

const char *getConcordance_rux_doc(doc_o *doc)
{
    const rux_field *f = current(inner(doc));
    if (f == nullptr)
        return "";
    auto *field = const_cast<rux_field *>(f);
    // Rebuilt on each call in the field's own string, so the text returned earlier does not
    // outlast the next call.
    clear_d_string(field->concordance);
    for (int32_t k = 0; k < field->nb_tokens; k++) {
        // Boolean terms are left out and alternates stay in: regular "big", a Boolean term and
        // alternate "large" give "big large " with the blank at the end.
        if (field->records[k].kind != RUX_DOC_TOKEN_REGULAR)
            continue;
        if (fast_strcat_d_string(field->concordance, get_token_text_rux_field(field, k)) == 0 ||
            d_string_add_char(field->concordance, ' ') == 0)
            return "";
    }
    return get_buff_d_string(field->concordance);
}

const char *getWildcardText_rux_doc(doc_o *)
{
    return nullptr;
}
