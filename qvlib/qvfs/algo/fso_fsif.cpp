// The FSIF text form: the writer over the X interface and the band alphabets' texts, and
// the line reader that builds a new automaton through init_fso_from_model.
#include "qvfs/algo/fso_fsif.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qvfs/algo/alp4.h"
#include "qvfs/algo/alp_dic_d143.h"
#include "qvfs/algo/fso_model.h"
#include "qvfs/alph/alph_kinds.h"
#include "qvfs/core/fso.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Writes an automaton as lines of text and reads such text back into a new one. The writer prints
// a header, then one line per state, with letters turned into text by the band alphabets. The
// reader collects header lines in h_ up to the first line that begins with "[", builds the
// automaton from them in make_automaton, and then passes the state lines through transition,
// letter_of and reach_state. A step that returns false ends the reading, and the unfinished
// automaton is removed with the reader.
constexpr uint32_t FSIF_DICTIONARY_ROOM = 1000;   // words a new dictionary band starts with
constexpr uint32_t FSIF_WORD_SEQUENCE_EXTRA = 100;   // word-sequence room beyond the announced states
constexpr char FSIF_DEFAULT_BAND_SEPARATOR = ',';
constexpr char FSIF_DEFAULT_WORD_SEPARATOR = '/';

// Band kinds as the header names them.
enum class band_kind : uint8_t { character, integer, real, string, string_star };

uint32_t bands_of(fso *f) { return f->slots.spaceDim != nullptr ? f->slots.spaceDim(f) : 1; }

alph_o *alphabet_of(fso *f, uint32_t b) { return f->slots.getAlph != nullptr ? f->slots.getAlph(f, b) : nullptr; }

// The names must be ones alphabets_line knows. STRING_STAR is understood by the reader but not
// written here, so other alphabets go out as STRING.
const char *kind_name(const alph_o *a)
{
    switch (a == nullptr ? 0 : a->type) {
    case ALPH_CHAR:
        return "CHAR";
    case ALPH_INT:
        return "INT";
    case ALPH_FLOAT:
        return "FLOAT";
    default:
        return "STRING";
    }
}

// ---------------------------------------------------------------------------------------
// Writer.

// A bare text the reader would cut or misread goes between quotes.
bool needs_quotes(std::string_view text)
{
    // An empty text needs quotes so that something stands between "-" and "->". A bare blank would
    // end the label, and a bare comma would end the band's field.
    return text.empty() || text.find_first_of(" \t,;\"") != std::string_view::npos;
}

// A letter whose alphabet gives no text is written as its number. Texts of bands other than CHAR,
// INT and FLOAT are quoted whatever they hold; the text a"b comes out as "a""b".
void append_label(std::string &line, alph_o *a, uint32_t letter, d_string *text)
{
    std::string bare;
    if (a != nullptr && getDString_alph_o(a, text, letter) == 1)
        bare.assign(get_buff_d_string(text), last_c_d_string(text));
    else
        bare = std::to_string(letter);
    const bool quoted = a == nullptr || (a->type != ALPH_CHAR && a->type != ALPH_INT && a->type != ALPH_FLOAT) ||
                        needs_quotes(bare);
    if (!quoted) {
        line += bare;
        return;
    }
    // Inside quotes a quote of the text is doubled, as the reader undoes.
    line += '"';
    for (char c : bare) {
        line += c;
        if (c == '"')
            line += '"';
    }
    line += '"';
}

// Holds one use of each band alphabet while the text is written.
struct held_alphabets {
    std::vector<alph_o *> held;
    // Runs on the early returns of write_fsif_fso too, so no use of an alphabet is left behind.
    ~held_alphabets()
    {
        for (alph_o *a : held)
            rm_alph_o(a, 0);
    }
    void hold(alph_o *a)
    {
        // Just the alphabets counted here enter the list, so the destructor gives back exactly the
        // uses that were taken.
        if (a != nullptr && a->owner == 0) {
            add_count_alph_o(a);
            held.push_back(a);
        }
    }
};

}  // namespace

int write_fsif_fso(FILE *file, fso *f)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(f != nullptr))
        return 0;
    if (f->slots.getTransX == nullptr || f->slots.stateType == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "<fso> of type %u lacks the %s slot needed by %s\n", f->type, "getTransX",
                 "write_fsif_fso");
        return 0;
    }
    const uint32_t dim = bands_of(f);
    held_alphabets alphabets;
    std::vector<alph_o *> band(dim);
    for (uint32_t b = 0; b < dim; b++) {
        band[b] = alphabet_of(f, b);
        alphabets.hold(band[b]);
    }
    fso_trans_iterator it(f);
    d_string *text = init_d_string(64);
    if (!it.ok() || text == nullptr) {
        free_d_string(text);
        return 0;
    }
    // Counting the transitions also builds every state of a lazily built automaton, so
    // that the counts of the header are those of the lines.
    const uint32_t transitions = nb_transitions_fsobject(f);

    bool ok = fprintf(file, "#! fsif 1.0\n# Corvane Finite-State Interchange Format\n# import type: Corvane FSOBJECT%s\n",
                      f->type == FSO_AT_L13 ? " AT_L13" : (f->type == uint32_t{FSO_FILE_TYPE} ? " T_FSOBJECT" : "")) >= 0;
    // DIM has to precede ALPHABETS, because alphabets_line refuses kinds while the band count is
    // unknown. No BAND SEPARATOR line is written, as the comma used for the labels is the reader's
    // default.
    ok = ok && fprintf(file, "DIM: %u\nALPHABETS:", dim) >= 0;
    for (uint32_t b = 0; ok && b < dim; b++)
        ok = fprintf(file, " %s", kind_name(band[b])) >= 0;
    ok = ok && fprintf(file, "\nSTATE TYPE: INT\nSTATES: %u\nTRANSITIONS %u\n", f->nb_states, transitions) >= 0;
    std::vector<uint32_t> letters(dim);
    std::string line;
    for (uint32_t s = 0; ok && s < f->nb_states; s++) {
        // State 0 of type 1 with two transitions on a string band becomes [0,1]:- "a" ->1; - "b"
        // ->2. The blank before the arrow is needed, since the reader ends a label at a blank.
        line = "[" + std::to_string(s) + "," + std::to_string(f->slots.stateType(f, s)) + "]:";
        bool first = true;
        for (void *t = it.first(s); t != nullptr; t = it.next()) {
            f->slots.labelsX(f, letters.data(), t);
            line += first ? "- " : "; - ";
            first = false;
            for (uint32_t b = 0; b < dim; b++) {
                if (b > 0)
                    line += ',';
                append_label(line, band[b], letters[b], text);
            }
            line += " ->" + std::to_string(f->slots.arrStateX(f, t));
        }
        line += '\n';
        ok = fwrite(line.data(), 1, line.size(), file) == line.size();
    }
    free_d_string(text);
    // Buffered output may fail as late as the flush, so the result is 1 only after that has
    // succeeded. A result of 0 can leave part of the text in the file.
    return ok && fflush(file) == 0 && ferror(file) == 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------------------
// Reader.

namespace {

// What the header lines said.
struct fsif_header {
    uint32_t dim = 0;                   // 0 until a "DIM" line
    bool have_alphabets = false;
    std::vector<band_kind> kinds;       // dim entries once "ALPHABETS:" was read
    char band_separator = FSIF_DEFAULT_BAND_SEPARATOR;
    char word_separator = FSIF_DEFAULT_WORD_SEPARATOR;
    int32_t first_type = static_cast<int32_t>(QV_NONE);   // type of a first state line without one
    uint32_t announced_states = QV_NONE;                  // "STATES:", or none
};

class fsif_reader {
  public:
    fsif_reader(FILE *file, int64_t text_bytes) : lines_(file), text_bytes_(text_bytes) {}
    // Removes what a failed reading left. read() sets f_ to null before it hands the automaton
    // out, so a finished one is not touched.
    ~fsif_reader()
    {
        if (f_ != nullptr)
            rm_fsobject(f_);
    }
    fsif_reader(const fsif_reader &) = delete;
    fsif_reader &operator=(const fsif_reader &) = delete;

    fso *read();

  private:
    // The result is false in every case, so a check can report and leave in one statement.
    bool fail(const char *what)
    {
        QV_RAISE(QV_ERR_ERROR, "FSIF line %u: %s\n", line_number_, what);
        return false;
    }
    bool next_line()
    {
        if (!lines_.next())
            return false;
        line_number_++;
        return true;
    }
    bool header_line(const char *line);
    bool alphabets_line(const char *rest);
    bool make_automaton();
    bool state_line(const char *line);
    bool transition(const char *&at, uint32_t s);
    bool letter_of(uint32_t b, std::string_view field, uint32_t *letter);
    // Adds states until s exists, because a transition may name a target whose own line comes
    // later. With "STATES: 3" the numbers 0 to 2 pass and 3 is refused. The bound is tested first,
    // so a huge number is refused before any state is added for it.
    bool reach_state(uint32_t s)
    {
        if (s >= bound_)
            return fail(bound_by_length_ ? "a state number or target past the states a text of this length can hold"
                                         : "a state number or target at or past the states announced or allowed");
        while (f_->nb_states <= s) {
            const uint32_t before = f_->nb_states;
            f_->slots.addState(f_);
            // Without this test, an addState that adds nothing would keep the loop going for ever.
            if (f_->nb_states <= before)
                return fail("no room for another state");
        }
        return true;
    }

    line_reader lines_;
    uint32_t line_number_ = 0;
    fsif_header h_;
    fso *f_ = nullptr;
    std::vector<alph_o *> band_;     // f_'s band alphabets (borrowed)
    uint32_t state_lines_ = 0;       // state lines read: the number the next one must carry
    int32_t last_type_ = 0;
    uint32_t bound_ = FSIF_MAX_STATES;
    int64_t text_bytes_;             // bytes of the whole text, -1 when the stream cannot tell
    bool bound_by_length_ = false;   // bound_ is the text's length
    std::vector<uint32_t> letters_;
    std::string field_;
};

bool starts_with(const char *line, const char *prefix) { return strncmp(line, prefix, strlen(prefix)) == 0; }

// Bands start as STRING and stay so when the line names fewer kinds than there are bands. Names
// past the last band are ignored.
bool fsif_reader::alphabets_line(const char *rest)
{
    if (h_.dim == 0)
        return fail("\"ALPHABETS:\" before the \"DIM\" line");
    h_.kinds.assign(h_.dim, band_kind::string);
    bool known = true;
    uint32_t b = 0;
    for (const char *at = rest; *at != '\0' && b < h_.dim;) {
        at += strspn(at, " \t");
        const size_t length = strcspn(at, " \t");
        if (length == 0)
            break;
        const std::string token(at, length);
        at += length;
        band_kind kind = band_kind::string;
        if (token.rfind("STRING_STAR", 0) == 0 && (token.size() == 11 || token[11] == ':')) {
            kind = band_kind::string_star;
            char separator = 0;
            // Offset 12 is the byte after "STRING_STAR:"; if the token ends there it is the
            // closing NUL and nothing matches. STRING_STAR:[WORD_SEP='+'] makes '+' the word
            // separator. One value serves all such bands, so the last one given counts.
            if (token.size() > 11 && sscanf(token.c_str() + 12, "[WORD_SEP='%c", &separator) == 1)
                h_.word_separator = separator;
        } else if (token == "CHAR") {
            kind = band_kind::character;
        } else if (token == "STRING") {
            kind = band_kind::string;
        } else if (token == "INT") {
            kind = band_kind::integer;
        } else if (token == "FLOAT") {
            kind = band_kind::real;
        } else {
            known = false;   // this band and the later ones have no known kind
        }
        // Once a name is unknown, later ones are not taken either: INT FOO CHAR over three bands
        // gives integer, string, string.
        if (known)
            h_.kinds[b] = kind;
        b++;
    }
    h_.have_alphabets = true;
    return true;
}

bool fsif_reader::header_line(const char *line)
{
    if (starts_with(line, "DIM")) {
        unsigned dim = 0;
        if (sscanf(line, "DIM: %u", &dim) != 1 || dim == 0 || dim > FSIF_MAX_BANDS)
            return fail("a \"DIM\" line without a band count from 1 to 64");
        h_.dim = dim;
        // The kinds were sized for the former band count, so a new DIM line requires a new
        // ALPHABETS line after it.
        h_.have_alphabets = false;
        return true;
    }
    if (starts_with(line, "BAND SEPARATOR")) {
        char separator = FSIF_DEFAULT_BAND_SEPARATOR;
        // The blank in the format skips white space, so a blank or tab cannot become the
        // separator, and a line with nothing after the colon keeps the comma.
        if (sscanf(line, "BAND SEPARATOR: %c", &separator) != 1)
            separator = FSIF_DEFAULT_BAND_SEPARATOR;
        if (separator == '"' || separator == ';')
            return fail("a band separator that would cut quotes or transitions");
        h_.band_separator = separator;
        return true;
    }
    if (starts_with(line, "ALPHABETS:"))
        return alphabets_line(line + strlen("ALPHABETS:"));
    if (starts_with(line, "STATE TYPE:")) {
        // "STATE TYPE: INT" has exactly 15 bytes, and the length test keeps line + 12 inside the
        // line. With INT, a first state line that gives no type gets type 1.
        h_.first_type = strlen(line) >= 15 && strncmp(line + 12, "INT", 3) == 0 ? 1 : static_cast<int32_t>(QV_NONE);
        return true;
    }
    if (starts_with(line, "STATES:")) {
        const char *digits = strlen(line) > 8 ? line + 8 : "";
        char *end = nullptr;
        // strtoull reports overflow through errno, which it does not reset on success. It also
        // accepts a minus sign and wraps the value, hence the separate test for '-'.
        errno = 0;
        const unsigned long long n = strtoull(digits, &end, 10);
        if (end == digits || errno != 0 || n > FSIF_MAX_STATES || *digits == '-')
            return fail("a \"STATES:\" line without a state count within the bound");
        h_.announced_states = static_cast<uint32_t>(n);
        return true;
    }
    return true;   // comments, "TRANSITIONS" and unknown lines
}

// Must run after the last header line and before the first state line, because the alphabets, the
// state bound and the first type are fixed here from h_.
bool fsif_reader::make_automaton()
{
    if (h_.dim == 0)
        return fail("the header has no \"DIM\" line");
    if (!h_.have_alphabets)
        return fail("the header has no \"ALPHABETS:\" line after its \"DIM\" line");
    std::vector<alph_o *> made(h_.dim, nullptr);
    // A written text has more bytes than states: a short text announcing many states asks
    // for no more room than its length.
    uint32_t announced = h_.announced_states == QV_NONE ? 0 : h_.announced_states;
    if (text_bytes_ >= 0 && uint64_t{announced} > static_cast<uint64_t>(text_bytes_))
        announced = static_cast<uint32_t>(text_bytes_);
    bool ok = true;
    for (uint32_t b = 0; b < h_.dim && ok; b++) {
        switch (h_.kinds[b]) {
        case band_kind::character:
            made[b] = get_alp_ascii_alph_o(0);
            break;
        case band_kind::integer:
            made[b] = new_alp_int_alph_o(ALP_INT_PLAIN);
            break;
        case band_kind::real:
            made[b] = new_alp_float_alph_o(ALP_FLOAT_ADDITIVE);
            break;
        case band_kind::string:
            made[b] = new_alp_dic_d143_alph_o(FSIF_DICTIONARY_ROOM);
            break;
        case band_kind::string_star: {
            alp4 *record = init_alp4(announced + FSIF_WORD_SEQUENCE_EXTRA, nullptr, 0);
            if (record != nullptr) {
                set_word_sep_alp4(record, h_.word_separator);
                made[b] = alp4_to_alph_o(record);
                // The record passes to the alphabet only when the wrapping succeeds; otherwise it
                // is still held here and has to be freed.
                if (made[b] == nullptr)
                    free_alp4(record);
            }
            break;
        }
        }
        // An alphabet that cannot be made ends the loop. The later entries stay null, f_ stays
        // null, and the clean-up below still goes over those already made.
        ok = made[b] != nullptr;
    }
    if (ok)
        f_ = init_fso_from_model(h_.dim, made.data(), 1);
    // The automaton holds the alphabets it took; one it did not take is nobody's.
    for (alph_o *a : made)
        if (a != nullptr && a->count == 0)
            rm_alph_o(a, 0);
    if (f_ == nullptr)
        return false;
    band_.resize(h_.dim);
    // Labels go through the alphabets the automaton answers with, not through made, whose entries
    // may just have been removed.
    for (uint32_t b = 0; b < h_.dim; b++)
        band_[b] = alphabet_of(f_, b);
    letters_.assign(h_.dim, 0);
    last_type_ = h_.first_type;
    // The smallest of the limits holds. A text of 60 bytes that announces 100 states may use the
    // numbers 0 to 59, and bound_by_length_ then makes reach_state name the length as the reason.
    if (h_.announced_states != QV_NONE)
        bound_ = h_.announced_states;
    if (text_bytes_ >= 0 && static_cast<uint64_t>(text_bytes_) < bound_) {
        bound_ = static_cast<uint32_t>(text_bytes_);
        bound_by_length_ = true;
    }
    return true;
}

// A number of at most 32 bits at at, which moves past it.
bool read_number(const char *&at, bool may_be_negative, int64_t *value)
{
    const char *start = at;
    if (may_be_negative && *at == '-')
        at++;
    if (*at < '0' || *at > '9')
        return false;
    int64_t n = 0;
    while (*at >= '0' && *at <= '9') {
        n = n * 10 + (*at - '0');
        // Tested after each digit, so n cannot overflow however many digits follow: 4294967295
        // passes, and 4294967296 is refused at its last digit.
        if (n > int64_t{UINT32_MAX})
            return false;
        at++;
    }
    *value = *start == '-' ? -n : n;
    return true;
}

const char *skip_blanks(const char *at) { return at + strspn(at, " \t"); }

// The end of a run of text up to one of stops outside double quotes.
const char *end_of_run(const char *at, const char *stops)
{
    bool quoted = false;
    for (; *at != '\0'; at++) {
        // A doubled quote flips the flag twice and so leaves the run quoted. An unclosed quote
        // carries the run to the end of the line, where transition then finds no arrow.
        if (*at == '"')
            quoted = !quoted;
        else if (!quoted && strchr(stops, *at) != nullptr)
            break;
    }
    return at;
}

bool fsif_reader::letter_of(uint32_t b, std::string_view field, uint32_t *letter)
{
    field_.clear();
    // Quotes may stand around single words of a sequence, so they are dropped wherever they occur:
    // "ab"/"cd" becomes ab/cd.
    if (h_.kinds[b] == band_kind::string_star) {
        for (char c : field)
            if (c != '"')
                field_ += c;
    } else if (!field.empty() && field.front() == '"') {
        // Up to the closing quote (or the end); a doubled quote inside is one quote.
        for (size_t i = 1; i < field.size(); i++) {
            // In "a""b" the quote after a is followed by another, so one is kept and the other
            // skipped, which gives a"b. Text after the closing quote is ignored.
            if (field[i] == '"' && (i + 1 == field.size() || field[i + 1] != '"'))
                break;
            field_ += field[i];
            if (field[i] == '"')
                i++;
        }
    } else {
        field_.assign(field);
    }
    const char *text = field_.c_str();
    char *end = nullptr;
    switch (h_.kinds[b]) {
    case band_kind::character:
        // The empty text is byte 0, as the alphabet reads it: a text cannot hold that byte.
        if (field_.size() > 1)
            return fail("a CHAR label of more than one byte");
        break;
    case band_kind::integer: {
        errno = 0;
        const long long n = strtoll(text, &end, 10);
        // Signed and unsigned spellings both pass, from -2147483648 to 4294967295. An empty field
        // needs its own test: strtoll stops at once on it, and *end is then the closing NUL, just
        // as after a whole number.
        if (field_.empty() || *end != '\0' || errno != 0 || n < INT32_MIN || n > int64_t{UINT32_MAX})
            return fail("an INT label that is not a 32-bit number");
        break;
    }
    case band_kind::real:
        errno = 0;
        (void)strtof(text, &end);
        if (field_.empty() || *end != '\0')
            return fail("a FLOAT label that is not a number");
        break;
    case band_kind::string:
    case band_kind::string_star:
        break;
    }
    *letter = inAddString_alph_o(band_[b], text);
    if (*letter == QV_NONE)
        return fail("a label its band's alphabet cannot take");
    return true;
}

// One "- label -> target" at at, which moves past it and the ";" that may follow.
bool fsif_reader::transition(const char *&at, uint32_t s)
{
    if (*at != '-')
        return fail("a transition that does not begin with \"-\"");
    const char *label = skip_blanks(at + 1);
    // The label runs to the first blank outside quotes, so the arrow needs a blank before it: in
    // "- a->1" the label is a->1 and no arrow follows.
    const char *label_end = end_of_run(label, " \t");
    if (label == label_end)
        return fail("a transition without a label");
    const char *arrow = skip_blanks(label_end);
    if (strncmp(arrow, "->", 2) != 0)
        return fail("a transition without \"->\"");
    const char *digits = skip_blanks(arrow + 2);
    int64_t target = 0;
    if (!read_number(digits, false, &target))
        return fail("a transition without a target state");
    // The label's fields: up to the separator for every band but the last, the rest for it.
    const char *field = label;
    for (uint32_t b = 0; b < h_.dim; b++) {
        // The last band takes whatever is left, separators included: with two bands, a,b,c gives a
        // and b,c.
        const char *field_end = b + 1 < h_.dim ? end_of_run(field, std::string(1, h_.band_separator).c_str()) : label_end;
        // The search for a separator can run past this label into a later transition. In "- a ->1;
        // - b,c ->2" with two bands it stops at the comma after b; cut back to label_end, this is
        // reported as a missing field.
        if (field_end > label_end)
            field_end = label_end;
        if (b + 1 < h_.dim && field_end == label_end)
            return fail("a label with fewer fields than bands");
        if (!letter_of(b, std::string_view(field, static_cast<size_t>(field_end - field)), &letters_[b]))
            return false;
        field = field_end + 1;
    }
    // The target may lie ahead of the lines read so far, so it is created before addTrans names
    // it. Its type is set when its own line comes.
    if (!reach_state(static_cast<uint32_t>(target)))
        return false;
    f_->slots.addTrans(f_, s, letters_.data(), static_cast<uint32_t>(target));
    at = skip_blanks(digits);
    // A ";" with nothing after it is accepted, since the loop in state_line then meets the end of
    // the line.
    if (*at == ';')
        at = skip_blanks(at + 1);
    else if (*at != '\0')
        return fail("text after a transition that is not \";\"");
    return true;
}

bool fsif_reader::state_line(const char *line)
{
    // read() passes only lines that begin with "[", so the number starts at the second byte.
    const char *at = line + 1;
    int64_t s = 0;
    if (!read_number(at, false, &s))
        return fail("a state line without a state number");
    if (*at == ',') {
        at++;
        int64_t type = 0;
        if (!read_number(at, true, &type) || type > INT32_MAX || type < INT32_MIN)
            return fail("a state line without a 32-bit state type after \",\"");
        // Kept for the lines that follow: after [0,5] a line [1] gives state 1 the type 5 as well.
        last_type_ = static_cast<int32_t>(type);
    }
    if (*at != ']')
        return fail("a state line without \"]\"");
    at++;
    if (*at == ':')
        at++;
    // Compared with the lines read and not with nb_states, because targets of earlier lines may
    // already have created this state and others after it.
    if (s != state_lines_)
        return fail("a state line out of order (states are numbered 0, 1, 2, ... in their lines)");
    if (!reach_state(static_cast<uint32_t>(s)))
        return false;
    state_lines_++;
    f_->slots.setStateType(f_, static_cast<uint32_t>(s), last_type_);
    for (at = skip_blanks(at); *at != '\0';)
        if (!transition(at, static_cast<uint32_t>(s)))
            return false;
    return true;
}

fso *fsif_reader::read()
{
    bool more = next_line();
    for (; more && lines_.text()[0] != '['; more = next_line())
        if (!header_line(lines_.text()))
            return nullptr;
    if (!more)
        line_number_++;   // the errors of a text without state lines name the line after its last
    // Reached without state lines too, so a complete header alone still yields an automaton.
    if (!make_automaton())
        return nullptr;
    if (!more)
        line_number_--;
    // The first line that does not begin with "[", an empty one included, ends the reading without
    // an error. The announced count is an upper bound, so fewer state lines are accepted.
    for (; more && lines_.text()[0] == '['; more = next_line())
        if (!state_line(lines_.text()))
            return nullptr;
    fso *f = f_;
    f_ = nullptr;
    return f;
}

}  // namespace

fso *read_fsif(FILE *file, uint32_t *type)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    // The length is taken before the first line is read, so it covers the header as well and can
    // serve as an upper limit on the states.
    fsif_reader reader(file, qv_remaining_bytes(file));
    fso *f = reader.read();
    // type is left untouched when the reading fails.
    if (f != nullptr && type != nullptr)
        *type = static_cast<uint32_t>(FSO_FILE_TYPE);
    return f;
}
