// The workbench's request layer: error lists, requests, responses and the controller that
// dispatches numbered requests to the model and tells the front end through its listener.
#include "qvkowa/workbench/wb_requests.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "qvkowa/workbench/wb_compare.h"
#include "qvkowa/workbench/wb_corpus.h"
#include "qvkowa/workbench/wb_project.h"
#include "qvkowa/workbench/wb_reference.h"
#include "qvkowa/workbench/wb_test_run.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "zade/at_val.h"
#include "zade/gtree.h"

namespace {

constexpr uint32_t kErrorListSize = 10;   // first capacity of a new error list
constexpr uint32_t kScratchSize = 256;    // first capacity of a definition or tree listing

// Zero-filled memory stands in for construction: no constructor runs, so T must be a plain record
// for which all-zero is a valid start, with null pointers and counts of 0. Such records are
// released with qv_free, not delete.
template <class T> T *new_record()
{
    return static_cast<T *>(qv_alloc0(sizeof(T)));
}

}  // namespace

// ---- Errors -------------------------------------------------------------------------------

lo_error *init_lo_error()
{
    lo_error *errors = new_record<lo_error>();
    if (errors == nullptr)
        return nullptr;
    errors->messages = init_d_strings(kErrorListSize);
    if (errors->messages == nullptr) {
        qv_free(errors);
        return nullptr;
    }
    return errors;
}

void free_lo_error(lo_error *errors)
{
    if (errors == nullptr)
        return;
    rm_d_strings(errors->messages, 0);
    qv_free(errors);
}

// The count is what marks the list as empty. It must go back to 0 together with the strings, since
// add_lo_error writes at that index and get_lo_error uses it as its bound.
void clear_lo_error(lo_error *errors)
{
    if (errors == nullptr)
        return;
    clear_d_strings(errors->messages);
    errors->nb_errors = 0;
}

// Formats in printf style, so text that comes from outside belongs in an argument behind "%s" and
// not in format, where a percent sign would be read as a conversion. A null list is accepted,
// which lets callers without interest in messages pass null.
void add_lo_error(lo_error *errors, const char *format, ...)
{
    if (errors == nullptr || format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    d_string *message = init_vsprintf_d_string(format, args);
    va_end(args);
    if (message == nullptr)
        return;   // memory error already raised
    // Stored by index, so a cleared list overwrites its old slots.
    if (set_at_d_strings(errors->messages, errors->nb_errors, get_buff_d_string(message)))
        errors->nb_errors++;
    free_d_string(message);
}

uint32_t get_nb_errors_lo_error(const lo_error *errors)
{
    return errors == nullptr ? 0 : errors->nb_errors;
}

const char *get_lo_error(const lo_error *errors, uint32_t i)
{
    // Checked against nb_errors, the number of live messages; with two messages, indexes 0 and 1
    // are valid and 2 gives null.
    if (errors == nullptr || i >= errors->nb_errors)
        return nullptr;
    return get_at_d_strings(nullptr, errors->messages, i);
}

// ---- Requests -----------------------------------------------------------------------------

lo_request *init_lo_request()
{
    lo_request *request = new_record<lo_request>();
    if (request == nullptr)
        return nullptr;
    request->params = init_at_val();
    if (request->params == nullptr) {
        qv_free(request);
        return nullptr;
    }
    return request;
}

void free_lo_request(lo_request *request)
{
    if (request == nullptr)
        return;
    rm_at_val(request->params, 0);
    qv_free(request);
}

// Leaves the parameter list allocated, so the same request can be filled again without a new
// init_lo_request.
void clear_lo_request(lo_request *request)
{
    if (request == nullptr)
        return;
    request->type = 0;
    clear_at_val(request->params);
}

int32_t get_type_lo_request(const lo_request *request)
{
    return request == nullptr ? 0 : request->type;
}

void set_type_lo_request(lo_request *request, int32_t type)
{
    if (request != nullptr)
        request->type = type;
}

// Refuses a null value rather than storing it. An empty string is let through, and some requests
// give it a meaning of its own, such as the empty path of LO_DELETE_TERM.
int set_attribute_lo_request(lo_request *request, const char *name, const char *value)
{
    if (request == nullptr || name == nullptr || value == nullptr)
        return 0;
    return set_info_at_val(request->params, name, value);
}

const char *get_attribute_lo_request(const lo_request *request, const char *name)
{
    if (request == nullptr || name == nullptr)
        return nullptr;
    return get_info_value_at_val(name, request->params);
}

// Gives the request's own list, not a copy: it is released by free_lo_request, and changes made
// through it change the request.
at_val *get_params_lo_request(lo_request *request)
{
    return request == nullptr ? nullptr : request->params;
}

// ---- Responses ----------------------------------------------------------------------------

lo_response *init_lo_response()
{
    lo_response *response = new_record<lo_response>();
    if (response == nullptr)
        return nullptr;
    response->params = init_at_val();
    response->errors = init_lo_error();
    // Both parts are tried before either is tested, so one check covers every partial failure. The
    // zeroed record guarantees that each field is then null or owned, and free_lo_response
    // releases whatever was made.
    if (response->params == nullptr || response->errors == nullptr) {
        free_lo_response(response);
        return nullptr;
    }
    return response;
}

// Also serves init_lo_response for a half-built record. The error list belongs to the response, so
// a pointer from get_error_lo_response must not be used after this.
void free_lo_response(lo_response *response)
{
    if (response == nullptr)
        return;
    rm_at_val(response->params, 0);
    free_lo_error(response->errors);
    qv_free(response);
}

void clear_lo_response(lo_response *response)
{
    if (response == nullptr)
        return;
    response->type = 0;
    clear_at_val(response->params);
    clear_lo_error(response->errors);
}

// Replaces the destination entirely: type, parameters and messages. When it returns 0 the
// destination has already been cleared and may hold only part of the source.
int copy_lo_response(const lo_response *source, lo_response *destination)
{
    if (source == nullptr || destination == nullptr)
        return 0;
    // Without this test, copying a response onto itself would clear the source first and leave
    // nothing to copy.
    if (source == destination)
        return 1;
    clear_lo_response(destination);
    destination->type = source->type;
    if (!copy_at_val(source->params, destination->params))
        return 0;
    // Messages pass through "%s" because they are finished text: one containing "100%" must not be
    // formatted a second time.
    for (uint32_t i = 0; i < source->errors->nb_errors; i++)
        add_lo_error(destination->errors, "%s", get_lo_error(source->errors, i));
    // add_lo_error returns nothing, so a message lost on the way shows only in the count: three in
    // the source and two stored give 0.
    return destination->errors->nb_errors == source->errors->nb_errors;
}

// Does not clear the response first; process_request_lo_controller does that before calling, so
// that neither old parameters nor old messages mix with the copied request.
int copy_lo_request_to_lo_response(lo_response *response, const lo_request *request)
{
    if (response == nullptr || request == nullptr)
        return 0;
    response->type = request->type;
    return copy_at_val(request->params, response->params);
}

int set_attribute_lo_response(lo_response *response, const char *name, const char *value)
{
    if (response == nullptr || name == nullptr || value == nullptr)
        return 0;
    return set_info_at_val(response->params, name, value);
}

const char *get_attribute_lo_response(const lo_response *response, const char *name)
{
    if (response == nullptr || name == nullptr)
        return nullptr;
    return get_info_value_at_val(name, response->params);
}

int32_t get_type_lo_response(const lo_response *response)
{
    return response == nullptr ? 0 : response->type;
}

void set_type_lo_response(lo_response *response, int32_t type)
{
    if (response != nullptr)
        response->type = type;
}

at_val *get_params_lo_response(lo_response *response)
{
    return response == nullptr ? nullptr : response->params;
}

// The returned list stays owned by the response. Null for a null response can be passed straight
// on to add_lo_error, which ignores it.
lo_error *get_error_lo_response(lo_response *response)
{
    return response == nullptr ? nullptr : response->errors;
}

// ---- Controller ---------------------------------------------------------------------------

lo_controller *init_lo_controller()
{
    lo_controller *controller = new_record<lo_controller>();
    if (controller == nullptr)
        return nullptr;
    controller->model = init_lo_model();
    if (controller->model == nullptr) {
        qv_free(controller);
        return nullptr;
    }
    return controller;
}

// The controller owns its model, so pointers obtained from the model end here as well.
void free_lo_controller(lo_controller *controller)
{
    if (controller == nullptr)
        return;
    free_lo_model(controller->model);
    qv_free(controller);
}

void set_msg_queue_listener_lo_controller(lo_controller *controller, lo_listener listener)
{
    if (controller != nullptr)
        controller->listener = listener;
}

// Calls the listener directly and returns only when it is done. The response is lent for the call:
// progress messages are freed at the end of the compile sequence, and a request's response belongs
// to its caller.
void tell_msg_queue_listener_lo_controller(lo_controller *controller, lo_response *response)
{
    if (controller != nullptr && controller->listener != nullptr)
        controller->listener(response);
}

namespace {

// What the compile sequence came to: the configuration is written only when the request
// names a tokenizer or a concept set; without one the last compiled rule set stays in use.
struct compile_outcome {
    int configured;   // the rule configuration was written
    int compiled;     // ... and compiled
};

int announce_step_lo_controller(lo_controller *controller, lo_response *progress, int32_t step)
{
    if (progress == nullptr)
        return 0;   // no memory for the message: the compilation still goes on
    // One progress record serves all steps, so the previous step's text goes first. The type must
    // be set after this call, because clearing resets it to 0.
    clear_lo_response(progress);
    d_string *text = init_sprintf_d_string("Compile Step %d of %d is done.", step, LO_COMPILE_STEPS);
    if (text == nullptr)
        return 0;
    set_attribute_lo_response(progress, "COMPILE_MESSAGE", get_buff_d_string(text));
    free_d_string(text);
    set_type_lo_response(progress, LO_PROGRESS_MESSAGE);
    tell_msg_queue_listener_lo_controller(controller, progress);
    return 1;
}

// Writes the configuration, then compiles it, telling the listener between the steps. Progress
// uses a response of its own, so the answer being built for the request is untouched; its null,
// when memory runs out, is handled by announce_step_lo_controller.
compile_outcome compile_sequence_lo_controller(lo_controller *controller, const lo_request *request,
                                               lo_error *errors)
{
    // Both flags start at 0, so a skipped compilation reads as not compiled and the caller has to
    // look at configured to tell a skip from a failure.
    compile_outcome outcome = {0, 0};
    lo_response *progress = init_lo_response();
    announce_step_lo_controller(controller, progress, 1);
    outcome.configured = create_li_configuration_lo_model(controller->model,
                                                          get_attribute_lo_request(request, "TOKENIZER_NAME"),
                                                          get_attribute_lo_request(request, "CONCEPT_NAME"), errors);
    announce_step_lo_controller(controller, progress, 2);
    // With no new configuration there is nothing to compile, and the rule set on disk is left as
    // it is.
    if (outcome.configured)
        outcome.compiled = compile_project_lo_model(controller->model, errors);
    announce_step_lo_controller(controller, progress, 3);
    free_lo_response(progress);
    return outcome;
}

// A configuration that was written but did not compile leaves the previous rule set on
// disk: testing or comparing with it would report its old matches as this project's.
bool compile_failed(const compile_outcome &outcome)
{
    return outcome.configured && !outcome.compiled;
}

bool is_empty(const char *text)
{
    return text == nullptr || *text == '\0';
}

// The one handler that tells the listener itself: process_request_lo_controller tells it again on
// return, so a new project produces two messages. Messages from creating the project travel in the
// first, since the response is cleared in between.
int new_project_lo_controller(lo_response *response, lo_controller *controller, const lo_request *request)
{
    const char *name = get_attribute_lo_request(request, "PROJ_NAME");
    int result = new_project_lo_model(controller->model, name, get_attribute_lo_request(request, "PROJ_DIR"),
                                      get_attribute_lo_request(request, "LANG"), response->errors);
    // The front end first sees its own request (with any messages), then the answer.
    tell_msg_queue_listener_lo_controller(controller, response);
    clear_lo_response(response);
    if (result && name != nullptr) {
        set_type_lo_response(response, LO_RESPONSE_NEW_PROJECT);
        set_attribute_lo_response(response, "TERM_NAME", name);
        // Gives the new project its first term, named like the project. The null path asks for no
        // place in the tree, unlike LO_NEW_TERM, which insists on one. A failure here adds its
        // messages to the answer but leaves the result at 1.
        new_term_lo_model(controller->model, name, nullptr, response->errors);
    }
    return result;
}

int open_project_lo_controller(lo_response *response, lo_controller *controller, const lo_request *request)
{
    int result = open_project_lo_model(controller->model, get_attribute_lo_request(request, "PROJ_NAME"),
                                       get_attribute_lo_request(request, "PROJ_DIR"),
                                       get_attribute_lo_request(request, "LANG"), response->errors);
    // Looked up whatever the result was, so TREE_PATH depends on a tree being there and not on the
    // open having succeeded.
    gtree *tree = get_top_node_lo_model(controller->model);
    if (tree != nullptr) {
        d_string *listing = init_d_string(kScratchSize);
        if (listing != nullptr) {
            // The printed text is handed over before the listing is freed, and the order matters
            // because print_gtree is given that buffer to print into.
            set_attribute_lo_response(response, "TREE_PATH", print_gtree(listing, tree));
            free_d_string(listing);
        }
    }
    return result;
}

// TERM_DEF is set only on success. On failure the response keeps what it copied from the request,
// plus the messages added by the model.
int get_term_def_lo_controller(lo_response *response, lo_controller *controller, const char *name)
{
    std::string definition;
    int result = get_term_def_lo_model(&definition, controller->model, name, response->errors);
    if (result)
        set_attribute_lo_response(response, "TERM_DEF", definition.c_str());
    return result;
}

// Relies on process_request_lo_controller for non-null arguments and for a response already
// holding the copied request. Handlers add attributes to that copy. The result counts as zero or
// non-zero only; the caller turns it into 0 or 1.
int dispatch_lo_controller(lo_response *response, lo_controller *controller, const lo_request *request)
{
    lo_model *model = controller->model;
    lo_error *errors = response->errors;
    auto attribute = [request](const char *name) { return get_attribute_lo_request(request, name); };

    switch (request->type) {
    case LO_NEW_PROJECT:
        return new_project_lo_controller(response, controller, request);
    case LO_OPEN_PROJECT:
        return open_project_lo_controller(response, controller, request);
    case LO_NEW_TERM: {
        const char *name = attribute("TERM_NAME"), *path = attribute("TERM_TREE_PATH");
        // The null tests come first in the chain, so the model is not called with a missing
        // attribute. The request then fails with 0 and no message.
        return name != nullptr && path != nullptr && new_term_lo_model(model, name, path, errors);
    }
    case LO_DELETE_TERM: {
        const char *name = attribute("TERM_NAME"), *path = attribute("TERM_TREE_PATH");
        if (name == nullptr || path == nullptr)
            return 0;
        return del_term_lo_model(model, name, *path == '\0' ? nullptr : path, errors);   // "": everywhere
    }
    case LO_SET_TERM_DEF: {
        const char *name = attribute("TERM_NAME"), *definition = attribute("TERM_DEF");
        return name != nullptr && definition != nullptr && set_term_def_lo_model(model, name, definition, errors);
    }
    case LO_GET_TERM_DEF: {
        const char *name = attribute("TERM_NAME");
        return name != nullptr && get_term_def_lo_controller(response, controller, name);
    }
    case LO_SAVE_PROJECT:
        return save_project_lo_model(model, errors);
    case LO_COMPILE: {
        compile_outcome outcome = compile_sequence_lo_controller(controller, request, errors);
        // Stricter than testing or comparing: a compile request that wrote no configuration gives
        // 0, even if an older rule set exists.
        return outcome.configured && outcome.compiled;
    }
    case LO_TEST_DOCUMENT: {
        const char *file_name = attribute("TEST_DOCUMENT_FILENAME"), *content = attribute("TEST_DOCUMENT_CONTENT");
        // Tested before compiling, so an incomplete request costs no compilation and sends no
        // progress messages.
        if (file_name == nullptr || content == nullptr)
            return 0;
        // Goes on when no configuration was written, so a test request without tokenizer and
        // concept runs against the rule set compiled earlier.
        if (compile_failed(compile_sequence_lo_controller(controller, request, errors)))
            return 0;
        return test_document_lo_model(response, model, file_name, content);
    }
    case LO_NEW_CORPUS:
        return new_corpus_lo_model(model, attribute("CORPUS_NAME"), attribute("CORPUS_DIR"), errors);
    case LO_NEW_REFERENCE:
        return new_reference_lo_model(model, attribute("REFERENCE_NAME"), attribute("REFERENCE_FILENAME"), errors);
    case LO_GET_REFERENCE_DEF:
        return get_reference_def_lo_model(response, model, attribute("REFERENCE_NAME"));
    case LO_SET_CORPUS_DEF:
        // The call yields no result to pass on, so this request reports 1 in every case.
        set_corpus_def_lo_model(model, attribute("CORPUS_DOCUMENT_FOLDER"), attribute("CORPUS_DOCUMENT_TYPE"));
        return 1;
    case LO_SAVE_CORPUS:
        return save_corpus_lo_model(model, errors);
    case LO_OPEN_CORPUS:
        return open_corpus_lo_model(response, model, attribute("CORPUS_NAME"), attribute("CORPUS_DIR"));
    case LO_DELETE_REFERENCE: {
        const char *name = attribute("REFERENCE_NAME");
        return name != nullptr && del_reference_lo_model(model, name, errors);
    }
    case LO_GET_CORPUS_DEF:
        return get_corpus_def_lo_model(response, model);
    case LO_COMPARE:
        // A named target reference skips compilation altogether, as the left side of the && is
        // then false. Only a missing or empty one leads to the compile sequence, and a failed
        // compilation ends the comparison.
        if (is_empty(attribute("TARGET_REFERENCE")) &&
            compile_failed(compile_sequence_lo_controller(controller, request, errors)))
            return 0;
        return compare_reference_lo_model(response, model, request);
    default:
        return 0;   // no operation: the response stays the copy of the request
    }
}

}  // namespace

// The entry point for a numbered request: resets the response, copies the request into it,
// dispatches, then tells the listener. The response should be a record separate from anything the
// caller still needs, since its earlier content is lost.
int process_request_lo_controller(lo_response *response, lo_controller *controller, const lo_request *request)
{
    if (response == nullptr || controller == nullptr || request == nullptr)
        return 0;
    // Must precede the copy, which does not clear by itself; a reused response would otherwise
    // carry messages from the previous request.
    clear_lo_response(response);
    if (!copy_lo_request_to_lo_response(response, request))
        return 0;   // memory error already raised
    int result = dispatch_lo_controller(response, controller, request) ? 1 : 0;
    // Told on success and failure alike, and before returning, so the listener sees the response
    // ahead of the caller. A request that could not be copied returns earlier and is not
    // announced.
    tell_msg_queue_listener_lo_controller(controller, response);
    return result;
}

// ---- Term types --------------------------------------------------------------------------

int32_t get_term_type_by_string_lo_controller(const char *name)
{
    if (name == nullptr)
        return LO_TERM_NONE;
    if (std::strcmp(name, "NODE") == 0)
        return LO_TERM_NODE;
    if (std::strcmp(name, "CONCEPT") == 0)
        return LO_TERM_CONCEPT;
    if (std::strcmp(name, "PREDICATE") == 0)
        return LO_TERM_PREDICATE;
    return LO_TERM_NONE;
}
