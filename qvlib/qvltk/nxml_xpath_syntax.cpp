// nxml_xpath_syntax: the check grammar's actions and the checker's life cycle. See
// nxml_xpath_syntax.h. The messages are the system's own, spelling and blanks included.
#include "qvltk/nxml_xpath_syntax.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "qvltk/gramtext.h"
#include "qvltk/lang_support.h"
#include "qvltk/nxml_xpath.h"
#include "qvltk/tlex.h"
#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvmemd/mem.h"
#include "qvstd/c_numbers.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"

namespace {

// Each text ends in a blank because report() appends the offending token directly after it.
const char kBadIndex[] = "invalid interger: ";
const char kBadSlash[] = "invalid  token: ";
const char kBadRelative[] = "invalid  relative element token: ";
const char kBadStar[] = "invalid  wild card char: ";
const char kBadOperator[] = "invalid comparison operator : ";
const char kBadNumber[] = "invalid numeric value : ";
const char kBadPlacement[] = "invalid  relative position name : ";
const char kBadPosition[] = "invalid relative position name : ";
const char kBadInteger[] = "invalid integer : ";
const char kBadExpression[] = "invalid expression: ";

// Valid only for slots that hold a token. A slot filled by an earlier action holds that action's
// return value, here the checker, and must not be read this way.
const char *text_of(void *value) { return get_match_string_tlex_token(static_cast<tlex_token *>(value)); }

// Adds to the message and never replaces it, so several errors of one expression are all kept. The
// count, not the text, decides validity in is_valid_nxml_xpath_expr().
void report(nxml_xpath_syntax *checker, const char *message, const char *text)
{
    strcat_d_string(checker->message, message);
    strcat_d_string(checker->message, text);
    checker->nb_errors++;
}

// Positions start at 1, so "0" and "-3" are refused. Text after the digits is ignored ("2x" reads
// as 2), and a huge number saturates and is still accepted.
bool is_positive_decimal(const char *text)
{
    int64_t v = 0;
    return read_decimal_nxml_xpath(text, &v) && v >= 1;   // a number without a digit is refused
}

// A closed list compared as whole strings: "!=" or "==" is refused.
bool is_operator(const char *op)
{
    return strcmp(op, ">") == 0 || strcmp(op, ">=") == 0 || strcmp(op, "<") == 0 || strcmp(op, "<=") == 0 ||
           strcmp(op, "=") == 0;
}

// A number is refused when nothing reads, when it overflows, or when it underflows to 0.
bool is_number(const char *text)
{
    char *end = nullptr;
    // strtod-style functions set errno only on a range error and never reset it, so a stale ERANGE
    // would otherwise refuse a good number.
    errno = 0;
    const double v = c_strtod(text, &end);
    if (end == text)
        return false;
    // ERANGE alone is not enough to refuse: a tiny value that is still not 0 may raise it too and
    // is accepted. "1e999" becomes infinite and "1e-999" becomes 0, so both are refused.
    return !(errno == ERANGE && (std::isinf(v) || v == 0.0));
}

// The user pointer of each action is the checker that is_valid_nxml_xpath_expr() hands to
// parse_str_ty().
nxml_xpath_syntax *checker_of(void *user) { return static_cast<nxml_xpath_syntax *>(user); }

void *xpath_expr_rule_syntax_xpty(void *user, void **values)
{
    (void)user;
    return values[0];
}

// Like the other checking actions, it returns the checker even after an error, so the parse goes
// on and later steps can add their own errors.
void *combine_elem_and_index_syntax_xpty(void *user, void **values)
{
    if (!is_positive_decimal(text_of(values[2])))
        report(checker_of(user), kBadIndex, text_of(values[2]));
    return user;
}

void *add_simple_elem_syntax_xpty(void *user, void **values)
{
    // Looks at the first character only, unlike add_all_elem_syntax_xpty(), which compares the
    // whole token with "//".
    if (text_of(values[0])[0] != '/')
        report(checker_of(user), kBadSlash, text_of(values[0]));
    return user;
}

void *add_all_elem_syntax_xpty(void *user, void **values)
{
    if (strcmp(text_of(values[0]), "//") != 0)
        report(checker_of(user), kBadRelative, text_of(values[0]));
    return user;
}

void *add_star_elem_syntax_xpty(void *user, void **values)
{
    if (strcmp(text_of(values[1]), "*") != 0)
        report(checker_of(user), kBadStar, text_of(values[1]));
    return user;
}

// The two checks are independent: operator "!=" with number "abc" adds two errors in one step.
void *combine_simple_elem_and_cmp_op_syntax_xpty(void *user, void **values)
{
    if (!is_operator(text_of(values[3])))
        report(checker_of(user), kBadOperator, text_of(values[3]));
    if (!is_number(text_of(values[4])))
        report(checker_of(user), kBadNumber, text_of(values[4]));
    return user;
}

void *combine_elem_and_paren_syntax_xpty(void *user, void **values)
{
    const char *name = text_of(values[2]);
    if (strcmp(name, "first") != 0 && strcmp(name, "last") != 0)
        report(checker_of(user), kBadPlacement, name);
    return user;
}

// Up to three errors can come from one step. The number here is a position, so it must be an
// integer of at least 1, where the comparison above takes any readable number.
void *combine_elem_paren_cmpop_syntax_xpty(void *user, void **values)
{
    if (strcmp(text_of(values[2]), "position") != 0)
        report(checker_of(user), kBadPosition, text_of(values[2]));
    if (!is_operator(text_of(values[4])))
        report(checker_of(user), kBadOperator, text_of(values[4]));
    if (!is_positive_decimal(text_of(values[5])))
        report(checker_of(user), kBadNumber, text_of(values[5]));
    return user;
}

// The offset must be at least 1, so an offset of 0 is refused. Slots 3 and 4 are not looked at
// here.
void *combine_elem_paren_plusorminus_syntax_xpty(void *user, void **values)
{
    const char *name = text_of(values[2]);
    if (strcmp(name, "first") != 0 && strcmp(name, "last") != 0)
        report(checker_of(user), kBadPlacement, name);
    if (!is_positive_decimal(text_of(values[5])))
        report(checker_of(user), kBadInteger, text_of(values[5]));
    return user;
}

// Shared by the three attribute actions of the table: their tokens need no check beyond the
// grammar itself.
void *no_check_syntax_xpty(void *user, void **values)
{
    (void)values;
    return user;
}

// Pairs a name used in the check grammar's text with its function. The names must match that text
// exactly, suffix included.
struct named_action {
    const char *name;
    ty_action function;
};

// In the order of the check table: the name list of bind_callbacks_ty follows it.
const named_action kActions[] = {
    {"xpath_expr_rule_syntax_xpty", xpath_expr_rule_syntax_xpty},
    {"combine_elem_and_index_syntax_xpty", combine_elem_and_index_syntax_xpty},
    {"add_simple_elem_syntax_xpty", add_simple_elem_syntax_xpty},
    {"add_all_elem_syntax_xpty", add_all_elem_syntax_xpty},
    {"add_star_elem_syntax_xpty", add_star_elem_syntax_xpty},
    {"combine_simple_elem_and_cmp_op_syntax_xpty", combine_simple_elem_and_cmp_op_syntax_xpty},
    {"combine_elem_and_paren_syntax_xpty", combine_elem_and_paren_syntax_xpty},
    {"combine_elem_paren_cmpop_syntax_xpty", combine_elem_paren_cmpop_syntax_xpty},
    {"combine_elem_paren_plusorminus_syntax_xpty", combine_elem_paren_plusorminus_syntax_xpty},
    {"combine_simple_elem_and_at_op_syntax_xpty", no_check_syntax_xpty},
    {"combine_simple_elem_at_op_and_attrval_syntax_xpty", no_check_syntax_xpty},
    {"combine_elem_at_star_syntax_xpty", no_check_syntax_xpty},
};
// Derived from the table, so a new row also enlarges the name list and the function array below.
constexpr uint32_t kNbActions = sizeof kActions / sizeof kActions[0];

bool bind_check_actions(ty *grammar)
{
    // The functions are attached twice: by name in the grammar's tables here, then as parallel
    // lists of names and functions through bind_callbacks_ty().
    for (const named_action &a : kActions)
        map_callback_to_name_ty_lri(grammar->tables, a.name, a.function);
    d_strings *names = init_d_strings(kNbActions);
    ty_action functions[kNbActions] = {};
    if (names == nullptr)
        return false;
    for (uint32_t i = 0; i < kNbActions; i++)
        bb_loc_clbk(names, functions, i, kActions[i].name, kActions[i].function);
    bind_callbacks_ty(grammar, kNbActions, names, functions);
    // The name list is needed only up to the end of the bind and is released here with its owner
    // tag 0.
    rm_d_strings(names, 0);
    return true;
}

} // namespace

// Returns a grammar the caller must release, or null. A grammar that compiles but cannot be bound
// is released here, so one without its actions never gets out.
ty *build_ty_nxml_xpath_syntax(treg_engine *engine)
{
    if (engine == nullptr)
        return nullptr;
    ty *grammar = lang_compile_grammar(get_grammar_text_nxml_xpath(true), get_tlex_nxml_xpath(engine), engine);
    if (grammar != nullptr && (grammar->tables == nullptr || !bind_check_actions(grammar))) {
        rm_ty(grammar, 0);
        return nullptr;
    }
    return grammar;
}

namespace {

// The repository's grammar, uncounted: threads check with it at once and the repository
// outlives their checks. Without one, the checker's own, built when first needed.
ty *grammar_of(nxml_xpath_syntax *checker)
{
    const nxml_xpath_repository *repository = get_nxml_xpath_repository();
    if (repository != nullptr && repository->check_grammar != nullptr)
        return repository->check_grammar;
    // A failed build leaves the field null, so the next call tries again. The engine serves the
    // build only and is released at once.
    if (checker->grammar == nullptr) {
        treg_engine *engine = init_treg_engine();
        checker->grammar = build_ty_nxml_xpath_syntax(engine);
        rm_treg_engine(engine, 0);
    }
    return checker->grammar;
}

} // namespace

nxml_xpath_syntax *init_nxml_xpath_syntax()
{
    auto *checker = static_cast<nxml_xpath_syntax *>(qv_alloc0(sizeof(nxml_xpath_syntax)));
    if (checker == nullptr)
        return nullptr;
    checker->parser = init_ty_engine();
    checker->message = init_d_string(100);
    // Calling grammar_of() here forces a missing grammar to be compiled now, so a failure shows at
    // creation and not at the first check.
    if (checker->parser == nullptr || checker->message == nullptr || grammar_of(checker) == nullptr) {
        rm_nxml_xpath_syntax(checker, 0);
        return nullptr;
    }
    return checker;
}

void rm_nxml_xpath_syntax(nxml_xpath_syntax *checker, int32_t owner)
{
    if (checker == nullptr || checker->owner != owner)
        return;
    // A new checker starts with a count of 0, so both 0 and 1 mean the last use and release
    // everything.
    if (checker->count >= 2) {
        checker->count--;
        return;
    }
    free_d_string(checker->message);
    rm_ty_engine(checker->parser, 0);
    // This field only ever holds the checker's own grammar. The repository's is never stored in
    // it, so it is not released here.
    rm_ty(checker->grammar, 0);
    qv_free(checker);
}

// Errors add up across calls: after a refused expression, clear_nxml_xpath_syntax() must run
// before the next check, or a good expression also gives 0.
int is_valid_nxml_xpath_expr(const char *expression, nxml_xpath_syntax *checker)
{
    if (checker == nullptr || expression == nullptr)
        return 0;
    ty *grammar = grammar_of(checker);
    if (grammar == nullptr)
        return 0;
    // A complete parse is not yet a valid expression: "[0]" can fit the grammar while its action
    // has counted an error.
    if (parse_str_ty(checker, expression, grammar, checker->parser) == 1)
        return checker->nb_errors == 0 ? 1 : 0;
    // The parser's reason follows any errors the actions reported before the parse stopped.
    // Without memory for it, the result is still 0 but nothing is added.
    d_string *reason = init_d_string(100);
    if (reason != nullptr && get_parse_error_message_ty(reason, checker->parser) == 1) {
        strcat_d_string(checker->message, kBadExpression);
        strcat_d_string(checker->message, get_buff_d_string(reason));
        checker->nb_errors++;
    }
    free_d_string(reason);
    return 0;
}

// The text belongs to the checker and may change or go away with the next check, clear or release.
// Null does not prove validity: a null expression gives 0 without a message.
const char *get_error_message_nxml_xpath_syntax(const nxml_xpath_syntax *checker)
{
    if (checker == nullptr || checker->nb_errors == 0)
        return nullptr;
    return get_buff_d_string(checker->message);
}

// Resets text and count together, as the getter relies on the count. Parser and grammar stay, so
// the checker can be used again without a new build.
void clear_nxml_xpath_syntax(nxml_xpath_syntax *checker)
{
    if (checker == nullptr)
        return;
    clear_d_string(checker->message);
    checker->nb_errors = 0;
}
