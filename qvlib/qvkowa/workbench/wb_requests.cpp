// The workbench's request layer: error lists, requests, responses and the controller that
// dispatches numbered requests to the model and tells the front end through its listener.
#include "qvkowa/workbench/wb_requests.h"

#include <cstdarg>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "zade/at_val.h"

namespace {

constexpr uint32_t kErrorListSize = 10;   // first capacity of a new error list
constexpr uint32_t kScratchSize = 256;    // first capacity of a definition or tree listing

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

void clear_lo_error(lo_error *errors)
{
    if (errors == nullptr)
        return;
    clear_d_strings(errors->messages);
    errors->nb_errors = 0;
}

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
    if (response->params == nullptr || response->errors == nullptr) {
        free_lo_response(response);
        return nullptr;
    }
    return response;
}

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

int copy_lo_response(const lo_response *source, lo_response *destination)
{
    if (source == nullptr || destination == nullptr)
        return 0;
    if (source == destination)
        return 1;
    clear_lo_response(destination);
    destination->type = source->type;
    if (!copy_at_val(source->params, destination->params))
        return 0;
    for (uint32_t i = 0; i < source->errors->nb_errors; i++)
        add_lo_error(destination->errors, "%s", get_lo_error(source->errors, i));
    return destination->errors->nb_errors == source->errors->nb_errors;
}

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

lo_error *get_error_lo_response(lo_response *response)
{
    return response == nullptr ? nullptr : response->errors;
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
