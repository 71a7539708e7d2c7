// qa_client_request: the question every QA component passes on, with the answer and
// document ranges wanted, the index fields to search and named parameters, and its one-line
// QASEARCH form. A request belongs to one thread at a time.
//
// Line safety: the QASEARCH form is one line, so a question, field or parameter name holding
// a CR or LF, or a parameter value holding a CR, is refused (warning "<operation>: a request
// value holds a line end"); newlines inside parameter values travel escaped. A field name
// holding a blank, "," or double quote, or a parameter name holding a blank, "=", double
// quote or backslash, would read back as other fields or parameters and is refused too
// ("<operation>: a request name holds a character the line cannot carry"). The question may
// hold "}"; a "}" inside a parameter value reads back in its value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct at_val;
struct d_string;

constexpr uint32_t QA_REQUEST_DEFAULT_TO_A = 9;
constexpr uint32_t QA_REQUEST_DEFAULT_TO_D = 2;

struct qa_client_request {
    uint32_t from_a, to_a;              // answers wanted; 0 and 9 after init and clear
    uint32_t from_d, to_d;              // documents per answer; 0 and 2 after init and clear
    std::vector<std::string> fields;    // index fields, in order added
    std::string question;
    at_val *parameters;                 // owned; one value per name, a name set again replaces
};

qa_client_request *init_qa_client_request();            // null when memory ran out
void clear_qa_client_request(qa_client_request *request);
void free_qa_client_request(qa_client_request *request);   // null passes
// Ranges, fields, question and parameters into target (replaced); 1, or 0 when memory ran out.
int copy_qa_client_request(const qa_client_request *source, qa_client_request *target);

// A null question clears it. 1, or 0 for a question with a line end (kept as it was).
int set_question_qa_client_request(qa_client_request *request, const char *question);
const char *get_question_qa_client_request(const qa_client_request *request);   // borrowed
void set_answer_range_qa_client_request(qa_client_request *request, uint32_t from, uint32_t to);
void get_answer_range_qa_client_request(const qa_client_request *request, uint32_t *from, uint32_t *to);
void set_doc_range_qa_client_request(qa_client_request *request, uint32_t from, uint32_t to);
void get_doc_range_qa_client_request(const qa_client_request *request, uint32_t *from, uint32_t *to);

// 1, or 0 for a null field or one with a line end (nothing added).
int add_field_qa_client_request(qa_client_request *request, const char *field);
const char *get_field_qa_client_request(const qa_client_request *request, uint32_t n);   // null out of range
uint32_t get_number_of_fields_qa_client_request(const qa_client_request *request);

// 1, or 0 for a null text, a refused line end or when memory ran out.
int add_parameter_qa_client_request(qa_client_request *request, const char *name, const char *value);
const char *get_parameter_value_by_name_qa_client_request(const qa_client_request *request,
                                                          const char *name);   // null when unset
at_val *get_parameters_qa_client_request(const qa_client_request *request);   // borrowed

// Reads a QASEARCH line into request (cleared first): 0, 1 for a null or empty line, -1 when
// the head does not hold the four range numbers. Never reads past the end of the line.
int parse_qa_client_request(qa_client_request *request, const char *line);
// out = "QASEARCH FROM_A=.. TO_A=.. FROM_D=.. TO_D=.. FIELDS=.. QUERY={..} name=\"value\" ..
// ENDRQ\n". 1, or 0 (out emptied) when a held text holds a line end or memory ran out.
int get_raw_qa_client_request(const qa_client_request *request, d_string *out);
