/*
 * Builds a 40-document index and a one-document aux index, then runs one lambda through the thread
 * helper, which compares the answers. Each run flattens the infos, concordances and stop-word
 * lookups into a single string, so a difference in any of them shows as a different answer.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "concordance_fixture.h"
#include "qvidx/qv_index/qv_index.h"
#include "qvidx/qv_index/qv_index_concordance.h"
#include "qvstd/d2_strings.h"
#include "qvstd/d_string.h"
#include "qvtest/qv_thread_test_support.h"

// Threads decorating results over one loaded index and its aux index, each with its own
// scratch, see what one thread sees: the concordance file is read with positioned reads.
TEST(QvIndexConcordanceThreads, SharedIndexDecoratesAlike)
{
    // The locale belongs to the whole process, so it is set before threads start; changing it
    // while others run would be a data race.
    setlocale(LC_ALL, "C");
    std::vector<std::string> infos;
    std::vector<std::string> texts;
    for (uint32_t d = 0; d < 40; d++) {
        infos.push_back("http://host/" + std::to_string(d));
        texts.push_back("doc " + std::to_string(d) + " the cat\nsat on a mat with dog " +
                        std::string(d % 7, 'x') + " cat");
    }
    qv_index *index = conc_fixture::conc_index(infos, texts);
    qv_index *aux = conc_fixture::conc_index({"http://aux/"}, {"one dog"});
    // Filled once up front, so that the lambda only looks words up.
    create_stop_words_list();
    std::vector<uint32_t> docs;
    for (uint32_t d = 0; d <= 41; d++)
        docs.push_back((d * 7) % 42);
    qv_test::expect_same_answer_in_threads([&] {
        d_string *text = init_d_string(100);
        d_string *conc = init_d_string(100);
        dd_string *words = init_dd_string(100);
        dd_string *infos_out = init_dd_string(100);
        dd_string *concs = init_dd_string(100);
        const auto n = static_cast<uint32_t>(docs.size());
        std::string out;
        // Both calls use text as scratch, so they run in sequence; if either does not return 1,
        // out holds just the stop-word number.
        if (extract_info_docs_qv_index(infos_out, docs.data(), n, index, aux, text) == 1 &&
            extract_concordance_docs_qv_index(concs, docs.data(), n, "cat dog", index, aux, 24,
                                              2, text, conc, words) == 1) {
            for (uint32_t i = 0; i < n; i++) {
                const char *info = get_at_dd_string(infos_out, i);
                const char *c = get_at_dd_string(concs, i);
                // A null entry becomes an empty string, since building a std::string from null is
                // undefined.
                out += std::string(info != nullptr ? info : "") + "|" + (c != nullptr ? c : "");
            }
        }
        out += std::to_string(is_stop_word("however") + is_stop_word("cat"));
        rm_dd_string(concs, 0);
        rm_dd_string(infos_out, 0);
        rm_dd_string(words, 0);
        free_d_string(conc);
        free_d_string(text);
        return out;
    });
    // The lambda captures both indexes by reference, so they must outlive its runs.
    rm_qv_index(aux, 0);
    rm_qv_index(index, 0);
}
