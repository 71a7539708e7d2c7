// Shared by the tests of the exported query syntaxes: random texts of each syntax, tree
// equality, and a small Boolean evaluator of BSEARCH, squery and mipoquery over documents
// given as sets of words.
#pragma once

#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qvix/qlang/parsed_bsearch.h"
#include "qvix/qlang/parsed_mipoquery.h"
#include "qvix/qlang/parsed_squery.h"

namespace syntax_test {

inline size_t pick(std::mt19937 &random, size_t n)
{
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
}

inline std::string blanks(std::mt19937 &random)
{
    static const char *const kBlanks[] = {"", "", "", " ", "  ", "\t", "\n "};
    return kBlanks[pick(random, std::size(kBlanks))];
}

// A BSEARCH term between carets or quotes, with escapes and the other delimiter bare.
inline std::string random_bsearch_term(std::mt19937 &random)
{
    static const char *const kPieces[] = {"a", "b", "new york", "x", "\\\\", "\\^", "\\\"", "\\{", "\\}", "\\*",
                                          "*", "(", ",", ")", "_", "AND"};
    const bool caret = pick(random, 2) == 0;
    std::string text;
    const size_t n = 1 + pick(random, 3);
    for (size_t i = 0; i < n; i++)
        text += kPieces[pick(random, std::size(kPieces))];
    if (pick(random, 4) == 0)
        text += caret ? "\"" : "^";
    const std::string delimiter = caret ? "^" : "\"";
    std::string out;
    switch (pick(random, 4)) {
    case 0:
        out = "_" + blanks(random) + (pick(random, 2) == 0 ? "title" : "f(x)") + blanks(random) + ":";
        break;
    case 1:
        out = "_" + blanks(random) + "lang=";
        break;
    default:
        break;
    }
    return out + delimiter + text + delimiter;
}

inline std::string random_bsearch_text(std::mt19937 &random, int depth)
{
    if (depth == 0 || pick(random, 3) == 0)
        return random_bsearch_term(random);
    static const char *const kOperators[] = {"AND",  "OR",    "NOT",   "MIN_",  "MINOC_", "DIST_",
                                             "NOTDIST_", "ORD",  "ORDDIST_", "START_", "END_", "SENT",
                                             "NOTSENT", "PAR", "NOTPAR", "NOTIN"};
    const std::string op = kOperators[pick(random, std::size(kOperators))];
    std::string text = "(" + blanks(random) + op;
    if (op.back() == '_')
        text += std::to_string(pick(random, 100000));
    const size_t children = op == "NOT" ? 1 : op == "NOTIN" ? 2 : 1 + pick(random, 3);
    for (size_t i = 0; i < children; i++)
        text += blanks(random) + "," + blanks(random) + random_bsearch_text(random, depth - 1);
    return text + blanks(random) + ")";
}

inline bool equal_bsearch(const parsed_bsearch *a, const parsed_bsearch *b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->type != b->type || a->raw_term != b->raw_term || a->term != b->term || a->field != b->field ||
        a->numeric_argument != b->numeric_argument || a->children.size() != b->children.size())
        return false;
    for (size_t i = 0; i < a->children.size(); i++)
        if (!equal_bsearch(a->children[i], b->children[i]))
            return false;
    return true;
}

// An squery text: words and quoted phrases, plain, required or excluded, with escapes.
inline std::string random_squery_text(std::mt19937 &random, const std::vector<std::string> &words)
{
    static const char *const kMarks[] = {"", "", "+", "-"};
    static const char *const kOdd[] = {"\\+x", "a\\-b", "e-mail", "\\\"q", "x*", "\\{y\\}", "1+1"};
    std::string text = blanks(random);
    const size_t n = 1 + pick(random, 5);
    for (size_t i = 0; i < n; i++) {
        std::string word = pick(random, 5) == 0 ? kOdd[pick(random, std::size(kOdd))] : words[pick(random, words.size())];
        if (pick(random, 4) == 0)
            word = "\"" + word + " " + words[pick(random, words.size())] + "\"";
        text += std::string(kMarks[pick(random, std::size(kMarks))]) + word + " " + blanks(random);
    }
    return text;
}

// A mipoquery text over words, with every operator spelling, marks and parentheses.
inline std::string random_mipoquery_text(std::mt19937 &random, const std::vector<std::string> &words, int depth)
{
    static const char *const kAnd[] = {" AND ", " and ", " & ", "&"};
    static const char *const kOr[] = {" OR ", " or ", " | ", "|"};
    static const char *const kMarks[] = {"", "", "", "+", "-", "not ", "NOT "};
    auto unary = [&](int d) {
        std::string mark = kMarks[pick(random, std::size(kMarks))];
        if (d > 0 && pick(random, 3) == 0)
            return mark + "(" + blanks(random) + random_mipoquery_text(random, words, d - 1) + blanks(random) + ")";
        std::string word = words[pick(random, words.size())];
        return mark + (pick(random, 5) == 0 ? "\"" + word + " x\"" : word);
    };
    auto list = [&]() {
        std::string text = unary(depth);
        for (size_t n = pick(random, 3); n > 0; n--)
            text += " " + unary(depth);
        return text;
    };
    auto conjunction = [&]() {
        std::string text = list();
        for (size_t n = pick(random, 3) == 0 ? 1 + pick(random, 2) : 0; n > 0; n--)
            text += kAnd[pick(random, std::size(kAnd))] + list();
        return text;
    };
    std::string text = conjunction();
    for (size_t n = pick(random, 3) == 0 ? 1 + pick(random, 2) : 0; n > 0; n--)
        text += kOr[pick(random, std::size(kOr))] + conjunction();
    return text;
}

inline bool equal_mipoquery(const parsed_mipoquery *a, const parsed_mipoquery *b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    if (a->type != b->type || a->term != b->term || a->children.size() != b->children.size())
        return false;
    for (size_t i = 0; i < a->children.size(); i++)
        if (!equal_mipoquery(a->children[i], b->children[i]))
            return false;
    return true;
}

inline bool equal_squery(const parsed_squery *a, const parsed_squery *b)
{
    return a->types == b->types && a->raw_terms == b->raw_terms && a->terms == b->terms;
}

using document = std::set<std::string>;

// Whether a document (its words) satisfies a tree of AND, OR, NOT and terms.
inline bool selects_bsearch(const parsed_bsearch *node, const document &doc)
{
    switch (node->type) {
    case PARSED_BSEARCH_TERM:
        return doc.count(node->term) != 0;
    case PARSED_BSEARCH_AND:
        for (const parsed_bsearch *child : node->children)
            if (!selects_bsearch(child, doc))
                return false;
        return true;
    case PARSED_BSEARCH_OR:
        for (const parsed_bsearch *child : node->children)
            if (selects_bsearch(child, doc))
                return true;
        return false;
    case PARSED_BSEARCH_NOT:
        return node->children.empty() || !selects_bsearch(node->children[0], doc);
    default:
        ADD_FAILURE() << "unexpected node type " << node->type;
        return false;
    }
}

// The meaning of marked terms: every required one present and no excluded one; without a
// required one, some optional one present and no excluded one.
inline bool selects_marked(size_t required, size_t required_present, bool excluded_present, bool optional_present)
{
    if (excluded_present)
        return false;
    return required > 0 ? required_present == required : optional_present;
}

inline bool selects_squery(const parsed_squery *squery, const document &doc)
{
    size_t required = 0;
    size_t required_present = 0;
    bool excluded_present = false;
    bool optional_present = false;
    for (size_t i = 0; i < squery->types.size(); i++) {
        const bool present = doc.count(squery->raw_terms[i]) != 0;
        if (squery->types[i] == PARSED_SQUERY_REQUIRED) {
            required++;
            required_present += present ? 1 : 0;
        } else if (squery->types[i] == PARSED_SQUERY_EXCLUDED) {
            excluded_present = excluded_present || present;
        } else {
            optional_present = optional_present || present;
        }
    }
    return selects_marked(required, required_present, excluded_present, optional_present);
}

inline bool selects_mipoquery(const parsed_mipoquery *node, const document &doc)
{
    switch (node->type) {
    case PARSED_MIPOQUERY_TERM:
        return doc.count(node->term) != 0;
    case PARSED_MIPOQUERY_PLUS:
        return selects_mipoquery(node->children[0], doc);
    case PARSED_MIPOQUERY_MINUS:
        return !selects_mipoquery(node->children[0], doc);
    case PARSED_MIPOQUERY_AND:
        for (const parsed_mipoquery *child : node->children)
            if (!selects_mipoquery(child, doc))
                return false;
        return true;
    case PARSED_MIPOQUERY_OR:
        for (const parsed_mipoquery *child : node->children)
            if (selects_mipoquery(child, doc))
                return true;
        return false;
    case PARSED_MIPOQUERY_LIST: {
        size_t required = 0;
        size_t required_present = 0;
        size_t marked = 0;
        bool excluded_present = false;
        bool optional_present = false;
        for (const parsed_mipoquery *child : node->children) {
            const bool present = selects_mipoquery(child->type == PARSED_MIPOQUERY_MINUS ? child->children[0] : child, doc);
            if (child->type == PARSED_MIPOQUERY_PLUS) {
                required++;
                marked++;
                required_present += present ? 1 : 0;
            } else if (child->type == PARSED_MIPOQUERY_MINUS) {
                marked++;
                excluded_present = excluded_present || present;
            } else {
                optional_present = optional_present || present;
            }
        }
        return marked == 0 ? optional_present
                           : selects_marked(required, required_present, excluded_present, optional_present);
    }
    default:
        ADD_FAILURE() << "unexpected node type " << node->type;
        return false;
    }
}

// Small random documents over words.
inline std::vector<document> random_documents(std::mt19937 &random, const std::vector<std::string> &words, size_t n)
{
    std::vector<document> docs;
    for (size_t i = 0; i < n; i++) {
        document doc;
        for (const std::string &word : words)
            if (pick(random, 2) == 0)
                doc.insert(word);
        docs.push_back(doc);
    }
    return docs;
}

}  // namespace syntax_test
