// Transaction lines: parser, "_any:" expansion, descriptors of a document, the rule data
// string of a rule transaction, and the batch of a transactions file.
#include "qvtcat/alerts/ealert_trans.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/d_tabs.h"
#include "qvstd/line_reader.h"
#include "qvstd/plmr.h"
#include "qvstd/pup_exception.h"
#include "qvstd/text_codecs.h"
#include "qvtcat/alerts/ealert_checks.h"
#include "qvtcat/alerts/ealert_mail.h"

namespace {

// Pairs a line's leading keyword with its operation code. The colon belongs to the word, so no
// keyword is the beginning of another.
struct op_word {
    const char *word;
    int32_t code;
};
constexpr op_word OPERATIONS[] = {
    {"EA_ADD_USER:", EA_OP_ADD_USER},       {"EA_UPDATE_USER:", EA_OP_UPDATE_USER},
    {"EA_ADD_RULE:", EA_OP_ADD_RULE},       {"EA_UPDATE_RULE:", EA_OP_UPDATE_RULE},
    {"EA_DELETE_RULE:", EA_OP_DELETE_RULE}, {"EA_ENABLE_RULE:", EA_OP_ENABLE_RULE},
    {"EA_DELETE_USER:", EA_OP_DELETE_USER}, {"EA_ADD_ARTICLE:", EA_OP_ADD_ARTICLE},
};

// Reverse lookup for error messages. A code without an entry, such as that of a line whose keyword
// was not recognised, gives "(none)".
const char *operation_word(int32_t code)
{
    for (const op_word &op : OPERATIONS)
        if (op.code == code)
            return op.word;
    return "(none)";
}

// Sets *n to the word's length even when there is no match, so callers use it only after a true
// result.
bool starts(const char *p, const char *word, size_t *n)
{
    *n = std::strlen(word);
    return std::strncmp(p, word, *n) == 0;
}

// A password's bytes are zeroed before the record lets them go.
void wipe_d_string(d_string *s)
{
    // The whole capacity is cleared, not just length, because a longer earlier value may still lie
    // behind the current end. explicit_bzero is used since a plain memset of a buffer not read
    // again may be optimised away.
    if (s != nullptr && s->buff != nullptr)
        explicit_bzero(s->buff, s->capacity);
    if (s != nullptr)
        s->length = 0;
}

void set_text(d_string *s, const char *text, size_t n)
{
    ncpy_d_string(s, text, n);
}

// Text after an opening quote up to the next quote or the end; the closing quote consumed.
const char *read_quoted(const char *p, d_string *out)
{
    // From bob" INFO=... this stores bob and returns the position after the quote. Without a
    // closing quote the rest of the line is stored and the terminator returned, which parse_items
    // then reports as EA_ERR_NO_END.
    const char *end = std::strchr(p, '"');
    if (end == nullptr) {
        set_text(out, p, std::strlen(p));
        return p + std::strlen(p);
    }
    set_text(out, p, static_cast<size_t>(end - p));
    return end + 1;
}

// Text up to a space outside double quotes, quotes kept.
const char *read_list(const char *p, d_string *out)
{
    // Quotes only switch the meaning of a space: "a b","c" followed by a space is taken as one
    // list, with its quotes left for quoted_items to split on. An unclosed quote makes the list
    // run to the end of the line.
    const char *q = p;
    bool inside = false;
    for (; *q != '\0'; q++) {
        if (*q == '"')
            inside = !inside;
        else if (*q == ' ' && !inside)
            break;
    }
    set_text(out, p, static_cast<size_t>(q - p));
    return q;
}

// Decimal digits into a 32-bit value; false for none or a value past INT32_MAX.
bool read_number(const char **p, int32_t *value)
{
    const char *q = *p;
    // The sum is 64 bits wide and checked after each digit, so it cannot overflow: 2147483647 is
    // accepted, 2147483648 refused. On failure neither *p nor *value has changed.
    int64_t n = 0;
    while (*q >= '0' && *q <= '9') {
        n = n * 10 + (*q - '0');
        if (n > INT32_MAX)
            return false;
        q++;
    }
    if (q == *p)
        return false;
    *value = static_cast<int32_t>(n);
    *p = q;
    return true;
}

// The rule text runs to " PTIME=" or the end of the line; a rule text ending the line
// stops before a closing " ENDRQ", which would otherwise become part of the rule.
const char *rule_text_end(const char *p)
{
    // The first " PTIME=" ends the rule, even inside quotes. Other items placed after RULE= are
    // taken as rule text, so they have to come before it.
    const char *ptime = std::strstr(p, " PTIME=");
    if (ptime != nullptr)
        return ptime;
    const char *end = p + std::strlen(p);
    // Trailing spaces are stepped over so that "... ENDRQ  " is still recognised. The returned
    // position is the space before the word, which parse_items skips before reading ENDRQ as an
    // item.
    const char *q = end;
    while (q > p && q[-1] == ' ')
        q--;
    if (q - p >= 6 && std::strncmp(q - 6, " ENDRQ", 6) == 0)
        return q - 6;
    return end;
}

// The directory a document path built from prefix lies in: the prefix itself when it ends
// with '/', else the directory part of it.
std::string prefix_directory(const char *prefix)
{
    if (prefix == nullptr || *prefix == '\0')
        return ".";
    std::string dir(prefix);
    if (dir.back() == '/')
        return dir;
    // A prefix may end in the first part of a file name: "docs/a" gives "docs", "/a" gives "/",
    // and "a" gives the current directory.
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : dir.substr(0, slash);
}

// Document values name files below the prefix only: nothing absolute, no "..", and the
// resolved file (links followed) must still lie under the prefix's resolved directory.
bool resolve_document(const char *prefix, const char *value, std::string *resolved)
{
    // The ".." test looks at the bare text, so a name like "a..b" is refused too.
    if (*value == '\0' || *value == '/' || std::strstr(value, "..") != nullptr || !check_plain_text_ealert(value))
        return false;
    std::string path = std::string(prefix == nullptr ? "" : prefix) + value;
    // With a null buffer realpath allocates its result, so both strings are freed below on every
    // path. It returns null for a file that does not exist, which leaves inside false.
    char *root = realpath(prefix_directory(prefix).c_str(), nullptr);
    char *file = realpath(path.c_str(), nullptr);
    bool inside = false;
    if (root != nullptr && file != nullptr) {
        // The character after the matching part must be '/': with root "/data/doc", the file
        // "/data/docs/x" has the same beginning but is outside. Root "/" has length 1 and needs
        // its own test, since in "/x" the character at 1 is not a slash.
        size_t n = std::strlen(root);
        if (n == 1)   // the root directory itself
            inside = file[0] == '/' && file[1] != '\0';
        else
            inside = std::strncmp(file, root, n) == 0 && file[n] == '/';
        if (inside)
            *resolved = file;
    }
    std::free(root);
    std::free(file);
    return inside;
}

// The double-quoted items of a list.
void quoted_items(const d_string *list, std::vector<std::string> *items)
{
    // The list "a b","c" gives the items a b and c. Whatever stands between the quoted parts is
    // ignored, and so is a last quote without a partner.
    items->clear();
    const char *p = list->buff;
    for (;;) {
        const char *open = std::strchr(p, '"');
        if (open == nullptr)
            return;
        const char *close = std::strchr(open + 1, '"');
        if (close == nullptr)
            return;
        items->emplace_back(open + 1, static_cast<size_t>(close - open - 1));
        p = close + 1;
    }
}

// Splits at semicolons and drops one space after each: "tax; trade;;law" gives tax, trade and law.
// Empty pieces are left out, so they do not raise the count that descriptor_min_ealert_trans works
// from.
void descriptor_items(const d_string *descriptors, std::vector<std::string> *items)
{
    items->clear();
    const char *p = descriptors->buff;
    while (*p != '\0') {
        const char *end = std::strchr(p, ';');
        size_t n = end == nullptr ? std::strlen(p) : static_cast<size_t>(end - p);
        if (n != 0)
            items->emplace_back(p, n);
        if (end == nullptr)
            break;
        p = end + 1;
        if (*p == ' ')
            p++;
    }
}

void add_quoted(std::string *out, const std::string &text)
{
    out->push_back('"');
    out->append(text);
    out->push_back('"');
}

// Appends arguments that each begin with a comma, so the caller must have written an operator
// before them. Plus term a and minus term b give ,"a",(NOT,"b").
void add_terms(std::string *out, const std::vector<std::string> &plus, const std::vector<std::string> &minus)
{
    for (const std::string &t : plus) {
        out->push_back(',');
        add_quoted(out, t);
    }
    for (const std::string &t : minus) {
        out->append(",(NOT,");
        add_quoted(out, t);
        out->push_back(')');
    }
}

// Like add_terms, starts with a comma: categories a and b give ,_des:"a",_des:"b" after an
// operator such as "(OR".
void add_category_list(std::string *out, const std::vector<std::string> &categories)
{
    for (const std::string &c : categories) {
        out->append(",_des:");
        add_quoted(out, c);
    }
}

// Values that go into the alert set's records and files: ids, names, times and paths hold
// no control character, addresses pass the registration check.
bool values_acceptable(const ealert_trans *t)
{
    // Items absent from the line are empty after clear_ealert_trans and pass untested. rule_string
    // is not listed because parse_ealert_trans builds it after this check.
    const d_string *plain[] = {t->string_id, t->info, t->new_info, t->rule_text, t->rule_name,
                               t->categories, t->plus_terms, t->minus_terms, t->descriptors, t->ptime};
    for (const d_string *s : plain)
        if (s->length != 0 && !check_plain_text_ealert(s->buff))
            return false;
    for (const d_string *s : {t->email, t->new_email})
        if (s->length != 0 && !check_address_ealert(s->buff))
            return false;
    return t->ptime->length == 0 || check_delivery_time_ealert(t->ptime->buff);
}

// Reads the items after the keyword; the error code, or 0 for a line closed by "ENDRQ".
int32_t parse_items(ealert_trans *t, const char *p, const char *doc_prefix, int articles_allowed,
                    const d_strings *fields)
{
    std::string scratch;
    while (*p == ' ')
        p++;
    // At the top of each pass p stands at the start of an item or at the end of the line. A
    // repeated item replaces its earlier value, except DOC, whose descriptors add up. Reaching the
    // end here means that no ENDRQ was met.
    for (;;) {
        size_t n = 0;
        if (*p == '\0')
            return EA_ERR_NO_END;
        if (starts(p, "EVENTID=", &n)) {
            p += n;
            if (!read_number(&p, &t->event_id))
                return EA_ERR_BAD_ITEM;
        } else if (starts(p, "STRINGID=\"", &n)) {
            p = read_quoted(p + n, t->string_id);
        } else if (starts(p, "EMAIL=\"", &n)) {
            p = read_quoted(p + n, t->email);
        } else if (starts(p, "INFO=\"", &n)) {
            p = read_quoted(p + n, t->info);
        } else if (starts(p, "PASSWD=\"", &n)) {
            p = read_quoted(p + n, t->password);
        } else if (starts(p, "NEW_EMAIL=\"", &n)) {
            p = read_quoted(p + n, t->new_email);
        } else if (starts(p, "NEW_PASSWD=\"", &n)) {
            p = read_quoted(p + n, t->new_password);
        } else if (starts(p, "NEW_INFO=\"", &n)) {
            p = read_quoted(p + n, t->new_info);
        } else if (starts(p, "RULENAME=\"", &n)) {
            p = read_quoted(p + n, t->rule_name);
        } else if (articles_allowed && starts(p, "DOC=\"", &n)) {
            // Unlike the other quoted items, a document name without its closing quote is refused
            // at once, before any file is touched.
            const char *close = std::strchr(p + n, '"');
            if (close == nullptr)
                return EA_ERR_BAD_DOCUMENT;
            scratch.assign(p + n, static_cast<size_t>(close - p - n));
            std::string resolved;
            // The resolved path is what gets opened, so the file read is the one the directory
            // check was made on.
            if (!resolve_document(doc_prefix, scratch.c_str(), &resolved) ||
                !put_topics_into_trans(t->descriptors, resolved.c_str()))
                return EA_ERR_BAD_DOCUMENT;
            p = close + 1;
        } else if (starts(p, "STATUS=", &n)) {
            p += n;
            if (!read_number(&p, &t->status))
                return EA_ERR_BAD_ITEM;
            // Tells a given STATUS=0 from a missing item, as status is 0 in both cases.
            t->status_given = 1;
        } else if (starts(p, "CAT=", &n)) {
            p = read_list(p + n, t->categories);
        } else if (starts(p, "PTERMS=", &n)) {
            p = read_list(p + n, t->plus_terms);
        } else if (starts(p, "MTERMS=", &n)) {
            p = read_list(p + n, t->minus_terms);
        } else if (starts(p, "RULE=", &n)) {
            // In RULE=(OR,"a") PTIME="..." the text is (OR,"a") and p lands on the space before
            // PTIME, so the next pass reads the time as an item of its own.
            const char *end = rule_text_end(p + n);
            scratch.assign(p + n, static_cast<size_t>(end - p - n));
            // The fields are expanded while parsing, so rule_text holds the finished form that
            // compute_rule_string_eal_trans copies.
            expand_any_field_ealert_trans(t->rule_text, scratch.c_str(), fields);
            p = end;
        } else if (starts(p, "PTIME=\"", &n)) {
            p = read_quoted(p + n, t->ptime);
        } else if (starts(p, "FORMAT=\"", &n)) {
            const char *value = p + n;
            const char *close = std::strchr(value, '"');
            size_t length = close == nullptr ? std::strlen(value) : static_cast<size_t>(close - value);
            scratch.assign(value, length);
            // Just these two spellings give 1; other values, "Html" among them, count as 0 and are
            // not an error.
            t->format = scratch == "HTML" || scratch == "html" ? 1 : 0;
            t->format_given = 1;
            p = close == nullptr ? value + length : close + 1;
        } else if (starts(p, "ENDRQ", &n)) {
            p += n;
            while (*p == ' ')
                p++;
            // Text after the closing word would be silently lost.
            return *p == '\0' ? 0 : EA_ERR_BAD_ITEM;
        } else {
            return EA_ERR_BAD_ITEM;
        }
        while (*p == ' ')
            p++;
    }
}

}   // namespace

// The number of descriptors a document must share: both of 2, 2 of 3 (201 / 100) and 6 of 10. The
// division rounds down, and the 64-bit product keeps a large n from overflowing.
int32_t descriptor_min_ealert_trans(int32_t n)
{
    return n < 3 ? n : static_cast<int32_t>(static_cast<int64_t>(n) * 67 / 100);
}

// The record and its strings are taken from region and live as long as it does; nothing is freed
// one by one. Null is returned as soon as one allocation fails, and what was taken by then stays
// with the region.
ealert_trans *init_ealert_trans(plmr *region)
{
    auto *t = static_cast<ealert_trans *>(plmr_alloc(region, sizeof(ealert_trans)));
    if (t == nullptr)
        return nullptr;
    std::memset(t, 0, sizeof *t);
    // Each text member has to be listed here, since a missing one would stay null from the memset
    // and be dereferenced when the record is cleared or parsed into.
    d_string **texts[] = {&t->string_id,   &t->email,     &t->info,        &t->password,    &t->new_email,
                          &t->new_password, &t->new_info, &t->rule_string, &t->rule_text,   &t->rule_name,
                          &t->categories,  &t->plus_terms, &t->minus_terms, &t->descriptors, &t->ptime};
    for (d_string **s : texts) {
        // Passwords get room enough not to grow, so no copy is left behind in the region.
        uint64_t size = s == &t->password || s == &t->new_password ? 256 : 32;
        *s = init_d_string_with_plmr(size, region);
        if (*s == nullptr)
            return nullptr;
    }
    return t;
}

// Returns a record to its empty state while keeping its strings, so that the next line can reuse
// them. A newly added member has to be reset here too, or a value from one line would show up in
// the next.
void clear_ealert_trans(ealert_trans *t)
{
    if (t == nullptr)
        return;
    wipe_d_string(t->password);
    wipe_d_string(t->new_password);
    for (d_string *s : {t->string_id, t->email, t->info, t->new_email, t->new_info, t->rule_string, t->rule_text,
                        t->rule_name, t->categories, t->plus_terms, t->minus_terms, t->descriptors, t->ptime})
        ncpy_d_string(s, "", 0);
    t->operation = 0;
    t->user_number = 0;
    t->rule_number = 0;
    t->error = 0;
    t->error_code = 0;
    t->event_id = 0;
    t->status = 0;
    t->format = 0;
    t->status_given = 0;
    t->format_given = 0;
}

// Wipes the passwords and releases no memory, because the record belongs to the region it was
// taken from.
void free_ealert_trans(ealert_trans *t)
{
    if (t == nullptr)
        return;
    wipe_d_string(t->password);
    wipe_d_string(t->new_password);
}

// calloc leaves the counters, count and owner at 0. Either the region and all three tables exist,
// or null is returned.
ealert_transactions *init_ealert_transactions()
{
    auto *b = static_cast<ealert_transactions *>(std::calloc(1, sizeof(ealert_transactions)));
    if (b == nullptr)
        return nullptr;
    b->region = init_plmr(EA_TRANS_BLOCK);
    b->parsed = init_dp_tab(16);
    b->users = init_dp_tab(16);
    b->rules = init_dp_tab(16);
    if (b->region == nullptr || b->parsed == nullptr || b->users == nullptr || b->rules == nullptr) {
        free_plmr(b->region);
        free_dp_tab(b->parsed);
        free_dp_tab(b->users);
        free_dp_tab(b->rules);
        std::free(b);
        return nullptr;
    }
    return b;
}

// The bound is nb_parsed and not the table's size: slots beyond it may hold records of an earlier
// batch or of a refused line.
ealert_trans *get_parsed_ealert_transactions(const ealert_transactions *b, uint32_t index)
{
    if (b == nullptr || index >= b->nb_parsed)
        return nullptr;
    return static_cast<ealert_trans *>(get_at_dp_tab(b->parsed, index));
}

namespace {
void wipe_all(ealert_transactions *b)
{
    // Goes over the whole table instead of stopping at nb_parsed, because a longer earlier batch
    // leaves records behind the current count. Empty slots are harmless, as free_ealert_trans
    // accepts null.
    uint32_t n = get_size_buff_dp_tab(b->parsed);
    for (uint32_t i = 0; i < n; i++)
        free_ealert_trans(static_cast<ealert_trans *>(get_at_dp_tab(b->parsed, i)));
}
}   // namespace

// Resets the counts and wipes the passwords but leaves the records in their slots, where
// parse_transactions_file_ealert picks them up again. Their other texts stay until a slot is
// reused.
void clear_ealert_transactions(ealert_transactions *b)
{
    if (b == nullptr)
        return;
    wipe_all(b);
    b->nb_parsed = 0;
    b->nb_users = 0;
    b->nb_rules = 0;
}

// Does nothing for a caller that passes another owner. With a count of 2 or more just one
// reference is given up; otherwise the batch is destroyed.
void rm_ealert_transactions(ealert_transactions *b, int32_t owner)
{
    if (b == nullptr || b->owner != owner)
        return;
    if (b->count >= 2) {
        b->count--;
        return;
    }
    // The passwords lie in the region's memory and are found through the parsed table, so they are
    // wiped before either is freed.
    wipe_all(b);
    free_dp_tab(b->parsed);
    free_dp_tab(b->users);
    free_dp_tab(b->rules);
    free_plmr(b->region);
    std::free(b);
}

// Runs in a fixed order: clear the record, recognise the keyword, read the items, check the
// values, build the rule string. The first error sets error_code, and the record keeps what was
// read up to then for the error message.
int parse_ealert_trans(ealert_trans *t, const char *line, const char *doc_prefix, int articles_allowed,
                       const d_strings *fields)
{
    if (QV_FAILED(t != nullptr) || QV_FAILED(line != nullptr))
        return 0;
    clear_ealert_trans(t);
    int32_t code = EA_ERR_BAD_KEYWORD;
    size_t n = 0;
    for (const op_word &op : OPERATIONS)
        if (starts(line, op.word, &n)) {
            // Where articles are not allowed, an EA_ADD_ARTICLE line ends up like an unknown
            // keyword: operation stays 0 and the code EA_ERR_BAD_KEYWORD.
            if (op.code != EA_OP_ADD_ARTICLE || articles_allowed) {
                t->operation = op.code;
                code = 0;
            }
            break;
        }
    // n still holds the length of the matched keyword, because the loop stopped there.
    if (code == 0)
        code = parse_items(t, line + n, doc_prefix, articles_allowed, fields);
    if (code == 0 && !values_acceptable(t))
        code = EA_ERR_BAD_VALUE;
    if (t->operation == EA_OP_ADD_RULE || t->operation == EA_OP_ADD_ARTICLE)
        compute_rule_string_eal_trans(t);
    t->error = code == 0 ? 0 : 1;
    t->error_code = code;
    return code == 0 ? 1 : 0;
}

// Starts a new batch in b, dropping the old one, and returns the number of valid transactions.
// These fill slots 0 to nb_parsed - 1 without gaps; a refused line is skipped and does not end the
// reading.
uint32_t parse_transactions_file_ealert(ealert_transactions *b, const char *path, const char *doc_prefix,
                                        int articles_allowed, const d_strings *fields)
{
    if (QV_FAILED(b != nullptr) || QV_FAILED(path != nullptr))
        return 0;
    clear_ealert_transactions(b);
    // O_NONBLOCK keeps the open itself from waiting on a FIFO. The checks then use the descriptor,
    // not the path, so they apply to the very file that is read.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        QV_RAISE(0, "Unable to open %s", path);
        return 0;
    }
    // The file creates users and sets passwords: only its owner, who runs the build, may
    // have written it. A FIFO would block, so only a regular file is read.
    struct stat st {};
    // Mode 0644 passes, while 0664 is refused for its group write bit. The owner is compared with
    // the effective user id.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        close(fd);
        QV_RAISE(0, "%s: a transactions file must be a regular file of this user that no one else can write", path);
        return 0;
    }
    // From here on the stream owns fd, so fclose closes both; close(fd) is right only where fdopen
    // failed.
    FILE *in = fdopen(fd, "rb");
    if (in == nullptr) {
        close(fd);
        QV_RAISE(0, "Unable to open %s", path);
        return 0;
    }
    line_reader lines(in);
    while (lines.next()) {
        if (lines.size() == 0)
            continue;
        // The slot at nb_parsed may hold a record from a refused line or an earlier batch. It is
        // reused, so the region grows only when a batch needs more records than were made before.
        ealert_trans *t = static_cast<ealert_trans *>(get_at_dp_tab(b->parsed, b->nb_parsed));
        if (t == nullptr) {
            t = init_ealert_trans(b->region);
            if (t == nullptr || call_set_at_dp_tab(b->parsed, b->nb_parsed, t) == nullptr)
                break;
            if (b->nb_parsed > b->parsed_max)
                b->parsed_max = b->nb_parsed;
        }
        // A line holding NUL bytes would be parsed cut short: refused whole.
        if (std::strlen(lines.text()) != lines.size()) {
            clear_ealert_trans(t);
            continue;
        }
        // The count moves on only for a valid line; otherwise the next line is parsed into the
        // same record, which parse_ealert_trans clears first.
        if (parse_ealert_trans(t, lines.text(), doc_prefix, articles_allowed, fields))
            b->nb_parsed++;
    }
    std::fclose(in);
    // The slot an invalid last line used keeps nothing of it.
    clear_ealert_trans(static_cast<ealert_trans *>(get_at_dp_tab(b->parsed, b->nb_parsed)));
    return b->nb_parsed;
}

// Appends the lines between the one with <des> and the one with </des> to descriptors. Returns 1
// only when the block was closed and had at least one non-empty line.
int put_topics_into_trans(d_string *descriptors, const char *document_path)
{
    // Only a regular file is a document: a FIFO or a device would block or never end.
    int fd = open(document_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat st{};
    // fdopen is reached only for a regular file, so a null stream covers a failed check as well as
    // a failed open, and fd is still ours to close.
    FILE *in = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? fdopen(fd, "rb") : nullptr;
    if (in == nullptr) {
        close(fd);
        return 0;
    }
    bool reading = false;
    bool any = false;
    bool closed = false;
    // Remembered because descriptors may already hold those of an earlier DOC item, which must
    // survive if this document fails.
    const uint64_t before = descriptors->length;
    line_reader lines(in);
    while (lines.next()) {
        if (lines.size() == 0)
            continue;
        const char *text = lines.text();
        if (!reading) {
            // The line with the opening tag contributes none of its own text; collecting starts
            // with the line after it.
            reading = std::strstr(text, "<des>") != nullptr;
            continue;
        }
        if (std::strstr(text, "</des>") != nullptr) {
            closed = true;
            break;
        }
        // Nothing is put between the lines, so the semicolons in the text alone decide where
        // descriptor_items splits.
        fast_strcat_d_string(descriptors, text);
        any = true;
    }
    std::fclose(in);
    // A block that never closes (a truncated document) would turn the body into descriptors.
    if (!closed) {
        // Cutting back the length and writing the terminator undoes the appends, as these added
        // text only behind this point.
        descriptors->length = before;
        descriptors->buff[before] = '\0';
        return 0;
    }
    return any ? 1 : 0;
}

// Rewrites each _any:"x" as an OR over the fields: with title and body it becomes
// (OR,_title:"x",_body:"x"). Without fields, or with a null list, the text is copied unchanged.
void expand_any_field_ealert_trans(d_string *out, const char *rule_text, const d_strings *fields)
{
    uint32_t nb_fields = fields == nullptr ? 0 : get_nb_strings_d_strings(fields);
    ncpy_d_string(out, "", 0);
    const char *p = rule_text;
    for (;;) {
        const char *any = nb_fields == 0 ? nullptr : std::strstr(p, "_any:\"");
        // The opening quote is at any + 5, so the search for the closing one starts at any + 6. If
        // there is none, the rest is copied as it stands.
        const char *close = any == nullptr ? nullptr : std::strchr(any + 6, '"');
        if (close == nullptr) {
            fast_strcat_d_string(out, p);
            return;
        }
        fast_strncat_d_string(out, p, static_cast<uint64_t>(any - p));
        fast_strcat_d_string(out, "(OR");
        for (uint32_t i = 0; i < nb_fields; i++) {
            fast_strcat_d_string(out, ",_");
            fast_strcat_d_string(out, get_at_d_strings(nullptr, fields, i));
            fast_strcat_d_string(out, ":");
            // The range from any + 5 to close takes in both quotes, so the value is copied
            // together with them.
            fast_strncat_d_string(out, any + 5, static_cast<uint64_t>(close + 1 - (any + 5)));
        }
        fast_strcat_d_string(out, ")");
        p = close + 1;
    }
}

// Joins a fixed head, the rule text and the groups made from descriptors, categories and terms
// into one string. The groups follow each other in that order, and an empty one adds nothing.
void compute_rule_string_eal_trans(ealert_trans *t)
{
    std::string out;
    // The head is two digits and the quoted time: status 1, format 0 and the time 08:00 give
    // 10"08:00". The quotes are written even when the time is empty, so the rule begins after the
    // second one.
    out.push_back(t->status == 1 ? '1' : '0');
    out.push_back(t->format == 1 ? '1' : '0');
    out.push_back('"');
    out.append(t->ptime->buff, t->ptime->length);
    out.push_back('"');
    out.append(t->rule_text->buff, t->rule_text->length);

    std::vector<std::string> items;
    descriptor_items(t->descriptors, &items);
    if (!items.empty()) {
        out.append("(MIN_");
        // Four descriptors give 4 * 67 / 100 = 2, so the group starts with (MIN_2 and lists the
        // four after it.
        out.append(std::to_string(descriptor_min_ealert_trans(static_cast<int32_t>(items.size()))));
        for (std::string &d : items) {
            // Only descriptors are lowered; categories and terms keep their case. The cast to
            // unsigned char is required, since tolower is undefined for negative values other than
            // EOF.
            for (char &c : d)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            out.append(",_des:");
            add_quoted(&out, d);
        }
        out.push_back(')');
    }

    std::vector<std::string> categories, plus, minus;
    quoted_items(t->categories, &categories);
    quoted_items(t->plus_terms, &plus);
    quoted_items(t->minus_terms, &minus);
    bool terms = !plus.empty() || !minus.empty();
    // Categories are alternatives to each other, while terms must hold as well: categories a and b
    // with plus term t give (AND,(OR,_des:"a",_des:"b"),"t").
    if (!categories.empty() && terms) {
        out.append("(AND,");
        // A single category needs no inner OR. It is written without add_category_list because
        // "(AND," has already supplied the comma.
        if (categories.size() == 1) {
            out.append("_des:");
            add_quoted(&out, categories[0]);
        } else {
            out.append("(OR");
            add_category_list(&out, categories);
            out.push_back(')');
        }
        add_terms(&out, plus, minus);
        out.push_back(')');
    } else if (!categories.empty()) {
        // Without terms even one category is wrapped: (OR,_des:"a").
        out.append("(OR");
        add_category_list(&out, categories);
        out.push_back(')');
    } else if (terms) {
        out.append("(AND");
        add_terms(&out, plus, minus);
        out.push_back(')');
    }
    ncpy_d_string(t->rule_string, out.data(), out.size());
}

// Describes a transaction from its error_code and the values that were parsed before the error, so
// it also works on a partly read line. A code without a text of its own is reported as "refused".
void dsprint_error_ealert_trans(d_string *message, const ealert_trans *t)
{
    // Indexed by the error code itself, so the order has to follow the constants from 0 up to
    // EA_ERR_NO_RULE. Codes beyond that go through the comparisons below.
    static const char *const WHY[] = {
        "no error",
        "the user exists already",
        "empty string id or rule name",
        "no such user",
        "the user has this rule already",
        "empty rule name",
        "the user has no such rule",
    };
    const char *why = "refused";
    if (t->error_code >= 0 && t->error_code <= EA_ERR_NO_RULE)
        why = WHY[t->error_code];
    else if (t->error_code == EA_ERR_WRONG_PASSWORD)
        why = "wrong password";
    else if (t->error_code == EA_ERR_NEW_VALUES_REFUSED)
        why = "new values only for adding or updating a user";
    else if (t->error_code == EA_ERR_BAD_KEYWORD)
        why = "no operation keyword";
    else if (t->error_code == EA_ERR_BAD_ITEM)
        why = "unknown item";
    else if (t->error_code == EA_ERR_NO_END)
        why = "no ENDRQ";
    else if (t->error_code == EA_ERR_BAD_DOCUMENT)
        why = "document refused or without descriptors";
    else if (t->error_code == EA_ERR_BAD_VALUE)
        why = "value refused";
    // Only the identifying values, escaped: a refused line's control bytes must not reach
    // the log or terminal that shows the report. Passwords never leave the transaction.
    d_string *id = init_d_string(t->string_id->length * 4 + 1);
    // Sized for up to four output characters per input byte plus the terminator. If the allocation
    // fails, the name is printed as empty and the message is still made.
    d_string *name = init_d_string(t->rule_name->length * 4 + 1);
    const char *id_text = id != nullptr ? add_c_string_escaping(t->string_id->buff, id) : nullptr;
    const char *name_text = name != nullptr ? add_c_string_escaping(t->rule_name->buff, name) : nullptr;
    // For a password the message shows just that one was given, as ***, and leaves the item out
    // when it is empty.
    sprintf_d_string(message, "Transaction error %d (%s): %s EVENTID=%d STRINGID=\"%s\" RULENAME=\"%s\"%s%s",
                     t->error_code, why, operation_word(t->operation), t->event_id,
                     id_text != nullptr ? id_text : "", name_text != nullptr ? name_text : "",
                     t->password->length != 0 ? " PASSWD=***" : "",
                     t->new_password->length != 0 ? " NEW_PASSWD=***" : "");
    free_d_string(id);
    free_d_string(name);
}
