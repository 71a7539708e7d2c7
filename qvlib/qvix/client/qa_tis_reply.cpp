// The question router's answer listing, line by line.
#include "qvix/client/qa_tis_reply.h"

#include <cstdio>
#include <cstring>

#include "qvix/client/qa_client_result.h"

namespace {

// strncmp stops at the terminator, so a line shorter than head compares unequal and needs no
// length check.
bool begins(const char *line, const char *head) { return strncmp(line, head, strlen(head)) == 0; }

// The sscanf forms of the listing, anchored at the line start.
bool scan_one(const char *line, const char *format, uint32_t *value) { return sscanf(line, format, value) >= 1; }

// The pointer aims into the answers vector and holds only until the next answer is appended.
qa_tis_answer *last_answer(qa_tis_reply *reply) { return reply->answers.empty() ? nullptr : &reply->answers.back(); }

}  // namespace

int add_line_qa_tis_reply(qa_tis_reply *reply, const char *raw)
{
    if (reply == nullptr || raw == nullptr)
        return 0;
    std::string text(raw);
    while (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (text.empty())
        return 0;
    const char *line = text.c_str();
    // Taken before an ANSWER line can append and move the answers; that branch returns without
    // using it.
    qa_tis_answer *answer = last_answer(reply);
    uint32_t first = 0, second = 0;
    // Must come before the ANSWER test, whose prefix this line also carries: the heading would
    // otherwise open an empty answer.
    if (begins(line, "ANSWER_RESULTS"))
        return 0;
    // One number is enough: "NB_ANSWERS 3" sets announced to 3 and leaves total at 0.
    if (sscanf(line, "NB_ANSWERS %u %u", &first, &second) >= 1) {
        reply->announced = first;
        reply->total = second;
        return 0;
    }
    if (begins(line, "ANSWER")) {
        reply->answers.emplace_back();
        // Until the new answer gets a DOC line, ID, DOC_REL and END_DOC lines have no document and
        // are dropped.
        reply->current = nullptr;
        return 0;
    }
    if (begins(line, "STR = ")) {
        if (answer != nullptr)
            answer->text = line + 6;
        return 0;
    }
    if (scan_one(line, "REL = %u", &first)) {
        if (answer != nullptr)
            answer->relevance = first;
        return 0;
    }
    if (sscanf(line, "NB_DOCS = %u %u", &first, &second) >= 1)
        return 0;   // the documents listed are what counts; see the header
    if (scan_one(line, "DOC %u", &first)) {
        // Info lines gather for one document at a time; without this the previous document's lines
        // would leak into the next.
        reply->accumulator.clear();
        reply->current = nullptr;
        if (answer != nullptr) {
            // A repeated number reopens its document instead of adding one: DOC 7, DOC 3, DOC 7
            // selects positions 0, 1 and 0 again.
            const auto found = answer->by_number.find(first);
            if (found == answer->by_number.end()) {
                // The size before the append is the position the new document takes.
                answer->by_number.emplace(first, answer->documents.size());
                answer->documents.emplace_back();
                reply->current = &answer->documents.back();
            } else {
                reply->current = &answer->documents[found->second];
            }
        }
        return 0;
    }
    if (scan_one(line, "ID = %u", &first)) {
        if (reply->current != nullptr)
            reply->current->id = first;
        return 0;
    }
    if (scan_one(line, "DOC_REL = %u", &first)) {
        if (reply->current != nullptr)
            reply->current->relevance = first;
        return 0;
    }
    if (text == "END_DOC") {
        // The info is stored only here, so a document whose END_DOC never comes keeps the info it
        // had.
        if (reply->current != nullptr)
            reply->current->info = reply->accumulator;
        return 0;
    }
    if (text == "END_ANSWER") {
        // Completion needs exactly the announced count. With 2 announced, the first END_ANSWER
        // returns 0 and the second returns 1.
        if (reply->answers.size() == reply->announced)
            reply->complete = true;
        return reply->complete ? 1 : 0;
    }
    if (text == "END_RESULTS")
        return 0;
    // Only the first "=" splits: "title = a = b" has it at 6, giving name "title" and value "a =
    // b".
    const size_t equal = text.find('=');
    if (equal != std::string::npos) {
        // "name = value": the blank before and after the "=" are the listing's own.
        const std::string name = text.substr(0, equal == 0 ? 0 : equal - 1);
        // The bound keeps substr from throwing on a line that ends at its "=": "url =" gives an
        // empty value.
        const std::string value = equal + 2 <= text.size() ? text.substr(equal + 2) : std::string();
        reply->accumulator += name + "=" + value + "\n";
    }
    return 0;
}

void add_text_qa_tis_reply(qa_tis_reply *reply, const char *text)
{
    if (text == nullptr)
        return;
    std::string line;
    for (const char *at = text;; at++) {
        // The terminator also ends a line, so a last line without a line feed is still read.
        if (*at == '\n' || *at == '\0') {
            if (add_line_qa_tis_reply(reply, line.c_str()) == 1 || *at == '\0')
                return;
            line.clear();
        } else {
            line.push_back(*at);
        }
    }
}

int fill_result_qa_tis_reply(const qa_tis_reply *reply, qa_client_result *result)
{
    if (result == nullptr)
        return -1;
    // Cleared before the reply is checked, so a null reply also leaves an empty result.
    clear_qa_client_result(result);
    if (reply == nullptr)
        return -1;
    for (const qa_tis_answer &answer : reply->answers) {
        const int32_t a = add_answer_ex_qa_client_result(result, answer.text.c_str(), answer.relevance, 1);
        if (a < 0)
            return -1;
        for (const qa_tis_document &document : answer.documents)
            add_doc_to_answer_qa_client_result(result, static_cast<uint32_t>(a), document.id, document.relevance,
                                               document.info.c_str());
    }
    set_total_nb_answers_qa_client_result(result, reply->total);
    // A reply cut short still succeeds if it opened an answer, as does a completed one with no
    // answers.
    return reply->complete || !reply->answers.empty() ? 0 : -1;
}
