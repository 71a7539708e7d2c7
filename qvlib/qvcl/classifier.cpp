// Classifier life cycle, builders and look-ups. Files and images are in classifier_io.cpp,
// info coding in classifier_info.cpp.
#include "qvcl/classifier.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "qvcl/compound_dict.h"
#include "qvcl/hash_match.h"
#include "qvcl/work_dir.h"
#include "qvfs/repr/at_l13.h"
#include "qvfs/algo/at_l13_dict.h"
#include "qvfs/repr/at_tab_l13.h"
#include "qvfs/algo/at_l44_wordlist.h"
#include "qvfs/core/fso.h"
#include "qvfs/algo/fso_membership.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/qv_diag.h"
#include "qvstd/temp_files.h"
#include "qvzp/bit_vector.h"

namespace {

// Starting capacity of the position table and of both string buffers in an engine; a look-up
// called without an engine makes its own table with the same capacity.
constexpr uint32_t kEngineCapacity = 100;
constexpr uint32_t kFsoScratch = 2000;
constexpr uint32_t kExceptionLogTag = 24;

// Atomic because the flag is set through set_log_classifier without a lock, while builds on other
// threads may read it in the catcher.
std::atomic<int> log_classifier{0};

// Diagnostics dumps go to one private directory per process, made on first use.
std::mutex log_mutex;
// Empty until the first dump. Both this name and the counter below are touched only with log_mutex
// held.
std::string log_dir;
uint32_t log_counter = 0;

// Writes one numbered log file per call. The lock is held from the directory check to the progress
// message, so two builds cannot create the directory twice or take the same number. Every failure
// before the file is open just returns, since a lost dump must not disturb the build that
// triggered it.
void dump_exceptions(const huf_hash_string *dict)
{
    std::lock_guard<std::mutex> lock(log_mutex);
    // A directory that has since been removed or become unwritable is replaced. The counter is not
    // reset then, so numbering goes on: after log0 and log1 the new directory starts with log2.
    if (log_dir.empty() || access(log_dir.c_str(), W_OK) != 0) {
        log_dir.clear();
        d_string *name = init_d_string(256);
        if (name != nullptr && qv_tempdir(name) != nullptr)
            log_dir = get_buff_d_string(name);
        // The assignment above copies the characters into log_dir, so the d_string can go whether
        // or not the directory was made.
        free_d_string(name);
        if (log_dir.empty())
            return;
    }
    const std::string path = log_dir + "/log" + std::to_string(log_counter++);
    // O_EXCL makes the open fail rather than reuse an existing file or follow a link, and mode
    // 0600 keeps the dump to its owner.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return;
    FILE *file = fdopen(fd, "wb");
    if (file == nullptr) {
        // Without a stream nothing else owns the descriptor; once fdopen succeeds, fclose closes
        // it.
        close(fd);
        return;
    }
    if (dict->exception != nullptr) {
        // Two int32 values come first, 106 and then 24, and the automaton follows only if both
        // were written. A dictionary without exceptions leaves an empty file.
        const int32_t header[2] = {static_cast<int32_t>(CLASSIFIER_FILE_HEADER), static_cast<int32_t>(kExceptionLogTag)};
        if (fwrite(header, sizeof header, 1, file) == 1)
            write_at_l13(file, dict->exception);
    }
    fclose(file);
    qv_diag(QV_DIAG_PROGRESS, "Classifier log: %s\n", path.c_str());
}

// The build catcher: a bad line is reported and the build goes on with the value the raising
// code substitutes.
void classifier_exception(uint32_t, const char *text)
{
    qv_diag(QV_DIAG_PROGRESS, "%s\n", text);
    if (log_classifier.load() != 0)
        if (const huf_hash_string *dict = get_static_huf_hash(); dict != nullptr)
            dump_exceptions(dict);
}

// Installs the build catcher for one build and puts the caller's back, whatever it was.
class BuildCatcher {
  public:
    BuildCatcher() : previous_(get_pcatch()) { set_pcatch(classifier_exception); }
    ~BuildCatcher() { set_pcatch(previous_); }
    // A copy would put the saved catcher back a second time, possibly in the middle of a later
    // build.
    BuildCatcher(const BuildCatcher &) = delete;
    BuildCatcher &operator=(const BuildCatcher &) = delete;

  private:
    qv_error_handler previous_;
};

// Takes over dict in every case: the new classifier holds it, or it is released here when there is
// no memory for the record. Callers can therefore pass a builder's result straight in, null
// included.
classifier *classifier_over(huf_hash_string *dict)
{
    if (dict == nullptr)
        return nullptr;
    classifier *cl = init_classifier();
    if (cl == nullptr) {
        rm_huf_hash_string(dict, 0);
        return nullptr;
    }
    cl->dict = dict;
    return cl;
}

// The dictionary whose data string infos live in.
const huf_hash_string *string_info_dict(const classifier *cl)
{
    if (cl->dict != nullptr)
        return cl->dict;
    return cl->patterns != nullptr ? cl->patterns->dict : nullptr;
}

// Lends the engine's table when there is one, else makes a table and also stores it in *own.
// Callers start own at null and pass it to free_dl_tab at the end, so a borrowed table is never
// freed by a look-up.
dl_tab *engine_table(classifier_engine *engine, dl_tab **own)
{
    if (engine != nullptr && engine->table != nullptr)
        return engine->table;
    *own = init_dl_tab(kEngineCapacity);
    return *own;
}

// "//" written as '/' up to the first stop; the stop and the rest copied unchanged.
std::string normalised_url(const char *text, char stop)
{
    std::string out;
    const char *p = text;
    for (; *p != 0 && *p != stop; p++)
        if (!(p[0] == '/' && p[1] == '/'))
            out.push_back(*p);
    out.append(p);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- life cycle

classifier *init_classifier()
{
    // Zero-filling matters: every part starts null and count and owner start at 0, so a half-built
    // classifier can be handed to rm_classifier with owner 0.
    return static_cast<classifier *>(qv_alloc0(sizeof(classifier)));
}

void inc_refcount_classifier(classifier *cl)
{
    // A new classifier has count 0, so the first holder's call brings it to 1 and the second's to
    // 2.
    if (cl != nullptr)
        cl->top.count++;
}

// Frees what relocation made outside a region; defined with the images.
void free_relocated_classifier(classifier *cl);

void rm_classifier(classifier *cl, int32_t owner)
{
    if (cl == nullptr)
        return;
    // Tested before the owner argument, which plays no part for a relocated header: its parts may
    // point into an image and must not go through the ordinary releases below.
    if (cl->top.owner == -1) {
        free_relocated_classifier(cl);
        return;
    }
    if (owner != cl->top.owner)
        return;
    // Counts 0 and 1 both mean a last holder. With count 2, the first call leaves 1 and the second
    // frees.
    if (cl->top.count > 1) {
        cl->top.count--;
        return;
    }
    // The dictionaries go before the coders because they keep a pointer to the coder embedded in
    // percent_coder or string_coder.
    rm_hash_match(cl->patterns, owner);
    rm_huf_hash_string(cl->dict, owner);
    rm_hash_compounds(cl->compounds, owner);
    rm_fsobject(cl->automaton);
    // Data first: each coder then gives back the reference it holds on its data.
    rm_info_data_for_percent_cl(cl->percent_data, owner);
    rm_info_data_for_string(cl->string_data, owner);
    rm_hufhash_disc_percent_cl(cl->percent_coder, owner);
    rm_hufhash_disc_string(cl->string_coder, owner);
    qv_free(cl);
}

classifier_engine *init_classifier_engine()
{
    auto *engine = static_cast<classifier_engine *>(qv_alloc0(sizeof(classifier_engine)));
    if (engine == nullptr)
        return nullptr;
    engine->table = init_dl_tab(kEngineCapacity);
    engine->text = init_d_string(kEngineCapacity);
    engine->words = init_d_string(kEngineCapacity);
    // All three allocations are tried before the check, so one branch releases whichever of them
    // succeeded.
    if (engine->table == nullptr || engine->text == nullptr || engine->words == nullptr) {
        free_dl_tab(engine->table);
        free_d_string(engine->text);
        free_d_string(engine->words);
        qv_free(engine);
        return nullptr;
    }
    return engine;
}

void rm_classifier_engine(classifier_engine *engine, int32_t owner)
{
    if (engine == nullptr)
        return;
    // Unlike rm_classifier, a call with another owner still drops a reference here, though it
    // never frees: with count 1 it leaves 0 and the engine stays allocated.
    if (owner == engine->owner && engine->count < 2) {
        free_dl_tab(engine->table);
        free_d_string(engine->text);
        free_d_string(engine->words);
        qv_free(engine);
        return;
    }
    if (engine->count > 0)
        engine->count--;
}

void set_log_classifier(int flag)
{
    log_classifier.store(flag);
}

void qvcl_dll_entry() {}

// ---------------------------------------------------------------- builders

namespace {

// Reads the file twice: first to derive the info code from all info strings, then to build the
// dictionary, whose entries are encoded with that finished code. A pattern value other than 0
// selects the pattern matcher, 0 the plain hashed dictionary; thinning 0 stores whole keys.
classifier *strings_classifier(const char *path, char separator, int pattern, uint32_t thinning)
{
    info_data_for_string *data = scan_info_in_filename_for_string(path, separator);
    if (data == nullptr)
        return nullptr;
    hufhash_disc_string *coder = init_hufhash_disc_string(data);
    classifier *cl = coder != nullptr ? init_classifier() : nullptr;
    if (cl == nullptr) {
        // An existing coder already holds the reference on data, so releasing the coder is enough.
        // Only when no coder was made must data be released directly.
        rm_hufhash_disc_string(coder, 0);
        if (coder == nullptr)
            rm_info_data_for_string(data, 0);
        return nullptr;
    }
    // The classifier's own reference, beside the coder's. rm_classifier gives up both, so without
    // this increment the data would be released once too often.
    data->count++;
    cl->string_data = data;
    cl->string_coder = coder;
    if (pattern != 0)
        cl->patterns = build_from_file_hash_match(path, ',', '/', 0, 1, thinning, &coder->coder);
    else
        cl->dict = build_from_file_huf_hash_string(path, ',', 0, 1, thinning, &coder->coder);
    // Exactly one of the two was attempted. The classifier already owns data and coder, so
    // releasing it cleans up everything.
    if (cl->patterns == nullptr && cl->dict == nullptr) {
        rm_classifier(cl, 0);
        return nullptr;
    }
    return cl;
}

}  // namespace

classifier *build_classifier_with_strings(const char *path, char, char separator, int pattern)
{
    return strings_classifier(path, separator, pattern, 1);
}

classifier *build_classifier_with_exact_strings(const char *path, char, char separator, int pattern)
{
    return strings_classifier(path, separator, pattern, 0);
}

classifier *build_classifier_with_percentages(const char *path, char, char separator)
{
    // Installed before the scan so that it covers both passes over the file; its destructor
    // restores the caller's catcher on every return path.
    BuildCatcher catcher;
    info_data_for_percent_cl *data = scan_info_in_filename_for_percent_classifier(path, separator);
    if (data == nullptr)
        return nullptr;
    hufhash_disc_percent_cl *coder = init_hufhash_disc_percent_cl(data);
    classifier *cl = coder != nullptr ? init_classifier() : nullptr;
    if (cl == nullptr) {
        rm_hufhash_disc_percent_cl(coder, 0);
        if (coder == nullptr)
            rm_info_data_for_percent_cl(data, 0);
        return nullptr;
    }
    data->count++;
    cl->percent_data = data;
    cl->percent_coder = coder;
    cl->dict = build_from_file_huf_hash_string(path, ',', 0, 1, 1, &coder->coder);
    if (cl->dict == nullptr) {
        rm_classifier(cl, 0);
        return nullptr;
    }
    return cl;
}

classifier *build_classifier_compounds3(const char *path)
{
    return classifier_over(build_from_file_huf_hash_string(path, ',', 0, 1, 0, nullptr));
}

classifier *build_classifier_compounds4(const char *path)
{
    // Lives until the return expression has been evaluated, so the whole build runs under it.
    BuildCatcher catcher;
    return classifier_over(build_from_file_huf_hash_string(path, ',', 0, 1, 1, nullptr));
}

classifier *build_classifier_compounds2(const char *path, char word_separator, char info_separator)
{
    hash_compounds *compounds = dicnc_complete_hash_compounds(path, 10000, word_separator, info_separator, 1);
    if (compounds == nullptr)
        return nullptr;
    classifier *cl = init_classifier();
    if (cl == nullptr) {
        rm_hash_compounds(compounds, 0);
        return nullptr;
    }
    cl->compounds = compounds;
    return cl;
}

namespace {

// The automaton counterpart of classifier_over: f is owned by the new classifier or released here.
classifier *classifier_over_automaton(fso *f)
{
    if (f == nullptr)
        return nullptr;
    classifier *cl = init_classifier();
    if (cl == nullptr) {
        rm_fsobject(f);
        return nullptr;
    }
    cl->automaton = f;
    return cl;
}

}  // namespace

classifier *build_classifier_compounds(const char *path, char word_separator, char info_separator)
{
    return classifier_over_automaton(dicnc_complete_fso(path, 65536, word_separator, info_separator, 1));
}

classifier *build_classifier_charsequ(const char *path, char separator)
{
    FILE *file = fopen(path, "r");
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open file\n", path);
        return nullptr;
    }
    at_l13 *a = dicnum_aut(file, separator, 65536, DICT_WORD_NUMBER);
    fclose(file);
    if (a == nullptr)
        return nullptr;
    // Kept in its read-only table form, which answers alike and has a memory image.
    at_tab_l13 *table = at_l13_2_at_tab_l13(a);
    // The table form is a separate object, so the original is freed whether or not the conversion
    // succeeded.
    free_at_l13(a);
    if (table == nullptr)
        return nullptr;
    fso *f = at_tab_l13_to_fsobject(table);
    if (f == nullptr) {
        // Only on failure is the table still this function's to release; otherwise it stays behind
        // f, and releasing f is left to the classifier.
        rm_at_tab_l13(table, 0);
        return nullptr;
    }
    return classifier_over_automaton(f);
}

classifier *build_url_classifier(const char *path, char separator, int)
{
    FILE *source = fopen(path, "r");
    if (source == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path);
        return nullptr;
    }
    // The normalised companion lives in a private directory, never beside the source.
    private_work_dir work;
    FILE *companion = work.make() ? work.create("urls_u1", "w") : nullptr;
    if (companion == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", work.path("urls_u1").c_str());
        fclose(source);
        return nullptr;
    }
    char *line = nullptr;
    size_t room = 0;
    bool written = true;
    for (ssize_t n; written && (n = getline(&line, &room, source)) >= 0;) {
        // Strips any run of line ends, so files with CR LF lines give the same entries; the loop
        // writes a single newline back.
        while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r'))
            line[--n] = 0;
        const std::string normal = normalised_url(line, separator);
        written = fputs(normal.c_str(), companion) >= 0 && fputc('\n', companion) != EOF;
    }
    free(line);
    fclose(source);
    // The close comes first in the condition so that it happens even after a failed write. It also
    // flushes buffered text, so a full disk may only show up here, and the builder must find the
    // complete file when it reopens it by name.
    if (fclose(companion) != 0 || !written) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", work.path("urls_u1").c_str());
        return nullptr;
    }
    // Whole keys are needed because the URLs looked up later are arbitrary text. The work
    // directory outlives this call, since its object is destroyed only on return.
    return build_classifier_with_exact_strings(work.path("urls_u1").c_str(), '/', separator, 1);
}

// ---------------------------------------------------------------- look-ups

uint32_t lookup_entry_classifier(const char *key, char separator, const classifier *cl)
{
    // The parts are tried in a fixed order and the first one present decides; a classifier holding
    // only patterns answers 0.
    if (cl == nullptr || key == nullptr)
        return 0;
    if (cl->dict != nullptr) {
        const uint32_t number = in_huf_hash_string(key, nullptr, cl->dict);
        // Dictionary numbers start at 0, so they are shifted by one to keep 0 for an absent key:
        // the entry stored as 0 is answered as 1.
        return number == QV_NONE ? 0 : number + 1;
    }
    if (cl->compounds != nullptr)
        return static_cast<uint32_t>(in_hash_compounds(key, cl->compounds, separator));
    if (cl->automaton != nullptr) {
        // Made for each call, because the classifier itself is shared between threads and this
        // look-up takes no engine.
        dl_tab *scratch = init_dl_tab(kFsoScratch);
        if (scratch == nullptr)
            return 0;
        const uint32_t number = isin_fso(key, cl->automaton, separator, ',', scratch);
        free_dl_tab(scratch);
        return number == QV_NONE ? 0 : number;
    }
    return 0;
}

int lookup_string_entry_classifier(d_string *info, const char *key, char, const classifier *cl, classifier_engine *)
{
    if (cl == nullptr || key == nullptr || cl->string_coder == nullptr || cl->string_data == nullptr)
        return 0;
    const huf_hash_string *dict = string_info_dict(cl);
    if (dict == nullptr)
        return 0;
    // Gives the bit position of the key's info within dict->data, which is where the decoder
    // starts reading.
    const uint32_t position = get_bv_pos(nullptr, key, dict);
    if (position == QV_NONE)
        return 0;
    return decode_info_bv_string(info, dict->data, position, cl->string_data);
}

uint32_t lookup_percent_entry_classifier(dl_tab *pairs, char, const char *key, char, const classifier *cl,
                                         classifier_engine *engine)
{
    if (cl == nullptr || key == nullptr || cl->percent_coder == nullptr || cl->percent_data == nullptr ||
        cl->dict == nullptr)
        return 0;
    const uint32_t position = get_bv_pos(nullptr, key, cl->dict);
    if (position == QV_NONE)
        return 0;
    dl_tab *own = nullptr;
    dl_tab *table = engine_table(engine, &own);
    if (table == nullptr)
        return 0;
    const uint32_t n = decode_info_bv_pcl(table, cl->dict->data, position, cl->percent_data);
    // Decoding goes into the scratch table first, so pairs is not touched for an absent key or an
    // entry without pairs. For n = 2 four values are copied; the end marker behind them is not.
    if (n > 0 && !lcpy_from_to_dl_tab(pairs, 0, 2 * n, get_pointer_dl_tab(table))) {
        free_dl_tab(own);
        return 0;
    }
    free_dl_tab(own);
    return n;
}

uint32_t match_pattern_with_string_classifier(dl_tab *word_bounds, dl_tab *char_bounds, d_string *infos,
                                              const char *text, char separator, const classifier *cl, int mode,
                                              int single_word, classifier_engine *engine)
{
    if (cl == nullptr || cl->patterns == nullptr || text == nullptr)
        return 0;
    dl_tab *own = nullptr;
    dl_tab *entries = engine_table(engine, &own);
    if (entries == nullptr)
        return 0;
    // The matcher cuts words in place: it works on a copy, the engine's when there is one.
    std::string own_text;
    char *writable = nullptr;
    // If the engine's buffer cannot take the text, the local string serves instead, so the match
    // still runs. Either copy stays alive until the matcher returns.
    if (engine != nullptr && engine->text != nullptr && strcpy_d_string(engine->text, text)) {
        writable = get_buff_d_string(engine->text);
    } else {
        own_text = text;
        writable = own_text.data();
    }
    const uint32_t n = match_pattern_hash_match_buff(word_bounds, char_bounds, entries, writable, separator,
                                                     cl->patterns, mode, single_word,
                                                     engine != nullptr ? engine->words : nullptr);
    if (infos != nullptr) {
        // Emptied before anything else, so infos holds no text from an earlier call when nothing
        // matches or the classifier has no string data.
        set_at_d_string(infos, 0, 0);
        set_last_char_pos_d_string(infos, 0);
        const huf_hash_string *dict = cl->patterns->dict;
        if (cl->string_data != nullptr && dict != nullptr) {
            // Offset of the next info, advanced by the bytes appended including the closing 0.
            // Infos "a" and "bc" move it from 0 to 2 to 5, and 5 becomes the length set below.
            uint64_t at = 0;
            for (uint32_t i = 0; i < n; i++)
                at += static_cast<uint64_t>(append_info_bv_string(
                    infos, at, dict->data, static_cast<uint32_t>(get_at_dl_tab(entries, i)), cl->string_data));
            set_last_char_pos_d_string(infos, at);
        }
    }
    free_dl_tab(own);
    return n;
}

uint32_t match_pattern_with_string_u_classifier()
{
    return 0;
}

int longest_url_classifier(d_string *prefix, d_string *info, const char *url, const classifier *cl,
                           classifier_engine *engine)
{
    if (cl == nullptr || url == nullptr || cl->patterns == nullptr)
        return 0;
    const std::string normal = normalised_url(url, ',');
    dl_tab *word_bounds = init_dl_tab(8), *char_bounds = init_dl_tab(8);
    d_string *infos = init_d_string(64);
    int found = 0;
    if (word_bounds != nullptr && char_bounds != nullptr && infos != nullptr) {
        const uint32_t n = match_pattern_with_string_classifier(word_bounds, char_bounds, infos, normal.c_str(), '/',
                                                                cl, 1, 1, engine);
        const char *text = get_buff_d_string(infos);
        const uint64_t length = last_c_d_string(infos);
        const size_t url_length = strlen(url);
        uint64_t at = 0;
        for (uint32_t i = 0; i < n; i++) {
            // Infos are walked by their closing 0 bytes in step with the matches, which is why
            // this is done before the filter below skips a match. Past the end an empty string
            // stands in.
            const char *this_info = at < length ? text + at : "";
            at += strlen(this_info) + 1;
            // Accepts only matches that start at the first word and reach at least the second, so
            // a scheme alone does not qualify. Each accepted match overwrites the one before, so
            // the last one in the matcher's order is returned.
            if (get_at_dl_tab(word_bounds, 2 * i) != 0 || get_at_dl_tab(word_bounds, 2 * i + 1) <= 0)
                continue;
            // One past the last character, plus the one lost when the scheme's "//" collapsed.
            const uint64_t cut = static_cast<uint64_t>(get_at_dl_tab(char_bounds, 2 * i + 1)) + 2;
            strcpy_d_string(info, this_info);
            strncpy_d_string(prefix, url, cut < url_length ? cut : url_length);
            found = 1;
        }
    }
    free_dl_tab(word_bounds);
    free_dl_tab(char_bounds);
    free_d_string(infos);
    return found;
}
