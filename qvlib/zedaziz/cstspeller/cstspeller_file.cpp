// cstspeller_file: the stored form of the context-sensitive speller (layout in
// cstspeller.h) and its file. The reader checks every count against the tables it read
// before it trusts one.
#include <cstring>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/mul_dir_4.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/static_dl2_tab.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/alph_o.h"
#include "zade/hash_long.h"
#include "zedaziz/cstspeller/cstspeller.h"

// Raised by get() when a number can't be read. The kCorrupt text is for numbers that were read but
// contradict the rest of the file, and its %s takes the reason.
static const char kTruncated[] = "Truncated context-sensitive speller";
static const char kCorrupt[] = "Corrupt context-sensitive speller: %s";

namespace {

// Turns the library's nonzero-on-success result into a bool, so the writers can chain several
// writes in one condition.
bool put(FILE *file, int32_t value)
{
    return qv_write_int32_t(file, value) != 0;
}

// Stands where a part's tag or a table's count would be when that part is missing. A stored count
// of 0 is different: it announces tables, and the reader goes on to read them.
const auto kAbsent = static_cast<int32_t>(QV_NONE);

// Writes the bare values with no length in front. The reader takes n from the count stored ahead
// of the tables, so that count has to be written first.
bool write_counts(FILE *file, const uint32_t *counts, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        if (!put(file, static_cast<int32_t>(counts[i])))
            return false;
    return true;
}

// Raises the truncation error itself, so a caller only has to return on false and must not raise a
// second one.
bool get(FILE *file, int32_t *value)
{
    if (qv_try_read_int32_t(file, value))
        return true;
    QV_RAISE(QV_ERR_ERROR, kTruncated);
    return false;
}

// The tag before an optional part: 1 present, 0 absent, -1 after the error.
int part_tag(FILE *file, int32_t tag)
{
    int32_t value = 0;
    if (!get(file, &value))
        return -1;
    // The tag expected depends on the position in the file. A valid tag of another part is
    // therefore as wrong here as a random number, and both end in the error below.
    if (value == tag)
        return 1;
    if (value == kAbsent)
        return 0;
    QV_RAISE(QV_ERR_ERROR, kCorrupt, "bad part tag");
    return -1;
}

// Returns false so that a failed check can raise its reason and leave in one statement.
bool corrupt(const char *why)
{
    QV_RAISE(QV_ERR_ERROR, kCorrupt, why);
    return false;
}

// n counts that must equal the row sizes of table; false after the error.
bool read_counts(FILE *file, uint32_t **out, uint32_t n, const static_dl2_tab *table)
{
    // The sum is made in 64 bits so that the largest n doesn't wrap to 0, and the extra entry
    // keeps the request above zero bytes when n is 0.
    auto *counts = static_cast<uint32_t *>(qv_alloc0(sizeof(uint32_t) * (uint64_t{n} + 1)));
    if (counts == nullptr)
        return false;
    *out = counts;
    // The array already hangs on the speller here. A failure in this loop doesn't free it but
    // leaves it to the removal in read_cstspeller.
    for (uint32_t i = 0; i < n; i++) {
        int32_t c = 0;
        if (!get(file, &c))
            return false;
        // Callers compare n with the table's row count first, so row i exists. A negative count
        // fails too: -1 becomes 4294967295, which is compared with the real row size.
        if (static_cast<uint32_t>(c) != get_row_size_static_dl2_tab(table, i))
            return corrupt("a count differs from its table row");
        counts[i] = static_cast<uint32_t>(c);
    }
    return true;
}

// Every vote names a set; every set has a preferred word.
bool tables_agree(const cstspeller *s)
{
    // read_body has matched nb_rules and nb_votes with vote_sets only. The weights come from a
    // table of their own and are checked here, because fire() reads both tables with the same row
    // and column.
    if (s->vote_sets != nullptr) {
        if (s->vote_sets->nb_rows != s->nb_rules || s->vote_weights->nb_rows != s->nb_rules)
            return corrupt("vote tables of another rule count");
        for (uint32_t r = 0; r < s->nb_rules; r++) {
            if (get_row_size_static_dl2_tab(s->vote_weights, r) != s->nb_votes[r])
                return corrupt("a rule's weights differ from its votes");
            // The cast makes a negative set number huge, so one comparison covers both ends of the
            // range. With no sets at all, a single vote is enough to refuse the file.
            for (uint32_t v = 0; v < s->nb_votes[r]; v++)
                if (static_cast<uint32_t>(get_at_static_dl2_tab(s->vote_sets, r, v)) >= s->nb_sets)
                    return corrupt("a vote names no confusion set");
        }
    }
    if (s->set_members != nullptr) {
        if (s->set_members->nb_rows != s->nb_sets)
            return corrupt("member table of another set count");
        // Column 0 of a set is its preferred word, which fire() reads without looking at the size.
        for (uint32_t i = 0; i < s->nb_sets; i++)
            if (s->set_sizes[i] == 0)
                return corrupt("an empty confusion set");
    }
    return true;
}

// Reads the parts in the order write_cstspeller puts them, so a change in one needs the same
// change in the other. On false the speller stays partly filled, and the caller removes it.
bool read_body(FILE *file, cstspeller *s)
{
    int tag = part_tag(file, CSTSPELLER_TOKENIZER_TAG);
    if (tag < 0 || (tag == 1 && (s->tokenizer = universal_read_tokenizer_o(file)) == nullptr))
        return false;
    // The use is taken as soon as the part hangs on the speller, before a later step can fail and
    // have the speller removed.
    if (s->tokenizer != nullptr)
        s->tokenizer->count++;
    if ((tag = part_tag(file, CSTSPELLER_STKZO_TAG)) < 0 ||
        (tag == 1 && (s->sentence_tokenizer = read_sentence_tkzo(file)) == nullptr))
        return false;
    if (s->sentence_tokenizer != nullptr)
        s->sentence_tokenizer->count++;
    if ((tag = part_tag(file, CSTSPELLER_TAGGER_TAG)) < 0 ||
        (tag == 1 && (s->tagger = read_htagger(file)) == nullptr))
        return false;
    if (s->tagger != nullptr)
        s->tagger->count++;
    if ((tag = part_tag(file, CSTSPELLER_RULES_TAG)) < 0 || (tag == 1 && (s->rules = read_fsobject(file)) == nullptr))
        return false;
    if (s->rules != nullptr) {
        s->rules->count++;
        // The matcher casts surface to mul_dir_4 on the strength of this type, so another form of
        // automaton must not get through.
        if (s->rules->type != static_cast<uint32_t>(MUL_DIR_4_TYPE) || s->rules->surface == nullptr)
            return corrupt("the rule automaton is not in direct-access form");
    }
    // A reference to an alphabet read before is borrowed: this speller takes its own use.
    if ((s->alph = read_alph_o(file)) == nullptr)
        return false;
    add_count_alph_o(s->alph);
    int32_t n = 0;
    if (!get(file, &n))
        return false;
    if (n != kAbsent) {
        if ((s->vote_sets = read_static_dl2_tab(file)) == nullptr ||
            (s->vote_weights = read_static_dl2_tab(file)) == nullptr)
            return false;
        // nb_rules is set only after this comparison, so later loops over the rules stay within
        // the rows of the vote table.
        if (static_cast<uint32_t>(n) != s->vote_sets->nb_rows)
            return corrupt("a rule count differs from the vote table");
        s->nb_rules = static_cast<uint32_t>(n);
        if (!read_counts(file, &s->nb_votes, s->nb_rules, s->vote_sets))
            return false;
    }
    if (!get(file, &n))
        return false;
    if (n != kAbsent) {
        if ((s->set_members = read_static_dl2_tab(file)) == nullptr)
            return false;
        if (static_cast<uint32_t>(n) != s->set_members->nb_rows)
            return corrupt("a set count differs from the member table");
        s->nb_sets = static_cast<uint32_t>(n);
        if (!read_counts(file, &s->set_sizes, s->nb_sets, s->set_members))
            return false;
    }
    // The words to test have no absent marker: the writer insists on the table and stores it even
    // when there are no rules.
    if ((s->words_to_test = read_hash_long(file)) == nullptr)
        return false;
    if (!get(file, &n))
        return false;
    if (n != kAbsent) {
        if ((s->rule_names = read_static_d_strings(file)) == nullptr)
            return false;
        // Names are all or nothing, one for each rule, because the display looks a name up by rule
        // number.
        if (static_cast<uint32_t>(n) != s->rule_names->nb_strings || s->rule_names->nb_strings != s->nb_rules)
            return corrupt("a rule name count differs from the rules");
        s->nb_rule_names = static_cast<uint32_t>(n);
    }
    // The automaton and the rule count must come together, and rules need sets to vote for. Sets
    // without rules are accepted.
    if ((s->nb_rules != 0) != (s->rules != nullptr) || (s->nb_rules != 0 && s->set_members == nullptr))
        return corrupt("rules without their automaton or sets");
    return tables_agree(s);
}

}   // namespace

int write_cstspeller(FILE *file, const cstspeller *s)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(s != nullptr) || QV_FAILED(s->alph != nullptr) ||
        QV_FAILED(s->words_to_test != nullptr))
        return 0;
    if (!put(file, CSTSPELLER_TYPE))
        return 0;
    // A time stamp of 0 skips this test and gives the full layout. With an earlier date the
    // function reports success after writing the type alone.
    const int32_t date = get_qv_write_time_stamp();
    if (date != 0 && date < CSTSPELLER_SINCE)
        return 1;   // files of that date held the type alone
    if (!put(file, CSTSPELLER_VERSION))
        return 0;
    // Each of these conditions is true on failure: the conditional picks the present or the absent
    // branch, and either one yields true when a write failed.
    if (s->tokenizer != nullptr ? !put(file, CSTSPELLER_TOKENIZER_TAG) || !write_tokenizer_o(s->tokenizer, file)
                                : !put(file, kAbsent))
        return 0;
    if (s->sentence_tokenizer != nullptr
            ? !put(file, CSTSPELLER_STKZO_TAG) || !write_sentence_tkzo(file, s->sentence_tokenizer)
            : !put(file, kAbsent))
        return 0;
    if (s->tagger != nullptr ? !put(file, CSTSPELLER_TAGGER_TAG) || !write_htagger(file, s->tagger)
                             : !put(file, kAbsent))
        return 0;
    if (s->rules != nullptr ? !put(file, CSTSPELLER_RULES_TAG) || !write_fsobject(s->rules, file)
                            : !put(file, kAbsent))
        return 0;
    if (!write_alph_o(file, s->alph))
        return 0;
    // The count goes ahead of both tables and the votes per rule after them, since the reader
    // checks those against the rows it has just read.
    if (s->nb_rules > 0) {
        if (!put(file, static_cast<int32_t>(s->nb_rules)) || !write_static_dl2_tab(file, s->vote_sets) ||
            !write_static_dl2_tab(file, s->vote_weights) || !write_counts(file, s->nb_votes, s->nb_rules))
            return 0;
    } else if (!put(file, kAbsent)) {
        return 0;
    }
    if (s->nb_sets > 0) {
        if (!put(file, static_cast<int32_t>(s->nb_sets)) || !write_static_dl2_tab(file, s->set_members) ||
            !write_counts(file, s->set_sizes, s->nb_sets))
            return 0;
    } else if (!put(file, kAbsent)) {
        return 0;
    }
    if (!write_hash_long(file, s->words_to_test))
        return 0;
    if (s->nb_rule_names > 0 && s->rule_names != nullptr)
        return put(file, static_cast<int32_t>(s->nb_rule_names)) && write_static_d_strings(file, s->rule_names) ? 1
                                                                                                              : 0;
    return put(file, kAbsent) ? 1 : 0;
}

// Expects the file to stand at the speller's own type number, which comes after the file cookie in
// a file made by save_cstspeller.
cstspeller *read_cstspeller(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0;
    if (!get(file, &type))
        return nullptr;
    if (type != CSTSPELLER_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
        return nullptr;
    }
    if (!get(file, &version))
        return nullptr;
    // Only the current version is accepted; there is no conversion from another one.
    if (version != CSTSPELLER_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    cstspeller *s = init_cstspeller();
    if (s == nullptr)
        return nullptr;
    if (!read_body(file, s)) {
        rm_cstspeller(s, 0);
        return nullptr;
    }
    return s;
}

cstspeller *load_cstspeller(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s", path);
        return nullptr;
    }
    int32_t version = 0;
    cstspeller *s = nullptr;
    // The type is stored twice, in the cookie checked here and at the head of the body, where
    // read_cstspeller checks it again.
    if (read_file_type(file, &version) != CSTSPELLER_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
    else
        s = read_cstspeller(file);
    p_fclose(file);
    return s;
}

int save_cstspeller(const char *path, const cstspeller *s)
{
    if (QV_FAILED(path != nullptr) || QV_FAILED(s != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s", path);
        return 0;
    }
    // The body is not attempted when the cookie could not be written.
    int ok = write_file_type(file, 1, CSTSPELLER_TYPE) != 0 && write_cstspeller(file, s) != 0;
    // Buffered data may reach the disk only at the close, so a full disk can show up here after
    // every write seemed to succeed.
    if (p_fclose(file) != 0)
        ok = 0;
    if (!ok)
        remove(path);   // a partial speller must never be read later
    return ok;
}
