// doc_bundle: many analysed documents in one XML file, in the document tree's element
// vocabulary (mem_doc_tree.h). The writer emits it element by element and refuses calls out
// of a well-formed order; the reader streams a file to callbacks without building trees.
// The XML repositories (create_parse_repository, create_nxml_repository) must exist before
// a read.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct nxml_engine;
struct nxml_sax_listener;

// Element levels of the writer.
enum docbundle_level : int32_t {
    DOCBUNDLE_OUTSIDE = 0,    // between documents
    DOCBUNDLE_IN_DOC = 1,
    DOCBUNDLE_IN_STD = 2,
    DOCBUNDLE_IN_PARAGRAPH = 3,
    DOCBUNDLE_IN_SENTENCE = 4,
};
// How far the current document's header went.
enum docbundle_stage : int32_t {
    DOCBUNDLE_STAGE_NOTHING = 0,
    DOCBUNDLE_STAGE_DATE = 1,
    DOCBUNDLE_STAGE_TO_DATE = 2,
    DOCBUNDLE_STAGE_FIELDS = 3,
};

struct docbundle_writer {
    FILE *file;              // null when without file
    int32_t level;           // docbundle_level
    int32_t stage;           // docbundle_stage
    int32_t first_word;      // 1 until a word of the current sentence is written
    d_string *scratch;       // one line being made
    d_string *escaped;       // one escaped text
    int32_t own_file;        // 1 when the writer opened the file and closes it
    int32_t failed;          // 1 once the stream refused a write: close then reports it
};

// Life cycle. Every call gives 0 when done and -1 when refused (a refused call writes
// nothing): for a null writer or text, a call out of order, or no open file.
docbundle_writer *init_docbundle_writer();                                 // null without memory
int open_file_docbundle_writer(docbundle_writer *writer, const char *path);   // replaces the file
// The same on a stream the caller keeps: closing the writer flushes it and leaves it open.
int open_stream_docbundle_writer(docbundle_writer *writer, FILE *file);
// Level 0 only, or at any level once a write failed; -1 when any write of the file failed
// (the file is closed all the same and the writer is without file).
int close_file_docbundle_writer(docbundle_writer *writer);
int clear_docbundle_writer(docbundle_writer *writer);   // without file only
int free_docbundle_writer(docbundle_writer *writer);    // without file only

// Elements, in a well-formed order only (see each call's level).
int start_doc_docbundle_writer(docbundle_writer *writer, const char *url);         // level 0 -> 1
int end_doc_docbundle_writer(docbundle_writer *writer);                            // level 1 -> 0
int set_date_docbundle_writer(docbundle_writer *writer, int64_t date);             // level 1, nothing before
int set_to_date_docbundle_writer(docbundle_writer *writer, int64_t date);          // level 1, at most a date before
int start_standard_field_docbundle_writer(docbundle_writer *writer, const char *name);   // level 1 -> 2
int end_standard_field_docbundle_writer(docbundle_writer *writer);                 // level 2 -> 1
int start_paragraph_docbundle_writer(docbundle_writer *writer);                    // level 2 -> 3
int end_paragraph_docbundle_writer(docbundle_writer *writer);                      // level 3 -> 2
int start_sentence_docbundle_writer(docbundle_writer *writer);                     // level 3 -> 4
int end_sentence_docbundle_writer(docbundle_writer *writer);                       // level 4 -> 3
int add_word_docbundle_writer(docbundle_writer *writer, const char *text);         // level 4
int add_alternative_word_docbundle_writer(docbundle_writer *writer, const char *text);   // after a word
int add_boolean_field_docbundle_writer(docbundle_writer *writer, const char *name, const char *value);   // level 1
int add_info_field_docbundle_writer(docbundle_writer *writer, const char *name, const char *value);      // level 1

// Reader callbacks; texts are borrowed for the call.
using docbundle_text_fn = void (*)(const char *text, void *user);
using docbundle_event_fn = void (*)(void *user);
using docbundle_date_fn = void (*)(int64_t value, void *user);
using docbundle_field_fn = void (*)(const char *name, const char *value, void *user);

// Which text the next character data belongs to.
enum docbundle_pending : int32_t {
    DOCBUNDLE_PENDING_NONE = 0,
    DOCBUNDLE_PENDING_DATE = 1,
    DOCBUNDLE_PENDING_TO_DATE = 2,
    DOCBUNDLE_PENDING_WORD = 3,
    DOCBUNDLE_PENDING_ALTERNATIVE = 4,
    DOCBUNDLE_PENDING_BOOLEAN = 5,
    DOCBUNDLE_PENDING_INFO = 6,
};

struct docbundle_reader {
    nxml_engine *engine;
    nxml_sax_listener *listener;
    d_string *scratch;            // unescaping
    d_string *field_name;         // the pending Boolean or info field's name
    int32_t pending;              // docbundle_pending
    void *user;                   // the caller's data, handed to every callback
    docbundle_text_fn start_doc;              // the URL
    docbundle_event_fn end_doc;
    docbundle_date_fn date;
    docbundle_date_fn to_date;
    docbundle_text_fn start_standard_field;   // the name
    docbundle_event_fn end_standard_field;
    docbundle_event_fn start_paragraph;
    docbundle_event_fn end_paragraph;
    docbundle_event_fn start_sentence;
    docbundle_event_fn end_sentence;
    docbundle_text_fn word;
    docbundle_text_fn alternative_word;
    docbundle_field_fn boolean_field;
    docbundle_field_fn info_field;
    d_string *text;               // the raw text of the pending element
    int32_t read_failed;          // 1 once memory ran out during a read
};

// Life cycle. init_ gives a reader without callbacks, null without memory.
docbundle_reader *init_docbundle_reader();
int free_docbundle_reader(docbundle_reader *reader);    // 0, -1 for null
int clear_docbundle_reader(docbundle_reader *reader);   // user data and every callback null; 0 or -1
// Setters: 0, or -1 for a null reader. A null function unsets the callback.
int set_user_data_docbundle_reader(docbundle_reader *reader, void *data);
int set_start_doc_callback_docbundle_reader(docbundle_reader *reader, docbundle_text_fn f);
int set_end_doc_callback_docbundle_reader(docbundle_reader *reader, docbundle_event_fn f);
int set_date_callback_docbundle_reader(docbundle_reader *reader, docbundle_date_fn f);
int set_to_date_callback_docbundle_reader(docbundle_reader *reader, docbundle_date_fn f);
int set_start_standard_field_callback_docbundle_reader(docbundle_reader *reader, docbundle_text_fn f);
int set_end_standard_field_callback_docbundle_reader(docbundle_reader *reader, docbundle_event_fn f);
int set_start_paragraph_callback_docbundle_reader(docbundle_reader *reader, docbundle_event_fn f);
int set_end_paragraph_callback_docbundle_reader(docbundle_reader *reader, docbundle_event_fn f);
int set_start_sentence_callback_docbundle_reader(docbundle_reader *reader, docbundle_event_fn f);
int set_end_sentence_callback_docbundle_reader(docbundle_reader *reader, docbundle_event_fn f);
int set_word_callback_docbundle_reader(docbundle_reader *reader, docbundle_text_fn f);
int set_alternative_word_callback_docbundle_reader(docbundle_reader *reader, docbundle_text_fn f);
int set_boolean_field_callback_docbundle_reader(docbundle_reader *reader, docbundle_field_fn f);
int set_info_field_callback_docbundle_reader(docbundle_reader *reader, docbundle_field_fn f);

// Parsing, every element reported as it comes. 0 when the parse succeeded, -1 for a null
// argument, a failed parse or memory that ran out (callbacks made before the failure stand).
int read_file_docbundle_reader(docbundle_reader *reader, const char *path);
int read_string_docbundle_reader(docbundle_reader *reader, const char *text);
