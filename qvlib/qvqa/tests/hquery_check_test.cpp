/*
 * Runs check_format_hquery over a table of small query texts and compares the exact code returned
 * for each. Accepted texts give 1 and a text without its ENDQ line gives 0, unless an error is met
 * first. In the table, codes 2 to 5 come from WEIGHT_TERMS lines, 6 to 9 from DWEIGHT_TERMS lines
 * and 10 to 19 from PAT lines.
 */
#include "qvqa/hquery_check.h"

#include <gtest/gtest.h>

namespace {

struct check_case {
    const char *text;
    int code;
};

TEST(HqueryCheck, CodesOfTheTextForm) {
    // Parenthesis depth carries over from one PAT line to the next: "(" on the first and ")" on
    // the second give 1. A group still open at the end gives 19, with or without ENDQ.
    const check_case cases[] = {
        {"", 0},
        {"PLUS_TERMS: a,b\nENDQ", 1},
        {"DOCS:\r\nWEIGHT_TERMS: a:1.5, b:2\nPAT: (<a/1/0>+|<b/0.5/1>) <c/0/1>?\nENDQ", 1},
        {"PLUS_TERMS: a\n", 0},
        // Weight lines: empty items, misplaced ":", bad weights, unfinished items.
        {"WEIGHT_TERMS: ,a:1\nENDQ", 2},
        {"WEIGHT_TERMS: a,b:1\nENDQ", 2},
        {"WEIGHT_TERMS: a:,b:1\nENDQ", 2},
        {"WEIGHT_TERMS: :1\nENDQ", 3},
        {"WEIGHT_TERMS: a:1x\nENDQ", 4},
        {"WEIGHT_TERMS: a:1:2\nENDQ", 4},
        {"WEIGHT_TERMS: a:\nENDQ", 5},
        {"WEIGHT_TERMS: a:1,b\nENDQ", 5},
        {"DWEIGHT_TERMS: ,a:1\nENDQ", 6},
        {"DWEIGHT_TERMS: :1\nENDQ", 7},
        {"DWEIGHT_TERMS: a:z\nENDQ", 8},
        {"DWEIGHT_TERMS: a:\nENDQ", 9},
        // Patterns.
        {"PAT: <a/1/0>)(\nENDQ", 12},
        {"PAT: (<a/1/0>\nENDQ", 19},
        {"PAT: ((<a/1/0>)\nENDQ", 19},
        {"PAT: ((<a/1/0>)", 19},
        {"PAT: (<a/1/0>\nPAT: <b/1/0>)\nENDQ", 1},
        {"PAT: <a/1/0>(\nENDQ", 19},
        {"PAT: <a/1/(\nENDQ", 10},
        {"PAT: ()\nENDQ", 11},
        {"PAT: |<a/1/0>\nENDQ", 13},
        {"PAT: (<a/1/0>)*\nENDQ", 14},
        {"PAT: <a/1/0>**\nENDQ", 14},
        {"PAT: *<a/1/0>\nENDQ", 14},
        {"PAT: <a*+?/1/0>+\nENDQ", 1},
        {"PAT: <a<\nENDQ", 15},
        {"PAT: <a/1/0>>\nENDQ", 16},
        {"PAT: <a/1>\nENDQ", 16},
        {"PAT: </1/0>\nENDQ", 17},
        {"PAT: <a/1/0/>\nENDQ", 17},
        {"PAT: x\nENDQ", 18},
        {"PAT: <a/1a/0>\nENDQ", 18},
        {"PAT: <a/1/0.5>\nENDQ", 18},
        // An element left open at the line's end passes; only the depth is tested at the end.
        {"PAT: <a/1\nENDQ", 1},
        {"PAT: < a / 1 / 0 > ( < b / 1 / 1 > )\nENDQ", 1},
        // Unknown lines and lines the check leaves alone are passed over.
        {"HELLO (((\nPLUS_TERMS: ((\nDPLUS_TERMS: ,,\nENDQ", 1},
        {"ENDQ\nPAT: (", 1},
    };
    for (const check_case &c : cases) EXPECT_EQ(check_format_hquery(c.text), c.code) << c.text;
    // Null gets the same code as the empty text.
    EXPECT_EQ(check_format_hquery(nullptr), 0);
}

}  // namespace
