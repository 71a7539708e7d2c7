// mcatobj_syntax_check: the character scan of a configuration line and the extended check
// through the rule validator. See mcatobj_syntax_check.h.
#include "qvtcat/mcatobj/mcatobj_syntax_check.h"

#include <cstring>
#include <string>

#include "qvstd/d_string.h"
#include "qvtcat/mcatrules/mcat_rule_validator.h"

namespace {

const char kRuleIdMissing[] = "Rule Id Missing";
const char kSyntaxErrorAt[] = "Syntax error at ";
const char kMissingQuote[] = "Missing quote.\n";

// Tested in this order: a name that begins another comes after it.
const char *const kOperators[] = {"AND",      "MIN_",     "NOTINDIST_", "ORDDIST_",  "DIST_", "SENT",  "START_",
                                  "END_",     "MINOC_",   "MAXOC_",     "MAXPAR_",   "MAXSENT_", "NOTINSENT",
                                  "NOTINPAR", "NOTIN",    "PARPOS_",    "PAR",       "ORD",   "OR",    "NOT"};

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// One scan of a rule; the first failure's message is kept and ends it.
struct rule_scan {
    const char *p = nullptr;
    int opened = 0;
    int closed = 0;
    std::string failure;      // set once the line has failed
    std::string pending;      // a field's message, reported at its term's end
    bool backslash = false;   // noted in a field name, for the rest of the line
    bool equals = false;      // "=" outside brackets in a field name, likewise

    bool fail(const char *message, const char *rest = "")
    {
        failure = message;
        failure += rest;
        return false;
    }

    // After a term: "," or ")" must follow; at the end of the line the parentheses decide.
    bool after_term()
    {
        if (*p != ',' && *p != ')' && *p != '\0')
            return fail(kSyntaxErrorAt, p);
        if (!pending.empty())
            return fail(pending.c_str());
        return true;
    }

    // p at the opening quote, or at a digit after a field's ':'.
    bool term()
    {
        if (*p == '0' || *p == '1') {
            p++;
            return after_term();
        }
        p++;
        if (*p == '@')
            p++;
        while (*p != '\0' && !(*p == '"' && p[-1] != '\\'))
            p++;
        if (*p == '\0')
            return fail(kSyntaxErrorAt, p);   // never closed
        p++;
        return after_term();
    }

    // p just after a field's ':'.
    bool after_colon()
    {
        if (*p == '"' || is_digit(*p))
            return term();
        return fail(kMissingQuote);
    }

    // p just after "<" or ">": a decimal number.
    bool comparison()
    {
        if (!is_digit(*p))
            return fail(*p == '"' ? kSyntaxErrorAt : kMissingQuote, *p == '"' ? p : "");
        // A decimal floating-point number as strtod reads one: digits, a point with or
        // without digits after it, an exponent when digits follow its sign.
        while (is_digit(*p))
            p++;
        if (*p == '.') {
            p++;
            while (is_digit(*p))
                p++;
        }
        if (*p == 'e' || *p == 'E') {
            const char *digits = p + 1 + (p[1] == '+' || p[1] == '-' ? 1 : 0);
            if (is_digit(*digits)) {
                p = digits;
                while (is_digit(*p))
                    p++;
            }
        }
        return after_term();
    }

    // p at the "_".
    bool fielded_term()
    {
        p++;
        const bool path = *p == '/';
        bool bracket = false;
        for (; *p != '\0' && *p != ':' && *p != ','; p++) {
            if (!path && (*p == '<' || *p == '>' || *p == '"' || *p == '(' || *p == ')'))
                break;
            if (!path && *p == '/')
                return fail("Invalid slash character in XML field definition at ", p);
            if (*p == '[')
                bracket = true;
            else if (*p == ']')
                bracket = false;
            else if (*p == '=' && !bracket)
                equals = true;
            else if (*p == '\\')
                backslash = true;
        }
        switch (*p) {
        case ':':
            p++;
            return after_colon();
        case '<':
        case '>':
            p++;
            return comparison();
        case '"':
            if (backslash && equals) {
                // The value of an attribute part: the name goes on to its ':'.
                const char *colon = strchr(p, ':');
                p = colon != nullptr ? colon + 1 : p + strlen(p);
                return after_colon();
            }
            break;
        default:
            break;
        }
        pending = "Error at \n";
        pending += p;
        if (*p == '"' || is_digit(*p))
            return term();
        return fail(kMissingQuote);
    }

    // p just after "(".
    bool operator_name()
    {
        for (const char *name : kOperators) {
            const size_t length = strlen(name);
            if (strncmp(p, name, length) != 0)
                continue;
            p += length;
            if (name[length - 1] == '_') {
                const char *comma = strchr(p, ',');
                p = comma != nullptr ? comma : p + strlen(p);
            }
            return true;
        }
        return fail("Unknown operator at", p);
    }

    bool run()
    {
        for (;;) {
            const char c = *p;
            if (c == '\0')
                return opened == closed || fail("Unbalanced parenthesis.\n");
            if (is_blank(c)) {
                p++;
            } else if (c == ',') {
                p++;
                if (*p != '_' && *p != '"' && *p != '(' && !is_blank(*p))
                    return fail(kSyntaxErrorAt, p);
            } else if (c == ')') {
                closed++;
                p++;
            } else if (c == '(') {
                opened++;
                p++;
                if (!operator_name())
                    return false;
            } else if (c == '"') {
                if (!term())
                    return false;
            } else if (c == '_') {
                if (!fielded_term())
                    return false;
            } else {
                return fail(kSyntaxErrorAt, p);
            }
        }
    }
};

// The rule after "digits:name:", or null when the line has no such start.
const char *rule_of_line(const char *line)
{
    if (line == nullptr || !is_digit(*line))
        return nullptr;
    const char *p = line;
    while (is_digit(*p))
        p++;
    if (*p != ':')
        return nullptr;
    const char *name_end = strchr(p + 1, ':');
    return name_end != nullptr ? name_end + 1 : nullptr;
}

int replace_message(d_string *message, const char *text)
{
    if (message != nullptr)
        strcpy_d_string(message, text);
    return 0;
}

}   // namespace

int check_rule_syntax_mcatobj(d_string *message, const char *line)
{
    const char *rule = rule_of_line(line);
    if (rule == nullptr)
        return replace_message(message, kRuleIdMissing);
    rule_scan scan;
    scan.p = rule;
    if (scan.run())
        return 1;
    return replace_message(message, scan.failure.c_str());
}

int extended_check_rule_syntax_mcatobj(d_string *message, const char *line, const mcat_rule_validator *validator,
                                       mcat_rule_validator_engine *engine)
{
    if (check_rule_syntax_mcatobj(message, line) == 0)
        return 0;
    const char *first = strchr(line, ':');
    if (first == nullptr)
        return replace_message(message, "Rule Number Missing");
    const char *second = strchr(first + 1, ':');
    if (second == nullptr)
        return replace_message(message, kRuleIdMissing);
    if (rule_is_valid_mcat_rule_validator(validator, engine, second + 1) != 0)
        return 1;
    const char *why = get_error_message_mcat_rule_validator_engine(engine);
    return replace_message(message, why != nullptr && *why != '\0' ? why : "Syntax Error");
}
