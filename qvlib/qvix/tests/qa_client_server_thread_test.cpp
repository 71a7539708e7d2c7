// The rux QA client against the QA server on loopback: the request it sends is the one the
// server's callback sees, and the callback's result is the one the client reads back.
#include <gtest/gtest.h>

#include <cstring>

#include "qvix/client/qa_client.h"
#include "qvix/client/qa_client_request.h"
#include "qvix/client/qa_client_result.h"
#include "qvix/client/qa_server.h"
#include "qvstd/d_string.h"

namespace {

const char kLang[] = "fr\\en \"x\"\nnext";   // every escape of a parameter value

// Answers with the question it got, the first field as the answer info, and one document
// numbered by the answer range's end.
int echo_callback(qa_server_thread *, qa_client_request *request, qa_client_result *result)
{
    uint32_t from = 0, to = 0;
    get_answer_range_qa_client_request(request, &from, &to);
    const int32_t a = add_answer_qa_client_result(result, get_question_qa_client_request(request), 8);
    const char *field = get_field_qa_client_request(request, 0);
    set_answer_info_qa_client_result(result, static_cast<uint32_t>(a), field == nullptr ? "" : field);
    const char *lang = get_parameter_value_by_name_qa_client_request(request, "lang");
    const bool same = lang != nullptr && strcmp(lang, kLang) == 0;
    add_doc_to_answer_qa_client_result(result, static_cast<uint32_t>(a), to, 3, same ? "LANG=same\n" : "LANG=changed\n");
    return 0;
}

}  // namespace

TEST(QaClientServer, RuxClientRoundTripsThroughTheQaServer)
{
    qa_server *server = init_qa_server();
    set_port_qa_server(server, 0);
    set_query_callback_qa_server(server, echo_callback);
    add_thread_qa_server(server);
    ASSERT_EQ(start_qa_server(server), 0);

    qa_client *client = init_rux_qa_client("127.0.0.1", get_port_qa_server(server));
    set_timeout_rux_qa_client(client, 5000000);
    qa_client_request *request = init_qa_client_request();
    set_question_qa_client_request(request, "who wrote {this} \"book\"?");
    set_answer_range_qa_client_request(request, 0, 6);
    add_field_qa_client_request(request, "title");
    add_parameter_qa_client_request(request, "lang", kLang);
    qa_client_result *result = init_qa_client_result();
    EXPECT_EQ(query_qa_client(client, request, result), 0);
    ASSERT_EQ(get_number_of_answers_qa_client_result(result), 1u);
    EXPECT_STREQ(get_answer_text_qa_client_result(result, 0), "who wrote {this} \"book\"?");
    EXPECT_EQ(get_answer_relevancy_qa_client_result(result, 0), 8u);
    ASSERT_EQ(get_answer_number_of_docs_qa_client_result(result, 0), 1u);
    EXPECT_EQ(get_answer_doc_id_qa_client_result(result, 0, 0), 6u);
    d_string *value = init_d_string(16);
    EXPECT_EQ(get_answer_doc_info_field_value_by_name_qa_client_result(result, 0, 0, "LANG", value), 0);
    EXPECT_STREQ(get_buff_d_string(value), "same");
    free_d_string(value);

    stop_qa_server(server);
    wait_until_finished_qa_server(server);
    free_qa_server(server);
    free_qa_client_result(result);
    free_qa_client_request(request);
    free_qa_client(client);
}
