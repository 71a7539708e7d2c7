// Grammars and parse tables in streams and files. The lexer and the alphabets go through
// their own writers, so a lexer already in the stream (a repository writes it just
// before its grammar) becomes a file-cookie reference and is shared again on reading.
#include <cstdio>

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/tlex.h"
#include "qvltk/ty.h"
#include "qvltk/ty_lri.h"
#include "qvstd/binio.h"
#include "qvstd/d_strings.h"
#include "qvstd/static_d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "zade/alph_o.h"

namespace {

// Writes parse tables and grammars as a sequence of 32-bit words and nested records, and rebuilds
// them in exactly the same order. A grammar record is two words followed by the record of its
// tables, so write_ty and read_ty delegate to write_ty_lri and read_ty_lri. The load and save
// functions work on whole files, placing a file header before the record. Readers store each part
// in the new object as it arrives, so a failure at any point releases that one object and returns
// null. Bound functions and the parser's index are not stored: the index is rebuilt after reading,
// and functions must be bound again.
constexpr int32_t FILE_HEADER = 106;   // first word of the file header of a saved grammar or table

// Reports the damage and releases everything read so far, so the caller must return at once and
// not touch t again. Owner 0 matches because a new record starts zeroed.
ty_lri *corrupt(ty_lri *t, const char *why)
{
    QV_RAISE(QV_ERR_ERROR, "Corrupt parse tables: %s\n", why);
    rm_ty_lri(t, 0);
    return nullptr;
}

// The value is stored only after a successful read. Callers that start from 0 therefore report
// type or version 0 when the stream ends too early.
bool read_word(FILE *file, uint32_t *value)
{
    int32_t v = 0;
    if (!qv_try_read_int32_t(file, &v))
        return false;
    *value = static_cast<uint32_t>(v);
    return true;
}

// A flag word: 0 or 1, anything else is a damaged record.
bool read_flag(FILE *file, uint32_t *flag) { return read_word(file, flag) && *flag <= 1; }

// The action names go to the file as a frozen string table, the form readers of compiled
// resources share.
int write_action_names(FILE *file, const ty_lri *t)
{
    // The frozen copy exists only for this write and is freed whether or not the write succeeds.
    // Without rules an empty table is still written, because the reader expects one at this place.
    static_d_strings *names = t->nb_rules != 0 ? d_strings_to_static_d_strings(t->nb_rules, t->action_names)
                                               : init_static_d_strings();
    if (names == nullptr)
        return 0;
    const int ok = write_static_d_strings(file, names);
    rm_static_d_strings(names, 0);
    return ok;
}

}   // namespace

// Record layout: see ty_lri.h.
int write_ty_lri(FILE *file, ty_lri *t)
{
    // Tested before the first word goes out, so tables that cannot be written leave the stream
    // untouched.
    if (t->table == nullptr || t->table->slots.write == nullptr)
        return 0;
    int ok = qv_write_int32_t(file, TY_LRI_TYPE) && qv_write_int32_t(file, TY_LRI_VERSION);
    ok = ok && qv_write_int32_t(file, t->lexer != nullptr ? 1 : 0);
    if (ok && t->lexer != nullptr)
        ok = write_tlex(file, t->lexer);
    ok = ok && qv_write_int32_t(file, static_cast<int32_t>(t->nb_symbols));
    ok = ok && qv_write_int32_t(file, t->alph != nullptr ? 1 : 0);
    if (ok && t->alph != nullptr)
        ok = write_alph_o(file, t->alph);
    // The casts keep all 32 bits and read_word casts back, so a letter still at QV_NONE survives
    // the round trip.
    ok = ok && qv_write_int32_t(file, static_cast<int32_t>(t->end_letter)) &&
         qv_write_int32_t(file, static_cast<int32_t>(t->root_letter));
    ok = ok && qv_write_int32_t(file, static_cast<int32_t>(t->nb_rules));
    for (uint32_t r = 0; ok && r < t->nb_rules; r++)
        ok = qv_write_int32_t(file, static_cast<int32_t>(t->lengths[r]));
    for (uint32_t r = 0; ok && r < t->nb_rules; r++)
        ok = qv_write_int32_t(file, static_cast<int32_t>(t->heads[r]));
    ok = ok && write_action_names(file, t);
    // Each no-action byte is widened to a full word here, which is why the reader counts 12 bytes
    // per rule and not 9.
    for (uint32_t r = 0; ok && r < t->nb_rules; r++)
        ok = qv_write_int32_t(file, t->no_action[r]);
    return ok && t->table->slots.write(t->table, file);
}

// The order of reads must mirror write_ty_lri word for word, since nothing in the record gives the
// position of a part. The result has a use count of 0 and null function pointers.
ty_lri *read_ty_lri(FILE *file)
{
    uint32_t type = 0;
    uint32_t version = 0;
    if (!read_word(file, &type) || type != static_cast<uint32_t>(TY_LRI_TYPE)) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type (%u)\n", type);
        return nullptr;
    }
    if (!read_word(file, &version) || version != static_cast<uint32_t>(TY_LRI_VERSION)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version (%u)\n", version);
        return nullptr;
    }
    ty_lri *t = init_ty_lri();
    if (t == nullptr)
        return nullptr;
    uint32_t flag = 0;
    if (!read_flag(file, &flag))
        return corrupt(t, "lexer flag");
    if (flag == 1) {
        t->lexer = read_tlex(file);   // a reference comes back with one more use
        // No message is added here: only the half-read tables are released.
        if (t->lexer == nullptr) {
            rm_ty_lri(t, 0);
            return nullptr;
        }
    }
    if (!read_word(file, &t->nb_symbols) || !read_flag(file, &flag))
        return corrupt(t, "alphabet flag");
    if (flag == 1) {
        t->alph = read_alph_o(file);
        if (t->alph == nullptr) {
            rm_ty_lri(t, 0);
            return nullptr;
        }
        // This use belongs to the tables and is given back by rm_alph_o in rm_ty_lri.
        add_count_alph_o(t->alph);
    }
    // Kept in a local until checked; alloc_rules_ty_lri sets t->nb_rules once the rows exist.
    uint32_t nb_rules = 0;
    if (!read_word(file, &t->end_letter) || !read_word(file, &t->root_letter) || !read_word(file, &nb_rules))
        return corrupt(t, "header");
    // Counts come from the file: check them against what is left before allocating.
    if (nb_rules == 0 || nb_rules > TY_LRI_MAX_RULES)
        return corrupt(t, "rule count");
    // A rule takes at least three words: length, head and no-action value. A count of 200 thus
    // needs 2400 bytes still in the file. Names and table come on top, so this is a lower bound
    // that stops a damaged count from causing a huge allocation.
    if (!qv_check_remaining_bytes(file, 12ULL * nb_rules, "parse tables")) {
        rm_ty_lri(t, 0);
        return nullptr;
    }
    if (!alloc_rules_ty_lri(t, nb_rules)) {
        rm_ty_lri(t, 0);
        return nullptr;
    }
    for (uint32_t r = 0; r < nb_rules; r++)
        if (!read_word(file, &t->lengths[r]))
            return corrupt(t, "rule lengths");
    for (uint32_t r = 0; r < nb_rules; r++)
        if (!read_word(file, &t->heads[r]))
            return corrupt(t, "rule heads");
    static_d_strings *names = read_static_d_strings(file);
    if (names == nullptr) {
        rm_ty_lri(t, 0);
        return nullptr;
    }
    // The count is saved because names is freed before the last test on it. The copy is skipped
    // when there are too many names, so the two failures stay distinct: a damaged record gets a
    // message, a failed copy only the cleanup.
    const uint32_t nb_names = names->nb_strings;
    const int copied = nb_names <= nb_rules && static_d_strings_into_d_strings(t->action_names, names);
    rm_static_d_strings(names, 0);
    if (nb_names > nb_rules)
        return corrupt(t, "more action names than rules");
    if (!copied) {
        rm_ty_lri(t, 0);
        return nullptr;
    }
    for (uint32_t r = 0; r < nb_rules; r++) {
        if (!read_flag(file, &flag))
            return corrupt(t, "no-action values");
        t->no_action[r] = static_cast<uint8_t>(flag);
    }
    t->table = read_fsobject(file);
    if (t->table == nullptr) {
        rm_ty_lri(t, 0);
        return nullptr;
    }
    // Band 0 carries the symbol and band 1 the action kind, so any other dimension cannot be read
    // as parser actions. A table without states has nowhere to start.
    if (t->table->slots.spaceDim == nullptr || t->table->slots.spaceDim(t->table) != 2 ||
        t->table->slots.stateType == nullptr || t->table->nb_states == 0)
        return corrupt(t, "the table is not a two-band automaton");
    // These are the slots index_actions_ty_lri calls. Testing them first gives their absence its
    // own message, instead of a bare 0 from the index.
    const fso_slots &slots = t->table->slots;
    if (slots.getTransX == nullptr || slots.firstTransX == nullptr || slots.nextTransX == nullptr ||
        slots.labelsX == nullptr || slots.arrStateX == nullptr)
        return corrupt(t, "the table cannot be walked");
    if (!index_actions_ty_lri(t)) {   // memory ran out, already reported
        rm_ty_lri(t, 0);
        return nullptr;
    }
    return t;
}

ty_lri *load_ty_lri(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    // This consumes the file header; read_ty_lri then expects the type word again at the start of
    // the record.
    const int32_t type = read_file_type(file, nullptr);
    ty_lri *t = nullptr;
    if (type != TY_LRI_TYPE)
        QV_RAISE(QV_ERR_ERROR, "%s: incorrect file type (%u)\n", path, static_cast<uint32_t>(type));
    else
        t = read_ty_lri(file);
    p_fclose(file);
    return t;
}

int save_ty_lri(const char *path, ty_lri *t)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path);
        return 0;
    }
    // The file begins 106, 62475473 from the header, then 62475473, 1 from the record. Opening
    // with "wb" has already emptied an existing file, so a failed write does not leave the old
    // contents.
    int ok = write_file_type(file, FILE_HEADER, TY_LRI_TYPE) && write_ty_lri(file, t);
    // Buffered bytes may reach the disk only at the close, so a failed close also counts as a
    // failed save.
    if (p_fclose(file) != 0)
        ok = 0;
    return ok;
}

// No flag tells whether tables follow. The reader recognizes their absence by the end of the file,
// so a grammar without tables has to be the last thing in its stream.
int write_ty(FILE *file, const ty *g)
{
    int ok = qv_write_int32_t(file, TY_TYPE) && qv_write_int32_t(file, TY_VERSION);
    if (ok && g->tables != nullptr)
        ok = write_ty_lri(file, g->tables);
    return ok;
}

ty *read_ty(FILE *file)
{
    uint32_t type = 0;
    uint32_t version = 0;
    if (!read_word(file, &type) || type != static_cast<uint32_t>(TY_TYPE)) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type\n");
        return nullptr;
    }
    if (!read_word(file, &version) || version != static_cast<uint32_t>(TY_VERSION)) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version\n");
        return nullptr;
    }
    ty *g = init_ty();
    if (g == nullptr)
        return nullptr;
    // Looks one byte ahead to tell a record that ends here from one followed by tables.
    const int next = getc(file);
    if (next == EOF)
        return g;   // a grammar written without tables
    // The byte goes back because it is the first of the tables' type word; without this,
    // read_ty_lri would start one byte late.
    ungetc(next, file);
    g->tables = read_ty_lri(file);
    if (g->tables == nullptr) {
        rm_ty(g, 0);
        return nullptr;
    }
    return g;
}

ty *load_ty(const char *path)
{
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path);
        return nullptr;
    }
    ty *g = nullptr;
    // Only the header's type is tested here. The record repeats it, so a file starts 106, 5297464,
    // 5297464, 1, and read_ty checks the second copy.
    if (read_file_type(file, nullptr) != TY_TYPE)
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type in %s.\n", path);
    else
        g = read_ty(file);
    p_fclose(file);
    return g;
}

int save_ty(const char *path, const ty *g)
{
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path);
        return 0;
    }
    int ok = write_file_type(file, FILE_HEADER, TY_TYPE) && write_ty(file, g);
    // Closed even after a failed write, and a failed close turns success into 0.
    if (p_fclose(file) != 0)
        ok = 0;
    return ok;
}
