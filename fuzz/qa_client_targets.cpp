// The QA request line and the raw QA result as a QA server or client receives them: the
// readers stop at the end of the text, and what they read writes out again as one line or a
// result that reads back.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvix/client/qa_client_request.h"
#include "qvix/client/qa_client_result.h"
#include "qvstd/d_string.h"

QV_FUZZ_TARGET(qa_client_request_line)
{
    qv_fuzz::quiet_errors();
    // The parser gets c_str(), so the input ends at its first NUL: the bytes "ab\0cd" are parsed
    // as "ab".
    const std::string line(reinterpret_cast<const char *>(data), size);
    qa_client_request *request = init_qa_client_request();
    d_string *out = init_d_string(100);
    // Parsing reports success as 0 but writing as 1. A line that fails either step is simply
    // dropped, with nothing further checked.
    if (parse_qa_client_request(request, line.c_str()) == 0 && get_raw_qa_client_request(request, out) == 1) {
        // A line the writer gives is one line and reads back as the same request, a "}"
        // inside a parameter value included.
        const std::string first = get_buff_d_string(out);
        // The first LF has to be the last character: "ab\n" gives 2 on both sides, while "a\nb\n"
        // gives 1 against 3 and aborts.
        if (first.find('\n') != first.size() - 1)
            abort();
        qa_client_request *again = init_qa_client_request();
        // first is a copy, so out can be reused here. The comparison holds only if the writer
        // replaces the old text in out instead of appending to it.
        if (parse_qa_client_request(again, first.c_str()) != 0 || get_raw_qa_client_request(again, out) != 1 ||
            first != get_buff_d_string(out))
            abort();
        free_qa_client_request(again);
    }
    free_d_string(out);
    free_qa_client_request(request);
    return 0;
}

QV_FUZZ_SEEDS(qa_client_request_line)
{
    qa_client_request *request = init_qa_client_request();
    d_string *out = init_d_string(100);
    set_question_qa_client_request(request, "capital of {France}?");
    get_raw_qa_client_request(request, out);
    sink.add(get_buff_d_string(out));
    set_answer_range_qa_client_request(request, 2, 5);
    add_field_qa_client_request(request, "title");
    add_field_qa_client_request(request, "body");
    // The value holds quotes, a backslash and a real LF, which the writer must escape to keep the
    // request on one line.
    add_parameter_qa_client_request(request, "lang", "say \"en\"\\\nnext");
    add_parameter_qa_client_request(request, "empty", "");
    // This value imitates the end of a parameter list followed by another parameter, so a reader
    // that stops at the first brace would split it.
    add_parameter_qa_client_request(request, "brace", "} next=\"x\" }");
    get_raw_qa_client_request(request, out);
    sink.add(get_buff_d_string(out));
    free_d_string(out);
    free_qa_client_request(request);
}

QV_FUZZ_TARGET(qa_client_result_raw)
{
    qv_fuzz::quiet_errors();
    const std::string text(reinterpret_cast<const char *>(data), size);
    qa_client_result *result = init_qa_client_result();
    d_string *out = init_d_string(100);
    // The status is ignored on purpose: the checks and writers below must also cope with what a
    // failed parse leaves in the result.
    parse_qa_client_result(result, text.c_str());
    // A total above the number of answers held is accepted; only a smaller one aborts.
    if (get_total_number_of_answers_qa_client_result(result) < get_number_of_answers_qa_client_result(result))
        abort();
    get_raw_qa_client_result(result, out);
    qa_client_result *again = init_qa_client_result();
    // Just the parse status is tested, not equal content, and a result without answers is exempt.
    // This must come before the XML calls, which write to out again.
    if (get_number_of_answers_qa_client_result(result) > 0 && parse_qa_client_result(again, get_buff_d_string(out)) != 0)
        abort();
    sort_qa_client_result(result, nullptr);
    get_xml_qa_client_result(out, result);
    get_xml_simple_qa_client_result(out, result);
    free_qa_client_result(again);
    free_d_string(out);
    free_qa_client_result(result);
    return 0;
}

QV_FUZZ_SEEDS(qa_client_result_raw)
{
    qa_client_result *result = init_qa_client_result();
    d_string *out = init_d_string(100);
    get_raw_qa_client_result(result, out);
    sink.add(get_buff_d_string(out));
    add_answer_qa_client_result(result, "Paris", 6);
    set_answer_info_qa_client_result(result, 0, "type=city\n");
    add_doc_to_answer_qa_client_result(result, 0, 4, 3, "URL=http://a\nCONTEXT=in Paris\n");
    add_doc_to_answer_qa_client_result(result, 0, 5, 2, "source=web\n");
    // This second answer gets no documents, so the seed covers answers both with and without them.
    add_answer_qa_client_result(result, "Lyon", 2);
    get_raw_qa_client_result(result, out);
    sink.add(get_buff_d_string(out));
    get_raw_range_qa_client_result(result, 0, 0, 1, 1, out);
    sink.add(get_buff_d_string(out));
    free_d_string(out);
    free_qa_client_result(result);
}
