// The concept definition check: the kind from the first line, then a grammar parse, an
// expression check per line, or the classifier-line scan with its condition directives.
#include "qvtcat/concepts_parse/concepts_parse.h"

#include <cstring>
#include <string>

#include "qvltk/treg.h"
#include "qvltk/ty.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvtcat/concepts_parse/concepts_parse_data.h"
#include "qvtcat/mcatobj/mcatobj_syntax_check.h"
#include "qvtcat/mcatrules/mcat_rule_validator.h"

namespace {

const char kMissingComma[] = "Missing comma on line ";
const char kMoreThanOneComma[] = "More than one comma on line ";
const char kInvalidDirective[] = "Invalid __QV directive on line ";
const char kMissingColon[] = "Missing leading colon for __QV directive on line ";
const char kMissingLeftBracket[] = "Missing leading left bracket for __QV directive on line ";
const char kUnclosedDirective[] = "Missing closing right bracket or trailing colon for __QV directive on line ";
const char kBadRegex[] = "Syntax incorrect for regular expression ";
const char kRuleError[] = "Error in MCO rule for __QV directive on line ";
// Put before a directive's text so that the validator gets a whole rule line: the directive body x
// is checked as "1:Cat:x".
const char kDirectiveRule[] = "1:Cat:";
constexpr uint64_t kFileRoom = 10000;

bool starts_with(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

void add_line_error(concepts_parse_data *pd, const char *text, uint32_t number)
{
    add_error_concepts_parse_data(pd, (text + std::to_string(number)).c_str());
}

// A d_string for one scope.
struct scoped_d_string {
    // May be null after a failed allocation, so users test it before use.
    d_string *s;
    explicit scoped_d_string(uint64_t room) : s(init_d_string(room)) {}
    ~scoped_d_string() { free_d_string(s); }
    // Copying is ruled out because two owners would free the same d_string.
    scoped_d_string(const scoped_d_string &) = delete;
    scoped_d_string &operator=(const scoped_d_string &) = delete;
};

// Calls each(line, number) for every line of text, numbered from 1, empty ones included.
template <typename Each> bool for_each_line(const char *text, Each each)
{
    // One buffer serves all lines, so the line pointer given to each is good only during that
    // call; a callback that keeps text has to copy it.
    scoped_d_string line(256);
    if (line.s == nullptr)
        return false;
    uint32_t number = 0;
    // used is the length taken from text, not the length of the line handed on, so an empty line
    // still moves the walk forward and counts towards the number.
    for (uint64_t used; *text != '\0' && (used = d_string_get_line(line.s, text)) != 0; text += used)
        each(get_buff_d_string(line.s), last_c_d_string(line.s), ++number);
    return true;
}

// The categorisation-rule validator of one call, made when the first directive closes.
class directive_rules {
  public:
    // Nothing is made here, so a definition without directives never pays for a validator.
    directive_rules() = default;
    ~directive_rules()
    {
        if (validator_ != nullptr)
            free_mcat_rule_validator(validator_);
        if (engine_ != nullptr)
            free_mcat_rule_validator_engine(engine_);
        free_d_string(message_);
    }
    directive_rules(const directive_rules &) = delete;
    directive_rules &operator=(const directive_rules &) = delete;

    // True when the rule line is valid; otherwise why holds the validator's message. A
    // validator that cannot be made passes nothing.
    bool valid(const std::string &rule_line, std::string &why)
    {
        if (!made_) {
            // Set before the attempt, so a failed creation is not tried again at each later
            // directive.
            made_ = true;
            validator_ = init_mcat_rule_validator();
            engine_ = init_mcat_rule_validator_engine();
            message_ = init_d_string(128);
        }
        // Cleared first, so when the validator is missing the caller's error ends after the line
        // number and colon, with no message left from an earlier rule.
        why.clear();
        if (validator_ == nullptr || engine_ == nullptr || message_ == nullptr)
            return false;
        clear_d_string(message_);
        if (extended_check_rule_syntax_mcatobj(message_, rule_line.c_str(), validator_, engine_) == 1)
            return true;
        why = get_buff_d_string(message_);
        return false;
    }

  private:
    bool made_ = false;
    mcat_rule_validator *validator_ = nullptr;
    mcat_rule_validator_engine *engine_ = nullptr;
    d_string *message_ = nullptr;
};

// Where the directive opened at text ("__QV" seen) has its rule begin, or null with the
// message of what is missing.
const char *open_directive(const char *text, const char **fault)
{
    // Steps over "__QV", then expects IF or UNLESS, a colon and a left bracket. For "__QVIF:{x}:"
    // the returned pointer is at "x". Each test reads one character further only after the one
    // before it matched, so a line that ends early stops at its terminator.
    const char *at = text + 4;
    if (starts_with(at, "IF"))
        at += 2;
    else if (starts_with(at, "UNLESS"))
        at += 6;
    else {
        *fault = kInvalidDirective;
        return nullptr;
    }
    if (*at++ != ':') {
        *fault = kMissingColon;
        return nullptr;
    }
    if (*at++ != '{') {
        *fault = kMissingLeftBracket;
        return nullptr;
    }
    return at;
}

// One classifier line; a fault that skips the rest of the line ends its checks there.
void check_classifier_line(concepts_parse_data *pd, const char *line, uint64_t length, uint32_t number,
                           directive_rules &rules)
{
    bool comma = false, open = false, reference = false;
    std::string rule, why;
    const char *end = line + length;
    for (const char *at = line; at < end;) {
        // Only text after the first comma can open a directive; before it, "__QV" is ordinary
        // text. This test comes before the one for an open rule, so a nested directive is noticed.
        if (comma && starts_with(at, "__QV")) {
            const char *fault = nullptr;
            const char *body = open_directive(at, &fault);
            // A directive opened inside another leaves that one unclosed.
            if (fault != nullptr || open) {
                // Both messages can be added for one spot: a malformed directive inside an open
                // one reports its own fault and the unclosed outer one.
                if (fault != nullptr)
                    add_line_error(pd, fault, number);
                if (open)
                    add_line_error(pd, kUnclosedDirective, number);
                return;
            }
            open = true;
            reference = false;
            rule = kDirectiveRule;
            at = body;
            continue;
        }
        // While a directive is open its characters go to rule and skip the comma test below, so
        // commas in a rule are not counted as a second separator.
        if (open) {
            // Reading at[1] on the last character is fine, as it is the line's terminator.
            if (at[0] == '}' && at[1] == ':') {
                // An invalid rule is reported but the scan goes on, so later directives on the
                // same line are checked too.
                if (!rules.valid(rule, why))
                    add_error_concepts_parse_data(pd, (kRuleError + std::to_string(number) + ": " + why).c_str());
                open = false;
                at += 2;
                continue;
            }
            rule += *at;
            // A right bracket followed by a quote counts as a reference only after a comma, quote
            // or left bracket in the same rule. In "[x]" written inside quotes, the opening quote
            // sets the flag and the closing pair then raises the error.
            if (*at == ',' || *at == '"' || *at == '[') {
                reference = true;
            } else if (*at == ']' && at[1] == '"' && reference) {
                add_error_concepts_parse_data(pd, ("MCO rule on line " + std::to_string(number) +
                                                   " contains a reference to another concept, which is not "
                                                   "allowed in a __QV directive rule.")
                                                      .c_str());
                return;
            }
            at++;
            continue;
        }
        if (*at == ',') {
            if (comma) {
                add_line_error(pd, kMoreThanOneComma, number);
                return;
            }
            comma = true;
        }
        at++;
    }
    if (!comma)
        add_line_error(pd, kMissingComma, number);
    // Reached when the line ends inside a rule, for example "abc,__QVIF:{x" with no closing
    // bracket and colon.
    if (open)
        add_line_error(pd, kUnclosedDirective, number);
}

// Every non-empty line after the first: an expression, a comma, its information.
int check_regex_list(concepts_parse_data *pd, const char *text, treg_engine *engine)
{
    treg_engine *own = engine == nullptr ? init_treg_engine() : nullptr;
    treg_engine *e = engine != nullptr ? engine : own;
    bool failed = false;
    scoped_d_string part(256);
    const bool read = part.s != nullptr && for_each_line(text, [&](const char *line, uint64_t length, uint32_t number) {
        if (number == 1 || length == 0)
            return;
        // The last comma splits the line, so an expression may contain commas: "a{1,3},info" is
        // checked as "a{1,3}". A comma in the information would move the split to the right.
        const char *comma = strrchr(line, ',');
        const bool sound = comma != nullptr &&
                           strncpy_d_string(part.s, line, static_cast<uint64_t>(comma - line)) == 1 &&
                           syntax_check_treg(get_buff_d_string(part.s), e) == 1;
        if (!sound) {
            // The message shows the expression alone, or the whole line when it has no comma. The
            // scan goes on, so each bad line gets its own message.
            const std::string shown = comma != nullptr ? std::string(line, comma) : std::string(line);
            add_error_concepts_parse_data(pd, (kBadRegex + shown).c_str());
            failed = true;
        }
    });
    if (own != nullptr)
        rm_treg_engine(own, 0);
    return read && !failed ? 1 : 0;
}

}  // namespace

int simple_classifier_parse(concepts_parse_data *pd, const char *text, int)
{
    if (pd == nullptr || text == nullptr)
        return 0;
    directive_rules rules;
    if (!for_each_line(text, [&](const char *line, uint64_t length, uint32_t number) {
            if (length != 0)
                check_classifier_line(pd, line, length, number, rules);
        }))
        return 0;
    // The answer rests on the error count in pd, which is not reset here: errors already in pd
    // also give 0. parse_concepts_definition clears pd before it calls this.
    return pd->nb_errors == 0 ? 1 : 0;
}

int parse_concepts_definition(concepts_parse_data *pd, const char *text, treg_engine *engine, void *, ty *grammar)
{
    if (pd == nullptr)
        return 0;
    // Cleared before the text is looked at, so an empty definition returns 0 with no errors left
    // from an earlier one.
    clear_concepts_parse_data(pd);
    if (text == nullptr || *text == '\0')
        return 0;
    scoped_d_string first(256);
    if (first.s == nullptr || d_string_get_line(first.s, text) == 0)
        return 0;
    const char *head = get_buff_d_string(first.s);
    if (starts_with(head, "#ROOT") || starts_with(head, "# ROOT")) {
        // The kind is recorded before any check, so a caller can read it from pd even when the
        // definition fails.
        pd->type = CONCEPTS_DEFINITION_GRAMMAR;
        ty_engine *scratch = engine != nullptr ? get_ty_engine_treg_engine(engine) : nullptr;
        // A grammar definition needs both the grammar and an engine from the caller. The __REGEX__
        // form differs: check_regex_list makes its own engine when none is given.
        if (grammar == nullptr || scratch == nullptr)
            return 0;
        return parse_str_ty(pd, text, grammar, scratch) == 1 ? 1 : 0;
    }
    if (starts_with(head, "__REGEX__")) {
        pd->type = CONCEPTS_DEFINITION_REGEX;
        return check_regex_list(pd, text, engine);
    }
    // Any other first line means a classifier list, and that line is then checked like the rest,
    // since it carries no mark.
    pd->type = CONCEPTS_DEFINITION_CLASSIFIER;
    return simple_classifier_parse(pd, text, 0);
}

int parse_concepts_definition_file(concepts_parse_data *pd, const char *path, treg_engine *engine, void *unused,
                                   ty *grammar)
{
    if (pd == nullptr || path == nullptr)
        return 0;
    scoped_d_string text(kFileRoom);
    // When the file cannot be loaded, pd keeps what it held, because the clearing happens in
    // parse_concepts_definition.
    if (text.s == nullptr || load_filename_d_string_3(text.s, path) != 1)
        return 0;
    return parse_concepts_definition(pd, get_buff_d_string(text.s), engine, unused, grammar);
}
