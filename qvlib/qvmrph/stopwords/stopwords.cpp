// stopwords.cpp — stop-word lists: building from word lists, run-time words, lookups
// through the normaliser, and the stored record and file.
#include "qvmrph/stopwords/stopwords.h"

#include <cstring>
#include <string>

#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/algo/fso_transduce.h"
#include "qvfs/algo/fso_union.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvfs/repr/at_dir_13.h"
#include "qvfs/repr/at_dir_13_fso.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/repr/at_l13_fso.h"
#include "qvmemd/mem.h"
#include "qvmrph/mrph_engine.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

// Turns word-list text into a dictionary automaton and answers whether a word is in it or in a
// table filled while the program runs. Text goes through the optional transducer into a temporary
// copy, then through dicnum_aut into a tree. Building compacts that tree for lookups, while adding
// keeps it editable for union_fso and compacts the union. A lookup sends the word through the same
// transducer, then asks the dictionary and last the run-time table. References to the parts are
// taken as they go into a list and given back by rm_stopwords, which also clears up after a failed
// read.
constexpr uint32_t STOPWORDS_SCRATCH_ROOM = 100;

// Counts one more use of f, but only under owner tag 0; an object with another tag keeps its
// count. Null passes, so callers may take an optional part without testing it first.
static void take_fso_stopwords(fso *f)
{
    if (f != nullptr && f->owner == 0)
        f->count++;
}

// The same rule for the run-time table: null passes and only owner 0 is counted.
static void take_hash_string_stopwords(hash_string *h)
{
    if (h != nullptr && h->owner == 0)
        h->count++;
}

// ---------------------------------------------------------------- building

// Reads one line (without its line end; a CR also ends it, as the dictionary builder cuts
// lines) into line; false at the end of the stream.
static bool read_line_stopwords(FILE *file, std::string &line)
{
    line.clear();
    // c stays an int so that a byte 0xFF is not mistaken for EOF.
    int c = fgetc(file);
    // End of stream counts only before the first byte: "a\nan" gives "a", then "an" although no
    // line end follows, then false. An empty line in the middle gives true with line empty.
    if (c == EOF)
        return false;
    for (; c != EOF && c != '\n'; c = fgetc(file))
        line.push_back(static_cast<char>(c));
    // The cut is at the first CR, wherever it stands: "the\r\n" gives "the", and "a\rb\n" gives
    // "a" with the rest dropped.
    const size_t cut = line.find('\r');
    if (cut != std::string::npos)
        line.resize(cut);
    return true;
}

// 1 when normalizer accepts word (its output then in out), else 0.
static int transduce_stopwords(d_string *out, d_string *scratch, const char *word, fso *normalizer)
{
    // The word goes in on band 0 and the result comes out on band 1. QV_NONE is the transducer's
    // refusal, so callers must not use out after a 0.
    return sequ_transduce_ascii_fso(out, word, normalizer, 0, 1, scratch) != QV_NONE ? 1 : 0;
}

// An anonymous temporary stream holding the lines of file through normalizer: transduced,
// or as they are when keep_refused (else dropped). Rewound; null when it could not be made.
static FILE *normalized_copy_stopwords(FILE *file, fso *normalizer, bool keep_refused)
{
    FILE *copy = tmpfile();
    d_string *out = init_d_string(STOPWORDS_SCRATCH_ROOM);
    d_string *scratch = init_d_string(STOPWORDS_SCRATCH_ROOM);
    // All three resources are tested together, and ok then carries any later write failure to the
    // single exit below, so the strings are freed on every path.
    bool ok = copy != nullptr && out != nullptr && scratch != nullptr;
    std::string line;
    while (ok && read_line_stopwords(file, line)) {
        // An accepted line is written in its transduced form. A refused one is copied or skipped
        // according to keep_refused, and skipping it is no error.
        if (transduce_stopwords(out, scratch, line.c_str(), normalizer))
            ok = fputs(get_buff_d_string(out), copy) >= 0 && fputc('\n', copy) != EOF;
        else if (keep_refused)
            ok = fputs(line.c_str(), copy) >= 0 && fputc('\n', copy) != EOF;
    }
    free_d_string(out);
    free_d_string(scratch);
    // The flush brings out write errors still held in the buffer, and the seek is required between
    // writing and reading the same stream; the dictionary builder must start at the first line.
    if (ok && (fflush(copy) != 0 || fseek(copy, 0, SEEK_SET) != 0))
        ok = false;
    if (!ok) {
        // Closing a tmpfile stream also deletes its file, so nothing is left on disk.
        if (copy != nullptr)
            fclose(copy);
        QV_RAISE(0, "The normalised stop words could not be written to a temporary file\n");
        return nullptr;
    }
    return copy;
}

// The compact dictionary of the lines of file, wrapped; null when none could be made.
static fso *dictionary_stopwords(FILE *file)
{
    at_l13 *tree = dicnum_aut(file, STOPWORDS_FIELD_SEPARATOR, STOPWORDS_BLOCK_LINES, STOPWORDS_LINE_FORMAT);
    if (tree == nullptr)
        return nullptr;
    at_dir_13 *compact = at_l13_to_at_dir_13(tree, nullptr, 0);
    // The compact form is a separate object, so the tree is freed whether or not the conversion
    // worked.
    free_at_l13(tree);
    if (compact == nullptr)
        return nullptr;
    fso *f = at_dir_13_to_fsobject(compact);
    // Once wrapped, compact belongs to f and goes with it. Only when wrapping fails is it still
    // ours to release.
    if (f == nullptr)
        rm_at_dir_13(compact, 0);
    return f;
}

stopwords *build_from_stream_stopwords(FILE *file, fso *normalizer)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    fso *words = nullptr;
    if (normalizer == nullptr) {
        words = dictionary_stopwords(file);
    } else {
        // Refused lines are kept as they are, which matches isin_stopwords: it looks up a refused
        // word by its own bytes, so such a line can still be found.
        FILE *copy = normalized_copy_stopwords(file, normalizer, true);
        if (copy == nullptr)
            return nullptr;
        words = dictionary_stopwords(copy);
        fclose(copy);
    }
    if (words == nullptr)
        return nullptr;
    // The list and its table are both made before any reference is taken, so a failure here leaves
    // the caller's normalizer count untouched.
    auto *list = static_cast<stopwords *>(qv_alloc0(sizeof(stopwords)));
    hash_string *runtime = init_hash_string(STOPWORDS_RUNTIME_BUCKETS, 0);
    if (list == nullptr || runtime == nullptr) {
        qv_free(list);
        if (runtime != nullptr)
            rm_hash_string(runtime, 0);
        rm_fsobject(words);
        return nullptr;
    }
    list->words = words;
    take_fso_stopwords(words);
    list->runtime_words = runtime;
    take_hash_string_stopwords(runtime);
    // The normaliser is shared with the caller, not copied: the list adds its own use and
    // rm_stopwords gives it back.
    list->normalizer = normalizer;
    take_fso_stopwords(normalizer);
    return list;
}

stopwords *build_stopwords(const char *path, fso *normalizer)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    // Binary mode hands over the bytes unchanged on every platform; CRs are cut later, line by
    // line.
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    stopwords *list = build_from_stream_stopwords(file, normalizer);
    fclose(file);
    return list;
}

stopwords *init_simple_stopwords()
{
    FILE *file = tmpfile();
    if (file == nullptr) {
        QV_RAISE(0, "The simple stop-word list could not be written to a temporary file\n");
        return nullptr;
    }
    stopwords *list = nullptr;
    // The words take the ordinary stream path, so this list has the same compact form and empty
    // run-time table as one built from a file. The flush and seek must come first, or the builder
    // would start reading at the end.
    if (fputs("a\nan\nthe\n", file) >= 0 && fflush(file) == 0 && fseek(file, 0, SEEK_SET) == 0)
        list = build_from_stream_stopwords(file, nullptr);
    fclose(file);
    return list;
}

// The editable dictionary of the lines of file, wrapped; null when none could be made.
static fso *editable_dictionary_stopwords(FILE *file)
{
    at_l13 *tree = dicnum_aut(file, STOPWORDS_FIELD_SEPARATOR, STOPWORDS_BLOCK_LINES, STOPWORDS_LINE_FORMAT);
    if (tree == nullptr)
        return nullptr;
    // The tree stays in its at_l13 form, unlike in dictionary_stopwords, because it is meant as an
    // operand of union_fso. The wrapper owns it from here on; if wrapping fails, it is freed
    // below.
    fso *f = at_l13_to_fsobject(tree);
    if (f == nullptr)
        free_at_l13(tree);
    return f;
}

int add_stopwords(stopwords *list, const char *path)
{
    if (QV_FAILED(list != nullptr) || QV_FAILED(path != nullptr) || QV_FAILED(list->words != nullptr))
        return 0;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(0, "Unable to open %s.", path);
        return 0;
    }
    fso *added = nullptr;
    if (list->normalizer == nullptr) {
        added = editable_dictionary_stopwords(file);
    } else if (FILE *copy = normalized_copy_stopwords(file, list->normalizer, false); copy != nullptr) {
        added = editable_dictionary_stopwords(copy);
        fclose(copy);
    }
    fclose(file);
    if (added == nullptr)
        return 0;
    // The union is a new object, so added can go at once, and list->words stays in use until the
    // replacement is ready.
    fso *both = union_fso(list->words, added);
    rm_fsobject(added);
    if (both == nullptr)
        return 0;
    int replaced = 0;
    // Lookups read only the compact form, so the union has to be converted before it may become
    // list->words.
    if (both->type == FSO_AT_L13) {
        fso *compact = at_l13_fso_to_at_dir_13_fso(both);
        if (compact != nullptr) {
            // The new dictionary is complete and counted before the old one is released. If the
            // conversion fails, the list keeps its old words and the result is 0.
            take_fso_stopwords(compact);
            rm_fsobject(list->words);
            list->words = compact;
            replaced = 1;
        }
    }
    rm_fsobject(both);
    return replaced;
}

void rm_stopwords(stopwords *list, int32_t owner)
{
    // owner is sign-extended to 64 bits before the comparison: -1 matches a stored
    // 0xFFFFFFFFFFFFFFFF, not 0x00000000FFFFFFFF.
    if (list == nullptr || list->owner != static_cast<uint64_t>(static_cast<int64_t>(owner)))
        return;
    // Lists start with a count of 0, so both 0 and 1 mean the last use and fall through to
    // freeing; a count of 3 drops to 2 and the list lives on.
    if (list->count > 1) {
        list->count--;
        return;
    }
    // The parts' references were taken as owner 0 (take_ above), whatever the list's owner:
    // releasing them with another tag would keep them forever.
    rm_fsobject(list->words);
    rm_fsobject(list->normalizer);
    rm_hash_string(list->runtime_words, 0);
    qv_free(list);
}

// ---------------------------------------------------------------- run-time words

int add_runtime_stopwords(stopwords *list, const char *word)
{
    if (QV_FAILED(list != nullptr) || QV_FAILED(word != nullptr))
        return 0;
    // A list read from a record without run-time words has no table, so the first added word makes
    // one.
    if (list->runtime_words == nullptr) {
        list->runtime_words = init_hash_string(STOPWORDS_RUNTIME_BUCKETS, 0);
        take_hash_string_stopwords(list->runtime_words);
        if (list->runtime_words == nullptr)
            return 0;
    }
    // The word is stored byte for byte, without passing through the normaliser. isin_stopwords
    // compares the transduced form when the normaliser accepts the word, so callers should add
    // words in that form.
    add_elt_hash_string(list->runtime_words, word, 1);
    return 0;
}

int remove_runtime_stopwords(stopwords *list, const char *word)
{
    if (QV_FAILED(list != nullptr) || QV_FAILED(word != nullptr))
        return 0;
    // The key is looked up first, so removal is asked only for a word that is present. A word also
    // in the dictionary is still found there afterwards.
    if (list->runtime_words != nullptr && get_info_hash_string(word, list->runtime_words) != QV_NONE)
        rm_key_hash_string(list->runtime_words, word);
    return 0;
}

int add_list_runtime_stopwords(stopwords *, const char *)
{
    return 0;
}

int remove_list_runtime_stopwords(stopwords *, const char *)
{
    return 0;
}

int remove_stopwords(stopwords *, const char *)
{
    return 0;
}

// ---------------------------------------------------------------- lookups

int isin_no_normalizer_stopwords(const char *word, const stopwords *list)
{
    if (QV_FAILED(word != nullptr) || QV_FAILED(list != nullptr))
        return 0;
    // This test guards the cast of surface below: any other kind of automaton gives 0 before the
    // run-time table is asked.
    if (list->words == nullptr || list->words->type != FSO_AT_DIR_13)
        return 0;
    if (isin_at_dir_13(word, static_cast<const at_dir_13 *>(list->words->surface)) != QV_NONE)
        return 1;
    // QV_NONE means the key is absent; words added here carry info 1.
    return list->runtime_words != nullptr && get_info_hash_string(word, list->runtime_words) != QV_NONE ? 1 : 0;
}

// Scratch strings of the engine, or of their own when there is none.
struct scratch_pair_stopwords {
    mrph_engine *engine;
    d_string *out;
    d_string *scratch;
    // engine decides where both strings come from, and the destructor makes the same choice, so
    // engine must not change during the pair's life.
    explicit scratch_pair_stopwords(mrph_engine *e)
        : engine(e), out(e != nullptr ? get_ds_mrph_engine(e) : init_d_string(STOPWORDS_SCRATCH_ROOM)),
          scratch(e != nullptr ? get_ds_mrph_engine(e) : init_d_string(STOPWORDS_SCRATCH_ROOM))
    {
    }
    ~scratch_pair_stopwords()
    {
        if (engine != nullptr) {
            release_ds_mrph_engine(engine, out);
            release_ds_mrph_engine(engine, scratch);
        } else {
            free_d_string(out);
            free_d_string(scratch);
        }
    }
    // A copy would hand the same two strings back twice, so copying is ruled out.
    scratch_pair_stopwords(const scratch_pair_stopwords &) = delete;
    scratch_pair_stopwords &operator=(const scratch_pair_stopwords &) = delete;
    // Either string may be missing, so this must be tested before use.
    bool ok() const { return out != nullptr && scratch != nullptr; }
};

int isin_stopwords(const char *word, const stopwords *list, mrph_engine *engine)
{
    if (QV_FAILED(word != nullptr) || QV_FAILED(list != nullptr))
        return 0;
    if (list->normalizer == nullptr)
        return isin_no_normalizer_stopwords(word, list);
    // The pair lives until the function returns, so the buffer of s.out stays valid throughout the
    // lookup in the next return.
    scratch_pair_stopwords s(engine);
    if (s.ok() && transduce_stopwords(s.out, s.scratch, word, list->normalizer))
        return isin_no_normalizer_stopwords(get_buff_d_string(s.out), list);
    // Reached when the normaliser refuses the word or the scratch strings could not be had: the
    // word is then looked up by its exact bytes.
    return isin_no_normalizer_stopwords(word, list);
}

int apply_normalizer_stopwords(d_string *out, const char *word, const stopwords *list, mrph_engine *engine)
{
    if (QV_FAILED(out != nullptr) || QV_FAILED(word != nullptr) || QV_FAILED(list != nullptr))
        return 0;
    if (list->normalizer == nullptr)
        return 0;
    // Only the working string is borrowed here, as the result goes straight into the caller's out.
    // It must go back to the same source, engine or heap.
    d_string *scratch = engine != nullptr ? get_ds_mrph_engine(engine) : init_d_string(STOPWORDS_SCRATCH_ROOM);
    if (scratch == nullptr)
        return 0;
    const int accepted = transduce_stopwords(out, scratch, word, list->normalizer);
    if (engine != nullptr)
        release_ds_mrph_engine(engine, scratch);
    else
        free_d_string(scratch);
    return accepted;
}

// ---------------------------------------------------------------- files

int write_stopwords(FILE *file, const stopwords *list)
{
    if (QV_FAILED(file != nullptr) || QV_FAILED(list != nullptr) || QV_FAILED(list->words != nullptr))
        return 0;
    // The chain stops at the first failed write. For the list of init_simple_stopwords the record
    // is 23987383, 1, 0, the dictionary, 8389273 with an empty table, then 100000000 for the
    // missing normaliser.
    int ok = qv_write_int32_t(file, STOPWORDS_TYPE) && qv_write_int32_t(file, STOPWORDS_VERSION) &&
             qv_write_int32_t(file, list->reserved) && write_fso_stream(file, list->words);
    if (ok && list->runtime_words != nullptr)
        ok = qv_write_int32_t(file, STOPWORDS_RUNTIME_TAG) && write_hash_string(file, list->runtime_words);
    else if (ok)
        ok = qv_write_int32_t(file, STOPWORDS_ABSENT_TAG);
    if (ok && list->normalizer != nullptr)
        ok = qv_write_int32_t(file, STOPWORDS_NORMALIZER_TAG) && write_fso_stream(file, list->normalizer);
    else if (ok)
        ok = qv_write_int32_t(file, STOPWORDS_ABSENT_TAG);
    return ok ? 1 : 0;
}

// The int32 at the stream's position; false after "Truncated stop-word list: %s\n".
static bool read_word_stopwords(FILE *file, int32_t *value, const char *what)
{
    if (qv_try_read_int32_t(file, value))
        return true;
    QV_RAISE(0, "Truncated stop-word list: %s\n", what);
    return false;
}

// An optional part after its tag: absent, present (read by read_part), or an error.
template <typename Part, typename Read>
static bool read_optional_stopwords(FILE *file, int32_t present_tag, const char *what, Part **part, Read read_part)
{
    int32_t tag = 0;
    if (!read_word_stopwords(file, &tag, what))
        return false;
    // An absent part counts as success and leaves *part as it was, so callers pass a pointer that
    // is already null.
    if (tag == STOPWORDS_ABSENT_TAG)
        return true;
    // Each part accepts only its own tag: 543 where the run-time words should begin is an error,
    // although it is valid for the next part.
    if (tag != present_tag) {
        QV_RAISE(0, "Corrupt stop-word list: tag %d where the %s should begin\n", tag, what);
        return false;
    }
    *part = read_part(file);
    return *part != nullptr;
}

stopwords *read_stopwords(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t type = 0, version = 0, reserved = 0;
    if (!read_word_stopwords(file, &type, "type code") || !read_word_stopwords(file, &version, "version"))
        return nullptr;
    // The version is checked before anything is allocated or any later field read, since the
    // layout below holds for this version only.
    if (version != STOPWORDS_VERSION) {
        QV_RAISE(0, "Unknown version (%u)\n", static_cast<uint32_t>(version));
        return nullptr;
    }
    if (!read_word_stopwords(file, &reserved, "reserved word"))
        return nullptr;
    auto *list = static_cast<stopwords *>(qv_alloc0(sizeof(stopwords)));
    if (list == nullptr)
        return nullptr;
    list->reserved = reserved;
    list->words = read_fsobject(file);
    bool ok = list->words != nullptr;
    // Each part's reference is taken right after it is read, even if a later part fails, so that
    // rm_stopwords can release an incomplete list in the usual way.
    if (ok)
        take_fso_stopwords(list->words);
    else
        QV_RAISE(0, "Corrupt stop-word list: the dictionary could not be read\n");
    // The parts must be read in the order write_stopwords stores them. After a failure, ok keeps
    // the remaining readers away from a stream whose position no longer means anything.
    ok = ok && read_optional_stopwords(file, STOPWORDS_RUNTIME_TAG, "run-time words", &list->runtime_words,
                                       read_hash_string);
    take_hash_string_stopwords(list->runtime_words);
    ok = ok && read_optional_stopwords(file, STOPWORDS_NORMALIZER_TAG, "normaliser", &list->normalizer,
                                       read_fsobject);
    take_fso_stopwords(list->normalizer);
    if (!ok) {
        // The new list still has owner 0 and count 0, so this call really frees it along with the
        // parts already read.
        rm_stopwords(list, 0);
        return nullptr;
    }
    return list;
}

int save_stopwords(const char *path, const stopwords *list)
{
    if (QV_FAILED(path != nullptr) || QV_FAILED(list != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        QV_RAISE(0, "%s: cannot open file\n", path);
        return 0;
    }
    // Type and version appear twice in the file, in the header and again in the record, because
    // the record can also stand inside another file without the header.
    int ok = write_file_type(file, STOPWORDS_VERSION, STOPWORDS_TYPE) && write_stopwords(file, list);
    // Buffered data may fail to reach the disk only now, so the close result counts too. p_fclose
    // is used because the stream's file cookies must go with it; otherwise a later stream at the
    // same address could store a reference in place of an alphabet.
    if (p_fclose(file) != 0)
        ok = 0;
    if (!ok)
        QV_RAISE(0, "%s: write error\n", path);
    return ok;
}

stopwords *load_stopwords(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        QV_RAISE(0, "%s: cannot open file\n", path);
        return nullptr;
    }
    int32_t version = 0;
    const int32_t type = read_file_type(file, &version);
    stopwords *list = nullptr;
    // The header's type is checked before the record is touched, so another kind of file is turned
    // away with its path in the message.
    if (type != STOPWORDS_TYPE)
        QV_RAISE(0, "%s: incorrect file type (%u)\n", path, static_cast<uint32_t>(type));
    else
        list = read_stopwords(file);
    // Both outcomes close through p_fclose, as reading an alphabet can also leave cookies
    // registered for this stream.
    p_fclose(file);
    return list;
}

// ---------------------------------------------------------------- output forms

int display_list_stopwords(FILE *, const stopwords *)
{
    return 0;
}

int display_list_std_stopwords(const stopwords *list)
{
    return display_list_stopwords(qv_diag_stream(QV_DIAG_OUTPUT), list);
}
