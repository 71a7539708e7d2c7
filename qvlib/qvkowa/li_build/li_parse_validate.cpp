// li_parse_validate: the rule-text validator. Every problem becomes one message line; the
// validator raises nothing of its own.
#include "qvkowa/li_build/li_parse_validate.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qvfs/algo/fso_match.h"
#include "qvfs/core/fso.h"
#include "qvkowa/li_build/li_parse_rule.h"
#include "qvkowa/li_build/li_repository.h"
#include "qvkowa/li_build/li_rule_file.h"
#include "qvltk/lang_support.h"
#include "qvltk/nxml_xpath_syntax.h"
#include "qvltk/parse_repository.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lexer_link.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"

namespace {

// Checks rule text line by line, adding a message to the validator's text and one to its error
// count for each problem found. Each line is stripped of its comment and dispatched on its prefix.
// Operator bodies go through an LR parse whose actions receive the validator as user data and
// build a tree of nodes, which is then walked for marker and argument-count rules. The grammar is
// built once and shared by the validators under a lock. Argument names and nodes live in a scratch
// engine, cleared before a line and recycled after it. Line kinds that look at tokens need a
// tokenizer set beforehand.
constexpr uint32_t kNone = 100000000;
// A run of characters other than backslash, equals sign, angle brackets, slash and white space,
// then optionally a backslash and a second name, which may carry a quoted value, as in
// title\lang="en".
constexpr const char kFieldNamePattern[] = "[^\\\\=<> \\t\\n\\/\\r]+(?:\\\\[^=:<> \\t\\n\\r]+(?:=\"[^\"]+\")?)?";
constexpr const char kNoTokenizer[] = "syntax error: no tokenizer set to check the line";

// Each entry keeps its opening parenthesis and its comma or underscore, so the plain word AND in a
// body is not taken for an operator and "(OR," does not match "(ORD,". Entries ending in an
// underscore match operators that carry a number, such as (DIST_5.
constexpr const char *kBooleanOps[] = {"(AND,",     "(OR,",       "(SENT,",      "(UNLESS,",   "(DIST_",
                                       "(ORDDIST_", "(ORD,",      "(SENTN_",     "(SENTSTART_", "(SENTEND_",
                                       "(ALIGNED,", "(NOT,",      "(AFTER,",     "(BEFORE,",   "(PARA,"};

// ------------------------------------------------------------ the shared grammar

// A count below 2 means one holder, so a second holder first makes the first one counted.
template <typename Record> void take_use(Record *r)
{
    // Lets callers pass a lexer or grammar that may be absent without testing it first.
    if (r == nullptr)
        return;
    // The release functions here free at a count of 0 or 1 and only lower it from 2 up. So a count
    // of 0 has to become 2, not 1, when a second holder arrives: 0 gives 2, 1 gives 2, 2 gives 3.
    if (r->count == 0)
        r->count = 1;
    r->count++;
}

// Every validator uses the one grammar built here; uses are taken and given back under the lock.
std::mutex g_grammar_lock;
// Because this use is never given back, a validator's release lowers the count but does not free
// the grammar, and the next validator finds it ready.
ty *g_grammar = nullptr;   // one use held for the process

// Declared ahead of its definition because build_ty_li_rules_li_parse_data binds it as the accept
// action, apart from the table below.
void *accept_parse_tty(void *user, void **values);

// These names must equal what validating_grammar_text writes into the grammar: each is an action
// name of the compiling grammar with _parse put before _tty. A name changed on one side only no
// longer binds.
const lang_action kActions[] = {
    {"and_rule_parse_tty", and_rule_parse_tty},
    {"aligned_rule_parse_tty", aligned_rule_parse_tty},
    {"sent_rule_parse_tty", sent_rule_parse_tty},
    {"sentstart_rule_parse_tty", sentstart_rule_parse_tty},
    {"sentend_rule_parse_tty", sentend_rule_parse_tty},
    {"para_rule_parse_tty", para_rule_parse_tty},
    {"ord_rule_parse_tty", ord_rule_parse_tty},
    {"or_rule_parse_tty", or_rule_parse_tty},
    {"dist_rule_parse_tty", dist_rule_parse_tty},
    {"orddist_rule_parse_tty", orddist_rule_parse_tty},
    {"before_rule_parse_tty", before_rule_parse_tty},
    {"after_rule_parse_tty", after_rule_parse_tty},
    {"not_rule_parse_tty", not_rule_parse_tty},
    {"unless_rule_parse_tty", unless_rule_parse_tty},
    {"op_rule_parse_tty", op_rule_parse_tty},
    {"remove_item_parse_tty", remove_item_parse_tty},
    {"string_arg_parse_tty", string_arg_parse_tty},
    {"field_string_arg_parse_tty", field_string_arg_parse_tty},
    {"comma_arg_parse_tty", comma_arg_parse_tty},
    {"combine_args_parse_tty", combine_args_parse_tty},
};

// Derives the validating grammar from the compiling one, so both accept the same language and
// differ only in the actions called. The text is made on the first call, which C++ makes safe
// against concurrent first calls, and stays in place for the life of the process.
const std::string &validating_grammar_text()
{
    static const std::string text = [] {
        std::string out;
        const char *source = get_grammar_text_li_rules();
        if (source == nullptr)
            return out;
        // The closing brace is part of the pattern, so only the end of an action name is
        // rewritten: "and_rule_tty}" becomes "and_rule_parse_tty}".
        const std::string_view from = "_tty}";
        for (std::string_view rest = source; !rest.empty();) {
            const size_t at = rest.find(from);
            if (at == std::string_view::npos) {
                out.append(rest);
                break;
            }
            out.append(rest.substr(0, at)).append("_parse_tty}");
            // Moves past the name just handled in the source; the replacement itself ends in
            // "_tty}" and is written only to out, so it is never searched again.
            rest.remove_prefix(at + from.size());
        }
        return out;
    }();
    return text;
}

// The grammar and its lexer, one use of each taken: every validator shares the two, so their
// counts change under the lock.
ty *shared_grammar(tlex **lexer)
{
    *lexer = nullptr;
    // Held through the build as well, so two validators made at the same time cannot each build a
    // grammar.
    std::lock_guard<std::mutex> hold(g_grammar_lock);
    if (g_grammar == nullptr) {
        treg_engine *engine = init_treg_engine();
        if (engine == nullptr)
            return nullptr;
        // Reuses the regular-expression grammar of the current parse repository, if there is one,
        // for compiling the lexer's expressions.
        if (parse_repository *languages = get_parse_repository(); languages != nullptr && languages->ty_regex != nullptr)
            set_ty_treg_engine(engine, languages->ty_regex);
        g_grammar = build_ty_li_rules_li_parse_data(engine);
        // The engine is needed for the build only, so it is released whether or not a grammar came
        // out. After a failed build g_grammar stays null and the next validator tries again.
        rm_treg_engine(engine, 0);
        if (g_grammar == nullptr)
            return nullptr;
    }
    // This use belongs to the validator being made and comes on top of the one the process holds;
    // release_shared_grammar gives it back.
    take_use(g_grammar);
    *lexer = g_grammar->tables != nullptr ? g_grammar->tables->lexer : nullptr;
    take_use(*lexer);
    return g_grammar;
}

// Counterpart of shared_grammar, to be called once for each successful call of it. The grammar's
// own owner tag is handed back to rm_ty so that the release is made in the name of its present
// owner.
void release_shared_grammar(ty *grammar, tlex *lexer)
{
    std::lock_guard<std::mutex> hold(g_grammar_lock);
    release_lexer_ty(lexer);
    if (grammar != nullptr)
        rm_ty(grammar, grammar->owner);
}

// ------------------------------------------------------------ messages

void add_error(li_parse_data *d, const char *message, std::string_view detail)
{
    std::string line = message;
    line += ' ';
    if (!detail.empty()) {
        line.append(detail);
        line += ' ';
    }
    line += "at line:";
    // The number comes from the scratch engine, so engine->line has to be set before a check can
    // report; check_rule does this, and the concept-name variant does it earlier for its own
    // messages.
    line += std::to_string(d->engine != nullptr ? d->engine->line : 0);
    line += '\n';
    fast_strncat_d_string(d->messages, line.data(), line.size());
    // check_rule compares this count before and after a line to tell whether the line passed, so a
    // message must not be added without raising it.
    d->nb_errors++;
}

// substr cuts at the end of text, so a text shorter than the prefix just compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The NUL counts as a line end because callers read the character just after a prefix through
// c_str(), which is NUL when nothing follows.
bool is_line_end(char c) { return c == '\0' || c == '\n' || c == '\r'; }

// ------------------------------------------------------------ tokens

// Calls f(token text) for every token of text; false when there is no tokenizer.
template <typename F> bool for_each_token(li_parse_data *d, const std::string &text, F &&f)
{
    // The callback returns false to stop early, and the result is still true then. The view it
    // gets points into the token's own buffer, which the next token reuses, so text to be kept
    // must be copied.
    tokenizer_o *tk = d->tokenizer;
    if (tk == nullptr)
        return false;
    token *t = getToken_tokenizer_o(tk);
    if (t == nullptr)
        return false;
    // An upper bound tied to the text length, so the loop ends even if the tokenizer keeps
    // returning tokens without moving forward.
    const uint64_t limit = text.size() + 1;
    uint64_t n = 0;
    for (token *at = first_token_tokenizer_o(tk, t, text.c_str()); at != nullptr && n <= limit;
         at = next_token_tokenizer_o(tk, t, text.c_str()), n++)
        if (!f(std::string_view(get_buff_d_string(at->text))))
            break;
    // Gives the token back to the tokenizer it was taken from, also after an early stop.
    rmToken_tokenizer_o(tk, t, 0);
    return true;
}

// Matches tokens such as "_c{" or "_arg{". The name is what lies between the first and last
// character; for "_{" it is empty, which no declared argument matches.
bool is_opening_marker(std::string_view t) { return t.size() >= 2 && t.front() == '_' && t.back() == '{'; }

// A marker closes with "}", "}>" or "}_" and one more character, such as "}_F".
bool closes_marker(std::string_view t) { return t == "}" || t == "}>" || (t.size() == 3 && starts_with(t, "}_")); }

// ------------------------------------------------------------ parse nodes

li_parse_node *new_node(li_parse_engine *e)
{
    // Takes the node freed last, if there is one, together with its child table, so checking many
    // lines settles down to few allocations.
    li_parse_node *n = nullptr;
    if (e->nb_free > 0) {
        n = static_cast<li_parse_node *>(get_at_dp_tab(e->free_nodes, --e->nb_free));
    } else {
        n = static_cast<li_parse_node *>(qv_alloc0(sizeof(li_parse_node)));
        if (n == nullptr)
            return nullptr;
        n->children = init_dp_tab(8);
        if (n->children == nullptr) {
            qv_free(n);
            return nullptr;
        }
    }
    // Listing the node as used is what lets recycle_nodes find it later, even when a failed parse
    // never ties it into a tree. A node that cannot be listed is therefore not handed out.
    if (call_set_at_dp_tab(e->used_nodes, e->nb_used, n) == nullptr) {
        call_set_at_dp_tab(e->free_nodes, e->nb_free++, n);
        return nullptr;
    }
    e->nb_used++;
    // A reused node still carries the values of its last line. Setting nb_children to 0 is enough
    // to drop the old children, as the child table is read only below that count.
    n->type = 0;
    n->parent = nullptr;
    n->nb_children = 0;
    n->value = kNone;
    n->nb_markers = 0;
    return n;
}

void free_node(li_parse_node *n)
{
    // Frees the node and its table but not the children: nodes are listed one by one in the
    // engine, so following the child pointers would free them twice.
    free_dp_tab(n->children);
    qv_free(n);
}

// Nodes in use go back to the free list; one that cannot be listed there is freed.
void recycle_nodes(li_parse_engine *e)
{
    for (uint32_t k = 0; k < e->nb_used; k++) {
        auto *n = static_cast<li_parse_node *>(get_at_dp_tab(e->used_nodes, k));
        if (call_set_at_dp_tab(e->free_nodes, e->nb_free, n) != nullptr)
            e->nb_free++;
        else
            free_node(n);
    }
    // From here on the nodes may be handed out again, so no pointer into the old tree may be used;
    // check_rule clears the root right after.
    e->nb_used = 0;
}

// On failure the parent is left unchanged. Adding a child that already has a parent moves only its
// parent pointer, which combine_args_parse_tty relies on when it takes over the items of another
// list.
bool add_child(li_parse_node *parent, li_parse_node *child)
{
    if (call_set_at_dp_tab(parent->children, parent->nb_children, child) == nullptr)
        return false;
    parent->nb_children++;
    child->parent = parent;
    return true;
}

// Makes no range check of its own; callers keep k below nb_children.
li_parse_node *child(const li_parse_node *n, uint32_t k) { return static_cast<li_parse_node *>(get_at_dp_tab(n->children, k)); }

// Gives an empty string in place of null, so callers can hand the result straight to string
// functions.
const char *token_text(void *value)
{
    const char *text = value != nullptr ? get_match_string_tlex_token(static_cast<tlex_token *>(value)) : nullptr;
    return text != nullptr ? text : "";
}

// A quoted-string token as the text it stands for (\" and "" one double quote).
std::string quoted_text(void *value)
{
    std::string text;
    unescape_quoted_li_rules(&text, token_text(value));
    return text;
}

// ------------------------------------------------------------ checks

// The whole name must be one field name of the automaton.
bool field_name_matches(li_parse_data *d, const std::string &name)
{
    if (name.empty() || d->field_names == nullptr)
        return false;
    // positions receives pairs of first and last offset, both inclusive. For "title", five
    // characters long, only the pair 0 and 4 means that the whole name matched; a match of just a
    // part is not enough.
    const uint32_t n = match_string_fso(d->positions, name.c_str(), d->field_names, MATCH_LONGEST);
    for (uint32_t k = 0; k < n; k++)
        if (get_at_dl_tab(d->positions, 2 * k) == 0 &&
            get_at_dl_tab(d->positions, 2 * k + 1) == static_cast<int32_t>(name.size()) - 1)
            return true;
    return false;
}

// A name is taken in one of three ways: with a leading slash as an XPath expression, with a slash
// further on as a misplaced one, and otherwise as a plain field name tried against the automaton.
// The result tells the caller whether to go on with the rest of the line.
bool check_field_name(li_parse_data *d, const std::string &name)
{
    if (!name.empty() && name[0] == '/') {
        // Clears what the previous expression left, so the message read below belongs to this one.
        clear_nxml_xpath_syntax(d->xpath);
        if (d->xpath != nullptr && is_valid_nxml_xpath_expr(name.c_str(), d->xpath))
            return true;
        const char *why = d->xpath != nullptr ? get_error_message_nxml_xpath_syntax(d->xpath) : nullptr;
        add_error(d, "syntax error: XPATH expr ", why != nullptr ? why : "");
        return false;
    }
    if (name.find('/') != std::string::npos) {
        add_error(d, "syntax error: XPATH expr must start with /. ", name);
        // The error is counted, yet the result lets the caller go on and check the body too.
        return true;
    }
    if (!field_name_matches(d, name)) {
        add_error(d, "syntax error: invalid field name ", name);
        return false;
    }
    return true;
}

// A leading "_NAME:" is a field prefix; body becomes the offset after it (0 without one).
bool field_prefix(li_parse_data *d, const std::string &text, size_t *body)
{
    *body = 0;
    if (text.empty() || text[0] != '_')
        return true;
    // Whichever of colon, blank or brace comes first decides. "_TITLE:x" has its colon at 6, so
    // the name is "TITLE" and body becomes 7. In "_c{x}" the brace comes first, so the text is an
    // argument marker, not a field, and body stays 0.
    const size_t end = text.find_first_of(": {", 1);
    if (end == std::string::npos || text[end] != ':')
        return true;
    *body = end + 1;
    return check_field_name(d, text.substr(1, end - 1));
}

void boolean_operators(li_parse_data *d, std::string_view text)
{
    // Reports one operator at most, the first in table order rather than in the text: with both
    // (OR, and (AND, present, the message names (AND,.
    for (const char *op : kBooleanOps)
        if (text.find(op) != std::string_view::npos) {
            add_error(d, "syntax error: invalid of use of Boolean operator(s) ", op);
            return;
        }
}

// The scratch engine's table of argument names: kept NUL-separated in declaration order so
// that unreferenced arguments are named in that order.
void remember_name(li_parse_engine *e, const std::string &name)
{
    // Appends the name with its NUL: after "a" and "bc" the buffer holds a, NUL, b, c, NUL.
    // operator_body steps through it by string length, so an empty name must be stored as well to
    // keep names and numbers aligned.
    const uint64_t at = last_c_d_string(e->scratch);
    memcpy_pos_d_string(e->scratch, at, name.c_str(), name.size() + 1);
    set_last_char_pos_d_string(e->scratch, at + name.size() + 1);
}

// "(a,b)" then an optional "PRIORITY=N:"; body gets the offset of what follows.
bool argument_list(li_parse_data *d, const std::string &text, size_t *body)
{
    // Fills three parallel records in the scratch engine: the hash table from name to number, the
    // names in order, and one '0' or '1' per argument telling whether it is used. In
    // "(a,b):PRIORITY=5:x" the closing parenthesis is at 4, the priority starts at 6, and body
    // becomes 17.
    li_parse_engine *e = d->engine;
    bool wrong = text.empty() || text[0] != '(';
    size_t p = 1;
    while (!wrong) {
        // The text ended before a closing parenthesis.
        if (p >= text.size()) {
            wrong = true;
            break;
        }
        if (text[p] == ')')
            break;
        while (p < text.size() && text[p] == ' ')
            p++;
        const size_t start = p;
        while (p < text.size() && text[p] != ',' && text[p] != ')')
            p++;
        std::string name = text.substr(start, p - start);
        // Only the part before the first blank is the name, so "a " and "a" are the same argument.
        if (const size_t blank = name.find(' '); blank != std::string::npos)
            name.resize(blank);
        // The stored number is the argument's place in the list, starting at 0, and also its place
        // in arg_used. An empty name, as in "(,a)", takes a number too but cannot be looked up, so
        // in a predicate rule it is reported as unreferenced.
        if (!name.empty())
            add_elt_hash_string(e->args, name.c_str(), static_cast<uint32_t>(e->nb_args));
        remember_name(e, name);
        d_string_add_char(e->arg_used, '0');
        e->nb_args++;
        if (p < text.size() && text[p] == ',')
            p++;
    }
    // A list closed without its colon is wrong, but a priority right after it is still read,
    // so that its own error is the one reported.
    const bool closed = !wrong;
    if (closed) {
        p++;
        if (p < text.size() && text[p] == ':')
            p++;
        else
            wrong = true;
    }
    // p is at most the text length here, which compare requires; a larger start would throw.
    if (closed && text.compare(p, 9, "PRIORITY=") == 0) {
        size_t q = p + 9;
        while (q < text.size() && std::isdigit(static_cast<unsigned char>(text[q])))
            q++;
        if (q >= text.size()) {
            add_error(d, "syntax error: PREDICATE_RULE/SEQUENCE missing colon(:) after priority value", "");
            // Sets wrong rather than returning, so the message about incorrect arguments follows
            // this one.
            wrong = true;
        } else if (text[q] != ':') {
            add_error(d, "syntax error: PREDICATE_RULE/SEQUENCE PRIORITY value must be integer", text.substr(q));
            return false;
        } else {
            p = q + 1;
        }
    }
    // Comes before the test of wrong, so "()" is told that it lacks an argument, whatever else is
    // amiss with the list.
    if (e->nb_args == 0) {
        add_error(d, "syntax error: PREDICATE_RULE/SEQUENCE needs at least one argument", " ");
        return false;
    }
    if (wrong) {
        add_error(d, "syntax error: PREDICATE_RULE/SEQUENCE incorrect arguments", " ");
        return false;
    }
    *body = std::min(p, text.size());
    return true;
}

// The header of a concept line, from the line's start; body gets the offset of the body.
bool concept_header(li_parse_data *d, const std::string &line, size_t *body)
{
    // The first colon or bracket ends the line's kind. "CONCEPT:PRIORITY=2:x" has its colon at 7,
    // its priority text at 8 and the colon after the value at 18, so body becomes 19.
    const size_t at = line.find_first_of(":[");
    if (at == std::string::npos) {
        add_error(d, "syntax error: CONCEPT incorrect rule syntax", "");
        return false;
    }
    size_t p = at + 1;
    if (line[at] == '[') {
        const size_t close = line.find(']', at + 1);
        if (close == std::string::npos) {
            add_error(d, "syntax error: CONCEPT missing ]", "");
            return false;
        }
        // Skips the bracket and the one character after it, normally the colon. If the bracket
        // ends the line, close + 2 lies past the end, and without the limit the compare below
        // would throw.
        p = std::min(close + 2, line.size());
    }
    if (line.compare(p, 9, "PRIORITY=") == 0) {
        size_t q = p + 9;
        while (q < line.size() && std::isdigit(static_cast<unsigned char>(line[q])))
            q++;
        if (q >= line.size()) {
            add_error(d, "syntax error: CONCEPT missing colon(:) after priority value", "");
            return false;
        }
        if (line[q] != ':') {
            add_error(d, "syntax error: CONCEPT PRIORITY value must be integer", line.substr(q));
            return false;
        }
        p = q + 1;
    }
    *body = p;
    return true;
}

// Looks an argument name up in the names argument_list stored for this line. number is written
// only when the result is true, and is then below nb_args, so it can index arg_used.
bool declared(const li_parse_engine *e, std::string_view name, uint32_t *number)
{
    const std::string key(name);
    const uint32_t n = key.empty() ? QV_NONE : get_info_hash_string(key.c_str(), e->args);
    if (n == QV_NONE || static_cast<int32_t>(n) >= e->nb_args)
        return false;
    *number = n;
    return true;
}

void sequence_body(li_parse_data *d, const std::string &text)
{
    // Checks the argument markers of a sequence: each one must name a declared argument and be
    // closed before the text ends. A priority may stand here after a field prefix; argument_list
    // has already taken one that follows the arguments directly.
    std::string body = text;
    if (starts_with(body, "PRIORITY=")) {
        const size_t colon = body.find(':');
        // Without a colon the whole body is taken as the priority and nothing is left to check.
        body.erase(0, colon == std::string::npos ? body.size() : colon + 1);
    }
    bool open = false;
    for_each_token(d, body, [&](std::string_view t) {
        if (!open) {
            if (is_opening_marker(t)) {
                uint32_t number = 0;
                if (!declared(d->engine, t.substr(1, t.size() - 2), &number))
                    add_error(d, "syntax error: SEQUENCE unknown argument", t.substr(1, t.size() - 2));
                // Set even when the name is unknown, so the closing brace that follows does not
                // bring a second error.
                open = true;
            } else if (!t.empty() && t[0] == '}') {
                add_error(d, "syntax error: SEQUENCE incorrect argument closing(})", t);
            }
        } else if (t == "}" || (t.size() == 3 && starts_with(t, "}_"))) {
            open = false;
        } else if (!t.empty() && t[0] == '{') {
            add_error(d, "syntax error: SEQUENCE incorrect argument opening({)", t);
        }
        return true;
    });
    if (open)
        add_error(d, "syntax error: SEQUENCE incorrect argument specifiers({ or }) ", "");
}

// Counts depth, so nested markers are allowed here, unlike in sequence_body, which only knows open
// or closed.
void body_braces(li_parse_data *d, const std::string &body, bool c_concept)
{
    int32_t open = 0;
    for_each_token(d, body, [&](std::string_view t) {
        const bool closer = t == "}" || t == "}>" || t == "}_F" || t == "}_P";
        if (is_opening_marker(t)) {
            open++;
        } else if (closer && open == 0) {
            add_error(d, "syntax error: C_CONCEPT definition unbalanced braces(})", "");
            // Stops at the first closer with nothing open. The depth is 0 at that point, so the
            // check after the loop stays silent and only one message results.
            return false;
        } else if (closer) {
            open--;
        } else if (c_concept && !t.empty() && t[0] == '}' && open == 0) {
            // Reached by tokens that begin with a brace without being one of the four closers,
            // such as "}x", while nothing is open.
            add_error(d, "syntax error: C_CONCEPT missing opening braces(_c{)", "");
        }
        return true;
    });
    if (open > 0)
        add_error(d, "syntax error: CONCEPT definition unbalanced braces(})", "");
}

// The markers of one string argument, counted into node.
void string_markers(li_parse_data *d, const char *text, li_parse_node *node)
{
    li_parse_engine *e = d->engine;
    // The rule kind is read from the validator, since this runs inside the parse; check_line must
    // have set concept_rule before operator_body is called. Predicate markers name declared
    // arguments, while concept markers may only be _c{ or _ref{.
    const bool predicate = d->concept_rule == 0;
    bool inside = false;
    for_each_token(d, text, [&](std::string_view t) {
        if (inside) {
            if (closes_marker(t))
                inside = false;
            else if (!t.empty() && t[0] == '{')
                add_error(d,
                          predicate ? "syntax error: PREDICATE RULE invalid argument opening({)"
                                    : "syntax error: CONCEPT_RULE invalid argument opening({)",
                          t);
            return true;
        }
        if (!is_opening_marker(t))
            return true;
        const std::string_view name = t.substr(1, t.size() - 2);
        if (predicate) {
            uint32_t number = 0;
            if (declared(e, name, &number))
                set_at_d_string(e->arg_used, number, '1');
            else
                add_error(d, "syntax error: PREDICATE RULE unknown argument", name);
            // Set to 1 rather than counted, since a predicate string may hold several arguments;
            // count_error only needs to know that there is one.
            node->nb_markers = 1;
        } else if (name == "c") {
            // Counted twice on purpose: the validator's count covers the whole line and tells
            // whether the rule has a context marker at all, while the node's count finds too many
            // within one string or operator.
            d->nb_context_markers++;
            if (++node->nb_markers > 1)
                add_error(d, "syntax error: CONCEPT_RULE invalid specification of more than one context specifiers _c{}",
                          "c");
        } else if (name != "ref") {
            add_error(d, "syntax error: CONCEPT_RULE invalid context specifier", name);
        }
        // Also set after an unknown name, so the text up to the closing brace is passed over as
        // that marker's content.
        inside = true;
        return true;
    });
    if (inside)
        add_error(d,
                  predicate ? "syntax error: PREDICATE_RULE incorrect argument specifiers({ or })"
                            : "syntax error: CONCEPT_RULE or incorrect argument specifiers({ or })",
                  "");
}

// A null name also means that context_check passes the type over. OR is among these, since each of
// its alternatives may carry its own context marker.
const char *type_name(int32_t type)
{
    switch (type) {
    case LI_PARSE_NODE_AND: return "AND";
    case LI_PARSE_NODE_DIST: return "DIST";
    case LI_PARSE_NODE_SENT: return "SENT";
    case LI_PARSE_NODE_ORDDIST: return "ORDDIST";
    case LI_PARSE_NODE_REMOVE_ITEM: return "REMOVE_ITEM";
    case LI_PARSE_NODE_ALIGNED: return "ALIGNED";
    case LI_PARSE_NODE_PARA: return "PARA";
    case LI_PARSE_NODE_AFTER: return "AFTER";
    case LI_PARSE_NODE_BEFORE: return "BEFORE";
    case LI_PARSE_NODE_UNLESS: return "UNLESS";
    default: return nullptr;
    }
}

// The walks keep their own stack: a tree is as deep as the rule text nests.
void context_check(li_parse_data *d, const li_parse_node *root)
{
    // Visits a node before its children and reports each operator holding more than one marker,
    // where argument_counts stops at its first error.
    std::vector<const li_parse_node *> stack{root};
    while (!stack.empty()) {
        const li_parse_node *n = stack.back();
        stack.pop_back();
        if (const char *name = type_name(n->type); name != nullptr && n->nb_markers > 1) {
            const std::string message =
                std::string("syntax error: invalid specification of more than one _c{ for ") + name + " rule";
            add_error(d, message.c_str(), "");
        }
        // Pushed from last to first, so the children are popped in the order they were written.
        for (uint32_t k = n->nb_children; k > 0; k--)
            stack.push_back(child(n, k - 1));
    }
}

// The message of the first rule n breaks, or null. under_and: an ancestor is an AND.
const char *count_error(const li_parse_node *n, bool under_and)
{
    const uint32_t c = n->nb_children;
    switch (n->type) {
    case LI_PARSE_NODE_DIST:
    case LI_PARSE_NODE_ORDDIST:
        // DIST and ORDDIST measure between arguments, so two is the least and there is no upper
        // limit.
        return c < 2 ? "syntax error: DIST or ORDDIST operator needs at least two arguments" : nullptr;
    case LI_PARSE_NODE_REMOVE_ITEM:
    case LI_PARSE_NODE_ALIGNED:
        if (c < 2)
            return "syntax error: ALIGNED operator needs two arguments";
        return c > 2 ? "syntax error: ALIGNED operator takes only two arguments" : nullptr;
    case LI_PARSE_NODE_AFTER:
    case LI_PARSE_NODE_BEFORE:
        return c != 2 ? "syntax error: AFTER/BEFORE operator accepts exactly two arguments" : nullptr;
    case LI_PARSE_NODE_NOT:
        // A count of 0 passes as well as 1, so only extra arguments are reported here.
        if (c > 1)
            return "syntax error: NOT operator accepts exactly one argument";
        if (n->nb_markers == 1)
            return "syntax error: NOT operator: invalid specification of { } markers for NOT argument";
        // under_and comes from any ancestor, not just the parent: in (AND,"a",(OR,"b",(NOT,"c")))
        // the NOT is accepted, while a NOT at the top of a rule is rejected.
        return !under_and ? "syntax error: NOT operator must be enclosed by AND operator" : nullptr;
    case LI_PARSE_NODE_UNLESS: {
        if (c != 2)
            return "syntax error: UNLESS operator accepts exactly two arguments";
        if (child(n, 0)->nb_markers == 1)
            return "syntax error: invalid _c{ or _arg{ in the first argument of UNLESS operator";
        // Reading the second child needs the count test above. A string, REMOVE_ITEM or NOT gets
        // the message asking for a rule; other operators outside the permitted five, such as OR or
        // PARA, get the one listing what is allowed.
        const int32_t second = child(n, 1)->type;
        if (second == LI_PARSE_NODE_STRING || second == LI_PARSE_NODE_REMOVE_ITEM || second == LI_PARSE_NODE_NOT)
            return "syntax error: UNLESS operator's 2nd argument needs to be a rule";
        if (second != LI_PARSE_NODE_AND && second != LI_PARSE_NODE_DIST && second != LI_PARSE_NODE_ORD &&
            second != LI_PARSE_NODE_SENT && second != LI_PARSE_NODE_ORDDIST)
            return "syntax error: UNLESS operator's 2nd argument  must be AND, SENT, DIST, ORD, ORDDIST";
        return nullptr;
    }
    default: return nullptr;
    }
}

// Each node before its children; the first error ends the whole check.
void argument_counts(li_parse_data *d, const li_parse_node *root)
{
    std::vector<std::pair<const li_parse_node *, bool>> stack{{root, false}};
    while (!stack.empty()) {
        const auto [n, under_and] = stack.back();
        stack.pop_back();
        if (const char *message = count_error(n, under_and); message != nullptr) {
            add_error(d, message, "");
            return;
        }
        // Once an AND has been passed, the flag stays set for the whole subtree below it.
        const bool below = under_and || n->type == LI_PARSE_NODE_AND;
        for (uint32_t k = n->nb_children; k > 0; k--)
            stack.emplace_back(child(n, k - 1), below);
    }
}

// Selects both the wording of the messages and which checks follow the parse.
enum class body_mode { predicate, concept_rule, remove_item };

void operator_body(li_parse_data *d, const std::string &body, body_mode mode)
{
    // Cleared first, because accept_parse_tty sets it only when a parse completes; otherwise a
    // failed parse could leave the root of an earlier one. A parse that ends with a null root, as
    // when a node could not be made, is reported as invalid syntax too.
    d->root = nullptr;
    if (!parse_str_ty(d, body.c_str(), d->grammar, d->parser) || d->root == nullptr) {
        std::string detail;
        const char *error = d->parser != nullptr ? get_str_at_parse_error_point_ty(d->parser) : nullptr;
        // Keeps only the part of the parser's report that follows this label, the text at the
        // point of failure. Without the label the message goes out with no detail.
        if (const char *at = error != nullptr ? std::strstr(error, "Current string:") : nullptr; at != nullptr) {
            at += std::strlen("Current string:");
            if (*at == '\n')
                at++;
            detail = at;
        }
        add_error(d,
                  mode == body_mode::predicate      ? "syntax error: parsing PREDICATE_RULE invalid syntax "
                  : mode == body_mode::concept_rule ? "syntax error: parsing CONCEPT_RULE definition invalid syntax "
                                                    : "syntax error: parsing REMOVE_ITEM definition invalid syntax ",
                  detail);
        return;
    }
    const li_parse_node *root = d->root;
    // The marker count was filled by string_markers during the parse. Predicate rules mark their
    // arguments by name and need no _c{.
    if (mode != body_mode::predicate && d->nb_context_markers == 0) {
        add_error(d,
                  mode == body_mode::concept_rule
                      ? "syntax error: CONCEPT_RULE parsing concept rule missing context specifiers(_c{ and }) \" "
                      : "syntax error: REMOVE_ITEM rule missing context specifiers(_c{ and }) \" ",
                  "");
        return;
    }
    // A REMOVE_ITEM body must be one ALIGNED of exactly two plain strings with a single _c{
    // between them. The chain stops at the first failure and returns, so the general checks below
    // do not run for it.
    if (mode == body_mode::remove_item) {
        if (d->nb_context_markers > 1)
            add_error(d, "syntax error: REMOVE_ITEM allows only one _c{ and }) specifier\" ", "");
        else if (root->type != LI_PARSE_NODE_REMOVE_ITEM && root->type != LI_PARSE_NODE_ALIGNED)
            add_error(d, "syntax error: REMOVE_ITEM allows only ALIGNED operator", "");
        else if (root->nb_children < 2)
            add_error(d, "syntax error: ALIGNED operator needs two arguments", "");
        else if (root->nb_children > 2)
            add_error(d, "syntax error: ALIGNED operator takes only two arguments", "");
        else
            for (uint32_t k = 0; k < root->nb_children; k++)
                if (child(root, k)->type != LI_PARSE_NODE_STRING) {
                    add_error(d, "syntax error: REMOVE_ITEM rule does not allow nesting of other operator with ALIGNED",
                              "");
                    break;
                }
        return;
    }
    if (mode == body_mode::concept_rule)
        context_check(d, root);
    // Names are kept in declaration order in the scratch string, NUL-separated.
    li_parse_engine *e = d->engine;
    const char *names = get_buff_d_string(e->scratch);
    bool unreferenced = false;
    // Steps over each name and its NUL: with "a" and "bc" stored, the second name starts at 2. For
    // a concept rule nb_args is 0, as no argument list was read, and the loop does nothing.
    for (int32_t k = 0, at = 0; k < e->nb_args; k++) {
        const char *name = names + at;
        if (get_at_d_string(e->arg_used, static_cast<uint64_t>(k)) == '0') {
            add_error(d, "syntax error: Unreferenced argument ", name);
            unreferenced = true;
        }
        at += static_cast<int32_t>(std::strlen(name)) + 1;
    }
    // Each unreferenced name is reported first; the argument counts are looked at only when there
    // is none.
    if (unreferenced)
        return;
    argument_counts(d, root);
}

// ------------------------------------------------------------ node actions

li_parse_data *validator(void *user) { return static_cast<li_parse_data *>(user); }

// Turns the node of the argument list itself into the operator's node, so children and marker
// count carry over and no new node is made. values[2] is the argument list; values[1] is the
// operator's token, read by the DIST actions.
void *typed(void **values, int32_t type)
{
    auto *n = static_cast<li_parse_node *>(values[2]);
    if (n != nullptr)
        n->type = type;
    return n;
}

// Reads the number behind the operator name: "DIST_5" with prefix "DIST_" gives 5. A text without
// the prefix, or with no digits after it, gives 0.
uint32_t numbered_value(const char *text, const char *prefix)
{
    const size_t length = std::strlen(prefix);
    if (std::strncmp(text, prefix, length) != 0)
        return 0;
    return static_cast<uint32_t>(std::strtoul(text + length, nullptr, 10));
}

void *accept_parse_tty(void *user, void **values)
{
    // parse_str_ty reports only success or failure, so the finished tree is passed to
    // operator_body through the validator.
    validator(user)->root = static_cast<li_parse_node *>(values[0]);
    return values[0];
}

}   // namespace

// ------------------------------------------------------------ actions

void *string_arg_parse_tty(void *user, void **values)
{
    li_parse_data *d = validator(user);
    li_parse_node *n = new_node(d->engine);
    if (n == nullptr)
        return nullptr;
    n->type = LI_PARSE_NODE_STRING;
    // Errors inside the string are recorded but the node is still returned, so the parse goes on
    // and later problems in the same rule are found too.
    string_markers(d, quoted_text(values[1]).c_str(), n);
    return n;
}

void *field_string_arg_parse_tty(void *user, void **values)
{
    li_parse_data *d = validator(user);
    li_parse_node *n = new_node(d->engine);
    if (n == nullptr)
        return nullptr;
    n->type = LI_PARSE_NODE_STRING;
    // The result is not needed: a bad name has already been counted, and the string after it is
    // checked all the same.
    check_field_name(d, token_text(values[1]));
    string_markers(d, quoted_text(values[2]).c_str(), n);
    return n;
}

// Joins one argument with those after it into a single flat list: for "a", "b", "c" the list of b
// and c is taken apart, giving one node with three children. Nested lists would make the argument
// counts wrong.
void *combine_args_parse_tty(void *user, void **values)
{
    li_parse_data *d = validator(user);
    auto *first = static_cast<li_parse_node *>(values[0]);
    auto *rest = static_cast<li_parse_node *>(values[1]);
    if (first == nullptr || rest == nullptr)
        return nullptr;
    li_parse_node *list = new_node(d->engine);
    if (list == nullptr || !add_child(list, first))
        return nullptr;
    list->type = LI_PARSE_NODE_STRING;
    // A list has the type of a string until typed gives it an operator, so a string with children
    // means an unfinished list. An operator node fails this test and is added whole, as one
    // argument.
    if (rest->type == LI_PARSE_NODE_STRING && rest->nb_children > 0) {
        for (uint32_t k = 0; k < rest->nb_children; k++)
            if (!add_child(list, child(rest, k)))
                return nullptr;
    } else if (!add_child(list, rest)) {
        return nullptr;
    }
    // The sum carries marker counts up the tree, so an operator's count covers the strings nested
    // below it, apart from what OR reduces to 1.
    list->nb_markers = first->nb_markers + rest->nb_markers;
    return list;
}

// Drops the comma and passes on the argument behind it.
void *comma_arg_parse_tty(void *, void **values) { return values[1]; }
void *op_rule_parse_tty(void *, void **values) { return values[0]; }
void *and_rule_parse_tty(void *, void **values) { return typed(values, LI_PARSE_NODE_AND); }
void *sent_rule_parse_tty(void *, void **values) { return typed(values, LI_PARSE_NODE_SENT); }
void *sentstart_rule_parse_tty(void *, void **values) { return typed(values, LI_PARSE_NODE_SENTSTART); }
void *sentend_rule_parse_tty(void *, void **values) { return typed(values, LI_PARSE_NODE_SENTEND); }
void *para_rule_parse_tty(void *, void **values) { return typed(values, LI_PARSE_NODE_PARA); }
void *ord_rule_parse_tty(void *, void **values) { return typed(values, LI_PARSE_NODE_ORD); }
void *aligned_rule_parse_tty(void *, void **values) { return typed(values, LI_PARSE_NODE_ALIGNED); }
void *after_rule_parse_tty(void *, void **values) { return typed(values, LI_PARSE_NODE_AFTER); }
void *before_rule_parse_tty(void *, void **values) { return typed(values, LI_PARSE_NODE_BEFORE); }
void *not_rule_parse_tty(void *, void **values) { return typed(values, LI_PARSE_NODE_NOT); }
void *unless_rule_parse_tty(void *, void **values) { return typed(values, LI_PARSE_NODE_UNLESS); }

void *remove_item_parse_tty(void *, void **values) { return typed(values, LI_PARSE_NODE_REMOVE_ITEM); }

void *or_rule_parse_tty(void *, void **values)
{
    // Only one alternative applies at a time, so markers in several alternatives count as one.
    // (AND,(OR,"_c{a}","_c{b}"),"d") gives the AND a count of 1 and passes, whereas
    // (AND,"_c{a}","_c{b}") has 2 and is reported.
    auto *n = static_cast<li_parse_node *>(typed(values, LI_PARSE_NODE_OR));
    if (n != nullptr && n->nb_markers > 0)
        n->nb_markers = 1;
    return n;
}

void *dist_rule_parse_tty(void *, void **values)
{
    auto *n = static_cast<li_parse_node *>(typed(values, LI_PARSE_NODE_DIST));
    // Replaces the no-number value that new_node set, reading the number from the operator's own
    // token.
    if (n != nullptr)
        n->value = numbered_value(token_text(values[1]), "DIST_");
    return n;
}

void *orddist_rule_parse_tty(void *, void **values)
{
    auto *n = static_cast<li_parse_node *>(typed(values, LI_PARSE_NODE_ORDDIST));
    if (n != nullptr)
        n->value = numbered_value(token_text(values[1]), "ORDDIST_");
    return n;
}

// ------------------------------------------------------------ grammar

const char *get_grammar_text_li_parse_data() { return validating_grammar_text().c_str(); }

ty *build_ty_li_rules_li_parse_data(treg_engine *engine)
{
    // An empty text means that the compiling grammar had none to derive from.
    if (engine == nullptr || validating_grammar_text().empty())
        return nullptr;
    // The grammar takes one use of its lexer: the repository's lexer, one built and stored
    // there (the repository keeping the first use), or one of its own without a repository.
    li_repository *repository = get_li_repository();
    tlex *lexer = repository != nullptr ? repository->lexer : nullptr;
    if (lexer == nullptr && (lexer = build_tlex_li(engine)) == nullptr)
        return nullptr;
    if (repository != nullptr) {
        repository->lexer = lexer;
        // A newly built lexer with a count of 0 goes to 2 here: one use for the repository and one
        // for the grammar about to be compiled. Without a repository the grammar is the only
        // holder and no use is added.
        take_use(lexer);
    }
    ty *grammar = lang_compile_grammar(validating_grammar_text().c_str(), lexer, engine);
    if (grammar == nullptr)
        return nullptr;
    // Ties the action names in the grammar text to the functions of the table; a grammar whose
    // binding fails is freed rather than returned.
    if (!lang_bind_actions(grammar, kActions, std::size(kActions), accept_parse_tty)) {
        rm_ty(grammar, grammar->owner);
        return nullptr;
    }
    return grammar;
}

// ------------------------------------------------------------ validator

li_parse_data *init_li_parse_data()
{
    // No tokenizer is made here. Until one is set, line kinds that need tokens report that it is
    // missing.
    auto *d = static_cast<li_parse_data *>(qv_alloc0(sizeof(li_parse_data)));
    if (d == nullptr)
        return nullptr;
    d->grammar = shared_grammar(&d->lexer);
    d->messages = init_d_string(100);
    d->parser = init_ty_engine();
    d->xpath = init_nxml_xpath_syntax();
    d->field_names = regex_to_fso_treg(kFieldNamePattern, nullptr, nullptr, nullptr);
    d->positions = init_dl_tab(10);
    if (d->grammar == nullptr || d->lexer == nullptr || d->messages == nullptr || d->parser == nullptr ||
        d->xpath == nullptr || d->field_names == nullptr || d->positions == nullptr) {
        // The record was zeroed at creation, so its owner is 0 and this call passes the owner
        // check and frees the partly built validator.
        rm_li_parse_data(d, 0);
        return nullptr;
    }
    return d;
}

void rm_li_parse_data(li_parse_data *d, uint32_t owner)
{
    if (d == nullptr || d->owner != owner)
        return;
    // Other holders remain, so only the count goes down and the parts stay as they are.
    if (d->count >= 2) {
        d->count--;
        return;
    }
    rm_tokenizer_o(d->tokenizer, static_cast<int32_t>(owner));
    free_d_string(d->messages);
    rm_ty_engine(d->parser, 0);
    // Returns this validator's uses of the shared pair; the grammar itself stays for later
    // validators.
    release_shared_grammar(d->grammar, d->lexer);
    rm_nxml_xpath_syntax(d->xpath, 0);
    rm_fsobject(d->field_names);
    free_dl_tab(d->positions);
    qv_free(d);
}

namespace {

// The tokenizer replaced goes with the use it was given.
void store_tokenizer(li_parse_data *d, tokenizer_o *tk)
{
    // The new tokenizer is in place before the old one is released, so the validator never points
    // at a released one.
    tokenizer_o *old = d->tokenizer;
    d->tokenizer = tk;
    rm_tokenizer_o(old, static_cast<int32_t>(d->owner));
}

}   // namespace

int set_tkzo_li_parse_data(li_parse_data *d, tokenizer_o *tk)
{
    if (d == nullptr || tk == nullptr)
        return 0;
    // Must come before store_tokenizer: if the same tokenizer is set again, releasing the old use
    // first could free it. With the extra use taken, the count goes up by one and then back down.
    take_use(tk);
    store_tokenizer(d, tk);
    return 1;
}

int set_tkzo_li_parse_data_file(li_parse_data *d, const char *path)
{
    if (d == nullptr || path == nullptr)
        return 0;
    tokenizer_o *tk = universal_load_tokenizer_o(path);
    // A file that cannot be loaded leaves the present tokenizer in use.
    if (tk == nullptr)
        return 0;
    // A loaded tokenizer's first use is the validator's.
    store_tokenizer(d, tk);
    return 1;
}

int32_t get_error_count_li_parse_data(const li_parse_data *d) { return d != nullptr ? d->nb_errors : 0; }

// The text belongs to the validator and changes with the next check or clear, so copy it if it
// must last longer.
const char *get_error_messages_li_parse_data(const li_parse_data *d)
{
    return d != nullptr && d->messages != nullptr ? get_buff_d_string(d->messages) : "";
}

void clear_li_parse_data(li_parse_data *d)
{
    if (d == nullptr)
        return;
    // Messages and count are cleared together, so that a count of 0 goes with an empty text.
    // Tokenizer and grammar are kept.
    clear_d_string(d->messages);
    d->nb_errors = 0;
}

// ------------------------------------------------------------ lines

namespace {

// True means that the check cannot go on; the error has been recorded and the caller just returns.
bool needs_tokenizer(li_parse_data *d)
{
    if (d->tokenizer != nullptr)
        return false;
    add_error(d, kNoTokenizer, "");
    return true;
}

// The digits of a PRIORITY: or EXPORT_TOKEN_TYPE: value; an EXPORT_TOKEN_TYPE value ends at
// the colon before the exported name.
void digits_only(li_parse_data *d, std::string_view value, const char *message, const char *second)
{
    // Stops at the first character that is not a digit and reports from there: "12x4" gives "x4"
    // in the first of two messages. An empty value passes.
    for (size_t k = 0; k < value.size(); k++)
        if (!std::isdigit(static_cast<unsigned char>(value[k]))) {
            add_error(d, message, value.substr(k));
            add_error(d, second, " ");
            return;
        }
}

// Picks the checks by prefix, and each branch returns on its own. Many failures give two messages,
// one from the helper that found the problem and one naming the kind of line. The text must
// already be free of its comment.
void check_line(li_parse_data *d, const std::string &line)
{
    const std::string_view v = line;
    size_t body = 0;
    if (starts_with(v, "RULE:"))
        return;
    if (starts_with(v, "CLASSIFIER:")) {
        const std::string rest = line.substr(11);
        if (is_line_end(rest.c_str()[0])) {
            add_error(d, "syntax error: CLASSIFIER empty rule term", " ");
            return;
        }
        // One comma is allowed in a term, so "a,b" passes and "a,b,c" does not.
        if (std::count(rest.begin(), rest.end(), ',') >= 2) {
            add_error(d, "syntax error: CLASSIFIER rule term has more than one comma", " ");
            return;
        }
        boolean_operators(d, rest);
        field_prefix(d, rest, &body);
        return;
    }
    if (starts_with(v, "REGEX:")) {
        std::string rest = line.substr(6);
        if (is_line_end(rest.c_str()[0])) {
            add_error(d, "syntax error: REGEX empty rule term", " ");
            return;
        }
        // Information after the expression is not part of it: "abc,INFO,x" is checked as "abc".
        if (const size_t info = rest.find(",INFO,"); info != std::string::npos)
            rest.resize(info);
        if (!field_prefix(d, rest, &body))
            return;
        const std::string expression = rest.substr(body);
        bool in_class = false;
        for (size_t k = 0; k < expression.size(); k++) {
            const char c = expression[k];
            // A character counts as escaped when the one before it is a backslash.
            const bool escaped = k > 0 && expression[k - 1] == '\\';
            if (c == '[' && (k == 0 || !escaped)) {
                in_class = true;
            } else if (c == ']' && k > 0 && !escaped) {
                in_class = false;
            } else if (c == '(' && !in_class) {
                if (k + 1 < expression.size() && expression[k + 1] == '?') {
                    if (!(k == 0 || escaped || expression.compare(k + 1, 2, "?:") == 0)) {
                        add_error(d, "syntax error: invalid syntax REGEX grouping. usage: (?: ) at ", expression);
                        break;
                    }
                } else if (k == 0 || !escaped) {
                    add_error(d,
                              "syntax error: invalid REGEX syntax : parenthesis must be escaped or need to use (?: for "
                              "grouping at ",
                              expression);
                    break;
                }
            }
        }
        // Compiled only to see whether it can be; the automaton is freed at once. This runs even
        // after a parenthesis error, so one expression may bring two messages.
        if (fso *compiled = regex_to_fso_treg(expression.c_str(), nullptr, nullptr, nullptr); compiled != nullptr)
            rm_fsobject(compiled);
        else
            add_error(d, "syntax error: REGEX:", expression);
        return;
    }
    const bool sequence = starts_with(v, "SEQUENCE:") || starts_with(v, "SEQUENCE_UNIQ:");
    const bool predicate = !sequence && (starts_with(v, "PREDICATE_RULE:") || starts_with(v, "PREDICATE_RULE_UNIQ:"));
    if (sequence || predicate) {
        if (needs_tokenizer(d))
            return;
        // Cuts after the first colon, which serves the plain and the _UNIQ kinds alike.
        const std::string rest = line.substr(line.find(':') + 1);
        if (!argument_list(d, rest, &body)) {
            if (sequence)
                add_error(d, "syntax error: SEQUENCE incorrect arguments", " ");
            return;
        }
        const std::string after = rest.substr(body);
        if (predicate) {
            // concept_rule is still 0 from check_rule, so string_markers treats the markers as
            // predicate arguments.
            operator_body(d, after, body_mode::predicate);
            return;
        }
        // A sequence is plain text, so an operator in it is an error; operators belong in a
        // PREDICATE_RULE.
        boolean_operators(d, after);
        size_t field_body = 0;
        if (!field_prefix(d, after, &field_body)) {
            add_error(d, "syntax error: SEQUENCE rule parsing field name", " ");
            return;
        }
        sequence_body(d, after.substr(field_body));
        return;
    }
    struct concept_kind {
        const char *prefix, *header_error, *field_error;
        bool c_form;
    };
    // CONCEPT: is matched with its colon, so CONCEPT_RULE lines fall through to their own branch.
    // C_CONCEPT is matched without it, which also lets in the form with a bracket after the kind.
    static const concept_kind kConcepts[] = {
        {"CONCEPT:", "syntax error: CONCEPT rule parsing concept name", "syntax error: CONCEPT rule parsing field name",
         false},
        {"C_CONCEPT", "syntax error: C_CONCEPT rule parsing concept name", "syntax error: C_CONCEPT in parsing field name",
         true},
    };
    for (const concept_kind &k : kConcepts)
        if (starts_with(v, k.prefix)) {
            if (needs_tokenizer(d))
                return;
            if (!concept_header(d, line, &body)) {
                add_error(d, k.header_error, " ");
                return;
            }
            const std::string text = line.substr(body);
            size_t field_body = 0;
            if (!field_prefix(d, text, &field_body)) {
                add_error(d, k.field_error, " ");
                return;
            }
            boolean_operators(d, std::string_view(text).substr(field_body));
            body_braces(d, text.substr(field_body), k.c_form);
            return;
        }
    const bool concept_rule = starts_with(v, "CONCEPT_RULE");
    const bool remove_item = !concept_rule && starts_with(v, "REMOVE_ITEM:");
    if (concept_rule || remove_item) {
        // Set before the parse, because string_markers reads it from within the actions.
        // REMOVE_ITEM sets it too, as its markers follow the concept rules.
        d->concept_rule = 1;
        d->remove_item = remove_item ? 1 : 0;
        if (needs_tokenizer(d))
            return;
        if (!concept_header(d, line, &body)) {
            add_error(d,
                      concept_rule ? "syntax error: CONCEPT_RULE rule parsing concept name"
                                   : "syntax error: REMOVE_ITEM rule parsing concept name",
                      " ");
            return;
        }
        operator_body(d, line.substr(body), concept_rule ? body_mode::concept_rule : body_mode::remove_item);
        return;
    }
    if (starts_with(v, "NO_BREAK:")) {
        if (needs_tokenizer(d))
            return;
        if (!concept_header(d, line, &body)) {
            add_error(d, "syntax error: parsing NO_BREAK rule ", " ");
            return;
        }
        const std::string text = line.substr(body);
        size_t field_body = 0;
        if (!field_prefix(d, text, &field_body)) {
            add_error(d, "syntax error: parsing NO_BREAK rule parsing field name", " ");
            return;
        }
        boolean_operators(d, std::string_view(text).substr(field_body));
        // Braces are checked in the same way as for C_CONCEPT.
        body_braces(d, text.substr(field_body), true);
        return;
    }
    if (starts_with(v, "PRIORITY:")) {
        digits_only(d, v.substr(9), "syntax error: CONCEPT PRIORITY value must be integer",
                    "syntax error: parsing PRIORITY rule ");
        return;
    }
    if (starts_with(v, "EXPORT_TOKEN_TYPE:")) {
        std::string_view value = v.substr(18);
        // Keeps what stands before the next colon: "12:NAME" is checked as "12". Without a colon
        // the whole rest is the value.
        value = value.substr(0, value.find(':'));
        digits_only(d, value, "syntax error: EXPORT_TOKEN_TYPE value must be integer",
                    "syntax error: parsing EXPORT_TOKEN_TYPE rule ");
        return;
    }
    if (starts_with(v, "ACTIVATE:")) {
        // Index 9 is valid even when nothing follows the prefix, since c_str() ends in a NUL
        // there.
        if (is_line_end(line.c_str()[9]))
            add_error(d, "syntax error: no concept specified to ACTIVATE", " ");
        return;
    }
    // The first ten characters are enough to recognise the line in the message.
    std::string detail = line.substr(0, 10);
    detail += "...";
    add_error(d, "syntax error: unknown concept or predicate type or missing colon(:)", detail);
}

// Looks at the first character only, so a line starting with a blank is not skipped.
bool skipped(const char *line) { return line[0] == '\0' || line[0] == '\n' || line[0] == '\r' || line[0] == '#'; }

std::string without_comment(const char *line)
{
    d_string *out = init_d_string(std::strlen(line) + 1);
    // Without memory the line is checked with its comment still in place.
    if (out == nullptr)
        return line;
    update_rule_comments_li_builder(out, line);
    std::string text = get_buff_d_string(out);
    free_d_string(out);
    return text;
}

// Runs check on every line of text with its number; holds the built-in grammars while
// REGEX: lines are compiled.
template <typename Check> void each_line(li_parse_data *d, const char *text, li_parse_engine *e, Check &&check)
{
    // Clearing happens before the null tests, so a call without text or engine still leaves an
    // empty message text.
    clear_li_parse_data(d);
    d->engine = e;
    if (text == nullptr || e == nullptr)
        return;
    bool grammars_held = false;
    int32_t number = 0;
    for (const char *at = text; *at != '\0';) {
        const char *end = std::strchr(at, '\n');
        const size_t length = end != nullptr ? static_cast<size_t>(end - at) : std::strlen(at);
        const std::string line(at, length);
        number++;
        // Creates the built-in grammars at the first REGEX: line only, and keeps them to the end
        // of the text instead of creating them for each expression.
        if (!grammars_held && starts_with(line, "REGEX:"))
            grammars_held = create_parse_repository() != 0;
        check(line, number);
        at += length;
        if (*at == '\n')
            at++;
    }
    // Deleted only if they were created here, to keep the two calls paired.
    if (grammars_held)
        delete_parse_repository();
}

// One line; commented says whether its comment is still to be removed (a line whose comment
// is gone must not lose more: "\#" has become "#" by then).
int check_rule(li_parse_data *d, const char *line, int32_t number, li_parse_engine *e, bool commented)
{
    if (d == nullptr || e == nullptr || line == nullptr)
        return 0;
    d->engine = e;
    // These fields describe a single line and are set again by check_line and the parse actions,
    // so values left by the previous line would mix up rule kinds and marker counts.
    d->concept_rule = 0;
    d->nb_context_markers = 0;
    d->remove_item = 0;
    clear_li_parse_engine(e);
    e->line = number;
    // Errors add up over the lines, so the result for this line is the difference: 1 when nothing
    // was added, which includes skipped lines.
    const int32_t before = d->nb_errors;
    if (!skipped(line))
        check_line(d, commented ? without_comment(line) : std::string(line));
    // The tree is finished with here. Its nodes return to the free list for the next line, and the
    // root is dropped because it would point at one of them.
    recycle_nodes(e);
    d->root = nullptr;
    return d->nb_errors == before ? 1 : 0;
}

}   // namespace

int parse_li_rule(li_parse_data *d, const char *line, int32_t number, li_parse_engine *e)
{
    // Called directly, this adds to the messages already there and does not hold the built-in
    // grammars for REGEX: lines; the functions that take a whole text do both.
    return check_rule(d, line, number, e, true);
}

int parse_li_definition(li_parse_data *d, const char *text, li_parse_engine *e)
{
    if (d == nullptr)
        return 0;
    each_line(d, text, e, [&](const std::string &line, int32_t number) { parse_li_rule(d, line.c_str(), number, e); });
    // The result is 0 whatever was found; the outcome is read through the error count and the
    // messages.
    return 0;
}

// Checks lines that carry a concept name after the kind. The name is cut out and checked by
// itself, and the remainder goes to check_rule in the form without a name: "CONCEPT:foo:bar"
// becomes name "foo" and rule "CONCEPT:bar".
int parse_li_definition_with_cptnames(li_parse_data *d, const char *text, li_parse_engine *e)
{
    if (d == nullptr)
        return 0;
    each_line(d, text, e, [&](const std::string &raw, int32_t number) {
        if (skipped(raw.c_str()))
            return;
        const std::string line = without_comment(raw.c_str());
        std::string name;
        std::string rule = line;
        if (const size_t colon = line.find(':'); colon != std::string::npos) {
            const std::string kind = line.substr(0, colon + 1);
            const size_t after = colon + 1;
            if (kind == "EXPORT_TOKEN_TYPE:") {
                // NUMBER:NAME: the value is the number, the name the third field.
                const size_t second = line.find(':', after);
                // "EXPORT_TOKEN_TYPE:12:NAME" gives the rule "EXPORT_TOKEN_TYPE:12" and the name
                // "NAME". Without a second colon the line stays whole and the name is empty.
                rule = line.substr(0, second);
                name = second != std::string::npos ? line.substr(second + 1) : std::string();
            } else if (const size_t end = line.find_first_of(":(", after); end == std::string::npos) {
                name = line.substr(after);
                rule = kind;
            } else {
                name = line.substr(after, end - after);
                // A colon after the name is dropped, as the kind brings its own, but a parenthesis
                // is kept because it opens the argument list: "SEQUENCE:foo(a):x" becomes
                // "SEQUENCE:(a):x".
                rule = kind + line.substr(line[end] == ':' ? end + 1 : end);
            }
        }
        // Set here already, since the name errors below are reported before check_rule sets it.
        e->line = number;
        if (d->tokenizer == nullptr) {
            add_error(d, kNoTokenizer, "");
        } else {
            uint32_t nb_tokens = 0;
            // Stops at the second token, which is enough to know that the name is not a single
            // one. An empty name gives no token and is an error as well.
            for_each_token(d, name, [&](std::string_view) { return ++nb_tokens <= 1; });
            if (nb_tokens != 1)
                add_error(d, "syntax error: Invalid concept name:", name + " tokenizes into multiple tokens ");
        }
        check_rule(d, rule.c_str(), number, e, false);
    });
    return 0;
}

namespace {

template <typename Parse> int parse_file(li_parse_data *d, const char *path, li_parse_engine *e, Parse parse)
{
    if (d == nullptr || path == nullptr)
        return 0;
    d_string *text = init_d_string(10000);
    if (text == nullptr)
        return 0;
    // The whole file is read into memory and the buffer is kept until the parse returns. If
    // loading fails nothing is parsed, so messages from an earlier call are neither cleared nor
    // added to.
    if (load_filename_d_string(text, path))
        parse(d, get_buff_d_string(text), e);
    free_d_string(text);
    return 0;
}

}   // namespace

int parse_li_definition_file(li_parse_data *d, const char *path, li_parse_engine *e)
{
    return parse_file(d, path, e, parse_li_definition);
}

int parse_li_definition_with_cptnames_file(li_parse_data *d, const char *path, li_parse_engine *e)
{
    return parse_file(d, path, e, parse_li_definition_with_cptnames);
}

// ------------------------------------------------------------ scratch engine

li_parse_engine *init_li_parse_engine()
{
    // The zeroed record has owner 0 and no nodes, so the release below passes its owner check and
    // can deal with a partly built engine.
    auto *e = static_cast<li_parse_engine *>(qv_alloc0(sizeof(li_parse_engine)));
    if (e == nullptr)
        return nullptr;
    e->args = init_hash_string(101, 1);
    e->arg_used = init_d_string(10);
    e->scratch = init_d_string(100);
    e->free_nodes = init_dp_tab(50);
    e->used_nodes = init_dp_tab(50);
    if (e->args == nullptr || e->arg_used == nullptr || e->scratch == nullptr || e->free_nodes == nullptr ||
        e->used_nodes == nullptr) {
        rm_li_parse_engine(e, 0);
        return nullptr;
    }
    return e;
}

void clear_li_parse_engine(li_parse_engine *e)
{
    if (e == nullptr)
        return;
    // Forgets the arguments of the previous line. Nodes are not touched here; recycle_nodes
    // returns them after each line.
    clear_hash_string(e->args);
    clear_d_string(e->arg_used);
    clear_d_string(e->scratch);
    e->nb_args = 0;
}

void rm_li_parse_engine(li_parse_engine *e, uint32_t owner)
{
    if (e == nullptr || e->owner != owner)
        return;
    if (e->count >= 2) {
        e->count--;
        return;
    }
    // Brings the nodes still in use onto the free list first, so that the one loop below reaches
    // them all. Both tables are tested because a partly built engine may lack either.
    if (e->used_nodes != nullptr && e->free_nodes != nullptr)
        recycle_nodes(e);
    for (uint32_t k = 0; e->free_nodes != nullptr && k < e->nb_free; k++)
        free_node(static_cast<li_parse_node *>(get_at_dp_tab(e->free_nodes, k)));
    free_hash_string(e->args);
    free_d_string(e->arg_used);
    free_d_string(e->scratch);
    free_dp_tab(e->free_nodes);
    free_dp_tab(e->used_nodes);
    qv_free(e);
}
