// qa_client_result: ranked answers of a question, each with its supporting documents, and
// the raw line form in which a result travels back plus two XML forms for XML consumers.
// Tables grow on write; reading a slot never written gives 0 or no text. A result owns its
// texts and belongs to one thread at a time.
//
// Info texts are lines name=value, each ended by a newline; empty lines are passed by.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct d_string;
struct dt_engine;

struct qa_client_doc {
    uint32_t id = 0, relevance = 0, weight = 0;
    std::string info;
};

struct qa_client_answer {
    std::string text;
    uint32_t relevance = 0, weight = 0;
    std::string info;
    uint32_t nb_docs = 0;               // documents counted; the table may hold more or fewer
    std::vector<qa_client_doc> docs;
};

struct qa_client_result {
    uint32_t nb_answers;                // answers held, 0 .. nb_answers-1
    uint32_t total;                     // answers at the source; never below nb_answers
    std::vector<qa_client_answer> answers;
};

qa_client_result *init_qa_client_result();   // null when memory ran out
void clear_qa_client_result(qa_client_result *result);
void free_qa_client_result(qa_client_result *result);   // null passes

// An answer equal to text (bytes) already held only raises its relevance to the larger one,
// unless duplicates are allowed; gives the answer's index, or -1 for a null text.
int32_t add_answer_qa_client_result(qa_client_result *result, const char *text, uint32_t relevance);
int32_t add_answer_ex_qa_client_result(qa_client_result *result, const char *text, uint32_t relevance,
                                       int allow_duplicates);
int32_t answer_exists_qa_client_result(const qa_client_result *result, const char *text);   // index or -1
uint32_t get_number_of_answers_qa_client_result(const qa_client_result *result);
uint32_t get_total_number_of_answers_qa_client_result(const qa_client_result *result);
void set_total_nb_answers_qa_client_result(qa_client_result *result, uint32_t total);   // at least the number

const char *get_answer_text_qa_client_result(const qa_client_result *result, uint32_t a);   // null unset
void set_answer_text_qa_client_result(qa_client_result *result, uint32_t a, const char *text);
uint32_t get_answer_relevancy_qa_client_result(const qa_client_result *result, uint32_t a);
void set_answer_relevancy_qa_client_result(qa_client_result *result, uint32_t a, uint32_t relevance);
uint32_t get_answer_weight_qa_client_result(const qa_client_result *result, uint32_t a);
void set_answer_weight_qa_client_result(qa_client_result *result, uint32_t a, uint32_t weight);
// Copies the info into out, or empties out when there is none.
void get_answer_info_qa_client_result(const qa_client_result *result, uint32_t a, d_string *out);
void set_answer_info_qa_client_result(qa_client_result *result, uint32_t a, const char *text);
uint32_t get_answer_number_of_docs_qa_client_result(const qa_client_result *result, uint32_t a);
uint32_t get_answer_total_number_of_docs_qa_client_result(const qa_client_result *result, uint32_t a);
void set_answer_total_number_of_docs_qa_client_result(qa_client_result *result, uint32_t a, uint32_t total);   // ignored

// Appends a document at the answer's document count; gives its index.
uint32_t add_doc_to_answer_qa_client_result(qa_client_result *result, uint32_t a, uint32_t id,
                                            uint32_t relevance, const char *info);
uint32_t get_answer_doc_id_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t d);
uint32_t get_answer_doc_relevancy_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t d);
void set_answer_doc_relevancy_qa_client_result(qa_client_result *result, uint32_t a, uint32_t d, uint32_t relevance);
uint32_t get_answer_doc_weight_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t d);
void set_answer_doc_weight_qa_client_result(qa_client_result *result, uint32_t a, uint32_t d, uint32_t weight);
void get_answer_doc_info_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t d, d_string *out);
void set_answer_doc_info_qa_client_result(qa_client_result *result, uint32_t a, uint32_t d, const char *text);

// Info fields: lines are the non-empty lines of the info, counted from 0. Note the
// conventions: the name accessor gives 1 when line n exists, the value accessors 0 when found.
uint32_t get_answer_nb_info_fields_qa_client_result(const qa_client_result *result, uint32_t a);
int get_answer_info_field_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t n, d_string *out);
int get_answer_info_field_value_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t n,
                                                 d_string *out);
int get_answer_info_field_value_by_name_qa_client_result(const qa_client_result *result, uint32_t a,
                                                         const char *name, d_string *out);
uint32_t get_answer_doc_nb_info_fields_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t d);
int get_answer_doc_info_field_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t d,
                                               uint32_t n, d_string *out);
int get_answer_doc_info_field_value_qa_client_result(const qa_client_result *result, uint32_t a, uint32_t d,
                                                     uint32_t n, d_string *out);
int get_answer_doc_info_field_value_by_name_qa_client_result(const qa_client_result *result, uint32_t a,
                                                             uint32_t d, const char *name, d_string *out);

// Target cleared, then answers from_a..to_a and per answer documents from_d..to_d copied to
// indexes from 0; a negative or too large end means the last, a start of 0 or below the first.
void copy_qa_client_result(const qa_client_result *source, qa_client_result *target);
void copy_range_qa_client_result(const qa_client_result *source, qa_client_result *target, int32_t from_a,
                                 int32_t to_a, int32_t from_d, int32_t to_d);
// Stable: answers by descending relevance then weight, documents likewise. The engine is
// accepted for the callers that hold one; scratch is local.
void sort_qa_client_result(qa_client_result *result, dt_engine *engine);

// Raw line form ("NB_ANSWERS n total\n", then ANSWER blocks). Ranges clamp as in the copy.
void get_raw_qa_client_result(const qa_client_result *result, d_string *out);
void get_raw_range_qa_client_result(const qa_client_result *result, int32_t from_a, int32_t to_a, int32_t from_d,
                                    int32_t to_d, d_string *out);
// Reads the raw form into result (cleared first): 0, or -1 when the text held no ANSWER
// line and no NB_ANSWERS line of 0 answers (what was read stays). Outside text is bounded:
// a DOC number of 65536 or more drops that document, as does one that would take the
// document slots of all answers past 65536 plus the text's length; an answer's document
// count is cut to the documents the text carried; the total is at least the answers read.
int parse_qa_client_result(qa_client_result *result, const char *text);

// XML forms, replacing out. Texts go into CDATA sections (a "]]>" inside is split across
// two), element text and attribute values are escaped.
void get_xml_qa_client_result(d_string *out, const qa_client_result *result);
void get_xml_simple_qa_client_result(d_string *out, const qa_client_result *result);
