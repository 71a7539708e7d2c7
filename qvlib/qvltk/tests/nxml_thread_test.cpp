// The XML reader serves several threads at once: one repository built before they start,
// each thread with its own engine and documents, a mismatch stopping only its own parse,
// and one parsed document read by all of them together.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvltk/nxml.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tests/nxml_test_support.h"
#include "qvltk/ty_nxml_sax.h"

namespace {

// Adds each run's length to the uint64_t behind user, so the total is the same whether character
// data arrives in one call or in several.
void count_text(const char *, uint32_t length, void *user) { *static_cast<uint64_t *>(user) += length; }

TEST(NxmlThreads, ThreadsParseWithTheirOwnEnginesOverOneRepository)
{
    create_parse_repository();
    create_nxml_repository();
    // The picture's numbers are offsets into this string: x at 9, just after "<r a='1'>", y at 19,
    // p at 33 and z at 54. The two adjoining CDATA sections come out as one piece, pq, placed at
    // the p.
    const char good[] = "<r a='1'>x<b k='v'>y</b><![CDATA[p]]><![CDATA[q]]><c/>z</r>";
    const char bad[] = "<r><b>y</c></r>";
    const std::string want_good = "r[a=1]{4@9\"x\" b[k=v]{4@19\"y\"} 6@33\"pq\" c 4@54\"z\"}";
    const std::string want_bad = "ERROR Grammar parse error:\n\nStart tag b doesn't match end tag c.\n";
    nxml_doc *shared = init_nxml_doc();
    nxml_engine *engine = init_nxml_engine();
    ASSERT_EQ(parse_doc_nxml(shared, good, engine), 1);
    rm_nxml_engine(engine, 0);
    // Sized before the threads start, so the strings never move and each thread can write its own
    // slot without a lock.
    std::vector<std::string> results(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); t++)
        threads.emplace_back([&, t] {
            nxml_engine *own = init_nxml_engine();
            nxml_doc *doc = init_nxml_doc();
            nxml_sax_listener *listener =
                construct_nxml_sax_listener(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, count_text, count_text);
            std::string out;
            for (int round = 0; round < 20; round++) {
                // The parity alternates good and bad text from round to round and between
                // neighbouring threads, so an engine and its document must recover from a mismatch
                // one round earlier.
                const bool even = (round + t) % 2 == 0;
                const std::string got = nxml_test::parsed(even ? good : bad, own, doc);
                if (got != (even ? want_good : want_bad))
                    out += "parse " + got + "; ";
                uint64_t bytes = 0;
                // The text counted here is x, y, p, q and z, which makes 5.
                if (parse_doc_nxml_sax(good, listener, own, &bytes) != 1 || bytes != 5)
                    out += "events " + std::to_string(bytes) + "; ";
                if (nxml_test::picture(shared) != want_good)
                    out += "shared " + nxml_test::picture(shared) + "; ";
            }
            rm_nxml_sax_listener(listener, 0);
            rm_nxml_doc(doc, 0);
            rm_nxml_engine(own, 0);
            results[t] = out;
        });
    // The lambdas refer to locals of this test and to the shared document, so they must all end
    // before the results are read and the repositories deleted.
    for (std::thread &t : threads)
        t.join();
    for (const std::string &r : results)
        EXPECT_EQ(r, "");
    rm_nxml_doc(shared, 0);
    delete_nxml_repository();
    delete_parse_repository();
}

}   // namespace
