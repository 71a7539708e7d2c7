// Concept grammars and entity lists from the fuzzer's bytes, read by the checker's and the
// entity-list grammars. The repository and both grammars are built once per process and
// kept: every parse runs over them.
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qvltk/concept_grammar_check.h"
#include "qvltk/entity_list_grammar.h"
#include "qvltk/parse_repository.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/d_string.h"
#include "zade/hash_string.h"

namespace {

// Shared by both targets for the whole process and never released. A pointer left null by a failed
// build makes the target that needs it return early.
struct checker_grammars {
    ty *checker = nullptr;
    ty *entities = nullptr;
    hash_string *concepts = nullptr;
    hash_string *entries = nullptr;
    hash_string *tags = nullptr;
};

checker_grammars &grammars()
{
    // The static local runs the lambda on the first call only, so later inputs get the same tables
    // and grammars by reference and must not free them.
    static checker_grammars made = [] {
        qv_fuzz::quiet_errors();
        // An existing repository is kept. One has to be in place before the two grammars are built
        // below.
        if (get_parse_repository() == nullptr)
            create_parse_repository();
        checker_grammars g;
        treg_engine *engine = init_treg_engine();
        g.checker = build_ty_grammar(engine);
        g.entities = build_ty_classifier(engine);
        // The engine serves only the two builds. The grammars outlive it.
        rm_treg_engine(engine, 0);
        g.concepts = init_hash_string(31, 0);
        // Each table holds a single key, so inputs can name both present and absent ones: the
        // seeds use Person, dog and NN, but also New York and XX.
        add_elt_hash_string(g.concepts, "Person", 1);
        g.entries = init_hash_string(31, 0);
        add_elt_hash_string(g.entries, "dog", 1);
        g.tags = init_hash_string(31, 0);
        add_elt_hash_string(g.tags, "NN", 1);
        return g;
    }();
    return made;
}

}   // namespace

QV_FUZZ_TARGET(concept_grammar)
{
    checker_grammars &g = grammars();
    if (g.checker == nullptr)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    concept_grammar_check *check = init_concept_grammar_check(g.entries, g.tags, g.concepts);
    ty_engine *parser = init_ty_engine();
    if (check != nullptr && parser != nullptr) {
        // The text goes in as a C string, so nothing after a first NUL byte is parsed.
        const int accepted = parse_concept_grammar(check, text.c_str(), g.checker, parser);
        // Braced names may hold line ends, so only emptiness is checked against the count.
        if (accepted == 1 && (check->nb_messages == 0) != (*get_buff_d_string(check->message) == '\0'))
            abort();
        // Parses the same text again with the engine just used, this time without the check
        // object. The result is ignored, as only a clean finish matters.
        parse_str_ty(nullptr, text.c_str(), g.checker, parser);
    }
    // Reached even when just one of the two objects could be made, so that one is not leaked.
    rm_ty_engine(parser, 0);
    free_concept_grammar_check(check);
    return 0;
}

QV_FUZZ_SEEDS(concept_grammar)
{
    sink.add("#ROOT = *main\n*main = !Person _dog :NN word *sub\n*sub = !{New York} _{hot dog} $ x\n");
    // The root names *top, which no line defines, and *b refers to an undefined *c.
    sink.add("# ROOT = *top\n# a comment\n*main = a $\n*b = :XX *c\n");
    // Covers rules with no spaces around the equals sign and a last line without a line end.
    sink.add("#ROOT=*r\n*r=! b {c}");
}

QV_FUZZ_TARGET(entity_list)
{
    checker_grammars &g = grammars();
    if (g.entities == nullptr)
        return 0;
    const std::string text = qv_fuzz::text_of(data, size);
    ty_engine *parser = init_ty_engine();
    if (parser != nullptr)
        parse_str_ty(nullptr, text.c_str(), g.entities, parser);
    rm_ty_engine(parser, 0);
    return 0;
}

QV_FUZZ_SEEDS(entity_list)
{
    sink.add("Paris,city\nLondon,city\n");
    // Mixes a CRLF line end, lines without a comma, an empty second field and an unterminated last
    // line.
    sink.add("a,x\r\nb\nc,y\na,\nlonely");
}
