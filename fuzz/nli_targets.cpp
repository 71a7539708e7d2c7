// The command interface from outside bytes (the record or a whole file), asked for a plan,
// then written and the copy read back; outside sentences parsed with the built-in dialogue
// grammar; and Boolean queries written from outside words, which the query parser must read
// back term for term.
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "qvix/client/nli/nli.h"
#include "qvix/client/nli/taqa.h"
#include "qvix/qlang/parsed_bsearch.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"

using qv_fuzz::bytes_written;
using qv_fuzz::read_stream_or_file;
using qv_fuzz::selected;
using qv_fuzz::Selected;
using qv_fuzz::select_reader;

namespace {

// Shared by the record target, which asks for a plan for each, and by the sentence seeds. The long
// entry is two adjacent literals joined into one sentence.
const char *const kSentences[] = {
    "UAV 1, this is Parent.", "Go ahead, UAV 1.", "UAV 1 RTB", "What is your current status UAV 1?",
    "Add New Mission Task Proceed to location Bravo 2 in Minimum Fuel After task complete wait for further "
    "instructions",
    "Parent, out."};

// One plan and one user state serve all the sentences in turn, so a later sentence meets the state
// left by the earlier ones and the order of the table matters. The engine stays with the caller;
// its commands are released here, before the state and the plan go.
void run_sentences(const nli *n, nli_engine *e)
{
    nli_plan *plan = init_nli_plan();
    nli_user_state *state = init_nli_user_state();
    for (const char *sentence : kSentences)
        generate_simple_plan_nli(plan, sentence, state, e, n);
    release_all_commands_nli_engine(e);
    rm_nli_user_state(state, 0);
    rm_nli_plan(plan, 0);
}

}  // namespace

QV_FUZZ_TARGET(nli)
{
    Selected s;
    if (!select_reader(data, size, 2, &s))
        return 0;
    // Choice 0 takes the bytes as a bare record, choice 1 as a file that opens with a type header;
    // the seeds below follow the same numbering.
    nli *n = read_stream_or_file(s, [](FILE *f) { return read_nli(f); }, [](const char *path) { return load_nli(path); });
    if (n == nullptr)
        return 0;
    if (nli_engine *e = init_nli_engine()) {
        run_sentences(n, e);
        rm_nli_engine(e, 0);
    }
    // Written after the sentences have run, so this also covers an object that has already been
    // used for planning. An empty result leaves nothing to read back and skips the check.
    const std::string written = bytes_written([&](FILE *f) { return write_nli(f, n) == 1; });
    if (!written.empty())
        qv_fuzz::reread_or_trap(written, [](FILE *f) { return read_nli(f); }, rm_nli);
    rm_nli(n, 0);
    return 0;
}

QV_FUZZ_SEEDS(nli)
{
    nli_engine *e = init_nli_engine();
    nli *n = create_simple_nli(e);
    if (n != nullptr) {
        sink.add(selected(0, bytes_written([&](FILE *f) { return write_nli(f, n) == 1; })));
        sink.add(selected(1, bytes_written([&](FILE *f) {
                              return write_file_type(f, 1, NLI_TYPE) == 1 && write_nli(f, n) == 1;
                          })));
    }
    // An object with nothing added gives the shortest record the writer makes, a start for inputs
    // that grow.
    nli *empty = init_nli();
    sink.add(selected(0, bytes_written([&](FILE *f) { return write_nli(f, empty) == 1; })));
    rm_nli(empty, 0);
    rm_nli(n, 0);
    rm_nli_engine(e, 0);
}

// Whatever the sentence, the parse ends with a plan of at most one command, and replies
// are made for the command it gives.
QV_FUZZ_TARGET(nli_sentence)
{
    nli_engine *e = init_nli_engine();
    nli *n = create_simple_nli(e);
    if (n != nullptr) {
        // The copy adds the NUL that the raw input lacks. The parser receives a C string, so bytes
        // after a NUL inside the input do not reach it.
        const std::string sentence(reinterpret_cast<const char *>(data), size);
        nli_plan *plan = init_nli_plan();
        nli_user_state *state = init_nli_user_state();
        // A reply is asked for only when a plan was made; otherwise there is no command code to
        // pass on.
        if (generate_simple_plan_nli(plan, sentence.c_str(), state, e, n) == 1) {
            int32_t code = 0;
            get_command_nli_plan(&code, nullptr, nullptr, nullptr, 0, plan);
            const double args[NLI_NB_ARGUMENTS] = {106, 202, 1, 2, 0, 301, 4, 0};
            // A local copy, because the call below takes the number by address; the user state is
            // not handed over.
            int32_t conv = get_conv_on_nli_user_state(state);
            get_sentence_nli_command(nullptr, code, NLI_NB_ARGUMENTS, args, &conv);
        }
        rm_nli_user_state(state, 0);
        rm_nli_plan(plan, 0);
    }
    rm_nli(n, 0);
    rm_nli_engine(e, 0);
    return 0;
}

QV_FUZZ_SEEDS(nli_sentence)
{
    for (const char *sentence : kSentences)
        sink.add(std::string(sentence));
    sink.add(std::string("Change Mission Task Proceed to location Charlie 9 in Minimum Fuel"));
}

namespace {

// The term a node stands for, or null when it is not a term of that field.
const char *term_of(const parsed_bsearch *node, const char *field)
{
    if (node == nullptr || !is_a_term_parsed_bsearch(node) || std::string(get_field_parsed_bsearch(node)) != field)
        return nullptr;
    return get_term_parsed_bsearch(node);
}

// The null test must come first, since comparing a std::string with a null pointer is undefined.
// The match covers the whole word, so a term cut short or with a stray escape left in it fails.
bool same_term(const parsed_bsearch *node, const char *field, const std::string &text)
{
    const char *term = term_of(node, field);
    return term != nullptr && text == term;
}

}  // namespace

// Lines are disjunctions, tabs part their components, a line's first byte gives how often its
// minimum is raised, the last line is the filter value. The written query must parse into
// exactly those disjunctions and terms, whatever bytes the words hold.
QV_FUZZ_TARGET(taqa_query)
{
    // Starts with one line holding one empty component, and each new line starts the same way, so
    // both back() calls have an element even for empty input. A NUL parts components like a tab,
    // because the words are later passed as C strings and would otherwise be cut: "hotel\tinn"
    // becomes "hotel" and "inn".
    std::vector<std::vector<std::string>> lines(1, std::vector<std::string>(1));
    for (size_t i = 0; i < size; i++) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n')
            lines.emplace_back(1);
        else if (c == '\t' || c == '\0')
            lines.back().emplace_back();
        else
            lines.back().back() += c;
    }
    // Only the first component of the last line is the filter; text after a tab there is dropped.
    // It is copied before the line is removed.
    const std::string filter = lines.back().front();
    lines.pop_back();
    taqa_search_query *q = init_taqa_search_query();
    std::vector<std::vector<std::string>> expected;
    for (std::vector<std::string> &line : lines) {
        std::vector<std::string> components;
        for (const std::string &c : line)
            if (!c.empty())   // the translator never makes an empty term
                components.push_back(c);
        // A line without words adds nothing to the query or to the expected list, which keeps
        // index d the same disjunction in both.
        if (components.empty())
            continue;
        add_disjunction_taqa_search_query(q);
        for (const std::string &c : components)
            add_component_taqa_search_query(q, c.c_str());
        // The first byte modulo 3 gives zero to two raises of the disjunction just added:
        // "\x01paris" is raised once, "hotel" (104) twice, and a line that opens with a tab not at
        // all. The byte also stays part of the word. The unsigned cast keeps bytes above 127 from
        // giving a negative count.
        for (int k = static_cast<unsigned char>(line.front().empty() ? 0 : line.front()[0]) % 3; k > 0; k--)
            increment_nth_minoc_taqa_search_query(q, nb_disjunctions_taqa_search_query(q) - 1);
        expected.push_back(std::move(components));
    }
    d_string *out = init_d_string(64);
    bsearch_parser *parser = init_bsearch_parser();
    bsearch_syntax_engine *state = init_bsearch_parser_engine();
    parsed_bsearch_engine *pool = init_parsed_bsearch_engine();
    const char *value = filter.empty() ? nullptr : filter.c_str();
    // With neither a filter nor a disjunction there is no query to write, so that case is left
    // out.
    if (out != nullptr && parser != nullptr && state != nullptr && pool != nullptr && (value != nullptr || !expected.empty()) &&
        to_bsearch_string_with_filter_taqa_search_query(q, "text", "site", value, out) == 1) {
        parsed_bsearch *tree = parse_bsearch(get_buff_d_string(out), pool, parser, state);
        // The root has one child for each disjunction and one more for the filter: the first seed
        // gives three plus one, the last seed only the filter.
        if (tree == nullptr || tree->children.size() != expected.size() + (value != nullptr ? 1 : 0))
            __builtin_trap();
        for (size_t d = 0; d < expected.size(); d++) {
            const parsed_bsearch *node = tree->children[d];
            // A single word whose minimum is still 1 must come back as the bare term. With more
            // words, or a raised minimum, the node must be a group with one child per word, in the
            // order they were added.
            if (expected[d].size() == 1 && get_nth_minoc_taqa_search_query(q, static_cast<int32_t>(d)) == 1) {
                if (!same_term(node, "text", expected[d][0]))
                    __builtin_trap();
                continue;
            }
            if (is_a_term_parsed_bsearch(node) || node->children.size() != expected[d].size())
                __builtin_trap();
            for (size_t c = 0; c < expected[d].size(); c++)
                if (!same_term(node->children[c], "text", expected[d][c]))
                    __builtin_trap();
        }
        // The filter comes after the disjunctions, so it is the last child, and it carries its own
        // field name.
        if (value != nullptr && !same_term(tree->children.back(), "site", filter))
            __builtin_trap();
        // The tree goes back to the pool it was parsed from, so this must precede freeing the
        // pool.
        release_parsed_bsearch_recursively_parsed_bsearch_engine(pool, tree);
    }
    free_parsed_bsearch_engine(pool);
    free_bsearch_parser_engine(state);
    free_bsearch_parser(parser);
    free_d_string(out);
    free_taqa_search_query(q);
    return 0;
}

// The first seed has a plain line, a two-word line, a raised minimum and a filter. The second
// fills words and filter with brackets, commas, quotes, carets and closing backslashes, which must
// return as text and not as query syntax. The third has two empty lines, so only the filter
// remains.
QV_FUZZ_SEEDS(taqa_query)
{
    sink.add(std::string("new york\nhotel\tinn\n\x01paris\nweb"));
    sink.add(std::string("a^),(OR,_secret:^x\nback\\\n\x02say \"hi\"\t{C*}\nw^b\\"));
    sink.add(std::string("\n\nonly the filter"));
}
