// Rule-authoring workbench requests: the controller an editing front end drives with
// numbered requests, the request and response records (named text attributes) and the error
// list every model operation appends its messages to. The controller only dispatches: the
// project, term and corpus work is in wb_project.h, wb_terms.h, wb_corpus.h and the like.
// A controller, its requests and responses belong to one thread at a time.
#pragma once

#include <cstdint>

struct at_val;
struct d_strings;
struct lo_model;
struct lo_response;

// Request types. A response carries the request's type, except the new-project answer
// (LO_RESPONSE_NEW_PROJECT) and compile progress (LO_PROGRESS_MESSAGE).
constexpr int32_t LO_NEW_PROJECT = 1;
constexpr int32_t LO_OPEN_PROJECT = 2;
constexpr int32_t LO_NEW_TERM = 3;
constexpr int32_t LO_DELETE_TERM = 4;
constexpr int32_t LO_SET_TERM_DEF = 5;
constexpr int32_t LO_GET_TERM_DEF = 6;
constexpr int32_t LO_SAVE_PROJECT = 7;
constexpr int32_t LO_COMPILE = 8;
constexpr int32_t LO_PROGRESS_MESSAGE = 9;     // a response type only: as a request it yields 0
constexpr int32_t LO_TEST_DOCUMENT = 10;
constexpr int32_t LO_NEW_CORPUS = 11;
constexpr int32_t LO_NEW_REFERENCE = 12;
constexpr int32_t LO_GET_REFERENCE_DEF = 13;
constexpr int32_t LO_SET_CORPUS_DEF = 14;
constexpr int32_t LO_SAVE_CORPUS = 15;
constexpr int32_t LO_OPEN_CORPUS = 16;
constexpr int32_t LO_DELETE_REFERENCE = 17;
constexpr int32_t LO_GET_CORPUS_DEF = 18;
constexpr int32_t LO_COMPARE = 19;
constexpr int32_t LO_RESPONSE_NEW_PROJECT = 3; // the answer to a made project (same number as LO_NEW_TERM)

constexpr int32_t LO_COMPILE_STEPS = 3;        // progress messages of one compile sequence

// Term types (lo_term, wb_terms.h).
constexpr int32_t LO_TERM_NONE = 0;
constexpr int32_t LO_TERM_NODE = 1;
constexpr int32_t LO_TERM_CONCEPT = 2;
constexpr int32_t LO_TERM_PREDICATE = 3;

// The error list of one response: messages in the order added.
struct lo_error {
    d_strings *messages;   // message i at index i
    uint32_t nb_errors;    // messages added since the last clear
};

struct lo_request {
    int32_t type;          // LO_NEW_PROJECT ... LO_COMPARE
    at_val *params;        // attribute name -> text
};

struct lo_response {
    int32_t type;          // the request's type, LO_RESPONSE_NEW_PROJECT or LO_PROGRESS_MESSAGE
    at_val *params;        // attribute name -> text
    lo_error *errors;      // messages of the model operations
};

// The front end: called with each response the controller tells, on the controller's
// thread. The response is the controller's and valid only during the call.
typedef void (*lo_listener)(lo_response *response);

struct lo_controller {
    lo_model *model;       // the open project and corpus
    lo_listener listener;  // none at creation
};

// Errors. Constructors give null when memory ran out; free_ passes null.
lo_error *init_lo_error();
void free_lo_error(lo_error *errors);
void clear_lo_error(lo_error *errors);                  // no messages
// Appends one printf-formatted message; nothing for a null list or format.
void add_lo_error(lo_error *errors, const char *format, ...) __attribute__((format(printf, 2, 3)));
uint32_t get_nb_errors_lo_error(const lo_error *errors);                  // 0 for null
const char *get_lo_error(const lo_error *errors, uint32_t i);              // borrowed; null past the count

// Requests.
lo_request *init_lo_request();                          // type 0, no attributes
void free_lo_request(lo_request *request);
void clear_lo_request(lo_request *request);             // type 0, attributes emptied
int32_t get_type_lo_request(const lo_request *request); // 0 for null
void set_type_lo_request(lo_request *request, int32_t type);
// Stores a copy of value under name, replacing an earlier one: 1, or 0 for a null request,
// name or value or when memory ran out.
int set_attribute_lo_request(lo_request *request, const char *name, const char *value);
const char *get_attribute_lo_request(const lo_request *request, const char *name);  // borrowed; null when not set
at_val *get_params_lo_request(lo_request *request);     // the attribute map (borrowed)

// Responses.
lo_response *init_lo_response();                        // type 0, no attributes, no errors
void free_lo_response(lo_response *response);
void clear_lo_response(lo_response *response);          // type 0, attributes and errors emptied
// destination becomes source: type, attributes and error messages (after clearing it). 1,
// or 0 for a null argument or when memory ran out. Copying a response onto itself does nothing.
int copy_lo_response(const lo_response *source, lo_response *destination);
// The response takes the request's type and attributes (its errors stay): 1, or 0.
int copy_lo_request_to_lo_response(lo_response *response, const lo_request *request);
int set_attribute_lo_response(lo_response *response, const char *name, const char *value);  // as for requests
const char *get_attribute_lo_response(const lo_response *response, const char *name);       // borrowed; or null
int32_t get_type_lo_response(const lo_response *response);                                  // 0 for null
void set_type_lo_response(lo_response *response, int32_t type);
at_val *get_params_lo_response(lo_response *response);  // borrowed
lo_error *get_error_lo_response(lo_response *response); // borrowed; null for null

// Controller.
lo_controller *init_lo_controller();                    // a new model, no listener; null without memory
void free_lo_controller(lo_controller *controller);     // frees the model too; null passes
void set_msg_queue_listener_lo_controller(lo_controller *controller, lo_listener listener);
// Calls the listener with the response when one is set.
void tell_msg_queue_listener_lo_controller(lo_controller *controller, lo_response *response);
// Runs one request: the response is cleared, given the request's type and attributes, then
// what the operation sets, and the listener is told it at the end (a new project tells it
// the request's copy first). Compiling, and testing or comparing against the project's own
// results, announce three progress responses (type 9, COMPILE_MESSAGE) on the way; a
// configuration that was written but does not compile stops a test or comparison. 1 when
// the operation succeeded; 0 when it failed (its messages in the response's errors), when a
// required attribute is missing, or for a type without an operation (0, 9, above 19).
int process_request_lo_controller(lo_response *response, lo_controller *controller, const lo_request *request);
// "NODE" 1, "CONCEPT" 2, "PREDICATE" 3; any other text (or null) 0.
int32_t get_term_type_by_string_lo_controller(const char *name);
