// qa_client_request: accessors and the QASEARCH line, writer and reader.
#include "qvix/client/qa_client_request.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/at_val.h"

namespace {

bool has_line_end(const char *text, const char *breaks = "\r\n")
{
    return text != nullptr && std::strpbrk(text, breaks) != nullptr;
}

bool refuse(const char *operation)
{
    QV_RAISE(QV_ERR_WARNING, "%s: a request value holds a line end", operation);
    return true;
}

// Characters that end a field name on reading, or a parameter name in the reader's check of
// the parameters: a name holding one would read back as other fields or parameters.
constexpr const char kFieldBreaks[] = " \t\v\f,\"";
constexpr const char kNameBreaks[] = " \t\v\f=\"\\";

bool refuse_name(const char *operation)
{
    QV_RAISE(QV_ERR_WARNING, "%s: a request name holds a character the line cannot carry", operation);
    return true;
}

// Whether the backslashes right before p (not before first) are an even run, so that the
// quote at p is not escaped.
bool unescaped(const char *p, const char *first)
{
    size_t run = 0;
    while (p - static_cast<std::ptrdiff_t>(run) > first && p[-1 - static_cast<std::ptrdiff_t>(run)] == '\\')
        ++run;
    return run % 2 == 0;
}

// The "}" before the parameters of a line as the writer gives it, found from the end:
// "ENDRQ" (a newline may follow), and before it name="value" pairs each followed by a
// blank, back to the "}" and blank before the first pair. Null when the line does not end
// that way. Reading from the end, each step is fixed: a closing quote is unescaped, the
// opening one is the first unescaped quote before it and follows "=", and a name holds no
// blank, so the search is linear and no "}" inside a value can be taken.
const char *close_before_parameters(const char *first, const char *end)
{
    if (end > first && end[-1] == '\n')
        --end;
    if (end - first < 7 || std::memcmp(end - 5, "ENDRQ", 5) != 0 || end[-6] != ' ')
        return nullptr;
    const char *p = end - 7;   // before the blank before ENDRQ
    for (;;) {
        if (*p == '}')
            return p;
        if (*p != '"' || !unescaped(p, first))
            return nullptr;
        const char *q = p;
        do {
            if (q == first)
                return nullptr;
            --q;
        } while (*q != '"' || !unescaped(q, first));
        if (q == first || q[-1] != '=')
            return nullptr;
        const char *name = q - 1;
        while (name > first && std::strchr(kNameBreaks, name[-1]) == nullptr)
            --name;
        if (name - first < 2 || name[-1] != ' ')
            return nullptr;
        p = name - 2;
    }
}

// Where the question ends. It may itself hold "}", hence the last "}" of the line; but a
// "}" inside a parameter value is not the end, or the value would be read into the
// question and its text as further parameters. So in a line the writer gave, the "}"
// before its parameters; in any other line the last "}".
const char *question_end(const char *open, const char *end)
{
    if (const char *close = close_before_parameters(open, end))
        return close;
    for (const char *c = end; c > open;)
        if (*--c == '}')
            return c;
    return nullptr;
}

void reset(qa_client_request *request)
{
    request->from_a = 0;
    request->to_a = QA_REQUEST_DEFAULT_TO_A;
    request->from_d = 0;
    request->to_d = QA_REQUEST_DEFAULT_TO_D;
    request->fields.clear();
    request->question.clear();
}

void append_escaped(std::string &out, const char *value)
{
    for (const char *p = value; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '"')
            out += '\\';
        if (*p == '\n')
            out += "\\n";
        else
            out += *p;
    }
}

}  // namespace

qa_client_request *init_qa_client_request()
{
    auto *request = new (std::nothrow) qa_client_request;
    if (request == nullptr)
        return nullptr;
    request->parameters = init_at_val();
    if (request->parameters == nullptr) {
        delete request;
        return nullptr;
    }
    reset(request);
    return request;
}

void clear_qa_client_request(qa_client_request *request)
{
    if (request == nullptr)
        return;
    reset(request);
    clear_at_val(request->parameters);
}

void free_qa_client_request(qa_client_request *request)
{
    if (request == nullptr)
        return;
    rm_at_val(request->parameters, request->parameters->owner);
    delete request;
}

int copy_qa_client_request(const qa_client_request *source, qa_client_request *target)
{
    if (source == target)
        return 1;
    target->from_a = source->from_a;
    target->to_a = source->to_a;
    target->from_d = source->from_d;
    target->to_d = source->to_d;
    target->fields = source->fields;
    target->question = source->question;
    return copy_at_val(source->parameters, target->parameters);
}

int set_question_qa_client_request(qa_client_request *request, const char *question)
{
    if (has_line_end(question) && refuse("set_question_qa_client_request"))
        return 0;
    request->question = question != nullptr ? question : "";
    return 1;
}

const char *get_question_qa_client_request(const qa_client_request *request)
{
    return request->question.c_str();
}

void set_answer_range_qa_client_request(qa_client_request *request, uint32_t from, uint32_t to)
{
    request->from_a = from;
    request->to_a = to;
}

void get_answer_range_qa_client_request(const qa_client_request *request, uint32_t *from, uint32_t *to)
{
    if (from != nullptr)
        *from = request->from_a;
    if (to != nullptr)
        *to = request->to_a;
}

void set_doc_range_qa_client_request(qa_client_request *request, uint32_t from, uint32_t to)
{
    request->from_d = from;
    request->to_d = to;
}

void get_doc_range_qa_client_request(const qa_client_request *request, uint32_t *from, uint32_t *to)
{
    if (from != nullptr)
        *from = request->from_d;
    if (to != nullptr)
        *to = request->to_d;
}

int add_field_qa_client_request(qa_client_request *request, const char *field)
{
    if (field == nullptr || (has_line_end(field) && refuse("add_field_qa_client_request")) ||
        (std::strpbrk(field, kFieldBreaks) != nullptr && refuse_name("add_field_qa_client_request")))
        return 0;
    request->fields.emplace_back(field);
    return 1;
}

const char *get_field_qa_client_request(const qa_client_request *request, uint32_t n)
{
    return n < request->fields.size() ? request->fields[n].c_str() : nullptr;
}

uint32_t get_number_of_fields_qa_client_request(const qa_client_request *request)
{
    return static_cast<uint32_t>(request->fields.size());
}

int add_parameter_qa_client_request(qa_client_request *request, const char *name, const char *value)
{
    if (name == nullptr || value == nullptr)
        return 0;
    // A newline in a value travels escaped; a CR has no escape the reader knows.
    if ((has_line_end(name) || has_line_end(value, "\r")) && refuse("add_parameter_qa_client_request"))
        return 0;
    if (std::strpbrk(name, kNameBreaks) != nullptr && refuse_name("add_parameter_qa_client_request"))
        return 0;
    return set_info_at_val(request->parameters, name, value);
}

const char *get_parameter_value_by_name_qa_client_request(const qa_client_request *request, const char *name)
{
    return name != nullptr ? get_info_value_at_val(name, request->parameters) : nullptr;
}

at_val *get_parameters_qa_client_request(const qa_client_request *request)
{
    return request->parameters;
}

int get_raw_qa_client_request(const qa_client_request *request, d_string *out)
{
    clear_d_string(out);
    // Records filled directly or by the reader still go through the line check.
    bool unsafe = has_line_end(request->question.c_str());
    bool bad_name = false;
    for (const std::string &f : request->fields) {
        unsafe = unsafe || has_line_end(f.c_str());
        bad_name = bad_name || std::strpbrk(f.c_str(), kFieldBreaks) != nullptr;
    }
    std::string line;
    char head[160];
    std::snprintf(head, sizeof head, "QASEARCH FROM_A=%u TO_A=%u FROM_D=%u TO_D=%u FIELDS=", request->from_a,
                  request->to_a, request->from_d, request->to_d);
    line = head;
    if (request->fields.empty())
        line += "\"tqx_body\"";
    for (size_t i = 0; i < request->fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += '"' + request->fields[i] + '"';
    }
    line += " QUERY={" + request->question + "} ";
    const uint32_t n = nb_attributes_at_val(request->parameters);
    for (uint32_t i = 0; i < n; ++i) {
        const char *name = get_attribute_at_val(request->parameters, i);
        if (name == nullptr)
            continue;
        const char *value = get_info_value_at_val(name, request->parameters);
        if (value == nullptr)
            continue;
        unsafe = unsafe || has_line_end(name) || has_line_end(value, "\r");
        bad_name = bad_name || std::strpbrk(name, kNameBreaks) != nullptr;
        line += name;
        line += "=\"";
        append_escaped(line, value);
        line += "\" ";
    }
    line += "ENDRQ\n";
    if (unsafe && refuse("get_raw_qa_client_request"))
        return 0;
    if (bad_name && refuse_name("get_raw_qa_client_request"))
        return 0;
    return strcpy_d_string(out, line.c_str());
}

int parse_qa_client_request(qa_client_request *request, const char *line)
{
    clear_qa_client_request(request);
    if (line == nullptr || *line == '\0')
        return 1;
    unsigned fa = 0, ta = 0, fd = 0, td = 0;
    int used = 0;
    if (std::sscanf(line, "QASEARCH FROM_A=%u TO_A=%u FROM_D=%u TO_D=%u %n", &fa, &ta, &fd, &td, &used) < 4)
        return -1;
    set_answer_range_qa_client_request(request, fa, ta);
    set_doc_range_qa_client_request(request, fd, td);
    const char *end = line + std::strlen(line);
    auto skip = [end](const char *p, size_t k) { return static_cast<size_t>(end - p) < k ? end : p + k; };

    const char *p = skip(line + used, 7);   // "FIELDS="
    std::string field;
    for (; p < end && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r' && *p != '\v' && *p != '\f'; ++p) {
        if (*p == ',') {
            if (!field.empty())
                request->fields.push_back(field);
            field.clear();
        } else if (*p != '"') {
            field += *p;
        }
    }
    if (!field.empty())
        request->fields.push_back(field);

    const char *open = std::strstr(p, "QUERY={");
    if (open == nullptr)
        return 0;
    open += 7;
    const char *close = question_end(open, end);
    if (close == nullptr)
        return 0;
    request->question.assign(open, close);

    p = skip(close, 2);   // "} "
    while (p < end && std::strcmp(p, "ENDRQ") != 0 && std::strcmp(p, "ENDRQ\n") != 0) {
        const char *eq = std::strchr(p, '=');
        if (eq == nullptr)
            break;
        std::string name(p, eq);
        p = skip(eq, 2);   // '=' and the opening quote
        std::string value;
        while (p < end && *p != '"') {
            if (*p == '\\' && p + 1 < end) {
                const char c = p[1];
                if (c == 'n')
                    value += '\n';
                else if (c == '\\' || c == '"')
                    value += c;
                else
                    value += '\\';
                p += 2;
            } else {
                value += *p++;
            }
        }
        set_info_at_val(request->parameters, name.c_str(), value.c_str());
        p = skip(p, 2);   // the closing quote and the blank
    }
    return 0;
}
