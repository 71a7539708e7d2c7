// The wildcard term parser over outside text, seeded with literal groups, stars, escapes and
// compounds. Every tree must keep its shape: patterns anchored, expansions led by their
// pattern, words where words belong; and giving it back must leave the engine reusable.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "qvix/qlang/parsed_wildcard_term.h"
#include "qvtkzo/charset_tkize.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

// What each parse needs: a tokenizer whose words are runs of ASCII letters and digits, and the
// engine that lends out tree nodes. There is no destructor, so both last as long as the process.
struct term_parser_fixture {
    tokenizer_o *tokenizer = charset_tkize_to_tokenizer_o(init_from_regset_charset_tkize("[A-Za-z0-9]"));
    parsed_wildcard_term_engine *engine = init_parsed_wildcard_term_engine();
};

// Built on the first call and shared by all later inputs, so the engine meets each new text with
// the nodes given back by earlier ones.
term_parser_fixture &fixture()
{
    static term_parser_fixture f;
    return f;
}

// Aborts unless the node and, by recursion, its whole subtree have the token and child counts
// their type calls for.
void check_shape(const parsed_wildcard_term *node)
{
    const int32_t type = get_type_parsed_wildcard_term(node);
    const uint32_t tokens = get_number_of_tokens_parsed_wildcard_term(node);
    const uint32_t children = get_number_of_children_parsed_wildcard_term(node);
    switch (type) {
    case PARSED_WILDCARD_TERM_TOKEN:
    // Single words and patterns are leaves that carry exactly one token.
    case PARSED_WILDCARD_TERM_GLOB:
        if (tokens != 1 || children != 0)
            abort();
        break;
    case PARSED_WILDCARD_TERM_PHRASE:
        // A phrase is a leaf too, but needs at least two tokens; one word alone must come as a
        // TOKEN.
        if (tokens < 2 || children != 0)
            abort();
        break;
    case PARSED_WILDCARD_TERM_EXPANSION:
        // The count is tested first because child 0 can be asked for only when there is one. That
        // child must be the pattern the expansion came from.
        if (children == 0 || get_type_parsed_wildcard_term(get_child_parsed_wildcard_term(node, 0)) !=
                                 PARSED_WILDCARD_TERM_GLOB)
            abort();
        break;
    case PARSED_WILDCARD_TERM_COMPOUND:
    case PARSED_WILDCARD_TERM_COMPOUND_EXPANSION:
        // Compounds hold their words in their children, so they have no tokens of their own.
        if (children == 0 || tokens != 0)
            abort();
        break;
    default: abort();
    }
    if (type == PARSED_WILDCARD_TERM_GLOB) {
        const char *pattern = get_token_parsed_wildcard_term(node, 0);
        const size_t n = strlen(pattern);
        // The length test goes first: for an empty pattern n - 1 would wrap around, and a single
        // character cannot serve as both anchors. The shortest pattern that passes is "^$".
        if (n < 2 || pattern[0] != '^' || pattern[n - 1] != '$')
            abort();
    }
    for (uint32_t i = 0; i < children; i++)
        check_shape(get_child_parsed_wildcard_term(node, i));
}

}   // namespace

QV_FUZZ_TARGET(wildcard_term)
{
    qv_fuzz::quiet_errors();
    term_parser_fixture &f = fixture();
    if (f.tokenizer == nullptr || f.engine == nullptr)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    for (int round = 0; round < 2; round++) {   // the second round runs on given-back nodes
        parsed_wildcard_term *term = parse_wildcard_term(text.c_str(), f.tokenizer, f.engine);
        if (term == nullptr)
            return 0;
        check_shape(term);
        // The tree goes back to the engine only after the check, since the next parse may use its
        // nodes again.
        release_parsed_wildcard_term_recursively_parsed_wildcard_term_engine(f.engine, term);
    }
    return 0;
}

QV_FUZZ_SEEDS(wildcard_term)
{
    // Backslashes are doubled for C++: "a\\*b" reaches the parser as a\*b, and the last seed as
    // two backslashes followed by {a}. Several braces are left unclosed or closed twice on purpose
    // of shape checks.
    for (const char *term : {"yor*", "new yor*", "*", "new york", "{e-mail}*", "Wash*", "a\\*b", "{R&D}",
                             "new yor* city town", "yor*x y*", "yor*x y", "a*b*c", "a**", "a* *", "**", "{abc",
                             "{}", "{}}", "\\{a}", "x{IBM}y*z", "\\\\{a}"})
        sink.add(term);
}
