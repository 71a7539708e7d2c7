// speller_file: the speller's initialisation file (one setting a line) and its stored
// form, whose version follows the write time stamp. Dictionaries that come with a file
// are activated with an eager union: such a speller may be shared by threads, and a lazy
// union would be written by every search that expands it.

#include "zedaziz/speller/speller_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include "qvcl/clmatcher.h"
#include "qvfs/core/fso.h"
#include "qvfs/core/fso_file.h"
#include "qvstd/binio.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/gene.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/accent_char.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_context.h"
#include "zedaziz/speller/speller_core.h"
#include "zedaziz/speller/speller_phase.h"
#include "zedaziz/speller/speller_save.h"
#include "zedaziz/speller/speller_user_dics.h"
#include "zedaziz/speller/user_dic.h"

#define SPELLER_RAISE(...)                                                                                          \
    pup_throw_exception_format(QV_ERR_ERROR, "zedaziz/speller/speller", __LINE__, __func__, __VA_ARGS__)

static const char kBadValue[] = "init_file: incorrect syntax for line: %s\t%s";
static const char kTruncated[] = "Truncated speller file.";

int32_t speller_version_for_time_stamp(int32_t time_stamp)
{
    if (time_stamp == 0 || time_stamp >= SPELLER_STORED_ACCENTS_SINCE)
        return 6;
    return time_stamp >= SPELLER_ENCODING_SINCE ? 5 : 4;
}

// ---------------------------------------------------------------- initialisation file

// The value of a passe line: "%d\t%s", the index at most SPELLER_PASSE_INDEX_MAX, the path
// at most SPELLER_PASSE_PATH_MAX bytes and ending at the first blank. False for anything else.
static bool scan_passe_value(const char *value, uint32_t *index, char *path)
{
    char *end = nullptr;
    errno = 0;
    const long n = std::strtol(value, &end, 10);
    if (end == value || errno != 0 || n < 0 || n > static_cast<long>(SPELLER_PASSE_INDEX_MAX))
        return false;
    const char *p = end;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        p++;
    const size_t length = std::strcspn(p, " \t\n\r\f\v");
    if (length == 0 || length > SPELLER_PASSE_PATH_MAX)
        return false;
    std::memcpy(path, p, length);
    path[length] = '\0';
    *index = static_cast<uint32_t>(n);
    return true;
}

// A phase given twice keeps the last: the one it replaces is freed, not lost.
static void place_phase_speller(speller *sp, speller_phase *phase, uint32_t index)
{
    speller_context *context = sp->context;
    speller_phase *old = index < context->nb_phases ? context->phases[index] : nullptr;
    if (set_phase_speller(sp, phase, index) == 0) {
        rm_speller_phase(phase);
        return;
    }
    if (old != nullptr && old != phase)
        rm_speller_phase(old);
}

// Runs reach every slot below nb_phases: a file that skipped an index keeps the phases
// before the gap only.
static void close_phase_gaps_speller(speller *sp)
{
    speller_context *context = sp->context;
    for (uint32_t i = 0; i < context->nb_phases; i++) {
        if (context->phases[i] != nullptr)
            continue;
        SPELLER_RAISE("init_file: no phase at index %u.", i);
        for (uint32_t j = i + 1; j < context->nb_phases; j++) {
            rm_speller_phase(context->phases[j]);
            context->phases[j] = nullptr;
        }
        context->nb_phases = i;
        return;
    }
}

// Activated with the others once the file is read: one union over all of them, made over
// the core the file ends with.
static void add_user_dic_for_later_speller(speller *sp, user_dic *dic)
{
    if (add_user_dic_speller(sp, dic) == QV_NONE)
        free_user_dic(dic);
}

static void replace_accents_speller(speller *sp, accentuated_char *accents)
{
    if (accents == nullptr)
        return;
    if (sp->accents != nullptr)
        rm_accentuated_char(sp->accents, sp->accents->owner);
    if (accents->owner == 0)
        accents->count++;
    sp->accents = accents;
}

// The path a line names: a bare name (no '/' or '\\') is taken from folder when one is
// given, any other path as written. Points into resolved, or to value itself.
static const char *resolve_init_path(const char *value, const char *folder, d_string *resolved)
{
    if (folder == nullptr || resolved == nullptr || strcpy_d_string(resolved, value) == 0 ||
        adjust_path_local(resolved, folder) == 0)
        return value;
    return get_buff_d_string(resolved);
}

// The folder of path, without its last '/', for the bare names of its lines; the empty
// text when path has none (its names are then taken as written).
static std::string folder_of_path(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    if (slash == nullptr)
        return std::string();
    return slash == path ? std::string("/") : std::string(path, static_cast<size_t>(slash - path));
}

// folder: where bare names are looked up, or null to open them as written (from the
// working folder).
static void read_init_line_speller(speller *sp, const char *key, const char *value, const char *folder,
                                   d_string *resolved)
{
    if (std::strcmp(key, "core") == 0) {
        const char *path = resolve_init_path(value, folder, resolved);
        FILE *f = std::fopen(path, "rb");
        if (f == nullptr) {
            SPELLER_RAISE("cannot open core dictionary file %s.", path);
            return;
        }
        speller_core *core = read_speller_core(f);
        p_fclose(f);
        if (core != nullptr && set_core_speller(sp, core) == 0)
            rm_speller_core(core, core->owner);
    } else if (std::strcmp(key, "core_init") == 0) {
        const char *path = resolve_init_path(value, folder, resolved);
        FILE *f = std::fopen(path, "r");
        if (f == nullptr) {
            SPELLER_RAISE("Cannot open cor_init dictionary file %s.", path);
            return;
        }
        // The core's own lines name their files from the core file's folder, as ours do.
        speller_core *core = nullptr;
        if (folder == nullptr) {
            core = read_with_init_file_speller_core(f);
        } else {
            const std::string core_folder = folder_of_path(path);
            core = read_with_init_file_in_speller_core(f, path, core_folder.c_str());
        }
        p_fclose(f);
        if (core != nullptr && set_core_speller(sp, core) == 0)
            rm_speller_core(core, core->owner);
    } else if (std::strcmp(key, "max_suggestions") == 0) {
        unsigned n = 0;
        if (std::sscanf(value, "%u", &n) != 1) {
            SPELLER_RAISE(kBadValue, key, value);
            return;
        }
        sp->context->max_suggestions = n;
    } else if (std::strcmp(key, "global_threshold") == 0) {
        float threshold = 0;
        if (std::sscanf(value, "%f", &threshold) != 1) {
            SPELLER_RAISE(kBadValue, key, value);
            return;
        }
        sp->context->global_threshold = threshold;
    } else if (std::strcmp(key, "passe") == 0) {
        char scanned[SPELLER_PASSE_PATH_MAX + 1];
        uint32_t index = 0;
        if (!scan_passe_value(value, &index, scanned)) {
            SPELLER_RAISE(kBadValue, key, value);
            return;
        }
        const char *path = resolve_init_path(scanned, folder, resolved);
        FILE *f = std::fopen(path, "r");
        if (f == nullptr) {
            SPELLER_RAISE("I can't open %s for line: %s\t%s", path, key, value);
            return;
        }
        speller_phase *phase = read_ascii_speller_phase(f);
        p_fclose(f);
        if (phase != nullptr)
            place_phase_speller(sp, phase, index);
    } else if (std::strcmp(key, "user") == 0) {
        const char *path = resolve_init_path(value, folder, resolved);
        FILE *f = std::fopen(path, "r");
        if (f == nullptr) {
            SPELLER_RAISE("I can't open the user dictionary %s.", path);
            return;
        }
        load_user_dic_speller(sp, f);
        p_fclose(f);
    } else if (std::strcmp(key, "bin_user") == 0) {
        const char *path = resolve_init_path(value, folder, resolved);
        FILE *f = std::fopen(path, "rb");
        if (f == nullptr) {
            SPELLER_RAISE("I can't open the user dictionary %s.", path);
            return;
        }
        read_file_type(f, nullptr);
        fso *automaton = read_fsobject(f);
        p_fclose(f);
        if (automaton == nullptr)
            return;
        user_dic *dic = init_user_dic_with_fso(automaton);
        if (dic == nullptr) {
            rm_fsobject(automaton);
            return;
        }
        add_user_dic_for_later_speller(sp, dic);
    } else if (std::strcmp(key, "alphabet") == 0) {
        const char *path = resolve_init_path(value, folder, resolved);
        FILE *f = std::fopen(path, "r");
        if (f == nullptr) {
            SPELLER_RAISE("I can't open the alphabet %s.", path);
            return;
        }
        replace_accents_speller(sp, read_from_alphabet_file(f));
        p_fclose(f);
    }
}

static speller *read_speller_with_init_file_in(FILE *file, const char *folder)
{
    if (file == nullptr) {
        SPELLER_RAISE("No initialisation file to read the speller from.");
        return nullptr;
    }
    speller *sp = new_speller();
    if (sp == nullptr)
        return nullptr;
    d_string *resolved = folder != nullptr ? init_d_string(100) : nullptr;
    line_reader lines(file);
    while (lines.next()) {
        char *line = lines.text();
        if (line[0] == '\0')
            continue;
        const size_t cut = std::strcspn(line, " \t");
        if (line[cut] == '\0') {
            SPELLER_RAISE("init_file: incorrect syntax on line \"%s\".", line);
            continue;
        }
        line[cut] = '\0';   // the key; the value starts right after that one blank or tab
        read_init_line_speller(sp, line, line + cut + 1, folder, resolved);
    }
    free_d_string(resolved);
    close_phase_gaps_speller(sp);
    hardwire_activate_user_dics_speller(sp, 0, nb_user_dic_speller(sp));
    return sp;
}

speller *read_speller_with_init_file(FILE *file)
{
    return read_speller_with_init_file_in(file, nullptr);
}

speller *load_speller_with_init_file(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = std::fopen(path, "r");
    if (file == nullptr) {
        SPELLER_RAISE("cannot open the speller initialisation file %s.", path);
        return nullptr;
    }
    const std::string folder = folder_of_path(path);
    speller *sp = read_speller_with_init_file_in(file, folder.empty() ? nullptr : folder.c_str());
    p_fclose(file);
    return sp;
}

// ---------------------------------------------------------------- stored form
// Layout (little-endian int32 unless said otherwise):
//   32098, version (4, 5 or 6 written; 1 to 6 read)
//   mem
//   the stored core, then the stored context
//   2-: accent flag 1 and the table (2-5 alphabet text ended by an empty line, 6 its
//       stored form), or 0
//   2-: dictionary count n, then n stored user dictionaries
//   3-: 3402938 and the stored context matcher, or 100000000; the context-match switch
//   4-: Germanic compounding
//   5-: encoding

static uint32_t nb_written_user_dics(const user_dic_set *set)
{
    uint32_t n = 0;
    for (uint32_t i = 0; set != nullptr && i < set->nb_dics; i++)
        n += set->dics[i] != nullptr ? 1 : 0;
    return n;
}

int write_speller(FILE *file, const speller *sp)
{
    if (sp == nullptr || sp->core == nullptr || sp->context == nullptr) {
        SPELLER_RAISE("A speller without a core cannot be written.");
        return 0;
    }
    const int32_t version = speller_version_for_time_stamp(get_qv_write_time_stamp());
    int ok = qv_write_int32_t(file, SPELLER_TYPE) && qv_write_int32_t(file, version) &&
             qv_write_int32_t(file, static_cast<int32_t>(sp->mem)) && write_speller_core(file, sp->core) &&
             write_speller_context(file, sp->context);
    if (!ok)
        return 0;
    if (sp->accents == nullptr)
        ok = qv_write_int32_t(file, 0);
    else if (version >= 6)
        ok = qv_write_int32_t(file, 1) && write_accentuated_char(file, sp->accents);
    else
        ok = qv_write_int32_t(file, 1) && write_to_alphabet_file_accentuated_char(file, sp->accents);
    // Emptied slots are not written: the count says exactly how many records follow.
    const user_dic_set *set = sp->user_dics;
    ok = ok && qv_write_int32_t(file, static_cast<int32_t>(nb_written_user_dics(set)));
    for (uint32_t i = 0; ok && set != nullptr && i < set->nb_dics; i++)
        if (set->dics[i] != nullptr)
            ok = write_user_dic(file, set->dics[i]);
    if (!ok)
        return 0;
    if (sp->context_matcher != nullptr)
        ok = qv_write_int32_t(file, SPELLER_CLMATCHER_TAG) && write_clmatcher(file, sp->context_matcher);
    else
        ok = qv_write_int32_t(file, static_cast<int32_t>(QV_NONE));
    ok = ok && qv_write_int32_t(file, static_cast<int32_t>(sp->context_match)) &&
         qv_write_int32_t(file, static_cast<int32_t>(sp->germanic));
    if (ok && version >= 5)
        ok = qv_write_int32_t(file, static_cast<int32_t>(sp->encoding));
    return ok;
}

static bool read_word_speller(FILE *file, int32_t *value)
{
    if (qv_try_read_int32_t(file, value))
        return true;
    SPELLER_RAISE("%s", kTruncated);
    return false;
}

static bool read_accents_speller(FILE *file, speller *sp, int32_t version)
{
    int32_t flag = 0;
    if (!read_word_speller(file, &flag))
        return false;
    if (flag == 0)
        return true;
    if (flag != 1) {
        SPELLER_RAISE("Corrupt speller file: accent flag %d.", flag);
        return false;
    }
    accentuated_char *accents = version >= 6 ? read_accentuated_char(file) : read_from_alphabet_file(file);
    if (accents == nullptr)
        return false;
    replace_accents_speller(sp, accents);
    return true;
}

// The smallest stored user dictionary: its type word and an automaton's tag.
constexpr uint64_t USER_DIC_MIN_BYTES = 8;

static bool read_user_dics_speller(FILE *file, speller *sp)
{
    int32_t n = 0;
    if (!read_word_speller(file, &n))
        return false;
    if (n < 0) {
        SPELLER_RAISE("Corrupt speller file: %d user dictionaries.", n);
        return false;
    }
    if (!qv_check_remaining_bytes(file, static_cast<uint64_t>(n) * USER_DIC_MIN_BYTES, "speller user dictionaries"))
        return false;
    // One union over all of them: each made along the way would be thrown away by the next.
    const uint32_t first = nb_user_dic_speller(sp);
    for (int32_t i = 0; i < n; i++) {
        user_dic *dic = read_user_dic(file);
        if (dic == nullptr)
            return false;
        if (add_user_dic_speller(sp, dic) == QV_NONE)
            free_user_dic(dic);
    }
    hardwire_activate_user_dics_speller(sp, first, nb_user_dic_speller(sp));
    return true;
}

static bool read_context_matcher_speller(FILE *file, speller *sp)
{
    int32_t tag = 0;
    if (!read_word_speller(file, &tag))
        return false;
    if (tag != SPELLER_CLMATCHER_TAG)
        return true;   // any other tag: no matcher
    clmatcher *cm = read_clmatcher(file);
    if (cm == nullptr)
        return false;
    inc_refcount_clmatcher(cm);
    sp->context_matcher = cm;
    return true;
}

bool read_body_speller(FILE *file, speller *sp, int32_t version)
{
    int32_t word = 0;
    if (!read_word_speller(file, &word))
        return false;
    sp->mem = static_cast<uint32_t>(word);
    speller_core *core = read_speller_core(file);
    if (core == nullptr)
        return false;
    if (set_core_speller(sp, core) == 0) {
        rm_speller_core(core, core->owner);
        return false;
    }
    speller_context *context = read_speller_context(file);
    if (context == nullptr)
        return false;
    rm_speller_context(sp->context, sp->context->owner);
    context->count++;
    sp->context = context;
    if (version >= 2 && (!read_accents_speller(file, sp, version) || !read_user_dics_speller(file, sp)))
        return false;
    if (version >= 3) {
        if (!read_context_matcher_speller(file, sp) || !read_word_speller(file, &word))
            return false;
        sp->context_match = static_cast<uint32_t>(word);
    }
    if (version >= 4) {
        if (!read_word_speller(file, &word))
            return false;
        sp->germanic = static_cast<uint32_t>(word);
    }
    if (version >= 5) {
        if (!read_word_speller(file, &word))
            return false;
        sp->encoding = static_cast<uint32_t>(word);
    }
    return true;
}

speller *read_speller(FILE *file)
{
    int32_t type = 0;
    if (file == nullptr || !qv_try_read_int32_t(file, &type) || type != SPELLER_TYPE) {
        SPELLER_RAISE("File of incorrect type.");
        return nullptr;
    }
    int32_t version = 0;
    if (!read_word_speller(file, &version))
        return nullptr;
    if (version < 1 || version > SPELLER_VERSION) {
        SPELLER_RAISE("Unknown speller version: %d.", version);
        return nullptr;
    }
    speller *sp = new_speller();
    if (sp == nullptr)
        return nullptr;
    if (!read_body_speller(file, sp, version)) {
        rm_speller(sp, sp->owner);
        return nullptr;
    }
    return sp;
}

speller *load_speller_file(const char *path, int32_t *first_word, int32_t *type)
{
    if (path == nullptr)
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr)
        return nullptr;
    int32_t first = 0, stored_type = 0;
    if (!qv_try_read_int32_t(file, &first) || !qv_try_read_int32_t(file, &stored_type))
        first = stored_type = 0;   // too short for its header: of no type
    if (first_word != nullptr)
        *first_word = first;
    if (type != nullptr)
        *type = stored_type;
    speller *sp = stored_type == SPELLER_TYPE ? read_speller(file) : nullptr;
    p_fclose(file);
    return sp;
}

int save_speller_file(const speller *sp, const char *path)
{
    if (sp == nullptr || path == nullptr)
        return 0;
    return save_typed_file_speller(path, SPELLER_TYPE, "zedaziz/speller/speller_file",
                                   [sp](FILE *file) { return write_speller(file, sp) == 1; });
}
