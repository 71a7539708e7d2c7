// qa_tis_reply: reads a question router's answer listing into a QA result, one line at a
// time, so the client stops reading once the last announced answer ended. Line forms, in
// the order they are tested: ANSWER_RESULTS..., NB_ANSWERS n t, ANSWER..., "STR = text",
// "REL = n", "NB_DOCS = n t", "DOC n", "ID = n", "DOC_REL = n", END_DOC, END_ANSWER,
// END_RESULTS, and any other "name = value" line, kept as the document info line name=value.
// Lines about an answer or document that was never opened are dropped. Documents are kept
// in the order of their first DOC line; the router's document numbers are not stored.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct qa_client_result;

struct qa_tis_document {
    uint32_t id = 0;
    uint32_t relevance = 0;
    std::string info;
};

struct qa_tis_answer {
    std::string text;
    uint32_t relevance = 0;
    std::vector<qa_tis_document> documents;
    std::map<uint32_t, size_t> by_number;   // the router's DOC number -> position
};

struct qa_tis_reply {
    uint32_t announced = 0;   // NB_ANSWERS' first number
    uint32_t total = 0;
    bool complete = false;    // END_ANSWER closed the last announced answer
    std::vector<qa_tis_answer> answers;
    qa_tis_document *current = nullptr;   // the document the last DOC line opened
    std::string accumulator;
};

// One line without its line end; an empty line is skipped. Returns 1 when the reply is
// complete and reading should stop, else 0.
int add_line_qa_tis_reply(qa_tis_reply *reply, const char *line);
// Every line of a text in turn, until the reply completes.
void add_text_qa_tis_reply(qa_tis_reply *reply, const char *text);
// Clears the result and fills it: 0 when the reply completed or held an answer, else -1.
int fill_result_qa_tis_reply(const qa_tis_reply *reply, qa_client_result *result);
