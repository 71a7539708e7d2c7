// The unit-calculation service's reply line as the QA client turns it into a result: any
// line, whatever it holds, gives exactly one answer whose text is that line.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/client/qa_client.h"
#include "qvix/client/qa_client_result.h"
#include "qvstd/d_string.h"

QV_FUZZ_TARGET(qa_brosk_reply)
{
    qv_fuzz::quiet_errors();
    std::string line(reinterpret_cast<const char *>(data), size);
    // What the client's line reader can hand over: no LF, no NUL.
    line = line.substr(0, line.find_first_of(std::string("\n\0", 2)));
    d_string *raw = init_d_string(100);
    qa_client_result *result = init_qa_client_result();
    if (raw == nullptr || result == nullptr)
        abort();
    get_brosk_raw_result_qa_client(line.c_str(), raw);
    const int status = parse_qa_client_result(result, get_buff_d_string(raw));
    const char *text = get_answer_text_qa_client_result(result, 0);   // null for the empty text
    if (status != 0 ||
        get_number_of_answers_qa_client_result(result) != 1 ||
        line != (text == nullptr ? "" : text) ||
        get_answer_number_of_docs_qa_client_result(result, 0) != 1)
        abort();
    free_qa_client_result(result);
    free_d_string(raw);
    return 0;
}

QV_FUZZ_SEEDS(qa_brosk_reply)
{
    // Reply lines the service gives, as the client would read them.
    sink.add("16.0934 km");
    sink.add("5");
    sink.add("ANSWER 2\rEND_ANSWER\r");
    sink.add("NB_ANSWERS 0 0");
}
