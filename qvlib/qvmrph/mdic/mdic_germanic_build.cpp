// mdic_germanic_build: the German builder with user entries, step by step through the
// temporary files of one build's private directory.
#include "qvmrph/mdic/mdic_germanic_build.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "qvcl/classifier.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/at_l13_minimise.h"
#include "qvfs/algo/at_l13_union.h"
#include "qvfs/algo/fso_det.h"
#include "qvfs/algo/fso_inter.h"
#include "qvfs/algo/fso_minimise.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/prune.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mdic/mdic.h"
#include "qvmrph/mdic/mdic_bindata.h"
#include "qvmrph/mdic/mdic_builder.h"
#include "qvmrph/mdic/mdic_germanic_loops.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/temp_files.h"
#include "qvtkzo/case.h"
#include "zade/at_val.h"
#include "zade/tsort.h"


namespace {

constexpr uint64_t NAME_CAPACITY = 100;
constexpr uint64_t SORT_CHUNK = 1000000;          // bytes of a sort run
constexpr uint32_t DICNUM_BLOCK = 65536;          // lines of a partial automaton
constexpr size_t CODE_TABLE_SIZE = 14057;         // first size of the code-list numbering
constexpr uint32_t NARROW_TYPE_LIMIT = 65535;     // direct-access types above it need wide cells
const char FILE_PREFIX[] = "tmp.mdic.";
const char USER_NAME[] = "user";
// Each letter is also the first part of that class's step file names, so it has to agree with the
// file names in ROUTES and with the "a3,p3,m3,s3" lists read later.
const char CLASSES[] = "apms";                     // the four entry classes, in build order

const char *text_of(const d_string *s) { return get_buff_d_string(s); }

// One routed line per class letter (A, P, M, S), the word between its boundary marks.
struct route_format {
    // Compared exactly with the characters after the ';' of a user line, so a lower-case letter
    // selects nothing.
    char letter;
    const char *file;
    const char *format;
};
// The three arguments are word, root difference and code. For schiffen, 2 and N the rows give
// "schiffen,2:N", "schiffen#,2:N", "!schiffen#,2:N" and "!schiffen,2:N". The marks come before the
// first ',' and so travel as part of the word through sorting, numbering and the automaton.
constexpr route_format ROUTES[] = {
    {'A', "a1", "%s,%s:%s\n"},
    {'P', "p1", "%s#,%s:%s\n"},
    {'M', "m1", "!%s#,%s:%s\n"},
    {'S', "s1", "!%s,%s:%s\n"},
};

// Closes a stream; 0 when it was already in error or the close failed.
int close_stream(FILE *f)
{
    if (f == nullptr)
        return 1;
    // The error flag has to be read before the close, since the stream no longer exists
    // afterwards. It catches earlier writes that failed without anyone testing their result.
    const bool failed = ferror(f) != 0;
    return p_fclose(f) == 0 && !failed;
}

// The file name for one class at one step: 'a' and 2 give "a2".
std::string name_of(char cls, int step)
{
    return std::string(1, cls) + std::to_string(step);
}

// The lines of from in byte order, each once, into to.
int sort_file(const mdic_builder *b, const std::string &from, const std::string &to)
{
    d_string *in = init_d_string(NAME_CAPACITY), *out = init_d_string(NAME_CAPACITY);
    int ok = in != nullptr && out != nullptr;
    ok = ok && get_filename_mdic_builder(in, from.c_str(), b) && get_filename_mdic_builder(out, to.c_str(), b);
    if (ok) {
        // The output is created new and owner-only first; the sort then writes it over.
        FILE *made = get_file_mdic_builder(to.c_str(), "wb", b);
        ok = made != nullptr && close_stream(made);
        // t_sort reports success as 0, the reverse of the functions here, hence the test for
        // non-zero.
        if (ok && t_sort(text_of(in), text_of(out), TSORT_MODE_BYTES, 0, 1, SORT_CHUNK) != 0) {
            QV_RAISE(0, "Unable to sort %s.", text_of(in));
            ok = 0;
        }
    }
    free_d_string(in);
    free_d_string(out);
    return ok;
}

// Consecutive lines of one word become one line of all its analyses.
int factor_file(const mdic_builder *b, char cls)
{
    FILE *in = get_file_mdic_builder(name_of(cls, 2).c_str(), "rb", b);
    if (in == nullptr)
        return 0;
    FILE *out = get_file_mdic_builder(name_of(cls, 3).c_str(), "wb", b);
    if (out == nullptr) {
        p_fclose(in);
        return 0;
    }
    fact_dic(out, in, 0);
    const int read_ok = ferror(in) == 0;
    p_fclose(in);
    // The output is closed first in the expression, so that a read error cannot skip the close
    // through the short circuit.
    return close_stream(out) && read_ok;
}

// Writes the reference code lists out as cod1. Build data with no lists still yields an empty
// file, and the numbering then starts with the user's lists at 0.
int write_reference_codes(const mdic_builder *b)
{
    FILE *out = get_file_mdic_builder("cod1", "wb", b);
    if (out == nullptr)
        return 0;
    uint32_t size = 0;
    const char *codes = get_ref_codes_mdic_bindata(&size, b->bindata);
    const bool written = size == 0 || fwrite(codes, 1, size, out) == size;
    return close_stream(out) && written;
}

using code_numbers = std::unordered_map<std::string, uint32_t>;

// The code list of an entry line: the text after its first ','; null without one.
const char *code_list_of(const char *line)
{
    const char *comma = strchr(line, ',');
    return comma != nullptr ? comma + 1 : nullptr;
}

// Code lists numbered: the reference lists keep their line numbers, new user lists follow
// in order of first appearance.
int number_codes(mdic_builder *b, code_numbers &numbers)
{
    FILE *in = get_file_mdic_builder("cod1", "rb", b);
    if (in == nullptr)
        return 0;
    FILE *out = get_file_mdic_builder("cod2", "wb", b);
    if (out == nullptr) {
        p_fclose(in);
        return 0;
    }
    uint32_t next = 0;
    {
        line_reader lines(in);
        while (lines.next()) {
            // The counter advances even when the text was already in the map, because the line is
            // written to cod2 either way. A repeated text keeps its first number and the lines
            // after it keep their positions.
            numbers.emplace(std::string(lines.text(), lines.size()), next++);
            fprintf(out, "%s\n", lines.text());
        }
    }
    p_fclose(in);
    int ok = set_filelist_mdic_builder(b, "a3,p3,m3,s3");
    d_string *line = init_d_string(NAME_CAPACITY);
    ok = ok && line != nullptr;
    while (ok && d_string_fl_gets_mdic_builder(line, b)) {
        const char *list = code_list_of(text_of(line));
        // The insertion doubles as the test for a new list. A known one neither takes a number nor
        // adds a line, which keeps the counter equal to the lines written.
        if (list != nullptr && numbers.emplace(list, next).second) {
            next++;
            fprintf(out, "%s\n", list);
        }
    }
    // The reading loop ends the same way at the end of the list and on a failure; only the
    // position tells them apart.
    ok = ok && b->list_position >= b->list_length;   // every list file was read to its end
    free_d_string(line);
    return close_stream(out) && ok;
}

// The code text the dictionary compiles, its two header lines counted from cod2.
int write_code_table(mdic_builder *b)
{
    uint64_t lines = 0, total = 0;
    FILE *in = get_file_mdic_builder("cod2", "rb", b);
    if (in == nullptr)
        return 0;
    {
        line_reader reader(in);
        while (reader.next()) {
            lines++;
            // The extra one is the newline that the second pass writes after each list.
            total += reader.size() + 1;
        }
    }
    rewind(in);
    FILE *out = get_file_mdic_builder("cod3", "wb", b);
    if (out == nullptr) {
        p_fclose(in);
        return 0;
    }
    fprintf(out, "%llu\n%llu\n", static_cast<unsigned long long>(lines), static_cast<unsigned long long>(total));
    {
        line_reader reader(in);
        while (reader.next())
            fprintf(out, "%s\n", reader.text());
    }
    const int read_ok = ferror(in) == 0;
    p_fclose(in);
    return close_stream(out) && read_ok;
}

// word,number lines of every entry, then the entry files go.
int write_word_numbers(mdic_builder *b, const code_numbers &numbers)
{
    FILE *out = get_file_mdic_builder("dicnum1", "wb", b);
    if (out == nullptr)
        return 0;
    int ok = set_filelist_mdic_builder(b, "a3,p3,m3,s3");
    d_string *line = init_d_string(NAME_CAPACITY);
    std::string word;
    ok = ok && line != nullptr;
    while (ok && d_string_fl_gets_mdic_builder(line, b)) {
        const char *text = text_of(line);
        const char *list = code_list_of(text);
        if (list == nullptr)
            continue;
        const auto found = numbers.find(list);
        if (found == numbers.end())
            continue;
        // The list starts one past the comma, so this length stops just before it: in
        // "schiffen,2:N" the list is at offset 9 and the word gets 8 bytes.
        word.assign(text, static_cast<size_t>(list - 1 - text));
        fprintf(out, "%s,%u\n", word.c_str(), found->second);
    }
    ok = ok && b->list_position >= b->list_length;
    free_d_string(line);
    ok = close_stream(out) && ok;
    // The entry files are removed even when a step above failed. This is their last use, and the
    // call also closes a list file left open by an unfinished read.
    cleanup_files_mdic_builder(b);
    return ok;
}

// The automaton over the sorted word,number lines, built from partial automata of DICNUM_BLOCK
// lines. The caller owns it and releases it with free_at_l13.
at_l13 *user_automaton(const mdic_builder *b)
{
    FILE *in = get_file_mdic_builder("dicnum2", "rb", b);
    if (in == nullptr)
        return nullptr;
    at_l13 *a = dicnum_aut(in, ',', DICNUM_BLOCK, DICT_WORD_NUMBER);
    p_fclose(in);
    return a;
}

// The reference without every word the user automaton accepts. A new automaton
// (the caller's), or null.
at_l13 *reference_minus_user(at_l13 *reference, at_l13 *user)
{
    // Each step runs only if the one before it succeeded, so a non-null diff proves that all three
    // records exist.
    fso *ref = at_l13_to_fsobject(reference);
    fso *usr = ref != nullptr ? at_l13_to_fsobject(user) : nullptr;
    fso *diff = usr != nullptr ? init_new_fso_at_l13(ref) : nullptr;
    at_l13 *out = nullptr;
    if (diff != nullptr) {
        // minus_fso reports success as 0. The pruning works in place, so the surface taken on the
        // next line is the pruned one.
        if (minus_fso(diff, ref, usr, 0, 0) == 0 && prune_fso(diff, PRUNE_IN_PLACE) != nullptr)
            out = static_cast<at_l13 *>(diff->surface);
    }
    // The records go and give their uses back; the representations stay (out is ours now),
    // but a difference that failed goes with its record.
    free_fso_surface(&ref);
    free_fso_surface(&usr);
    if (out == nullptr)
        rm_fsobject(diff);
    else
        free_fso_surface(&diff);
    return out;
}

// The loops, determinised, and with compress minimised into the direct-access form.
fso *loop_automaton(at_l13 *merged, bool compress, uint32_t n_codes)
{
    fso *wrapper = at_l13_to_fsobject(merged);   // takes merged: released with the wrapper
    if (wrapper == nullptr) {
        free_at_l13(merged);
        return nullptr;
    }
    fso *loops = make_simplified_german_loops_fso(wrapper);
    rm_fsobject(wrapper);
    if (loops == nullptr)
        return nullptr;
    fso *det = det_fsobject(nullptr, loops, 1);
    rm_fsobject(loops);
    if (det == nullptr || !compress)
        return det;
    // Minimises det itself, whereas the pruning that follows delivers a separate object; that is
    // why det is released before the result is examined.
    gmnm_fso(det, 1, nullptr, nullptr, nullptr);
    fso *pruned = prune_fso(det, PRUNE_INTO_RESULT);
    rm_fsobject(det);
    if (pruned == nullptr)
        return nullptr;
    // The cast below is valid only for this representation, so any other type has to be turned
    // away first.
    if (pruned->type != FSO_AT_L13) {
        QV_RAISE(0, "The loop automaton has no editable representation (%u)\n", pruned->type);
        rm_fsobject(pruned);
        return nullptr;
    }
    // The last argument asks for wide cells. With 65534 codes the sum is 65535 and narrow cells
    // are used; with 65535 codes it is 65536 and the cells are wide.
    at_dir_13 *packed = at_l13_to_at_dir_13(static_cast<at_l13 *>(pruned->surface), nullptr,
                                            n_codes + 1 > NARROW_TYPE_LIMIT);
    rm_fsobject(pruned);
    if (packed == nullptr)
        return nullptr;
    fso *f = at_dir_13_to_fsobject(packed);
    // Without a wrapper nothing else owns the packed form, so it is released here.
    if (f == nullptr)
        rm_at_dir_13(packed, 0);
    return f;
}

// Takes words over: it is released on both failure paths and otherwise goes into the dictionary.
// Needs cod3, so write_code_table must have run.
mdic *dictionary_of(mdic_builder *b, fso *words)
{
    FILE *codes = get_file_mdic_builder("cod3", "rb", b);
    if (codes == nullptr) {
        rm_fsobject(words);
        return nullptr;
    }
    const case_semantic *cs = get_case_semantic_mdic_bindata(b->bindata);
    mdic *md = mk_mdic_from_fso(words, codes, cs != nullptr ? cs->table : nullptr);
    p_fclose(codes);
    if (md == nullptr) {
        rm_fsobject(words);
        return nullptr;
    }
    md->germanic = 1;   // mk_mdic_from_fso has found the '!' branch already
    // The three tables belong to the build data and are shared, not copied. Counting one more use
    // for each lets the dictionary outlive the builder. Build data may lack any of them, and the
    // field is then null.
    if ((md->predefined_compounds = get_predef_compounds_mdic_bindata(b->bindata)) != nullptr)
        md->predefined_compounds->top.count++;
    if ((md->prefix_roots = get_prefix_roots_mdic_bindata(b->bindata)) != nullptr)
        md->prefix_roots->top.count++;
    if ((md->normalizer = get_normalizer_mdic_bindata(b->bindata)) != nullptr)
        md->normalizer->count++;
    return md;
}

// Runs the steps in file order: each class goes from step 1 (routed) through 2 (sorted) to 3
// (joined), the codes from cod1 to cod3, the words from dicnum1 to dicnum2, and then the automata
// are combined. A step's input is deleted once its output exists. The early returns leave files
// behind, because the caller removes the whole directory.
mdic *run_build(mdic_builder *b)
{
    // With "minus" the user's analyses replace the reference's for a word both contain; without it
    // the union keeps both sets.
    const bool minus = has_attribute_mdic_builder("minus", b) != 0;
    const bool compress = has_attribute_mdic_builder("compress", b) != 0;
    if (!route_germanic_with_user_mdic_builder(b))
        return nullptr;
    for (const char *c = CLASSES; *c != '\0'; c++) {
        if (!sort_file(b, name_of(*c, 1), name_of(*c, 2)))
            return nullptr;
        cleanup_file_mdic_builder(name_of(*c, 1).c_str(), b);
    }
    for (const char *c = CLASSES; *c != '\0'; c++) {
        if (!factor_file(b, *c))
            return nullptr;
        cleanup_file_mdic_builder(name_of(*c, 2).c_str(), b);
    }
    code_numbers numbers;
    numbers.reserve(CODE_TABLE_SIZE);
    // The numbering reads every step 3 file, so all four classes must have been joined by now.
    // write_word_numbers reads them once more and then deletes them.
    if (!write_reference_codes(b) || !number_codes(b, numbers))
        return nullptr;
    cleanup_file_mdic_builder("cod1", b);
    if (!write_code_table(b))
        return nullptr;
    cleanup_file_mdic_builder("cod2", b);
    if (!write_word_numbers(b, numbers) || !sort_file(b, "dicnum1", "dicnum2"))
        return nullptr;
    cleanup_file_mdic_builder("dicnum1", b);
    at_l13 *user = user_automaton(b);
    if (user == nullptr)
        return nullptr;
    at_l13 *reference = get_autref_mdic_bindata(b->bindata);
    // Stays null without "minus". It is kept apart from reference because only the difference may
    // be freed here, while the reference automaton belongs to the build data.
    at_l13 *difference = nullptr;
    if (minus) {
        difference = reference_minus_user(reference, user);
        if (difference == nullptr) {
            free_at_l13(user);
            return nullptr;
        }
        reference = difference;
    }
    // The union is an automaton of its own, so both temporary inputs can go before the result is
    // even checked.
    at_l13 *merged = union_l13(reference, user);
    free_at_l13(user);
    free_at_l13(difference);
    if (merged == nullptr)
        return nullptr;
    // Reduces the merged words before the loops are added; loop_automaton minimises again after
    // determinising.
    if (compress && !gmnm_atl13(merged, GMNM_ATL13_REDUCE, nullptr, nullptr)) {
        free_at_l13(merged);
        return nullptr;
    }
    fso *words = loop_automaton(merged, compress, static_cast<uint32_t>(numbers.size()));
    if (words == nullptr)
        return nullptr;
    return dictionary_of(b, words);
}

} // namespace

mdic_builder *init_mdic_builder()
{
    // The zeroed memory matters: rm_mdic_builder can then be called on a half-built object, and
    // owner 0 matches the 0 passed to it below.
    mdic_builder *b = static_cast<mdic_builder *>(qv_alloc0(sizeof(mdic_builder)));
    if (b == nullptr)
        return nullptr;
    b->user_filename = init_d_string(NAME_CAPACITY);
    b->tmpdir = init_d_string(NAME_CAPACITY);
    b->workdir = init_d_string(NAME_CAPACITY);
    b->attributes = init_at_val();
    b->file_list = init_d_strings(NAME_CAPACITY);
    if (b->user_filename == nullptr || b->tmpdir == nullptr || b->workdir == nullptr || b->attributes == nullptr ||
        b->file_list == nullptr || !strcpy_d_string(b->tmpdir, ".")) {
        rm_mdic_builder(b, 0);
        return nullptr;
    }
    return b;
}

// A call with a different owner does nothing. With two or more uses counted, only the count drops;
// at 0 or 1 the builder and everything it holds are released.
void rm_mdic_builder(mdic_builder *b, int32_t owner)
{
    if (b == nullptr || b->owner != owner)
        return;
    if (b->count >= 2) {
        b->count--;
        return;
    }
    free_d_string(b->user_filename);
    free_d_string(b->tmpdir);
    free_d_string(b->workdir);
    rm_at_val(b->attributes, owner);
    rm_d_strings(b->file_list, owner);
    if (b->list_file != nullptr)
        p_fclose(b->list_file);
    free(b->line);   // getline's buffer
    rm_mdic_bindata(b->bindata, owner);
    qv_free(b);
}

// Gives the builder its own use of the build data and drops the one it had. Null just detaches the
// old data.
int set_bindata_mdic_builder(mdic_builder *b, mdic_bindata *bindata)
{
    // Counted up before the old data is released, so that setting the same object again cannot
    // destroy it in between.
    if (bindata != nullptr)
        bindata->count++;
    rm_mdic_bindata(b->bindata, b->owner);
    b->bindata = bindata;
    return 1;
}

// The attribute is set along with the path because build_mdic refuses to run without it.
int set_user_filename_mdic_builder(mdic_builder *b, const char *path)
{
    return strcpy_d_string(b->user_filename, path) && add_attribute_mdic_builder(b, "user");
}

// The directory in which each build makes its private one; "." until this is called.
int set_tmpdir_mdic_builder(mdic_builder *b, const char *dir)
{
    return strcpy_d_string(b->tmpdir, dir);
}

// Only the presence of a name counts, not its value: has_attribute_mdic_builder merely asks
// whether one is stored. The names acted on here are "user", "germanic", "minus" and "compress".
int add_attribute_mdic_builder(mdic_builder *b, const char *name)
{
    return set_info_at_val(b->attributes, name, "1");
}

int has_attribute_mdic_builder(const char *name, const mdic_builder *b)
{
    return get_info_value_at_val(name, b->attributes) != nullptr ? 1 : 0;
}

// Maps a short step name to a path: with work directory w, "a1" becomes "w/tmp.mdic.a1". The name
// "user" gives the user's own path unchanged. Outside a build the work directory is empty and
// tmpdir takes its place.
int get_filename_mdic_builder(d_string *path, const char *name, const mdic_builder *b)
{
    if (strcmp(name, USER_NAME) == 0)
        return strcpy_d_string(path, text_of(b->user_filename));
    const d_string *dir = last_c_d_string(b->workdir) > 0 ? b->workdir : b->tmpdir;
    return strcpy_d_string(path, text_of(dir)) && memcat_d_string(path, "/", 1) &&
           memcat_d_string(path, FILE_PREFIX, strlen(FILE_PREFIX)) && memcat_d_string(path, name, strlen(name));
}

// The caller closes the stream. Null has already been reported, so callers just return.
FILE *get_file_mdic_builder(const char *name, const char *mode, const mdic_builder *b)
{
    d_string *path = init_d_string(NAME_CAPACITY);
    if (path == nullptr)
        return nullptr;
    FILE *f = nullptr;
    const bool temporary = strcmp(name, USER_NAME) != 0;
    if (temporary && mode[0] == 'w' && last_c_d_string(b->workdir) > 0) {
        // Created new and owner-only: nothing already in the directory is followed or reused.
        const std::string base = std::string(FILE_PREFIX) + name;
        f = qv_fopen_new_in(text_of(b->workdir), base.c_str(), path);
        // The path is built again only so that the message below can name the file that could not
        // be created.
        if (f == nullptr && !get_filename_mdic_builder(path, name, b)) {
            free_d_string(path);
            return nullptr;   // no memory for the name: already reported
        }
    } else {
        if (!get_filename_mdic_builder(path, name, b)) {
            free_d_string(path);
            return nullptr;
        }
        f = fopen(text_of(path), mode);
    }
    if (f == nullptr)
        QV_RAISE(0, "Unable to open %s.", text_of(path));
    free_d_string(path);
    return f;
}

void cleanup_file_mdic_builder(const char *name, const mdic_builder *b)
{
    if (strcmp(name, USER_NAME) == 0)   // never the user's own file
        return;
    // No allocator here: a file left behind goes with the build's directory anyway, and a
    // removal must not turn a good build into a failed one.
    const d_string *dir = last_c_d_string(b->workdir) > 0 ? b->workdir : b->tmpdir;
    const std::string path = std::string(text_of(dir)) + "/" + FILE_PREFIX + name;
    remove(path.c_str());
}

// Replaces any earlier list and rewinds to its start, closing a file still open from an unfinished
// read. "a3,p3" gives two names, and empty pieces, as in "a3,,p3", are skipped. Nothing is opened
// until the first line is asked for.
int set_filelist_mdic_builder(mdic_builder *b, const char *names)
{
    if (b->list_file != nullptr) {
        p_fclose(b->list_file);
        b->list_file = nullptr;
    }
    clear_d_strings(b->file_list);
    b->list_length = 0;
    b->list_position = 0;
    for (const char *p = names; *p != '\0';) {
        const char *end = strchr(p, ',');
        const size_t n = end != nullptr ? static_cast<size_t>(end - p) : strlen(p);
        if (n > 0) {
            if (!d_strings_add_str_with_length(b->file_list, p, static_cast<uint32_t>(n)))
                return 0;
            b->list_length++;
        }
        // Now at the ',' or at the final NUL; only a comma is stepped over, so the loop cannot run
        // past the end.
        p += n;
        if (*p == ',')
            p++;
    }
    return 1;
}

// Reads the listed files as if they were one text, opening each when its turn comes. Gives 1 with
// a line, which may be empty, and 0 at the end or on a failure. To tell these apart, callers
// compare list_position with list_length afterwards.
int d_string_fl_gets_mdic_builder(d_string *line, mdic_builder *b)
{
    d_string *name = init_d_string(NAME_CAPACITY);
    if (name == nullptr)
        return 0;
    int got = 0;
    while (b->list_position < b->list_length) {
        if (b->list_file == nullptr) {
            get_at_d_strings(name, b->file_list, b->list_position);
            b->list_file = get_file_mdic_builder(text_of(name), "rb", b);
            if (b->list_file == nullptr)
                break;   // raised; the list stops here and the caller sees an unfinished list
        }
        // The buffer belongs to the builder and is reused from call to call; getline enlarges it
        // as needed. A last line without a newline is still delivered.
        const ssize_t n = getline(&b->line, &b->line_room, b->list_file);
        if (n >= 0) {
            size_t len = static_cast<size_t>(n);
            // Strips line ends of either kind: "ab\r\n" has 4 bytes and leaves 2.
            while (len > 0 && (b->line[len - 1] == '\n' || b->line[len - 1] == '\r'))
                len--;
            got = memcpy_d_string(line, b->line, len);
            break;
        }
        p_fclose(b->list_file);
        b->list_file = nullptr;
        // The position moves only after a file has been read out. A file that cannot be opened
        // leaves it below list_length, which marks the list as unfinished.
        b->list_position++;
    }
    free_d_string(name);
    return got;
}

// Deletes the files of the current list and forgets the list, so a second call finds nothing to
// do.
void cleanup_files_mdic_builder(mdic_builder *b)
{
    if (b->list_file != nullptr) {
        p_fclose(b->list_file);
        b->list_file = nullptr;
    }
    d_string *name = init_d_string(NAME_CAPACITY);
    for (uint32_t i = 0; name != nullptr && i < b->list_length; i++) {
        get_at_d_strings(name, b->file_list, i);
        cleanup_file_mdic_builder(text_of(name), b);
    }
    free_d_string(name);
    clear_d_strings(b->file_list);
    b->list_length = 0;
    b->list_position = 0;
}

// Writes how to get from word to root: the number of bytes to cut from the end of the word, then
// what to append. "ging" and "gehen" share only "g", so the result is "3ehen"; "schiffen" and
// "schiff" give "2". Equal texts give an empty result, not "0".
int compute_diff_root_mdic_builder(d_string *out, const char *word, const char *root)
{
    size_t common = 0;
    // Testing the root's end is enough: if the word ends first, its NUL differs from the root's
    // next byte and the loop stops.
    while (root[common] != '\0' && word[common] == root[common])
        common++;
    const size_t cut = strlen(word) - common;
    // Room for the 20 digits of the largest 64-bit size and the NUL.
    char number[24] = "";
    if (cut > 0)
        snprintf(number, sizeof number, "%zu", cut);
    return strcpy_d_string(out, number) && memcat_d_string(out, root + common, strlen(root + common));
}

// Expects lines of the form word,root:code;classes. "schiffen,schiff:N;AP" puts "schiffen,2:N"
// into a1 and "schiffen#,2:N" into p1. Lines without the ',' or the ':' after it are passed over.
// All four files are created even if a class gets no line, because the later steps open every one
// of them.
int route_germanic_with_user_mdic_builder(mdic_builder *b)
{
    FILE *user = get_file_mdic_builder(USER_NAME, "rb", b);
    if (user == nullptr)
        return 0;
    FILE *out[4] = {};
    int ok = 1;
    // Stops at the first file that cannot be opened; the remaining entries stay null, which
    // close_stream accepts.
    for (int k = 0; k < 4 && ok; k++)
        ok = (out[k] = get_file_mdic_builder(ROUTES[k].file, "wb", b)) != nullptr;
    d_string *diff = init_d_string(NAME_CAPACITY);
    std::string word, root, code;
    ok = ok && diff != nullptr;
    if (ok) {
        line_reader lines(user);
        while (lines.next()) {
            const char *text = lines.text();
            const char *comma = strchr(text, ',');
            if (comma == nullptr)
                continue;
            const char *colon = strchr(comma + 1, ':');
            if (colon == nullptr)
                continue;
            const char *semicolon = strchr(colon + 1, ';');
            word.assign(text, static_cast<size_t>(comma - text));
            root.assign(comma + 1, static_cast<size_t>(colon - comma - 1));
            code.assign(colon + 1, semicolon != nullptr ? static_cast<size_t>(semicolon - colon - 1) : strlen(colon + 1));
            if (!compute_diff_root_mdic_builder(diff, word.c_str(), root.c_str())) {
                ok = 0;
                break;
            }
            // Without a ';' the entry counts as class A, while a ';' with nothing after it selects
            // no class at all. Unknown letters are ignored, and a repeated letter writes the line
            // twice, which the sort reduces to one.
            const char *classes = semicolon != nullptr ? semicolon + 1 : "A";
            for (const char *c = classes; *c != '\0'; c++)
                for (int k = 0; k < 4; k++)
                    if (*c == ROUTES[k].letter)
                        fprintf(out[k], ROUTES[k].format, word.c_str(), text_of(diff), code.c_str());
        }
        ok = ok && ferror(user) == 0;
    }
    free_d_string(diff);
    p_fclose(user);
    // The close stands before ok in the expression so that every stream is closed even after a
    // failure.
    for (FILE *f : out)
        ok = close_stream(f) && ok;
    return ok;
}

// Wraps run_build in a private directory. Once workdir is set, step names resolve inside it, so
// the directory must exist before the first file is opened. The build data must include a
// reference automaton.
mdic *build_germanic_withuser_mdic_builder(mdic_builder *b)
{
    if (b->bindata == nullptr || get_autref_mdic_bindata(b->bindata) == nullptr) {
        QV_RAISE(0, "The dictionary builder has no build data\n");
        return nullptr;
    }
    if (qv_tempdir_in(text_of(b->tmpdir), b->workdir) == nullptr || last_c_d_string(b->workdir) == 0) {
        QV_RAISE(0, "Unable to open %s.", text_of(b->tmpdir));
        clear_d_string(b->workdir);
        return nullptr;
    }
    mdic *md = run_build(b);
    // A step that stopped early can leave a list file open; it is closed before its directory is
    // removed.
    if (b->list_file != nullptr) {
        p_fclose(b->list_file);
        b->list_file = nullptr;
    }
    // Whatever happened, the build's own directory goes, and with it every file it made.
    qv_remove_tempdir(text_of(b->workdir));
    // An empty workdir marks that no build is running, and file names resolve in tmpdir again.
    clear_d_string(b->workdir);
    return md;
}

// Builds only when both "user" and "germanic" are set; any other combination returns null without
// raising an error. The two numbers are ignored.
mdic *build_mdic(mdic_builder *b, int, int)
{
    set_no_dicnum_trace(1);
    if (!has_attribute_mdic_builder("user", b) || !has_attribute_mdic_builder("germanic", b))
        return nullptr;
    return build_germanic_withuser_mdic_builder(b);
}
