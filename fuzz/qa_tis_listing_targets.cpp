// The QA clients' reader of a question router's answer listing, over any text: it keeps
// no more answers than the listing opened and every document it keeps belongs to one.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/client/qa_client_result.h"
#include "qvix/client/qa_tis_reply.h"

namespace {

// Checks the listing reader against bounds taken straight from the raw text. The input is capped,
// cut at its first NUL, added to a reply and turned into a result. That result may hold no more
// answers than the text has opening lines and no more documents than it has bytes; a broken bound
// aborts.
constexpr size_t kMaxInput = 1u << 16;

size_t lines_opening_an_answer(const std::string &text)
{
    size_t n = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        // ANSWER_RESULTS shares the six-letter prefix but opens nothing. In the first seed only
        // "ANSWER 1" and "ANSWER 2" count, giving 2.
        if (text.compare(at, 6, "ANSWER") == 0 && text.compare(at, 14, "ANSWER_RESULTS") != 0)
            n++;
        at = end + 1;
    }
    return n;
}

}  // namespace

QV_FUZZ_TARGET(qa_tis_listing)
{
    qv_fuzz::quiet_errors();
    std::string input(reinterpret_cast<const char *>(data), std::min(size, kMaxInput));
    // The reader is handed a C string and stops at a NUL, so lines after one must not raise the
    // count it is compared with.
    input.erase(std::find(input.begin(), input.end(), '\0'), input.end());
    qa_tis_reply reply;
    add_text_qa_tis_reply(&reply, input.c_str());
    qa_client_result *result = init_qa_client_result();
    if (result == nullptr)
        return 0;
    const int status = fill_result_qa_tis_reply(&reply, result);
    const uint32_t answers = get_number_of_answers_qa_client_result(result);
    if (answers > lines_opening_an_answer(input) || (status == -1 && answers != 0))
        abort();
    uint32_t documents = 0;
    for (uint32_t a = 0; a < answers; a++)
        documents += get_answer_number_of_docs_qa_client_result(result, a);
    if (documents > input.size())
        abort();
    free_qa_client_result(result);
    return 0;
}

QV_FUZZ_SEEDS(qa_tis_listing)
{
    sink.add("ANSWER_RESULTS\nNB_ANSWERS 2 7\nANSWER 1\nSTR = Paris\nREL = 9\nNB_DOCS = 1 1\nDOC 0\nID = 41\n"
             "DOC_REL = 8\nURL = http://a/\nEND_DOC\nEND_ANSWER\nANSWER 2\nSTR = Lyon\nREL = 4\nEND_ANSWER\n"
             "END_RESULTS\n");
    // Announces one answer but opens two, so the opening lines, not the announced number, set the
    // limit of 2.
    sink.add("NB_ANSWERS 1 1\nANSWER 1\nSTR = x\nEND_ANSWER\nANSWER 2\nSTR = after\n");
    sink.add("NB_ANSWERS 0 0\nEND_RESULTS\n");
    sink.add("DOC 4000000000\nID = 1\nEND_DOC\n= x\nname =\n");
}
