// Path queries, the checker and field queries on several threads over one parsed document
// and the shared repositories, each thread with its own queries and engines.
#include "qvltk/nxml_xpath.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvfs/algo/qvfs_kinds.h"
#include "qvltk/nxml.h"
#include "qvltk/nxml_fields.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/nxml_xpath_syntax.h"
#include "qvltk/parse_repository.h"
#include "qvstd/d_string.h"

namespace {

const char kDocument[] = "<lib><book id=\"a\">A<price>5</price></book><book id=\"b\">B<price>12.5</price></book>"
                         "<book>C<price>20</price><t>x y</t></book></lib>";
const char *const kExpressions[] = {"//book[price>10]", "/lib/book[last()-1]", "/lib/*", "//book[@id]",
                                    "/lib/book[position()>=2]/t", "/lib/book[0]"};

// What one thread makes of every expression: its selection text, then the checker's verdict,
// then the field text of price.
std::string answers(nxml_xpath *query, nxml_xpath_engine *engine, nxml_xpath_syntax *checker, nxml_doc *doc)
{
    std::string all;
    d_string *text = init_d_string(100);
    for (const char *e : kExpressions) {
        all += std::to_string(parse_str_nxml_xpath(query, e, engine)) + ":";
        get_nxml_xpath_data_with_char_pos_and_separtor(text, query, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                       nullptr, "|");
        all += get_buff_d_string(text);
        clear_nxml_xpath_syntax(checker);
        all += ":" + std::to_string(is_valid_nxml_xpath_expr(e, checker)) + "\n";
    }
    get_field_data_nxml(text, doc, "price");
    all += get_buff_d_string(text);
    free_d_string(text);
    return all;
}

TEST(NxmlXpathThreads, QueriesOnManyThreadsAgreeWithOneThread)
{
    ASSERT_EQ(register_qvfs_kinds(), 1);
    // Everything shared is made before the threads start.
    ASSERT_EQ(create_parse_repository(), 1);
    ASSERT_EQ(create_nxml_repository(), 1);
    ASSERT_EQ(create_nxml_xpath_repository(), 1);
    nxml_engine *xml_engine = init_nxml_engine();
    nxml_doc *doc = init_nxml_doc();
    ASSERT_EQ(parse_doc_nxml(doc, kDocument, xml_engine), 1);
    constexpr int kThreads = 4;
    std::vector<nxml_xpath *> queries;
    for (int t = 0; t <= kThreads; t++) {
        queries.push_back(init_nxml_xpath());
        set_nxml_doc_nxml_xpath(queries.back(), doc);   // the use counts change here, not in the threads
    }
    nxml_xpath_engine *engine = init_nxml_xpath_engine();
    nxml_xpath_syntax *checker = init_nxml_xpath_syntax();
    const std::string alone = answers(queries[kThreads], engine, checker, doc);
    EXPECT_NE(alone.find("1:B | 12.5|C | 20 | x y:1\n"), std::string::npos) << alone;
    // Checkers borrow the shared grammars uncounted: each thread makes and drops its own.
    std::vector<std::string> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            nxml_xpath_engine *own = init_nxml_xpath_engine();
            nxml_xpath_syntax *own_checker = init_nxml_xpath_syntax();
            for (int round = 0; round < 20; round++) {
                const std::string a = answers(queries[t], own, own_checker, doc);
                if (round == 0 || a != got[t])
                    got[t] += a;
            }
            rm_nxml_xpath_syntax(own_checker, 0);
            rm_nxml_xpath_engine(own, 0);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++)
        EXPECT_EQ(got[t], alone) << t;
    rm_nxml_xpath_syntax(checker, 0);
    rm_nxml_xpath_engine(engine, 0);
    for (nxml_xpath *q : queries)
        rm_nxml_xpath(q, 0);
    rm_nxml_doc(doc, 0);
    rm_nxml_engine(xml_engine, 0);
    EXPECT_EQ(delete_nxml_xpath_repository(), 1);
    EXPECT_EQ(delete_nxml_repository(), 1);
    EXPECT_EQ(delete_parse_repository(), 1);
}

} // namespace
