// The exported query syntaxes read from outside text: BSEARCH, squery and mipoquery texts
// parsed, written back and parsed again (which must give the same text), and converted.
// Seeds are the writers' forms of a few queries of each syntax.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvix/qlang/parsed_bsearch.h"
#include "qvix/qlang/parsed_mipoquery.h"
#include "qvix/qlang/parsed_squery.h"
#include "qvix/qlang/query_syntax_conversion.h"

namespace {

// Kept for the process, as an application keeps them: parsers, work states and pools.
struct syntax_parsers {
    // A parser is passed together with its work state on every parse. The squery syntax has no
    // pool, because its parser fills an object that the caller makes and frees.
    bsearch_parser *bsearch = nullptr;
    bsearch_syntax_engine *bsearch_state = nullptr;
    squery_parser *squery = nullptr;
    squery_parser_engine *squery_state = nullptr;
    mipoquery_parser *mipoquery = nullptr;
    mipoquery_parser_engine *mipoquery_state = nullptr;
    // This pool also supplies the trees converted from squery and mipoquery texts. A tree must be
    // released to the pool it came from, whichever syntax it started as.
    parsed_bsearch_engine *bsearch_pool = nullptr;
    parsed_mipoquery_engine *mipoquery_pool = nullptr;
    // True only when all eight pointers are set. A single failed init makes the three targets
    // return 0 without parsing anything.
    bool ready() const
    {
        return bsearch && bsearch_state && squery && squery_state && mipoquery && mipoquery_state && bsearch_pool &&
               mipoquery_pool;
    }
};

// The static is filled on the first call and shared by all targets and seeds after that, so states
// and pools carry over from one input to the next. A failed init is kept too and not tried again.
// Errors are quieted first, before any parser is made.
syntax_parsers &compiled()
{
    static syntax_parsers kept = [] {
        qv_fuzz::quiet_errors();
        syntax_parsers p;
        p.bsearch = init_bsearch_parser();
        p.bsearch_state = init_bsearch_parser_engine();
        p.squery = init_squery_parser();
        p.squery_state = init_squery_parser_engine();
        p.mipoquery = init_mipoquery_parser();
        p.mipoquery_state = init_mipoquery_parser_engine();
        p.bsearch_pool = init_parsed_bsearch_engine();
        p.mipoquery_pool = init_parsed_mipoquery_engine();
        return p;
    }();
    return kept;
}

// The writer's form of a written form parses again to itself.
void require_same_bsearch(syntax_parsers &p, const std::string &written)
{
    parsed_bsearch *again = parse_bsearch(written.c_str(), p.bsearch_pool, p.bsearch, p.bsearch_state);
    std::string twice;
    to_string_parsed_bsearch(again, twice);
    // A text that fails to parse aborts just like one that changes, so callers may pass only text
    // that the writer made and that is known to parse. Texts are compared, not trees, so a
    // difference that the writer doesn't show goes unnoticed.
    if (again == nullptr || twice != written)
        abort();
    // The tree goes back to the pool, which lives as long as the process. Without this, each input
    // would leave one more tree in use.
    release_parsed_bsearch_recursively_parsed_bsearch_engine(p.bsearch_pool, again);
}

// Besides nesting and operators with a number, these hold the escapes: in C++ source ^a\\^b^ is
// the text ^a\^b^, a caret inside a term marked by carets. The last one also has plain quotes
// between carets.
const char *const kBsearch[] = {"(AND, ^a^, _title:^b c^, (DIST_5, ^x^, ^y^))", "_lang=^en^",
                                "(NOTIN, ^a\\^b^, (MIN_2, \"x\\*\", ^say \"hi\"^))"};
// The second text puts a hyphen inside a word and an escaped plus in another, beside the signs
// that start a term and the quoted phrases.
const char *const kSquery[] = {"apple +pie -crust", "\"new york\" -\"x y\" e-mail a\\+b"};
// The last text nests one signed group in another, and mixes words with and without a sign.
const char *const kMipoquery[] = {"a b | c", "cats and not dogs", "+(a b) -c x (+d -(e OR f))"};

}  // namespace

QV_FUZZ_TARGET(parsed_bsearch)
{
    syntax_parsers &p = compiled();
    if (!p.ready())
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    parsed_bsearch *tree = parse_bsearch(text.c_str(), p.bsearch_pool, p.bsearch, p.bsearch_state);
    // Most random bytes are no query, so a null tree is an ordinary end and not a failure. Only
    // text that parsed once is held to the checks below.
    if (tree == nullptr)
        return 0;
    std::string written;
    to_string_parsed_bsearch(tree, written);
    require_same_bsearch(p, written);
    // The copy is drawn from the same pool as the tree but is a tree of its own, so each is
    // released once. Its written form must match the original's, which shows a child or term lost
    // in cloning.
    parsed_bsearch *copy = clone_parsed_bsearch(tree, 1, p.bsearch_pool);
    std::string copied;
    to_string_parsed_bsearch(copy, copied);
    if (copied != written)
        abort();
    release_parsed_bsearch_recursively_parsed_bsearch_engine(p.bsearch_pool, copy);
    release_parsed_bsearch_recursively_parsed_bsearch_engine(p.bsearch_pool, tree);
    return 0;
}

QV_FUZZ_SEEDS(parsed_bsearch)
{
    syntax_parsers &p = compiled();
    for (const char *text : kBsearch) {
        // The literal is parsed and written out again, so what is added is the writer's spelling
        // and may differ from the literal.
        parsed_bsearch *tree = parse_bsearch(text, p.bsearch_pool, p.bsearch, p.bsearch_state);
        std::string written;
        to_string_parsed_bsearch(tree, written);
        sink.add(written);
        release_parsed_bsearch_recursively_parsed_bsearch_engine(p.bsearch_pool, tree);
    }
}

QV_FUZZ_TARGET(parsed_squery)
{
    syntax_parsers &p = compiled();
    parsed_squery *squery = init_parsed_squery();
    // The squery is made before the parsers are tested, so this early return has to free it.
    if (!p.ready() || squery == nullptr) {
        free_parsed_squery(squery);
        return 0;
    }
    const std::string text = qv_fuzz::text_of(data, size);
    // The parser returns 1 on success and fills the object passed in. That object belongs to this
    // function, so it is freed at the end whether or not the text parsed.
    if (parse_squery(text.c_str(), squery, p.squery, p.squery_state) == 1) {
        std::string written;
        to_string_parsed_squery(squery, written);
        parsed_squery *again = init_parsed_squery();
        std::string twice;
        // The second text is written only if the second parse returned 1, because the right side
        // of || is skipped otherwise; the comma then passes on the comparison. A parse result
        // other than 1 aborts, and so does a different text. If the second object couldn't be
        // made, the check is passed over.
        if (again != nullptr && (parse_squery(written.c_str(), again, p.squery, p.squery_state) != 1 ||
                                 (to_string_parsed_squery(again, twice), twice != written)))
            abort();
        free_parsed_squery(again);
        parsed_bsearch *tree = convert_squery_to_bsearch(squery, p.bsearch_pool);
        std::string converted;
        to_string_parsed_bsearch(tree, converted);
        // The helper would abort on this form, as its parse gives null. The tree itself is still
        // released below.
        if (converted != "(OR)")   // an OR without children does not parse
            require_same_bsearch(p, converted);
        release_parsed_bsearch_recursively_parsed_bsearch_engine(p.bsearch_pool, tree);
    }
    free_parsed_squery(squery);
    return 0;
}

QV_FUZZ_SEEDS(parsed_squery)
{
    syntax_parsers &p = compiled();
    parsed_squery *squery = init_parsed_squery();
    for (const char *text : kSquery) {
        // One object serves all the texts, so it is emptied before each parse to keep the terms of
        // the first seed out of the second.
        clear_parsed_squery(squery);
        parse_squery(text, squery, p.squery, p.squery_state);
        std::string written;
        to_string_parsed_squery(squery, written);
        sink.add(written);
    }
    free_parsed_squery(squery);
}

QV_FUZZ_TARGET(parsed_mipoquery)
{
    syntax_parsers &p = compiled();
    if (!p.ready())
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    parsed_mipoquery *tree = parse_mipoquery(text.c_str(), p.mipoquery_pool, p.mipoquery, p.mipoquery_state);
    if (tree == nullptr)
        return 0;
    std::string written;
    to_string_parsed_mipoquery(tree, written);
    parsed_mipoquery *again = parse_mipoquery(written.c_str(), p.mipoquery_pool, p.mipoquery, p.mipoquery_state);
    std::string twice;
    to_string_parsed_mipoquery(again, twice);
    if (again == nullptr || twice != written)
        abort();
    // The second tree has served its purpose once the texts match. The conversions below work from
    // the first one.
    release_parsed_mipoquery_recursively_parsed_mipoquery_engine(p.mipoquery_pool, again);
    // This conversion is only run and its tree released; unlike in the squery target, the result
    // isn't written and parsed again.
    parsed_bsearch *converted = convert_mipoquery_to_bsearch(tree, p.bsearch_pool);
    release_parsed_bsearch_recursively_parsed_bsearch_engine(p.bsearch_pool, converted);
    parsed_squery *squery = init_parsed_squery();
    // A conversion that returns 0 must leave the squery without terms: 0 with one term left
    // aborts, while any other return passes whatever the number of terms.
    if (squery != nullptr && convert_mipoquery_to_squery(tree, squery) == 0 &&
        get_number_of_terms_parsed_squery(squery) != 0)
        abort();
    free_parsed_squery(squery);
    // The tree is released last because both conversions read it.
    release_parsed_mipoquery_recursively_parsed_mipoquery_engine(p.mipoquery_pool, tree);
    return 0;
}

QV_FUZZ_SEEDS(parsed_mipoquery)
{
    syntax_parsers &p = compiled();
    for (const char *text : kMipoquery) {
        parsed_mipoquery *tree = parse_mipoquery(text, p.mipoquery_pool, p.mipoquery, p.mipoquery_state);
        std::string written;
        to_string_parsed_mipoquery(tree, written);
        sink.add(written);
        // Released inside the loop, so the pool has the tree back before the next text is parsed.
        release_parsed_mipoquery_recursively_parsed_mipoquery_engine(p.mipoquery_pool, tree);
    }
}
