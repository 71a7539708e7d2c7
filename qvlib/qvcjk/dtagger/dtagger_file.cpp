// dtagger_file: writers and readers of the dictionary tagger bodies. Sub-objects go through
// their own writers and readers; this module adds only versions, file cookies and presence
// flags. Every body stays readable in each layout we ever wrote.
//
// Bodies (little-endian int32 words; parts in their own stream forms):
//   ar, fa      version 1; sentence tokenizer; tokenizer; dictionary; grammar; np grammar
//   kr v1       version 1; the same five parts
//   kr v2       version 2; file cookie; on its first appearance the five parts
//   kr v3       version 3; file cookie; on its first appearance the five parts, consolidate
//   arabic      tokenizer; dictionary; words; infos                          (no version)
//   korean v1   version 1; tokenizer; dictionary; words; infos; flag [np patterns]
//   korean v2   version 2; the fields of v1; flag [np exclusions]
//   korean v3   version 3; file cookie; on its first appearance the fields of v2
//   def         sentence tokenizer; tokenizer; dictionary; grammar          (no version)
//   thai        version 1; tokenizer; dictionary; sentence tokenizer; np grammar (no rules)
// A flag is 1 when the part follows, 0 when the tagger has none.

#include "qvcjk/dtagger/dtagger_file.h"

#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvltk/sentence_tkzo.h"
#include "qvmrph/mdic/mdic.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_strings.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvtag/tagger_file_common.h"
#include "qvtkzo/tokenizer_o.h"

namespace {

const char kTruncated[] = "Truncated tagger body: %s\n";
const char kCorrupt[] = "Corrupt tagger body: %s\n";
const char kMissing[] = "The tagger cannot be written without its %s.\n";

using tagger_file::write_i32;
constexpr auto read_i32 = tagger_file::read_i32<kTruncated>;

// The version word: a cut one is refused with a message; an unknown one gives no tagger
// silently, as older readers did for versions written after them.
bool read_version(FILE *file, int32_t *version, int32_t lowest, int32_t highest)
{
    return read_i32(file, version, "version") && *version >= lowest && *version <= highest;
}

// A body without one of its parts could not be read back: refuse it before writing a byte.
bool present(const void *part, const char *what)
{
    if (part != nullptr)
        return true;
    QV_RAISE(QV_ERR_ERROR, kMissing, what);
    return false;
}

bool write_tokenizer(FILE *file, tokenizer_o *tokenizer)
{
    return write_tokenizer_o(tokenizer, file) == 1;
}

bool write_automaton(FILE *file, fso *automaton)
{
    return write_fso_stream(file, automaton) == 1;
}

// Readers of the parts, each storing into the record (so one free releases what was read).
bool read_tokenizer(FILE *file, tokenizer_o **tokenizer)
{
    if ((*tokenizer = universal_read_tokenizer_o(file)) == nullptr)
        return false;
    (*tokenizer)->count++;   // the tagger's use
    return true;
}

bool read_automaton(FILE *file, fso **automaton)
{
    return (*automaton = read_fsobject(file)) != nullptr;
}

bool read_dictionary(FILE *file, mdic **dictionary)
{
    return (*dictionary = read_mdic(file)) != nullptr;
}

bool read_sentence_tokenizer(FILE *file, sentence_tkzo **sentence_tokenizer)
{
    return (*sentence_tokenizer = read_sentence_tkzo(file)) != nullptr;
}

// A flag word, then the automaton when it is 1.
bool write_optional_automaton(FILE *file, fso *automaton)
{
    if (automaton == nullptr)
        return write_i32(file, 0);
    return write_i32(file, 1) && write_automaton(file, automaton);
}

bool read_optional_automaton(FILE *file, fso **automaton, const char *what)
{
    int32_t flag = 0;
    if (!read_i32(file, &flag, what))
        return false;
    if (flag == 0)
        return true;
    if (flag != 1) {
        QV_RAISE(QV_ERR_ERROR, kCorrupt, what);
        return false;
    }
    return read_automaton(file, automaton);
}

// ar, fa and kr share their five parts and their order.
template <class T> bool grammar_parts_present(const T *t)
{
    return present(t->sentence_tokenizer, "sentence tokenizer") && present(t->tokenizer, "tokenizer") &&
           present(t->mdic, "dictionary") && present(t->grammar, "grammar") &&
           present(t->np_grammar, "noun-phrase grammar");
}

template <class T> bool write_grammar_parts(FILE *file, const T *t)
{
    return write_sentence_tkzo(file, t->sentence_tokenizer) == 1 && write_tokenizer(file, t->tokenizer) &&
           write_mdic(file, t->mdic) == 1 && write_automaton(file, t->grammar) &&
           write_automaton(file, t->np_grammar);
}

template <class T> bool read_grammar_parts(FILE *file, T *t)
{
    return read_sentence_tokenizer(file, &t->sentence_tokenizer) && read_tokenizer(file, &t->tokenizer) &&
           read_dictionary(file, &t->mdic) && read_automaton(file, &t->grammar) &&
           read_automaton(file, &t->np_grammar);
}

// Writes the cookie of a shareable tagger: 1 with *again set when the tagger was written to
// this stream before (the reference alone is then written), else after the first-time words.
bool write_cookie(FILE *file, const void *tagger, bool *again)
{
    int32_t cookie = 0;
    *again = already_cooked_write_file_cookies(file, tagger, &cookie) != 0;
    if (*again)
        return write_cookie_file_cookies(file, cookie) == 1;
    cookie = get_new_write_cookie_file_cookies(file, tagger);
    return cookie >= 0 && write_cookie_first_time_file_cookies(file, cookie) == 1;
}

// Reads a cookie and, for a reference, the tagger it names (*known). Otherwise *known stays
// null and *cookie is the number to register the new tagger under. 0 after an error.
bool read_cookie_word(FILE *file, uint32_t type, int32_t *cookie, void **known)
{
    int32_t first_time = 0;
    *known = nullptr;
    if ((*cookie = read_cookie(file, &first_time)) < 0) {
        QV_RAISE(QV_ERR_ERROR, kTruncated, "file cookie");
        return false;
    }
    if (first_time)
        return true;
    *known = get_typed_object_from_file_cookies(*cookie, type, file);
    return *known != nullptr;
}

// A new record filled by fill, or none (and nothing kept) when a part is refused.
template <class T, class Fill> T *read_new(T *(*init_t)(), void (*free_t)(T *), Fill fill)
{
    T *t = init_t();
    if (t == nullptr)
        return nullptr;
    if (!fill(t)) {
        free_t(t);
        return nullptr;
    }
    return t;
}

// Registers a tagger read at its first appearance; on failure the cookie is marked empty, so a
// later reference to it fails rather than finding a freed record.
template <class T> T *register_read(FILE *file, int32_t cookie, uint32_t type, T *t, bool ok, void (*free_t)(T *))
{
    if (ok && add_typed_object_file_cookies(cookie, t, type, file))
        return t;
    free_t(t);
    add_object_file_cookies(cookie, nullptr, file);
    return nullptr;
}

// The body of a shareable tagger after its version word. With a cookie (cookied): a
// reference gives the tagger read before (its holders take their own uses), a first
// appearance a new record filled by fill and registered. Without one, a new record alone.
template <class T, class Fill>
T *read_shareable(FILE *file, bool cookied, uint32_t type, T *(*init_t)(), void (*free_t)(T *), Fill fill)
{
    if (!cookied)
        return read_new(init_t, free_t, fill);
    int32_t cookie = -1;
    void *known = nullptr;
    if (!read_cookie_word(file, type, &cookie, &known))
        return nullptr;
    if (known != nullptr)
        return static_cast<T *>(known);
    T *t = init_t();
    if (t == nullptr) {
        add_object_file_cookies(cookie, nullptr, file);
        return nullptr;
    }
    return register_read(file, cookie, type, t, fill(t), free_t);
}

// The cookie of a shareable tagger, when its version has one (cookied), then the body by
// write_body unless this stream holds the tagger already.
template <class T, class Body> bool write_shareable(FILE *file, const T *t, bool cookied, Body write_body)
{
    bool again = false;
    if (cookied && !write_cookie(file, t, &again))
        return false;
    return again || write_body();
}

// ar and fa: version 1 and the five parts.
template <class T> int write_ar_like(const T *t, FILE *file)
{
    if (QV_FAILED(t != nullptr && file != nullptr) || !grammar_parts_present(t))
        return 0;
    return write_i32(file, AR_TAGGER_VERSION) && write_grammar_parts(file, t) ? 1 : 0;
}

template <class T> T *read_ar_like(FILE *file, T *(*init_t)(), void (*free_t)(T *))
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t version = 0;
    if (!read_version(file, &version, AR_TAGGER_VERSION, AR_TAGGER_VERSION))
        return nullptr;
    return read_new(init_t, free_t, [&](T *t) { return read_grammar_parts(file, t); });
}

// arabic and korean share their first four parts and their order.
template <class T> bool sequence_parts_present(const T *t)
{
    return present(t->tokenizer, "tokenizer") && present(t->mdic, "dictionary") && present(t->words, "word list") &&
           present(t->infos, "word analyses");
}

template <class T> bool write_sequence_parts(FILE *file, const T *t)
{
    return write_tokenizer(file, t->tokenizer) && write_mdic(file, t->mdic) == 1 &&
           write_automaton(file, t->words) && fwrite_d_strings(t->infos, file) == 1;
}

template <class T> bool read_sequence_parts(FILE *file, T *t)
{
    return read_tokenizer(file, &t->tokenizer) && read_dictionary(file, &t->mdic) &&
           read_automaton(file, &t->words) && (t->infos = fread_d_strings(file)) != nullptr;
}

// The korean fields after the version word of version 2 (version 1 stops before exclusions).
bool write_korean_fields(FILE *file, const korean_tagger *t)
{
    return write_sequence_parts(file, t) && write_optional_automaton(file, t->np_patterns) &&
           write_optional_automaton(file, t->np_exclusions);
}

bool read_korean_fields(FILE *file, korean_tagger *t, int32_t version)
{
    if (!read_sequence_parts(file, t) || !read_optional_automaton(file, &t->np_patterns, "noun-phrase patterns"))
        return false;
    return version < 2 || read_optional_automaton(file, &t->np_exclusions, "noun-phrase exclusions");
}

}   // namespace

// ---------------------------------------------------------------- ar, fa

int fwrite_ar_tagger(const ar_tagger *tagger, FILE *file)
{
    return write_ar_like(tagger, file);
}

ar_tagger *fread_ar_tagger(FILE *file)
{
    return read_ar_like(file, init_ar_tagger, free_ar_tagger);
}

int fwrite_fa_tagger(const fa_tagger *tagger, FILE *file)
{
    return write_ar_like(tagger, file);
}

fa_tagger *fread_fa_tagger(FILE *file)
{
    return read_ar_like(file, init_fa_tagger, free_fa_tagger);
}

// ---------------------------------------------------------------- kr

int32_t write_version_kr_tagger(int32_t date)
{
    if (date == 0 || date >= KR_TAGGER_VERSION_3_SINCE)
        return 3;
    return date >= KR_TAGGER_VERSION_2_SINCE ? 2 : 1;
}

int fwrite_kr_tagger(const kr_tagger *tagger, FILE *file)
{
    if (QV_FAILED(tagger != nullptr && file != nullptr) || !grammar_parts_present(tagger))
        return 0;
    const int32_t version = write_version_kr_tagger(get_qv_write_time_stamp());
    if (!write_i32(file, version))
        return 0;
    const auto body = [&] {
        return write_grammar_parts(file, tagger) && (version < 3 || write_i32(file, tagger->consolidate));
    };
    return write_shareable(file, tagger, version >= 2, body) ? 1 : 0;
}

kr_tagger *fread_kr_tagger(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t version = 0;
    if (!read_version(file, &version, 1, KR_TAGGER_LAST_VERSION))
        return nullptr;
    return read_shareable(file, version >= 2, KR_TAGGER_COOKIE_TYPE, init_kr_tagger, free_kr_tagger,
                          [&](kr_tagger *t) {
                              return read_grammar_parts(file, t) &&
                                     (version < 3 || read_i32(file, &t->consolidate, "consolidate"));
                          });
}

// ---------------------------------------------------------------- arabic

int fwrite_arabic_tagger(const arabic_tagger *tagger, FILE *file)
{
    if (QV_FAILED(tagger != nullptr && file != nullptr))
        return 0;
    return sequence_parts_present(tagger) && write_sequence_parts(file, tagger) ? 1 : 0;
}

arabic_tagger *fread_arabic_tagger(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    return read_new(init_arabic_tagger, free_arabic_tagger,
                    [&](arabic_tagger *t) { return read_sequence_parts(file, t); });
}

// ---------------------------------------------------------------- korean

int32_t write_version_korean_tagger(int32_t date)
{
    return date != 0 && date < KOREAN_TAGGER_VERSION_3_SINCE ? 2 : 3;
}

int fwrite_korean_tagger(const korean_tagger *tagger, FILE *file)
{
    if (QV_FAILED(tagger != nullptr && file != nullptr) || !sequence_parts_present(tagger))
        return 0;
    const int32_t version = write_version_korean_tagger(get_qv_write_time_stamp());
    if (!write_i32(file, version))
        return 0;
    return write_shareable(file, tagger, version >= 3, [&] { return write_korean_fields(file, tagger); }) ? 1 : 0;
}

korean_tagger *fread_korean_tagger(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t version = 0;
    if (!read_version(file, &version, 1, KOREAN_TAGGER_LAST_VERSION))
        return nullptr;
    return read_shareable(file, version >= 3, KOREAN_TAGGER_COOKIE_TYPE, init_korean_tagger, free_korean_tagger,
                          [&](korean_tagger *t) { return read_korean_fields(file, t, version); });
}

// ---------------------------------------------------------------- def

int fwrite_def_tagger(const def_tagger *tagger, FILE *file)
{
    if (QV_FAILED(tagger != nullptr && file != nullptr))
        return 0;
    if (!present(tagger->sentence_tokenizer, "sentence tokenizer") || !present(tagger->tokenizer, "tokenizer") ||
        !present(tagger->mdic, "dictionary") || !present(tagger->grammar, "grammar"))
        return 0;
    return write_sentence_tkzo(file, tagger->sentence_tokenizer) == 1 && write_tokenizer(file, tagger->tokenizer) &&
                   write_mdic(file, tagger->mdic) == 1 && write_automaton(file, tagger->grammar)
               ? 1
               : 0;
}

def_tagger *fread_def_tagger(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    return read_new(init_def_tagger, free_def_tagger, [&](def_tagger *t) {
        return read_sentence_tokenizer(file, &t->sentence_tokenizer) && read_tokenizer(file, &t->tokenizer) &&
               read_dictionary(file, &t->mdic) && read_automaton(file, &t->grammar);
    });
}

// ---------------------------------------------------------------- thai

int fwrite_thai_tagger(const thai_tagger *tagger, FILE *file)
{
    if (QV_FAILED(tagger != nullptr && file != nullptr))
        return 0;
    if (!present(tagger->tokenizer, "tokenizer") || !present(tagger->mdic, "dictionary") ||
        !present(tagger->sentence_tokenizer, "sentence tokenizer") ||
        !present(tagger->np_grammar, "noun-phrase grammar"))
        return 0;
    return write_i32(file, THAI_TAGGER_VERSION) && write_tokenizer(file, tagger->tokenizer) &&
                   write_mdic(file, tagger->mdic) == 1 && write_sentence_tkzo(file, tagger->sentence_tokenizer) == 1 &&
                   write_automaton(file, tagger->np_grammar)
               ? 1
               : 0;
}

thai_tagger *fread_thai_tagger(FILE *file)
{
    if (QV_FAILED(file != nullptr))
        return nullptr;
    int32_t version = 0;
    if (!read_version(file, &version, THAI_TAGGER_VERSION, THAI_TAGGER_VERSION))
        return nullptr;
    return read_new(init_thai_tagger, free_thai_tagger, [&](thai_tagger *t) {
        return read_tokenizer(file, &t->tokenizer) && read_dictionary(file, &t->mdic) &&
               read_sentence_tokenizer(file, &t->sentence_tokenizer) && read_automaton(file, &t->np_grammar);
    });
}
