// mem_doc_tree: one analysed document held in memory as programs outside the builder prepare
// it — a URL, a date range, std fields of paragraphs, sentences and words (each word with its
// alternative forms), Boolean and info fields — and its XML form, written and read back.
// Removed nodes wait on a free list of their kind and are reused. The XML repositories
// (create_parse_repository, create_nxml_repository) must exist before a load.
#pragma once

#include <cstdint>
#include <cstdio>

struct d_string;
struct nxml_engine;
struct nxml_sax_listener;

constexpr uint32_t IDOC_NO_DATE = 100000000;   // a date or end date that is not set

struct idoc;
struct iparagraph;
struct isentence;
struct iword;
struct ialternative;

// Nodes: each begins with its parent, then the previous and next node of its list.
struct istandardfield {
    idoc *parent;
    istandardfield *prev;
    istandardfield *next;
    d_string *name;
    iparagraph *first;           // paragraphs
    iparagraph *last;
};
struct iparagraph {
    istandardfield *parent;
    iparagraph *prev;
    iparagraph *next;
    isentence *first;            // sentences
    isentence *last;
};
struct isentence {
    iparagraph *parent;
    isentence *prev;
    isentence *next;
    iword *first;                // words
    iword *last;
};
struct iword {
    isentence *parent;
    iword *prev;
    iword *next;
    d_string *text;
    ialternative *first;         // alternative forms
    ialternative *last;
};
struct ialternative {
    iword *parent;
    ialternative *prev;
    ialternative *next;
    d_string *text;
};
struct ibooleanfield {
    idoc *parent;
    ibooleanfield *prev;
    ibooleanfield *next;
    d_string *name;
    d_string *value;
};
struct iinfofield {
    idoc *parent;
    iinfofield *prev;
    iinfofield *next;
    d_string *name;
    d_string *value;
};

// Which text the next character data belongs to while reading.
enum idoc_reader_state : int32_t {
    IDOC_READ_NONE = 0,
    IDOC_READ_DATE = 1,
    IDOC_READ_TO_DATE = 2,
    IDOC_READ_WORD = 3,
    IDOC_READ_ALTERNATIVE = 4,
    IDOC_READ_BOOLEAN_VALUE = 5,
    IDOC_READ_INFO_VALUE = 6,
};

struct idoc {
    d_string *url;
    uint32_t date;                            // IDOC_NO_DATE when none
    uint32_t to_date;                         // IDOC_NO_DATE when none
    istandardfield *first_std, *last_std;
    ibooleanfield *first_bool, *last_bool;
    iinfofield *first_info, *last_info;
    // Free lists, chained through next; strings kept for reuse.
    istandardfield *free_std;
    iparagraph *free_paragraph;
    isentence *free_sentence;
    iword *free_word;
    ialternative *free_alternative;
    ibooleanfield *free_bool;
    iinfofield *free_info;
    int32_t reader_state;                     // idoc_reader_state
    nxml_engine *engine;                      // made at the first load
    nxml_sax_listener *listener;              // made at the first load
    d_string *scratch;                        // escaping and unescaping
    d_string *pending;                        // the raw text of the element being read
    void *pending_node;                       // the Boolean or info field whose value is read
    int32_t read_failed;                      // 1 once memory ran out during a load
};

// Life cycle. init_idoc gives null without memory; free_idoc frees every node and the reader.
idoc *init_idoc();
void free_idoc(idoc *doc);
int clear_idoc(idoc *doc);   // URL emptied, dates unset, every field removed; 0, -1 for null

// Document. Setters 0, or -1 for a null argument or no memory; getters borrowed, null or
// IDOC_NO_DATE for a null document.
int set_url_idoc(idoc *doc, const char *url);
const char *get_url_idoc(const idoc *doc);
int set_date_idoc(idoc *doc, uint32_t date);
uint32_t get_date_idoc(const idoc *doc);
int set_to_date_idoc(idoc *doc, uint32_t date);
uint32_t get_to_date_idoc(const idoc *doc);

// Adding, at the end of the list: the new node (owned by the document), or null for a null
// argument or no memory. A node of the kind waiting on its free list is reused first.
istandardfield *add_istandardfield_idoc(idoc *doc, const char *name);
ibooleanfield *add_ibooleanfield_idoc(idoc *doc, const char *name, const char *value);
iinfofield *add_iinfofield_idoc(idoc *doc, const char *name, const char *value);
iparagraph *add_iparagraph_istandardfield(istandardfield *field);
isentence *add_isentence_iparagraph(iparagraph *paragraph);
isentence *add_isentence_istandardfield(istandardfield *field);   // to the last paragraph, made when none
iword *add_iword_isentence(isentence *sentence, const char *text);
iword *add_iword_istandardfield(istandardfield *field, const char *text);   // last sentence of the last paragraph
ialternative *add_ialternative_iword(iword *word, const char *text);

// Removing: the children first, then the node goes to its free list. 0, -1 for null.
int remove_istandardfield(istandardfield *field);
int remove_iparagraph(iparagraph *paragraph);
int remove_isentence(isentence *sentence);
int remove_iword(iword *word);
int remove_ialternative(ialternative *alternative);
int remove_ibooleanfield(ibooleanfield *field);
int remove_iinfofield(iinfofield *field);

// Names and texts: setters 0 or -1; getters borrowed, null for a null node.
int set_name_istandardfield(istandardfield *field, const char *name);
const char *get_name_istandardfield(const istandardfield *field);
int set_name_ibooleanfield(ibooleanfield *field, const char *name);
const char *get_name_ibooleanfield(const ibooleanfield *field);
int set_value_ibooleanfield(ibooleanfield *field, const char *value);
const char *get_value_ibooleanfield(const ibooleanfield *field);
int set_name_iinfofield(iinfofield *field, const char *name);
const char *get_name_iinfofield(const iinfofield *field);
int set_value_iinfofield(iinfofield *field, const char *value);
const char *get_value_iinfofield(const iinfofield *field);
int set_text_iword(iword *word, const char *text);
const char *get_text_iword(const iword *word);
int set_text_ialternative(ialternative *alternative, const char *text);
const char *get_text_ialternative(const ialternative *alternative);

// Walking: the node, or null at the end or for a null argument.
istandardfield *get_first_istandardfield_idoc(const idoc *doc);
istandardfield *get_next_istandardfield(const istandardfield *field);
iparagraph *get_first_iparagraph_istandardfield(const istandardfield *field);
iparagraph *get_next_iparagraph(const iparagraph *paragraph);
isentence *get_first_isentence_iparagraph(const iparagraph *paragraph);
isentence *get_next_in_iparagraph_isentence(const isentence *sentence);
iword *get_first_iword_isentence(const isentence *sentence);
iword *get_next_in_isentence_iword(const iword *word);
ialternative *get_first_ialternative_iword(const iword *word);
ialternative *get_next_ialternative(const ialternative *alternative);
ibooleanfield *get_first_ibooleanfield_idoc(const idoc *doc);
ibooleanfield *get_next_ibooleanfield(const ibooleanfield *field);
iinfofield *get_first_iinfofield_idoc(const idoc *doc);
iinfofield *get_next_iinfofield(const iinfofield *field);
// Across paragraphs: sentences, and words, skipping paragraphs and sentences without any.
isentence *get_first_isentence_istandardfield(const istandardfield *field);
isentence *get_next_in_istandardfield_isentence(const isentence *sentence);
iword *get_first_iword_istandardfield(const istandardfield *field);
iword *get_next_in_istandardfield_iword(const iword *word);

// XML form. 0, or -1 for a null argument, no memory, a file that cannot be opened or a write
// the stream refused. write_idoc leaves the stream open; save_idoc replaces the file.
int save_to_string_idoc(idoc *doc, d_string *out);   // out emptied first
int write_idoc(idoc *doc, FILE *file);
int save_idoc(idoc *doc, const char *path);
// Reading adds to what the document holds (it is not cleared first). 0 when the parse
// succeeded, -1 otherwise or when memory ran out (what was read before the failure stays).
int load_from_string_idoc(idoc *doc, const char *text);
int load_idoc(idoc *doc, const char *path);
