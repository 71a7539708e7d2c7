// The exported query syntaxes on two threads at once: shared parsers, a work state and pools
// per thread, and parsers made on both threads at the same time; every thread writes what a
// lone thread writes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qvix/qlang/parsed_bsearch.h"
#include "qvix/qlang/parsed_mipoquery.h"
#include "qvix/qlang/parsed_squery.h"
#include "qvix/qlang/query_syntax_conversion.h"
#include "qvix/tests/syntax_test_support.h"

namespace {

// A list of random texts is parsed, written and converted by one thread, then by two threads at
// once, and the resulting lines must be equal. This struct carries the three compiled parsers that
// every run shares, while run_all makes its own work states, pools and squery on each call. The
// test makes the parsers, and frees them only after the threads are joined.
struct shared_parsers {
    bsearch_parser *bsearch;
    squery_parser *squery;
    mipoquery_parser *mipoquery;
};

// Every text parsed, written back and converted, as one line per text.
std::vector<std::string> run_all(const shared_parsers &p, const std::vector<std::string> &texts)
{
    // Everything that a parse or conversion changes is made inside the call, so concurrent calls
    // share only the parsers and the texts, both passed as const references.
    bsearch_syntax_engine *bs = init_bsearch_parser_engine();
    squery_parser_engine *ss = init_squery_parser_engine();
    mipoquery_parser_engine *ms = init_mipoquery_parser_engine();
    parsed_bsearch_engine *bpool = init_parsed_bsearch_engine();
    parsed_mipoquery_engine *mpool = init_parsed_mipoquery_engine();
    parsed_squery *sq = init_parsed_squery();
    std::vector<std::string> out;
    for (const std::string &text : texts) {
        std::string line;
        std::string part;
        // Each text goes to all three parsers, whichever syntax it was generated for.
        parsed_bsearch *b = parse_bsearch(text.c_str(), bpool, p.bsearch, bs);
        to_string_parsed_bsearch(b, part);
        line += part + " | ";
        release_parsed_bsearch_recursively_parsed_bsearch_engine(bpool, b);
        // The conversion at the end of the previous turn also writes into sq, so it is emptied
        // before this text is parsed.
        clear_parsed_squery(sq);
        if (parse_squery(text.c_str(), sq, p.squery, ss) == 1) {
            to_string_parsed_squery(sq, part);
            line += part + " | ";
            // The variable b is used for three trees in turn, and each is released before or at
            // the end of its use so that none is lost.
            b = convert_squery_to_bsearch(sq, bpool);
            to_string_parsed_bsearch(b, part);
            line += part + " | ";
            release_parsed_bsearch_recursively_parsed_bsearch_engine(bpool, b);
        }
        parsed_mipoquery *m = parse_mipoquery(text.c_str(), mpool, p.mipoquery, ms);
        to_string_parsed_mipoquery(m, part);
        line += part + " | ";
        b = convert_mipoquery_to_bsearch(m, bpool);
        to_string_parsed_bsearch(b, part);
        // Only the result code of this conversion enters the line, not the squery it builds.
        line += part + " | " + std::to_string(convert_mipoquery_to_squery(m, sq));
        release_parsed_bsearch_recursively_parsed_bsearch_engine(bpool, b);
        release_parsed_mipoquery_recursively_parsed_mipoquery_engine(mpool, m);
        out.push_back(line);
    }
    // By now every tree has gone back to its pool, so the pools can be freed, and then the states.
    free_parsed_squery(sq);
    free_parsed_mipoquery_engine(mpool);
    free_parsed_bsearch_engine(bpool);
    free_mipoquery_parser_engine(ms);
    free_squery_parser_engine(ss);
    free_bsearch_parser_engine(bs);
    return out;
}

TEST(QuerySyntaxThreads, TwoThreadsParseAndConvertAtOnce)
{
    shared_parsers p{init_bsearch_parser(), init_squery_parser(), init_mipoquery_parser()};
    ASSERT_TRUE(p.bsearch && p.squery && p.mipoquery);
    std::mt19937 random(5);
    const std::vector<std::string> words = {"a", "b", "c", "new", "york"};
    std::vector<std::string> texts;
    for (int i = 0; i < 60; i++) {
        texts.push_back(syntax_test::random_bsearch_text(random, 3));
        texts.push_back(syntax_test::random_squery_text(random, words));
        texts.push_back(syntax_test::random_mipoquery_text(random, words, 2));
    }
    // The reference is computed before any worker starts. It covers 180 texts, 60 of each syntax.
    const std::vector<std::string> expected = run_all(p, texts);

    constexpr int kThreads = 2;
    // The outer vector has its full size from the start, so each thread can assign its own element
    // without a lock and without moving the others.
    std::vector<std::vector<std::string>> got(kThreads);
    std::vector<int> made(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            // Parsers made on both threads at once share the grammar store safely.
            squery_parser *own = init_squery_parser();
            made[t] = own != nullptr ? 1 : 0;
            // This parser goes away while the other thread may be parsing with the shared one,
            // which must keep working.
            free_squery_parser(own);
            // Each round replaces got[t], so the lines compared below are those of the last round.
            for (int round = 0; round < 3; round++)
                got[t] = run_all(p, texts);
        });
    for (std::thread &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; t++) {
        EXPECT_EQ(made[t], 1);
        EXPECT_EQ(got[t], expected) << "thread " << t;
    }
    free_mipoquery_parser(p.mipoquery);
    free_squery_parser(p.squery);
    free_bsearch_parser(p.bsearch);
}

}  // namespace
