// The QA server's log form of outside request lines: any line and any list of secret names
// redact without fault, redacting twice changes nothing more, and no names leave the line
// as it came.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvix/client/qa_client_request.h"
#include "qvix/client/qa_server.h"
#include "qvstd/d_string.h"

QV_FUZZ_TARGET(qa_server_log_line)
{
    qv_fuzz::quiet_errors();
    // The names run to the first newline, the line is the rest (up to a NUL, as it reaches
    // the log).
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t cut = input.find('\n');
    const std::string names = cut == std::string::npos ? std::string() : input.substr(0, cut);
    const std::string line = cut == std::string::npos ? input : input.substr(cut + 1);
    d_string *once = init_d_string(64);
    d_string *twice = init_d_string(64);
    redact_line_qa_server(line.c_str(), names.c_str(), once);
    redact_line_qa_server(get_buff_d_string(once), names.c_str(), twice);
    if (std::strcmp(get_buff_d_string(once), get_buff_d_string(twice)) != 0)
        abort();
    redact_line_qa_server(line.c_str(), "", once);
    if (std::strcmp(get_buff_d_string(once), line.c_str()) != 0)
        abort();
    free_d_string(once);
    free_d_string(twice);
    return 0;
}

QV_FUZZ_SEEDS(qa_server_log_line)
{
    qa_client_request *request = init_qa_client_request();
    d_string *line = init_d_string(128);
    set_question_qa_client_request(request, "who } wrote \"it\"");
    add_parameter_qa_client_request(request, "password", "a\"b\\c}d");
    add_parameter_qa_client_request(request, "user", "bob");
    if (get_raw_qa_client_request(request, line) == 1)
        sink.add(std::string("password,user\n") + get_buff_d_string(line));
    sink.add("token\nQASEARCH FROM_A=0 TO_A=9 FROM_D=0 TO_D=2 FIELDS=\"tqx_body\" QUERY={q} token=\"x\\");
    free_d_string(line);
    free_qa_client_request(request);
}
