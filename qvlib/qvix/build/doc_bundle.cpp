// doc_bundle: the bundle writer's order checks and lines, and the bundle reader's handlers.
#include "qvix/build/doc_bundle.h"

#include <climits>
#include <cstring>

#include "qvix/index/rux.h"
#include "qvltk/nxml.h"
#include "qvltk/ty_nxml_sax.h"
#include "qvmemd/mem.h"
#include "qvstd/c_numbers.h"
#include "qvstd/d_string.h"
#include "qvuni/escape.h"

// ---------------------------------------------------------------- writer

docbundle_writer *init_docbundle_writer()
{
    // Zero-filled memory leaves file null, which is how this code recognises a closed writer.
    // begin_file sets the level, stage and flags, so nothing else needs a value here.
    docbundle_writer *writer = static_cast<docbundle_writer *>(qv_alloc0(sizeof(docbundle_writer)));
    if (writer == nullptr)
        return nullptr;
    writer->scratch = init_d_string(256);
    writer->escaped = init_d_string(64);
    // Both strings are made before either is checked, so one test covers both allocations and the
    // cleanup frees whichever one was obtained together with the writer.
    if (writer->scratch == nullptr || writer->escaped == nullptr) {
        free_d_string(writer->scratch);
        free_d_string(writer->escaped);
        qv_free(writer);
        return nullptr;
    }
    return writer;
}

// Refused with -1 while a file is open, since resetting the level in the middle of a bundle would
// lose track of the elements still to be closed. The strings are emptied but kept for the next
// bundle.
int clear_docbundle_writer(docbundle_writer *writer)
{
    if (writer == nullptr || writer->file != nullptr)
        return -1;
    writer->level = DOCBUNDLE_OUTSIDE;
    writer->stage = DOCBUNDLE_STAGE_NOTHING;
    writer->first_word = 0;
    writer->failed = 0;
    clear_d_string(writer->scratch);
    clear_d_string(writer->escaped);
    return 0;
}

// The writer must be closed first. With a file still open the call returns -1 and frees nothing,
// so the caller still holds the writer and can close it and call again.
int free_docbundle_writer(docbundle_writer *writer)
{
    if (writer == nullptr || writer->file != nullptr)
        return -1;
    free_d_string(writer->scratch);
    free_d_string(writer->escaped);
    qv_free(writer);
    return 0;
}

namespace {

// A writer that may write now.
bool usable(const docbundle_writer *writer) { return writer != nullptr && writer->file != nullptr; }

// The line being made: pieces appended to the scratch string, escaped where asked.
bool begin_line(docbundle_writer *writer, const char *text)
{
    // The scratch string holds one piece of output at a time. Clearing it here also drops what a
    // failed earlier attempt left behind.
    clear_d_string(writer->scratch);
    return fast_strcat_d_string(writer->scratch, text) != 0;
}
bool add_plain(docbundle_writer *writer, const char *text) { return fast_strcat_d_string(writer->scratch, text) != 0; }
bool add_escaped(docbundle_writer *writer, const char *text)
{
    // Escaping goes through a second string because scratch already holds the start of the line.
    // The result is copied at once, so a name and then a value can use the same string in one
    // line.
    return add_sgml_escaping(text, writer->escaped) != nullptr &&
           fast_strcat_d_string(writer->scratch, get_buff_d_string(writer->escaped)) != 0;
}

// Writes the line made; a stream that refuses it marks the writer failed.
bool emit_line(docbundle_writer *writer)
{
    // The length comes from the string itself. A short write counts as a failure, because part of
    // the line may already be in the stream. The mark stays until the writer is closed, cleared or
    // opened again.
    const uint64_t length = last_c_d_string(writer->scratch);
    if (fwrite(get_buff_d_string(writer->scratch), 1, length, writer->file) != length) {
        writer->failed = 1;
        return false;
    }
    return true;
}

// One whole line of fixed text.
int write_fixed(docbundle_writer *writer, const char *text)
{
    // Text passed here is written as it stands, without escaping, so it must be literal markup and
    // not a caller's data.
    return begin_line(writer, text) && emit_line(writer) ? 0 : -1;
}

// A line of the form head, escaped name, middle, escaped value, tail (a null value: none).
int write_named(docbundle_writer *writer, const char *head, const char *name, const char *middle, const char *value,
                const char *tail)
{
    // The chain stops at the first piece that cannot be appended, and the stream is touched only
    // once the whole line exists. Running out of memory therefore writes nothing and does not set
    // failed, unlike a refused write.
    const bool made = begin_line(writer, head) && add_escaped(writer, name) && add_plain(writer, middle) &&
                      (value == nullptr || add_escaped(writer, value)) && add_plain(writer, tail);
    return made && emit_line(writer) ? 0 : -1;
}

// Common end of both open calls: takes the stream, resets the order checks and writes the XML
// declaration and root element. The file must be stored before that write, because emit_line finds
// its stream in the writer.
int begin_file(docbundle_writer *writer, FILE *file, int32_t own)
{
    writer->file = file;
    writer->own_file = own;
    writer->failed = 0;
    writer->level = DOCBUNDLE_OUTSIDE;
    writer->stage = DOCBUNDLE_STAGE_NOTHING;
    writer->first_word = 0;
    if (write_fixed(writer, "<?xml version=\"1.0\"?>\n<docbundle>\n") == 0)
        return 0;
    // Only a file opened by path is closed here. After a failure a stream given by the caller is
    // still open and still the caller's to close.
    if (own)
        p_fclose_rux(file);
    // A null file makes the writer closed again, so after a failed open it can be reused or freed.
    writer->file = nullptr;
    return -1;
}

}   // namespace

// The arguments and the closed state are checked before fopen, because "wb" empties an existing
// file. A refused call leaves such a file as it was.
int open_file_docbundle_writer(docbundle_writer *writer, const char *path)
{
    if (writer == nullptr || path == nullptr || writer->file != nullptr)
        return -1;
    FILE *file = fopen(path, "wb");
    if (file == nullptr)
        return -1;
    return begin_file(writer, file, 1);
}

// The bundle starts at the stream's current position, and the stream stays the caller's: closing
// the writer flushes it without closing it.
int open_stream_docbundle_writer(docbundle_writer *writer, FILE *file)
{
    if (writer == nullptr || file == nullptr || writer->file != nullptr)
        return -1;
    return begin_file(writer, file, 0);
}

// Ends the bundle. A document still open gives -1 and leaves the writer open, so the caller can
// finish the document and try again. Once past that check the writer is closed whatever the
// result, and -1 then means the output is incomplete.
int close_file_docbundle_writer(docbundle_writer *writer)
{
    // A stream that refused a write ends the file where it is: the caller could never get
    // back to level 0 through calls that no longer write.
    if (!usable(writer) || (writer->level != DOCBUNDLE_OUTSIDE && !writer->failed))
        return -1;
    // A stream that already refused a write gets no closing root element, and the result starts as
    // -1.
    int result = writer->failed ? -1 : write_fixed(writer, "</docbundle>\n");
    // Writes are buffered, so an error such as a full disk may show only at this flush. It has to
    // come before the file is dropped, and for a caller's stream it is the last check made.
    if (fflush(writer->file) != 0 || ferror(writer->file) != 0)
        result = -1;
    if (writer->own_file && p_fclose_rux(writer->file) != 0)
        result = -1;
    if (writer->failed)
        result = -1;
    writer->file = nullptr;
    writer->own_file = 0;
    writer->failed = 0;
    writer->level = DOCBUNDLE_OUTSIDE;
    writer->stage = DOCBUNDLE_STAGE_NOTHING;
    return result;
}

// Documents do not nest, so the level must be outside. Level and stage move only after the line is
// written. Resetting the stage lets each document have its own date and to-date.
int start_doc_docbundle_writer(docbundle_writer *writer, const char *url)
{
    if (!usable(writer) || url == nullptr || writer->level != DOCBUNDLE_OUTSIDE)
        return -1;
    if (write_named(writer, "\t<doc url=\"", url, "\">\n", nullptr, "") != 0)
        return -1;
    writer->level = DOCBUNDLE_IN_DOC;
    writer->stage = DOCBUNDLE_STAGE_NOTHING;
    return 0;
}

// A std field still open keeps the level deeper than the document and makes this fail, so the end
// tag cannot be written before the inner ones.
int end_doc_docbundle_writer(docbundle_writer *writer)
{
    if (!usable(writer) || writer->level != DOCBUNDLE_IN_DOC || write_fixed(writer, "\t</doc>\n") != 0)
        return -1;
    writer->level = DOCBUNDLE_OUTSIDE;
    writer->stage = DOCBUNDLE_STAGE_NOTHING;
    return 0;
}

// The element name goes in unescaped, so callers must pass a fixed name. The cast matches %lld on
// platforms where int64_t is long and not long long.
static int write_date(docbundle_writer *writer, const char *element, int64_t date)
{
    clear_d_string(writer->scratch);
    const bool made = append_sprintf_d_string(writer->scratch, "\t\t<%s>%lld</%s>\n", element,
                                              static_cast<long long>(date), element) != 0;
    return made && emit_line(writer) ? 0 : -1;
}

// Accepted once per document, and only before a to-date or a std field, since each of those moves
// the stage on. Boolean and info lines leave the stage alone, so they may come before it.
int set_date_docbundle_writer(docbundle_writer *writer, int64_t date)
{
    if (!usable(writer) || writer->level != DOCBUNDLE_IN_DOC || writer->stage != DOCBUNDLE_STAGE_NOTHING ||
        write_date(writer, "date", date) != 0)
        return -1;
    writer->stage = DOCBUNDLE_STAGE_DATE;
    return 0;
}

// The date is optional: this is accepted with the stage at nothing or at date. The test uses >=,
// so it depends on the numeric order of the stage constants, and a new stage must be placed with
// care.
int set_to_date_docbundle_writer(docbundle_writer *writer, int64_t date)
{
    if (!usable(writer) || writer->level != DOCBUNDLE_IN_DOC || writer->stage >= DOCBUNDLE_STAGE_TO_DATE ||
        write_date(writer, "to-date", date) != 0)
        return -1;
    writer->stage = DOCBUNDLE_STAGE_TO_DATE;
    return 0;
}

// Moving the stage to fields ends the time for dates, and it stays there after the std field is
// closed. Further std fields may follow in the same document.
int start_standard_field_docbundle_writer(docbundle_writer *writer, const char *name)
{
    if (!usable(writer) || name == nullptr || writer->level != DOCBUNDLE_IN_DOC ||
        write_named(writer, "\t\t<std name=\"", name, "\">\n", nullptr, "") != 0)
        return -1;
    writer->level = DOCBUNDLE_IN_STD;
    writer->stage = DOCBUNDLE_STAGE_FIELDS;
    return 0;
}

// A level change by one fixed line, accepted at level `from` only.
static int step_level(docbundle_writer *writer, int32_t from, int32_t to, const char *line)
{
    // The level changes only after the line is written, so a failed call leaves the recorded
    // nesting as it was.
    if (!usable(writer) || writer->level != from || write_fixed(writer, line) != 0)
        return -1;
    writer->level = to;
    return 0;
}

int end_standard_field_docbundle_writer(docbundle_writer *writer)
{
    return step_level(writer, DOCBUNDLE_IN_STD, DOCBUNDLE_IN_DOC, "\t\t</std>\n");
}

int start_paragraph_docbundle_writer(docbundle_writer *writer)
{
    return step_level(writer, DOCBUNDLE_IN_STD, DOCBUNDLE_IN_PARAGRAPH, "\t\t\t<p>\n");
}

int end_paragraph_docbundle_writer(docbundle_writer *writer)
{
    return step_level(writer, DOCBUNDLE_IN_PARAGRAPH, DOCBUNDLE_IN_STD, "\t\t\t</p>\n");
}

// The start tag has no newline because the words follow on the same line. The flag is set afresh
// here, so a previous sentence that ended without words has no effect on this one.
int start_sentence_docbundle_writer(docbundle_writer *writer)
{
    if (step_level(writer, DOCBUNDLE_IN_PARAGRAPH, DOCBUNDLE_IN_SENTENCE, "\t\t\t\t<s>") != 0)
        return -1;
    writer->first_word = 1;
    return 0;
}

int end_sentence_docbundle_writer(docbundle_writer *writer)
{
    return step_level(writer, DOCBUNDLE_IN_SENTENCE, DOCBUNDLE_IN_PARAGRAPH, "</s>\n");
}

// Each word after the first is preceded by a space. For three words the line holds the first
// directly after the sentence tag, then a space and the second, then a space and the third. The
// flag is cleared only on success, so a failed first word is still first when tried again.
int add_word_docbundle_writer(docbundle_writer *writer, const char *text)
{
    if (!usable(writer) || text == nullptr || writer->level != DOCBUNDLE_IN_SENTENCE ||
        write_named(writer, writer->first_word ? "<w>" : " <w>", text, "</w>", nullptr, "") != 0)
        return -1;
    writer->first_word = 0;
    return 0;
}

// An alternative belongs to a word before it, so it is refused until the sentence has one. The
// flag is left alone, and several alternatives can follow the same word.
int add_alternative_word_docbundle_writer(docbundle_writer *writer, const char *text)
{
    if (!usable(writer) || text == nullptr || writer->level != DOCBUNDLE_IN_SENTENCE || writer->first_word)
        return -1;
    return write_named(writer, " <a>", text, "</a>", nullptr, "");
}

// Allowed directly inside a document, before, between or after its std fields. A null value is
// refused here because write_named would take it as no value and still write the line; an empty
// string is a valid value.
int add_boolean_field_docbundle_writer(docbundle_writer *writer, const char *name, const char *value)
{
    if (!usable(writer) || name == nullptr || value == nullptr || writer->level != DOCBUNDLE_IN_DOC)
        return -1;
    return write_named(writer, "\t\t<bool name=\"", name, "\">", value, "</bool>\n");
}

int add_info_field_docbundle_writer(docbundle_writer *writer, const char *name, const char *value)
{
    if (!usable(writer) || name == nullptr || value == nullptr || writer->level != DOCBUNDLE_IN_DOC)
        return -1;
    return write_named(writer, "\t\t<info name=\"", name, "\">", value, "</info>\n");
}

// ---------------------------------------------------------------- reader

docbundle_reader *init_docbundle_reader()
{
    // Zero-filled memory leaves the callbacks, engine and listener null. A null callback means its
    // element is not reported, and ready_reader makes the other two at the first read.
    docbundle_reader *reader = static_cast<docbundle_reader *>(qv_alloc0(sizeof(docbundle_reader)));
    if (reader == nullptr)
        return nullptr;
    reader->scratch = init_d_string(64);
    reader->field_name = init_d_string(64);
    reader->text = init_d_string(64);
    if (reader->scratch == nullptr || reader->field_name == nullptr || reader->text == nullptr) {
        free_docbundle_reader(reader);
        return nullptr;
    }
    return reader;
}

// Also serves init_docbundle_reader when a string could not be made, so it can meet a reader whose
// listener, engine and some strings are still null.
int free_docbundle_reader(docbundle_reader *reader)
{
    if (reader == nullptr)
        return -1;
    rm_nxml_sax_listener(reader->listener, 0);
    rm_nxml_engine(reader->engine, 0);
    free_d_string(reader->scratch);
    free_d_string(reader->field_name);
    free_d_string(reader->text);
    qv_free(reader);
    return 0;
}

// Drops the callbacks and user pointer only. The engine, listener and strings stay for the next
// read, and ready_reader resets the state of a parse.
int clear_docbundle_reader(docbundle_reader *reader)
{
    if (reader == nullptr)
        return -1;
    reader->user = nullptr;
    reader->start_doc = nullptr;
    reader->end_doc = nullptr;
    reader->date = nullptr;
    reader->to_date = nullptr;
    reader->start_standard_field = nullptr;
    reader->end_standard_field = nullptr;
    reader->start_paragraph = nullptr;
    reader->end_paragraph = nullptr;
    reader->start_sentence = nullptr;
    reader->end_sentence = nullptr;
    reader->word = nullptr;
    reader->alternative_word = nullptr;
    reader->boolean_field = nullptr;
    reader->info_field = nullptr;
    return 0;
}

// The callback name is used both as the field and inside the function name, so start_doc gives
// set_start_doc_callback_docbundle_reader. Passing null turns the reporting of that element off
// again.
#define DOCBUNDLE_SETTER(callback, type)                                                                               \
    int set_##callback##_callback_docbundle_reader(docbundle_reader *reader, type f)                                   \
    {                                                                                                                  \
        if (reader == nullptr)                                                                                         \
            return -1;                                                                                                 \
        reader->callback = f;                                                                                          \
        return 0;                                                                                                      \
    }
DOCBUNDLE_SETTER(start_doc, docbundle_text_fn)
DOCBUNDLE_SETTER(end_doc, docbundle_event_fn)
DOCBUNDLE_SETTER(date, docbundle_date_fn)
DOCBUNDLE_SETTER(to_date, docbundle_date_fn)
DOCBUNDLE_SETTER(start_standard_field, docbundle_text_fn)
DOCBUNDLE_SETTER(end_standard_field, docbundle_event_fn)
DOCBUNDLE_SETTER(start_paragraph, docbundle_event_fn)
DOCBUNDLE_SETTER(end_paragraph, docbundle_event_fn)
DOCBUNDLE_SETTER(start_sentence, docbundle_event_fn)
DOCBUNDLE_SETTER(end_sentence, docbundle_event_fn)
DOCBUNDLE_SETTER(word, docbundle_text_fn)
DOCBUNDLE_SETTER(alternative_word, docbundle_text_fn)
DOCBUNDLE_SETTER(boolean_field, docbundle_field_fn)
DOCBUNDLE_SETTER(info_field, docbundle_field_fn)
#undef DOCBUNDLE_SETTER

int set_user_data_docbundle_reader(docbundle_reader *reader, void *data)
{
    // The pointer is handed to the callbacks as their last argument. The reader never frees it, so
    // it must stay valid for as long as a read may use it.
    if (reader == nullptr)
        return -1;
    reader->user = data;
    return 0;
}

namespace {

// The unescaped value of an attribute into the scratch string; false when absent.
bool attribute_value(docbundle_reader *reader, d_strings *attributes, uint32_t nb, const char *name)
{
    // A missing attribute is not an error: the caller skips its callback and the read can still
    // succeed. The raw value passes through the text string, which begin_element_docbundle must
    // empty afterwards.
    if (get_attribute_value_nxml_sax(attributes, nb, name, reader->text) != 1)
        return false;
    if (remove_sgml_escaping(get_buff_d_string(reader->text), reader->scratch) != nullptr)
        return true;
    reader->read_failed = 1;
    return false;
}

// Element start: only names whose callback is set are looked at. A pending element gathers
// its raw text until its end tag, so a text in pieces, or an empty one, reports whole.
void begin_element_docbundle(const char *name, d_strings *attributes, uint32_t nb, void *user)
{
    // Starting an element drops one that was still pending. An element with a child therefore
    // reports no text of its own, and its end tag is handled as that of an element not pending.
    docbundle_reader *reader = static_cast<docbundle_reader *>(user);
    reader->pending = DOCBUNDLE_PENDING_NONE;
    clear_d_string(reader->field_name);
    if (reader->start_doc != nullptr && strcmp(name, "doc") == 0) {
        // The string given to the callback is the reader's scratch, overwritten by the next value,
        // so a callback that needs it later must copy it.
        if (attribute_value(reader, attributes, nb, "url"))
            reader->start_doc(get_buff_d_string(reader->scratch), reader->user);
    } else if (reader->date != nullptr && strcmp(name, "date") == 0) {
        reader->pending = DOCBUNDLE_PENDING_DATE;
    } else if (reader->to_date != nullptr && strcmp(name, "to-date") == 0) {
        reader->pending = DOCBUNDLE_PENDING_TO_DATE;
    } else if (reader->start_standard_field != nullptr && strcmp(name, "std") == 0) {
        if (attribute_value(reader, attributes, nb, "name"))
            reader->start_standard_field(get_buff_d_string(reader->scratch), reader->user);
    } else if (reader->start_paragraph != nullptr && strcmp(name, "p") == 0) {
        reader->start_paragraph(reader->user);
    } else if (reader->start_sentence != nullptr && strcmp(name, "s") == 0) {
        reader->start_sentence(reader->user);
    } else if (reader->word != nullptr && strcmp(name, "w") == 0) {
        reader->pending = DOCBUNDLE_PENDING_WORD;
    } else if (reader->alternative_word != nullptr && strcmp(name, "a") == 0) {
        reader->pending = DOCBUNDLE_PENDING_ALTERNATIVE;
    } else if ((reader->boolean_field != nullptr && strcmp(name, "bool") == 0) ||
               (reader->info_field != nullptr && strcmp(name, "info") == 0)) {
        if (attribute_value(reader, attributes, nb, "name")) {
            // The name is needed until the end tag, but scratch is reused there for the element's
            // text, so it gets its own copy. Only "bool" and "info" reach this point, so the first
            // letter tells them apart.
            if (strcpy_d_string(reader->field_name, get_buff_d_string(reader->scratch)) != 0)
                reader->pending = name[0] == 'b' ? DOCBUNDLE_PENDING_BOOLEAN : DOCBUNDLE_PENDING_INFO;
            else
                reader->read_failed = 1;
        }
    }
    // This must come after the attribute lookup, which leaves the raw attribute in the same
    // string. Without it an info field named "lang" with the text "en" would report "langen".
    clear_d_string(reader->text);
}

// Called with pieces of text that are appended raw; unescaping waits for the end tag, so an entity
// split between two pieces is still whole when decoded. Text outside a pending element, such as
// indentation, is ignored.
void text_docbundle(const char *text, uint32_t length, void *user)
{
    docbundle_reader *reader = static_cast<docbundle_reader *>(user);
    if (reader->pending != DOCBUNDLE_PENDING_NONE && memcat_d_string(reader->text, text, length) == 0) {
        reader->pending = DOCBUNDLE_PENDING_NONE;   // no memory: the element reports nothing
        reader->read_failed = 1;
    }
}

void end_element_docbundle(const char *name, void *user)
{
    docbundle_reader *reader = static_cast<docbundle_reader *>(user);
    const int32_t pending = reader->pending;
    reader->pending = DOCBUNDLE_PENDING_NONE;
    // The name needs no check here: a child's start would have cleared the mark, so this end tag
    // belongs to the element that set it.
    if (pending != DOCBUNDLE_PENDING_NONE) {
        // Without its unescaped text the element is skipped, but parsing goes on and later
        // elements still report. The flag makes the whole read return -1.
        if (remove_sgml_escaping(get_buff_d_string(reader->text), reader->scratch) == nullptr) {
            reader->read_failed = 1;
            return;
        }
        const char *text = get_buff_d_string(reader->scratch);
        // The callbacks are called without a null test because an element becomes pending only
        // when its callback is set. An empty element still reports, with empty text.
        switch (pending) {
        case DOCBUNDLE_PENDING_DATE:
            reader->date(c_atol_saturated(text), reader->user);
            break;
        case DOCBUNDLE_PENDING_TO_DATE:
            reader->to_date(c_atol_saturated(text), reader->user);
            break;
        case DOCBUNDLE_PENDING_WORD:
            reader->word(text, reader->user);
            break;
        case DOCBUNDLE_PENDING_ALTERNATIVE:
            reader->alternative_word(text, reader->user);
            break;
        case DOCBUNDLE_PENDING_BOOLEAN:
            reader->boolean_field(get_buff_d_string(reader->field_name), text, reader->user);
            break;
        case DOCBUNDLE_PENDING_INFO:
            reader->info_field(get_buff_d_string(reader->field_name), text, reader->user);
            break;
        default:
            break;
        }
        clear_d_string(reader->field_name);
        return;
    }
    // Structural elements have no text to report, so their ends are matched by name. The callback
    // is tested here because, unlike above, nothing has established that it is set.
    if (strcmp(name, "doc") == 0) {
        if (reader->end_doc != nullptr)
            reader->end_doc(reader->user);
    } else if (strcmp(name, "std") == 0) {
        if (reader->end_standard_field != nullptr)
            reader->end_standard_field(reader->user);
    } else if (strcmp(name, "p") == 0) {
        if (reader->end_paragraph != nullptr)
            reader->end_paragraph(reader->user);
    } else if (strcmp(name, "s") == 0) {
        if (reader->end_sentence != nullptr)
            reader->end_sentence(reader->user);
    }
}

// The listener's clear hook; the five unnamed arguments only fit the required signature. It drops
// the state of an unfinished element so that a new parse starts with none pending.
void clear_state_docbundle(void *user, void *, void *, void *, void *, void *)
{
    docbundle_reader *reader = static_cast<docbundle_reader *>(user);
    if (reader != nullptr) {
        reader->pending = DOCBUNDLE_PENDING_NONE;
        clear_d_string(reader->field_name);
    }
}

// The engine and listener, made once and reset before each parse; false without memory.
bool ready_reader(docbundle_reader *reader)
{
    // Each part is made only if missing, so when just one could be made, the next read keeps it
    // and tries again for the other. free_docbundle_reader releases both.
    if (reader->engine == nullptr)
        reader->engine = init_nxml_engine();
    if (reader->listener == nullptr)
        reader->listener =
            construct_nxml_sax_listener(clear_state_docbundle, nullptr, nullptr, nullptr, begin_element_docbundle,
                                        end_element_docbundle, text_docbundle, nullptr);
    if (reader->engine == nullptr || reader->listener == nullptr)
        return false;
    // The clear below is given no reader, so the listener must already hold it for the clear hook
    // to reach its state.
    reader->listener->user = reader;
    clear_nxml_sax_listener(reader->listener, nullptr, nullptr, nullptr, nullptr, nullptr);
    reader->read_failed = 0;
    return true;
}

}   // namespace

int read_file_docbundle_reader(docbundle_reader *reader, const char *path)
{
    if (reader == nullptr || path == nullptr || !ready_reader(reader))
        return -1;
    // Callbacks run during the parse, so a result of -1 can come after some documents were already
    // reported. Success needs both a completed parse and no failure noted by the handlers.
    const int parsed = parse_doc_from_file_nxml_sax(path, reader->listener, reader->engine, reader);
    // A parse that stops inside an element never reaches its end tag, so the mark is removed here
    // as well.
    reader->pending = DOCBUNDLE_PENDING_NONE;
    return parsed == 1 && reader->read_failed == 0 ? 0 : -1;
}

int read_string_docbundle_reader(docbundle_reader *reader, const char *text)
{
    if (reader == nullptr || text == nullptr || !ready_reader(reader))
        return -1;
    // Same path as for a file, with the same partial reporting on failure; only the source of the
    // text differs.
    const int parsed = parse_doc_nxml_sax(text, reader->listener, reader->engine, reader);
    reader->pending = DOCBUNDLE_PENDING_NONE;
    return parsed == 1 && reader->read_failed == 0 ? 0 : -1;
}
