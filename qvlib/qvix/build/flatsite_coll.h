// Flatsite files: many documents in one text file, each a record between a start line and
// an end line with a URL line, an optional type line and the content lines. The collection
// reads such a file front to back for an index build and hands out its records as field
// documents (ig_doc, or tqx_doc with line documents); the writers lay records in the tag
// set the whole system uses, and the crawlers' capture records, which the builder does
// not read.
//
// Record as the reader takes it (tags come from the builder's options, none built in):
//   start line        the whole line equals the start tag
//   URL line          begins with the URL start tag; the URL is the rest, less the URL end
//                     tag when the line ends with it
//   type line         likewise with the type tags; names a registered document type
//   dropped lines     begin with DB_DOC_DATE=, QV_CRAWLER_DATE= or DB_DOC_LEN
//   content           every other line, each followed by one line feed
//   end line          the whole line equals the end tag
// Lines are of any length, every trailing CR and LF removed; lines outside records are
// ignored and a record cut off by the end of the file is lost. An empty URL or type start
// tag names no line, so a record read without one keeps all its lines as content.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "qvix/build/rux_coll.h"

struct coll_context;
struct d_string;
struct rux_alph;
struct sentence_tkzo;
struct tokenizer_o;

// The tags the system's writers use.
constexpr char FLATSITE_START[] = "FLATSITE_START";
constexpr char FLATSITE_END[] = "FLATSITE_END";
constexpr char FLATSITE_URL[] = "DB_DOC_URL=";
constexpr char FLATSITE_TYPE[] = "DB_DOC_TYPE=";
constexpr char FLATSITE_DATE[] = "DB_DOC_DATE=";
constexpr char FLATSITE_CRAWLER_DATE[] = "QV_CRAWLER_DATE=";
constexpr char FLATSITE_TITLE[] = "DB_DOC_TITLE=";
constexpr char FLATSITE_LENGTH[] = "DB_DOC_LEN=";

// Reads one record. url, content and type are replaced (type holds "." then the record's
// type, or then the default type, or "." alone); null tags read as empty. 1 when an end
// line was read, 0 at the end of the file (a record without its end line is not given).
int get_next_doc_flatsite(d_string *url, d_string *content, d_string *type, FILE *file, const char *doc_start,
                          const char *doc_end, const char *url_start, const char *url_end, const char *type_start,
                          const char *type_end, const char *default_type);
using flatsite_reader = decltype(&get_next_doc_flatsite);

// The process-wide switch that keeps URL, type and dropped lines in the content, in their
// place; set once at start-up from the command line.
void set_preserve_flatsite_tags(int value);
int get_preserve_flatsite_tags();

// ---------------------------------------------------------------- writers
// One record as the crawler program writes it. Fields left null or 0 are not written.
struct flatsite_record {
    const char *url = nullptr;
    const char *type = nullptr;
    const char *title = nullptr;
    time_t date = 0;               // the page's date: DB_DOC_DATE= as YYYYMMDD (UTC), with the crawl time
    uint32_t crawl_time = 0;       // QV_CRAWLER_DATE=, written with the date
    const char *content = nullptr;
    uint64_t length = 0;           // content bytes; DB_DOC_LEN= follows them when with_length is set
    int with_length = 0;
    int continuation = 0;          // continues the previous record: the content bytes only
};
// Start, URL, date and crawl time, title, type, length, content and a line feed, end; 1, or
// 0 when a write failed.
int write_record_flatsite(FILE *file, const flatsite_record *record);
// The short form of the builder's own writers: start, URL, type, the content and a line
// feed, end. A null url or type leaves its line out. 1, or 0 on a write error.
int write_doc_flatsite(FILE *file, const char *url, const char *type, const char *content, uint64_t length);
// The query-result form: start, type line first, the URL line when url is not empty, the
// text and a line feed, end. 1, or 0 on a write error.
int write_text_doc_flatsite(FILE *file, const char *type, const char *url, const char *text);

// Capture records (one fetched page each; the builder never reads them). The crawler
// library's form: QVVER, QVURL and QVDATE (local time in ctime form) lines, the request
// bytes or, when there are none, Content-Length and Referer lines and an empty line (CR LF
// each), the response bytes or else the body, two line feeds.
struct capture_record {
    const char *url = "";
    time_t fetch_time = 0;
    const char *request = nullptr;     // the stored HTTP request, or null
    uint64_t request_length = 0;
    const char *response = nullptr;    // the stored HTTP response, or null
    uint64_t response_length = 0;
    const char *body = nullptr;
    uint64_t body_length = 0;
    const char *referer = nullptr;     // the feed URL; null writes an empty Referer
};
int write_capture_record_crawler(FILE *file, const capture_record *record);
// The fetcher program's form: QVVER, QVURL, QVDATE (the fetch time as a number) and an empty
// line, the request header lines, a line feed, the response header lines, a line feed,
// QVLEN and an empty line, the body, two line feeds; a continuation has the body and two
// line feeds only. Headers are name/value pairs, each written "name: value" CR LF.
struct capture_header {
    const char *name;
    const char *value;
};
int write_capture_record_fetchd(FILE *file, const capture_record *record, const capture_header *request_headers,
                                size_t nb_request_headers, const capture_header *response_headers,
                                size_t nb_response_headers, int continuation);

// ---------------------------------------------------------------- collection
struct flatsite_coll {
    int32_t use_count;                   // 0 for one holder
    int32_t owner;
    tokenizer_o *tokenizer;              // one use taken
    sentence_tkzo *sentence_tokenizer;   // borrowed; each document takes its own use
    rux_alph *alph;                      // word table of the build, borrowed
    coll_context *context;               // borrowed
    FILE *file;                          // the flatsite file, open from creation to release
    flatsite_reader reader;              // get_next_doc_flatsite
    int32_t line_documents;              // 0: ig_doc documents; otherwise tqx_doc
    // Scratch of the reader, kept for the next record.
    d_string *url;
    d_string *content;
    d_string *type;
    d_string *preprocessed;              // a preprocessor plug-in's output
};

// A zeroed record with its reader and scratch strings; null when memory ran out.
flatsite_coll *init_flatsite_coll();
// Nothing under another owner tag; a use count above 1 is lowered; otherwise the tokenizer's
// use is given back, the file closed and the record freed. Null passes.
void rm_flatsite_coll(flatsite_coll *coll, int32_t owner);
// The collection over the configuration's flatsite file. A null tokenizer gets the Latin-1
// word-character tokenizer. A NUL in a record's content (or in a plug-in's output) is parsed
// as a blank. Null after "Unable to open %s." (code 0) for a file that cannot
// be opened, or when memory ran out.
coll_o *create_coll_o_flatsite_coll(coll_context *context, tokenizer_o *tokenizer, sentence_tkzo *sentence_tokenizer,
                                    rux_alph *alph, int32_t line_documents);
// The tokenizer a collection makes when given none: a new charset tokenizer whose words are
// the apostrophe, the underscore, ASCII letters and digits and the Latin-1 letters; null
// when memory ran out.
tokenizer_o *default_tokenizer_flatsite_coll();
// The coll_o of kind QV_FLATSITE_COLL_KIND over the collection (one more use when its owner
// tag is 0); null when memory ran out.
coll_o *flatsite_coll_to_coll_o(flatsite_coll *coll);

// The next field document: the doc_o of init_doc_o_flatsite_coll loaded with the next unit,
// or null at the end of the file. Records whose content is empty, whose type is not
// registered or has no parser, that a preprocessor plug-in refuses, or whose parse fails
// are skipped.
doc_o *get_doc_flatsite_coll(coll_o *coll, doc_o *doc);
doc_o *get_ig_doc_flatsite_coll(coll_o *coll, doc_o *doc);
doc_o *get_tqx_doc_flatsite_coll(coll_o *coll, doc_o *doc);
// A new document of the collection's kind: an ig_doc (or a tqx_doc around one) over its
// tokenizer with the configuration's type count, the sentence tokenizer and the word table.
doc_o *init_doc_o_flatsite_coll(flatsite_coll *coll);

// The coll_o slots.
void rmO_flatsite_coll(coll_o *coll, int32_t owner);
doc_o *initDoc_o_flatsite_coll(coll_o *coll);
void rmDocO_flatsite_coll(coll_o *coll, doc_o *doc);
doc_o *firstDoc_flatsite_coll(coll_o *coll, doc_o *doc);
doc_o *nextDoc_flatsite_coll(coll_o *coll, doc_o *doc);
tokenizer_o *getTokenizer_flatsite_coll(coll_o *coll);
coll_context *getContext_flatsite_coll(coll_o *coll);
