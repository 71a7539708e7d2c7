// The KOWA writer runs only over rules the parser accepted, so it reads the text with the
// parser's lexical rules but without repeating its checks.
#include "qvtcat/mcatrules/mcat_kowa.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_strings.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/mcatrules/mcat_fields.h"
#include "qvtcat/mcatrules/mcat_opcodes.h"
#include "qvtcat/mcatrules/mcat_rule_macros.h"
#include "qvtcat/mcatrules/mcat_rule_parse.h"

namespace {

// Module name given with the exceptions raised below.
const char kModule[] = "qvtcat/mcatrules/mcatrules_build";
const char kHeader[] = "tokenizer:english_tkzo_aut.bin\n#\n\n";
const char kTermPrefix[] = "(term):";
const char kNoBreak[] = "NO_BREAK:NOTIN_NOBREAK:";

// Lets unique_ptr release a d_string through free_d_string, so early returns need no cleanup of
// their own.
struct kowa_string_freer {
    void operator()(d_string *s) const { free_d_string(s); }
};
using d_string_holder = std::unique_ptr<d_string, kowa_string_freer>;

// How an operator is written: its KOWA name (null: the subtree is dropped, or NOT mode) and
// the warning added when it is written.
struct kowa_operator {
    uint32_t code;
    const char *name;
    // When false the bare name is written, so MIN comes out as AND without a number.
    bool numbered_name;   // the rule's number follows the name
    const char *warning;
};

constexpr kowa_operator kKowaOperators[] = {
    {MCAT_OP_AND, "AND", false, nullptr},
    {MCAT_OP_OR, "OR", false, nullptr},
    {MCAT_OP_ORD, "ORD", false, nullptr},
    {MCAT_OP_SENT, "SENT", false, nullptr},
    {MCAT_OP_ORDDIST, "ORDDIST_", true, nullptr},
    {MCAT_OP_DIST, "DIST_", true, nullptr},
    {MCAT_OP_PAR, "PARA", false, nullptr},
    {MCAT_OP_PARPOS, "PARA", false, "PARPOS replaced with PARA in KOWA\n"},
    {MCAT_OP_START, "SENTSTART_", true, "START replaced with SENTSTART in KOWA\n"},
    {MCAT_OP_END, "SENTEND_", true, "END replaced with SENTEND in KOWA\n"},
    {MCAT_OP_MIN, "AND", false, "MIN replaced with AND in KOWA\n"},
    {MCAT_OP_MINOC, "OR", false, "MINOC replaced with OR in KOWA\n"},
    {MCAT_OP_MAXOC, "OR", false, "MAXOC replaced with OR in KOWA\n"},
    {MCAT_OP_MAXPAR, "PARA", false, "MAXPAR replaced with PARA in KOWA\n"},
    {MCAT_OP_MAXSENT, "PARA", false, "MAXSENT replaced with PARA in KOWA\n"},
    {MCAT_OP_NOTIN, "OR", false, "NOTIN is simulated KOWA using NO_BREAK\n"},
    {MCAT_OP_NOTINSENT, nullptr, false, "NOTINSENT not supported in KOWA\n"},
    {MCAT_OP_NOTINPAR, nullptr, false, "NOTINPAR not supported in KOWA\n"},
    {MCAT_OP_NOTINDIST, nullptr, false, "NOTINDIST not supported in KOWA\n"},
    {MCAT_OP_NOT, nullptr, false, nullptr},
};

// Null for a code the table lacks; open_operator then drops the subtree as it does for a null
// name, but without a warning.
const kowa_operator *find_kowa_operator(uint32_t code)
{
    for (const kowa_operator &op : kKowaOperators)
        if (op.code == code)
            return &op;
    return nullptr;
}

// One open operator of the rule being written.
struct kowa_frame {
    // A frame is pushed for each "(", also inside a silent subtree, so that each ")" pops the
    // frame of its own operator.
    uint32_t code;
    size_t open_at;        // where its "(" went in the output (npos: not written)
    uint32_t written = 0;  // operands that reached the output
    uint32_t operands = 0; // operands read (NOTIN mode starts after the first)
    bool drops = false;    // an unsupported operator: its subtree is dropped
    bool negates = false;  // NOT: its terms are written one negated term each
    bool notin_mode = false;
};

// Turns one parsed rule into KOWA text in a single pass: run() dispatches on the character at p,
// and the open operators stand on frames. dropping, negating and collecting are nesting depths. A
// new mode starts only while silent() is false, so at most one of the three is above 0 at a time.
// text must end in a NUL, where the scans stop.
struct kowa_writer {
    const char *text;
    size_t p = 0;
    std::string out = kTermPrefix;
    std::string warnings;
    std::vector<std::string> definitions;
    std::vector<kowa_frame> frames;
    bool field_existence = false;
    int dropping = 0;      // open frames at or under a dropped operator
    int negating = 0;      // open frames at or under a NOT
    int collecting = 0;    // open frames at or under a NOTIN in NOTIN mode

    char here() const { return text[p]; }
    bool silent() const { return dropping > 0 || negating > 0 || collecting > 0; }
    void warn(const char *warning) { warnings += warning; }

    // Takes the "(" at open_at back out together with the separating comma before it.
    void take_back(size_t open_at)
    {
        // Given out.size(), this removes just a trailing comma; given the place of an operator's
        // "(", it removes the whole unfinished operator as well.
        if (open_at > 0 && out[open_at - 1] == ',')
            --open_at;
        out.erase(open_at);
    }

    // A negated term is an operand of the NOT, and so of the operator above it.
    void count_negated()
    {
        // Frames opened inside the NOT are not marked negates, so the walk outward passes them and
        // stops at the NOT that began the mode. close_operator later hands its count to the
        // parent.
        for (auto it = frames.rbegin(); it != frames.rend(); ++it)
            if (it->negates) {
                ++it->written;
                return;
            }
    }

    void open_operator();
    void close_operator();
    void skip_weights();
    void read_term();
    void write_term(const std::string &prefix, std::string term, bool macro, bool at_sign);
    void run();
};

void kowa_writer::skip_weights()
{
    // Several bracketed weights may follow one another, and each adds its own warning. A weight
    // without "]" ends at the NUL.
    while (here() == '[') {
        warn("Partial Rule Weighting not supported in KOWA\n");
        while (here() != '\0' && here() != ']')
            ++p;
        if (here() == ']')
            ++p;
        while (here() == ' ' || here() == '\n' || here() == '\r')
            ++p;
    }
}

void kowa_writer::open_operator()
{
    ++p;   // "("
    uint32_t length = 0;
    const uint32_t code = get_operator_mcatrules(text + p, &length);
    p += length;
    // Read before the skip below, which moves p past the digits.
    const int32_t number = read_number_mcatrules(text + p);
    if (mcat_op_has_number(code)) {
        while (here() != '\0' && here() != ',' && here() != '[')
            ++p;
    }
    while (here() == ' ' || here() == '\n' || here() == '\r')
        ++p;
    // The subtree counts as an operand of its parent even if nothing of it gets written; run()
    // relies on this to find the end of a NOTIN's first operand.
    if (!frames.empty())
        ++frames.back().operands;

    kowa_frame frame{code, std::string::npos};
    const bool was_silent = silent();
    // Only the depth changes, so that the matching ")" can tell where the silent subtree ends.
    if (was_silent) {
        // Nothing of a dropped, negated or collected subtree names its operators.
        if (dropping > 0)
            ++dropping;
        if (negating > 0)
            ++negating;
        if (collecting > 0)
            ++collecting;
    } else {
        const kowa_operator *op = find_kowa_operator(code);
        if (op == nullptr || op->name == nullptr) {
            if (op != nullptr && op->warning != nullptr)
                warn(op->warning);
            frame.drops = code != MCAT_OP_NOT;
            frame.negates = code == MCAT_OP_NOT;
            // run() has already written the comma before this operand. It goes, because a dropped
            // operand leaves nothing behind and a negated term brings its own comma.
            take_back(out.size());
            if (frame.drops)
                dropping = 1;
            else
                negating = 1;
        } else {
            // Kept so that close_operator can cut the operator out again if none of its operands
            // is written.
            frame.open_at = out.size();
            out += '(';
            out += op->name;
            if (op->numbered_name)
                out += std::to_string(number);
            if (op->warning != nullptr)
                warn(op->warning);
        }
    }
    frames.push_back(frame);
    skip_weights();
}

// Needs an open frame, which the balanced parentheses of an accepted rule provide.
void kowa_writer::close_operator()
{
    ++p;   // ")"
    kowa_frame frame = frames.back();
    frames.pop_back();
    // Must come before the test below: the NOTIN itself was written, so it has to close with ")"
    // like a normal operator. Nested operators only bring the depth back to 1, never to 0.
    if (frame.notin_mode)
        collecting = 0;
    if (dropping > 0 || negating > 0 || collecting > 0) {
        if (dropping > 0)
            --dropping;
        if (negating > 0)
            --negating;
        if (collecting > 0)
            --collecting;
        // A NOT's negated terms are operands of the operator above it.
        if (frame.negates && !frames.empty())
            frames.back().written += frame.written;
        return;
    }
    if (frame.written > 0) {
        out += ')';
        if (!frames.empty())
            ++frames.back().written;
    } else if (frame.open_at != std::string::npos) {
        // In (AND,"a",(OR,(NOTINSENT,"b","c"))) the OR ends with no written operand, so ",(OR" is
        // removed and the AND keeps just its first term. The parent is not credited, so an
        // operator left empty in turn is removed too.
        take_back(frame.open_at);
    }
}

void kowa_writer::write_term(const std::string &prefix, std::string term, bool macro, bool at_sign)
{
    // Terms after a NOTIN's first operand become NO_BREAK definitions instead of operands: b
    // without a field is stored as _c{b}.
    if (collecting > 0) {
        definitions.push_back(prefix + "_c{" + term + "}");
        return;
    }
    if (dropping > 0)
        return;
    if (negating > 0) {
        // The comma is part of the text because run() writes none while negating. A NOT over two
        // terms thus yields two separate (NOT,...) operands.
        out += ",(NOT," + prefix + "\"" + term + "\")";
        count_negated();
        return;
    }
    out += prefix;
    d_string_holder converted(strdup_d_string(term.c_str()));
    d_string_holder scratch(init_d_string(term.size() + 1));
    int quoted = 0;
    // If a buffer could not be made, the term is written as it was read.
    if (converted != nullptr && scratch != nullptr) {
        d_string_holder warned(init_d_string(64));
        if (warned != nullptr) {
            // Rewrites converted in place and sets quoted for a term marked _Q; its warnings are
            // gathered apart and then appended to the writer's own.
            convert_term_to_kowa(converted.get(), scratch.get(), macro ? 1 : 0, &quoted, warned.get());
            term.assign(get_buff_d_string(converted.get()), last_c_d_string(converted.get()));
            warnings.append(get_buff_d_string(warned.get()), last_c_d_string(warned.get()));
        }
    }
    // Nothing has been written since the prefix, so shortening by its length removes exactly the
    // prefix.
    if (macro && at_sign)
        out.resize(out.size() - prefix.size());   // a macro reference names no KOWA field
    // A quoted term is written as its plain text; closing it with ")" as well would leave
    // the expression unbalanced.
    out += quoted ? "\"" + term + "\"" : "\"_term{" + term + "}\"";
    if (!frames.empty())
        ++frames.back().written;
}

// Reads one operand in any of its forms: a quoted term, a field with a quoted term, a field with
// ">" or "<" and a value, or a field existence test. p is left behind the operand, and its text
// goes to the output, to the definitions or nowhere, depending on the mode.
void kowa_writer::read_term()
{
    if (!frames.empty())
        ++frames.back().operands;
    std::string prefix;
    std::string field;
    if (here() == '_') {
        prefix += '_';
        ++p;
        int fault = 0;   // none: the parser accepted the rule
        const uint32_t n = scan_field_name_mcatrules(text + p, &fault);
        field.assign(text + p, n);
        p += n;
        prefix += field;
        // The separator is copied but not passed; the tests below still look at it through here().
        if (here() != '\0')
            prefix += text[p];   // ":", ">" or "<"
    }
    const bool fielded = !prefix.empty();
    // No operand is written. The flag makes translate_string_to_kowa_mcatrules empty the whole
    // output, since the rule cannot be expressed without this test.
    if (fielded && here() == ':' && (text[p + 1] == '0' || text[p + 1] == '1')) {
        p += 2;
        field_existence = true;
        warn("Field existence rules not supported in KOWA\n");
        return;
    }
    // For _year>2000 the prefix is "_year>" and the value 2000. It is written unquoted as
    // _year>2000, under a NOT as ,(NOT,_year>2000), and after a NOTIN's first operand it is kept
    // as _year>_c{2000}.
    if (fielded && (here() == '>' || here() == '<')) {
        ++p;
        std::string digits;
        while (here() != '\0' && here() != ',' && here() != ')')
            digits += text[p++];
        if (collecting > 0)
            definitions.push_back(prefix + "_c{" + digits + "}");
        else if (dropping == 0 && negating == 0) {
            out += prefix + digits;
            if (!frames.empty())
                ++frames.back().written;
        } else if (negating > 0) {
            out += ",(NOT," + prefix + digits + ")";
            count_negated();
        }
        return;
    }
    if (fielded)
        ++p;   // ":"
    ++p;       // the opening quote
    // Compares four characters, so a field whose name merely begins with tmac is a macro reference
    // too.
    const bool macro = fielded && strncmp(field.c_str(), "tmac", 4) == 0;
    bool at_sign = false;
    if (macro && here() == '@') {
        at_sign = true;
        ++p;
    }
    std::string term;
    while (here() != '\0') {
        if (here() == '"') {
            // The backslash has already been copied, so an escaped quote overwrites it: a\"b is
            // collected as a"b.
            if (!term.empty() && term.back() == '\\') {
                term.back() = '"';
                ++p;
                continue;
            }
            break;
        }
        term += text[p++];
    }
    if (here() == '"')
        ++p;
    // Cuts from the first underscore: [car]_U:x becomes [car], which convert_term_to_kowa can then
    // recognise by its closing bracket.
    const size_t link = term.find("]_U:");
    if (link != std::string::npos)
        term.erase(term.find('_'));
    while (here() == ' ')
        ++p;
    if (here() == ':') {
        // ":" concept [":" output ":"], as the parser reads it.
        warn("Metadata not supported in KOWA\n");
        ++p;
        while (here() != '\0' && here() != ':')
            ++p;
        if (here() == ':') {
            ++p;
            // A "," or ")" directly after the second colon means that no output part follows;
            // scanning on for another colon would swallow the next operand.
            if (here() != ',' && here() != ')' && here() != '\0') {
                while (here() != '\0' && here() != ':')
                    ++p;
                if (here() == ':')
                    ++p;
            }
        }
    }
    write_term(prefix, std::move(term), macro, at_sign);
}

// Each branch moves p forward, so the loop ends at the NUL or at the ")" of the outermost
// operator. A rule that is a single term has no frame and ends at the NUL.
void kowa_writer::run()
{
    for (;;) {
        const char c = here();
        if (c == '\0')
            return;
        if (c == '(') {
            open_operator();
        } else if (c == ')') {
            close_operator();
            if (frames.empty())
                return;   // a rule concept may follow; it is not part of the expression
        } else if (c == ',') {
            ++p;
            if (frames.empty())
                continue;
            kowa_frame &top = frames.back();
            // This comma closes the first operand of a NOTIN. It is not written, and collecting
            // starts: (NOTIN,"a",(OR,"b","c")) gives (OR,"_term{a}") and the definitions _c{b} and
            // _c{c}. The comma right after the operator's name finds operands at 0 and is copied
            // as usual.
            if (top.code == MCAT_OP_NOTIN && top.operands >= 1 && !top.notin_mode && !silent()) {
                top.notin_mode = true;
                collecting = 1;
            } else if (!silent()) {
                out += ',';
            }
        } else if (c == '"' || c == '_') {
            read_term();
        } else {
            ++p;   // blanks
        }
    }
}

void set_text(d_string *target, const std::string &text)
{
    if (target != nullptr)
        memcpy_d_string(target, text.data(), text.size());
}

}  // namespace

// Rewrites term in place. The order matters: the macro path goes first, then the brackets of a
// concept reference, and only a term without them is searched for marks and wildcards. quoted is
// set to 1 but never reset, so the caller starts it at 0.
void convert_term_to_kowa(d_string *term, d_string *scratch, int macro_mark, int *quoted, d_string *warnings)
{
    (void)scratch;   // the rewrite works on its own copy
    auto warn = [warnings](const char *text) {
        if (warnings != nullptr)
            strcat_d_string(warnings, text);
    };
    std::string text(get_buff_d_string(term), last_c_d_string(term));
    if (macro_mark) {
        // Keeps what follows the last slash: dir/sub/name becomes name.
        const size_t slash = text.rfind('/');
        if (slash != std::string::npos)
            text.erase(0, slash + 1);
    }
    // The length test keeps a lone "[" or "]" from being taken for a pair.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
        warn("References to concepts not currently supported in Lexivor\n");
    } else {
        // Marks may be stacked and are taken from the end: word_C_Q first sets quoted, then warns
        // about case, and leaves word.
        while (text.size() >= 2 && text[text.size() - 2] == '_' &&
               (text.back() == 'C' || text.back() == 'L' || text.back() == 'Q')) {
            const char mark = text.back();
            text.resize(text.size() - 2);
            if (mark == 'L')
                warn("Literal term matches not supported in KOWA \n");
            else if (mark == 'C')
                warn("Case sensitive term matches not supported in KOWA \n");
            else if (quoted != nullptr)
                *quoted = 1;
        }
        if (text.find('*') != std::string::npos) {
            // Removes each asterisk, with one warning for the term however many there were.
            std::erase(text, '*');
            warn("Wildcard character matches not supported in KOWA \n");
        }
    }
    memcpy_d_string(term, text.data(), text.size());
}

// Checks the rule with the parser, then writes it with kowa_writer. A return of 1 means translated
// without warnings. A 0 may still come with usable output, so a caller tells a refused rule by
// error and a lossy one by warnings. Definitions are added to those already in the list, which
// lets one list serve many rules.
int translate_string_to_kowa_mcatrules(const char *expression, const char *name, d_string *output, d_string *error,
                                       d_string *warnings, d_strings *definitions)
{
    clear_d_string(output);
    if (error != nullptr)
        clear_d_string(error);
    if (warnings != nullptr)
        clear_d_string(warnings);
    // The parser reads a rule with its number in front, so a dummy 0 is supplied. cx and the
    // writer point into this string, which therefore has to outlive both.
    const std::string line = std::string("0:") + (expression != nullptr ? expression : "");

    mcat_rule_parse_context *cx = init_mcat_rule_parse_context();
    if (cx == nullptr)
        return 0;
    cx->fields = init_field_manager();
    cx->macros = init_mcat_rule_macros();
    cx->text = line.c_str();
    cx->kowa_output = output;
    cx->warnings = warnings;
    cx->no_break_definitions = definitions;
    bool parsed = false;
    if (cx->fields != nullptr && cx->macros != nullptr) {
        parsed = parse_rule_mcatrules(cx) == 1;
        // Copied now because the message belongs to cx, which is freed below.
        if (!parsed && error != nullptr)
            memcpy_d_string(error, get_buff_d_string(cx->message), last_c_d_string(cx->message));
    }
    rm_mcat_field_manager(cx->fields, 0);
    rm_mcat_rule_macros(cx->macros, 0);
    free_mcat_rule_parse_context(cx);
    if (!parsed)
        return 0;

    kowa_writer writer;
    // Steps over the added "0:".
    writer.text = line.c_str() + 2;
    writer.run();
    // An output no longer than the 7 characters of "(term):" means that no operand survived.
    if (writer.field_existence || writer.out.size() <= sizeof(kTermPrefix) - 1)
        writer.out.clear();
    // A rule named cars may end as PREDICATE_RULE:cars(term):(AND,"_term{a}","_term{b}").
    if (!writer.out.empty())
        writer.out = std::string("PREDICATE_RULE:") + (name != nullptr ? name : "") + writer.out;
    set_text(output, writer.out);
    set_text(warnings, writer.warnings);
    if (definitions != nullptr)
        for (const std::string &definition : writer.definitions)
            d_strings_add_str(definitions, definition.c_str());
    return writer.field_existence || !writer.warnings.empty() ? 0 : 1;
}

// Appends one line per definition, such as NO_BREAK:NOTIN_NOBREAK:_c{b}, behind what output
// already holds. The returned pointer is output's own buffer, not a copy.
const char *create_nobreak_rule_mcatrules(const d_strings *definitions, d_string *output)
{
    d_string_holder entry(init_d_string(64));
    const uint32_t n = definitions != nullptr ? get_nb_strings_d_strings(definitions) : 0;
    for (uint32_t i = 0; i < n && entry != nullptr; ++i) {
        get_at_d_strings(entry.get(), definitions, i);
        fast_strcat_d_string(output, kNoBreak);
        fast_strcat_d_string(output, get_buff_d_string(entry.get()));
        fast_strcat_d_string(output, "\n");
    }
    return get_buff_d_string(output);
}

// Translates a rule file line by line and puts the NO_BREAK lines of all rules at the end. Rules
// that are refused or lose something are reported in the log and do not make the call fail; 0 is
// returned when the file cannot be opened or read or a buffer cannot be made.
int translate_to_kowa_mcatrules(const char *rule_file, d_string *output)
{
    // Written before the file is opened, so output holds the header even when the call fails.
    strcpy_d_string(output, kHeader);
    FILE *in = rule_file != nullptr ? fopen(rule_file, "r") : nullptr;
    if (in == nullptr) {
        pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, __func__, "%s: cannot open file\n",
                                   rule_file != nullptr ? rule_file : "(null)");
        return 0;
    }
    // Created in the working directory, replacing an earlier log. Without it the translation goes
    // on unreported.
    FILE *log = fopen("parse_error_log", "w");
    std::unique_ptr<d_strings, void (*)(d_strings *)> definitions(init_d_strings(16),
                                                                  [](d_strings *v) { rm_d_strings(v, 0); });
    d_string_holder line(init_d_string(1024));
    d_string_holder translated(init_d_string(256));
    d_string_holder error(init_d_string(64));
    d_string_holder warnings(init_d_string(64));
    if (definitions == nullptr || line == nullptr || translated == nullptr || error == nullptr || warnings == nullptr) {
        fclose(in);
        if (log != nullptr)
            fclose(log);
        return 0;
    }
    while (d_string_fgets(line.get(), in) == 1) {
        const std::string text(get_buff_d_string(line.get()), last_c_d_string(line.get()));
        // An empty line skips the translation, which would otherwise leave the previous rule's
        // text to be appended again.
        clear_d_string(translated.get());
        if (!text.empty()) {
            // number ":" name ":" expression; a line short of its second colon has an empty
            // expression, which the parser refuses like any other malformed rule.
            const size_t first = text.find(':');
            const size_t second = first == std::string::npos ? std::string::npos : text.find(':', first + 1);
            const std::string name =
                first == std::string::npos ? std::string()
                                           : text.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                                : second - first - 1);
            const std::string expression = second == std::string::npos ? std::string() : text.substr(second + 1);
            if (translate_string_to_kowa_mcatrules(expression.c_str(), name.c_str(), translated.get(), error.get(),
                                                   warnings.get(), definitions.get()) == 0 &&
                log != nullptr) {
                if (last_c_d_string(error.get()) > 0)
                    fprintf(log, "Rule not parsed. Name:%s --- Rule: %s\n%s\n", name.c_str(), expression.c_str(),
                            get_buff_d_string(error.get()));
                if (last_c_d_string(warnings.get()) > 0)
                    fprintf(log, "Warning. Name:%s --- Rule: %s\n%s\n", name.c_str(), expression.c_str(),
                            get_buff_d_string(warnings.get()));
            }
        }
        // Each line read adds a line here, blank if the rule gave no output, so the rules keep the
        // order and spacing of the file.
        fast_strcat_d_string(output, get_buff_d_string(translated.get()));
        fast_strcat_d_string(output, "\n");
    }
    create_nobreak_rule_mcatrules(definitions.get(), output);
    // A read that stops on an error (a directory, a failing disk) is no shorter rule file.
    const bool unreadable = ferror(in) != 0;
    // The error state had to be read first, as the stream may not be used after fclose.
    fclose(in);
    if (log != nullptr)
        fclose(log);
    if (unreadable) {
        pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, __func__, "%s: cannot open file\n", rule_file);
        return 0;
    }
    return 1;
}
