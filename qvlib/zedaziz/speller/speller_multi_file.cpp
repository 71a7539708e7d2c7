// speller_multi_file: the multi speller's configuration file (one speller file per language,
// a language identifier, a tokenizer) and its stored form, file type 99383, in the two
// versions ever written. Every position is stored with an id and a primary slot, so that a
// keyed position (empty primary, id 0) reads back as it was written; the keys are not stored.

#include <cstring>
#include <string>
#include <string_view>

#include "qvltk/language_id/language_id.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/file_cookies.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/shared_uses.h"
#include "qvtkzo/lingp_language.h"
#include "qvtkzo/tokenizer_file.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zedaziz/cspeller/cspeller.h"
#include "zedaziz/speller/speller.h"
#include "zedaziz/speller/speller_multi.h"
#include "zedaziz/speller/speller_multi_internal.h"
#include "zedaziz/speller/speller_thread.h"
#include "zedaziz/speller/speller_user_dics.h"

namespace {

// Turns a text configuration, or a binary stream, into one multi speller, and writes such a record
// back to a stream or file. The configuration path splits each line at its first colon and loads
// the named part into the record; the stream path reads the parts in exactly the order the writer
// emits them. Both build the record piece by piece, and their helpers only report failure: the
// outermost loader frees the partly filled record. A part is therefore given its use count as soon
// as the record holds it.
const char kSource[] = "zedaziz/speller/speller_multi";
const char kLoadName[] = "load_multi_speller";
const char kTruncated[] = "Truncated multi speller.";

// These stay macros so that __LINE__ and __func__ expand where the error is raised; inside a
// helper function they would name the helper.
#define MULTI_RAISE(...) pup_throw_exception_format(QV_ERR_ERROR, kSource, __LINE__, __func__, __VA_ARGS__)
// Configuration errors carry the loader's public name.
#define CONFIG_RAISE(code, ...) pup_throw_exception_format((code), kSource, __LINE__, kLoadName, __VA_ARGS__)

const char kLanguageIdKey[] = "LANGUAGEID";
const char kTokenizerKey[] = "TOKENIZER";
const char kExcludedOption[] = "EXCLUDED_WORDS=";
const char kUserDicOption[] = "USER_DICTIONARY=";
const char kData2Option[] = "DATA2=";

// Both separators count on every platform, so a value such as sub\en.sp is not bare and is used as
// written.
bool has_separator(std::string_view text)
{
    return text.find('/') != std::string_view::npos || text.find('\\') != std::string_view::npos;
}

// ---------------------------------------------------------------- configuration

// Where bare file names of a configuration are looked for.
struct config_dirs {
    std::string dir;           // the configuration's directory, without its separator
    char separator = '/';
    // Kept apart from an empty dir because the two differ: for /m.cfg the directory is the empty
    // string but present, and en.sp resolves to /en.sp.
    bool has_dir = false;
    std::string option_dir;    // up to and including the last separator, for option values
    bool has_option_dir = false;
};

// Works out two directories that can differ. For a/b\m.cfg, dir is a, cut at the last slash, while
// option_dir is a/b\, cut at whichever separator comes last. A path with only backslashes gets a
// dir just when its second character is a colon or its third a backslash: C:\x\m.cfg gives C:\x,
// but x\m.cfg gives none and still has the option_dir x\. A bare file name gives neither, so
// values stay as written.
config_dirs dirs_of(const std::string &path)
{
    config_dirs d;
    const size_t slash = path.rfind('/');
    const size_t back = path.rfind('\\');
    if (slash != std::string::npos) {
        d.dir = path.substr(0, slash);
        d.has_dir = true;
    } else if (back != std::string::npos &&
               ((path.size() > 1 && path[1] == ':') || (path.size() > 2 && path[2] == '\\'))) {
        d.dir = path.substr(0, back);
        d.separator = '\\';
        d.has_dir = true;
    }
    size_t last = slash == std::string::npos ? back : (back == std::string::npos ? slash : std::max(slash, back));
    if (last != std::string::npos) {
        d.option_dir = path.substr(0, last + 1);
        d.has_option_dir = true;
    }
    return d;
}

// Used for speller paths, language identifiers and tokenizers. The separator is put back here
// because dir was stored without one.
std::string resolved(const config_dirs &d, std::string_view value)
{
    if (!d.has_dir || has_separator(value))
        return std::string(value);
    return d.dir + d.separator + std::string(value);
}

// No separator is added, since option_dir already ends in one.
std::string resolved_option(const config_dirs &d, std::string_view value)
{
    if (!d.has_option_dir || has_separator(value))
        return std::string(value);
    return d.option_dir + std::string(value);
}

// The parts of a language line's value.
struct speller_line {
    std::string path;
    // An empty string here, or in the two fields below, means the option was not given, and
    // load_language_line skips that step.
    std::string excluded;
    std::string user_dic;
    std::string data2;
};

// Splits a value of the form path,OPTION=file,OPTION=file. For en.sp,DATA2=ws.sp read from
// /c/m.cfg, the comma is at 5, path becomes /c/en.sp, and the remaining option gives data2 the
// value /c/ws.sp. Without a comma the whole value is the path. When an option is repeated, the
// last one wins.
speller_line parse_speller_value(const config_dirs &d, std::string_view value)
{
    speller_line line;
    const size_t comma = value.find(',');
    // The speller path alone decides whether it is bare: a separator in an option's value
    // says nothing about it.
    line.path = resolved(d, value.substr(0, comma));
    size_t at = comma;
    while (at != std::string_view::npos) {
        const size_t next = value.find(',', at + 1);
        const std::string_view option =
            value.substr(at + 1, next == std::string_view::npos ? std::string_view::npos : next - at - 1);
        // Advanced before the option is looked at, so the continue for an empty option (two commas
        // in a row, or one at the end) cannot loop on the same comma.
        at = next;
        if (option.empty())
            continue;
        // The comparison is case-sensitive. An option shorter than the key yields a shorter
        // substring and simply does not match.
        auto starts = [&](const char *key) { return option.substr(0, strlen(key)) == key; };
        if (starts(kExcludedOption))
            line.excluded = resolved_option(d, option.substr(strlen(kExcludedOption)));
        else if (starts(kUserDicOption))
            line.user_dic = resolved_option(d, option.substr(strlen(kUserDicOption)));
        else if (starts(kData2Option))
            line.data2 = resolved_option(d, option.substr(strlen(kData2Option)));
        else
            CONFIG_RAISE(QV_ERR_WARNING, "Ignoring unknown option %.*s.", static_cast<int>(option.size()),
                         option.data());
    }
    return line;
}

// The second file of a language: its white-space speller joins a speller, or its speller
// joins a white-space speller. False when it does not load.
bool join_data2(thread_speller *ts, const std::string &path)
{
    thread_speller *second = load_thread_speller(path.c_str(), 0);
    if (second == nullptr)
        return false;
    if (ts->sp != nullptr && second->whitespace != nullptr) {
        if (ts->whitespace != nullptr)
            rm_cspeller(ts->whitespace, ts->whitespace->owner);
        // The use is taken before second is released below; otherwise the part now held by ts
        // would go away together with second.
        take_shared_use(second->whitespace->count);
        ts->whitespace = second->whitespace;
    } else if (ts->whitespace != nullptr && second->sp != nullptr) {
        if (ts->sp != nullptr)
            rm_speller(ts->sp, ts->sp->owner);
        take_shared_use(second->sp->count);
        ts->sp = second->sp;
    }
    // Reached also when neither branch applied: second is then dropped whole, ts stays as it was,
    // and the result is still true.
    rm_thread_speller(second, second->owner);
    return true;
}

bool set_excluded_words(thread_speller *ts, const std::string &path)
{
    // The new set is built before the old one is released, so a file that fails to load leaves
    // ts->accepted unchanged.
    hash_string *words = build_membership_from_file_hash_string(path.c_str());
    if (words == nullptr)
        return false;
    if (ts->accepted != nullptr)
        rm_hash_string(ts->accepted, ts->accepted->owner);
    ts->accepted = words;
    return true;
}

// The user dictionary goes into the speller (eager union: threads share it) and its words
// into the excluded-words set.
bool add_user_dictionary(thread_speller *ts, const std::string &path)
{
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        CONFIG_RAISE(QV_ERR_ERROR, "Unable to open %s.", path.c_str());
        return false;
    }
    // The stream serves only the speller. The words for the excluded set come from a second
    // reading of the same file, by path, further down.
    const uint32_t index = load_user_dic_speller(ts->sp, file);
    p_fclose(file);
    if (index == QV_NONE || hardwire_activate_user_dic_speller(ts->sp, index) == 0)
        return false;
    // An existing set, such as one from EXCLUDED_WORDS, is extended rather than replaced.
    if (ts->accepted != nullptr)
        return add_from_file_hash_string(ts->accepted, path.c_str()) != 0;
    ts->accepted = build_membership_from_file_hash_string(path.c_str());
    return ts->accepted != nullptr;
}

// One language line; false when any of its parts failed.
bool load_language_line(multi_speller *ms, const config_dirs &d, const std::string &name, std::string_view value)
{
    // Id 0 means that the name is not known, so a misspelt key such as TOKENISER ends up here as
    // an unknown language and fails the whole configuration.
    const uint32_t lang_id = language_str_to_id(name.c_str());
    if (lang_id == 0) {
        CONFIG_RAISE(QV_ERR_ERROR, "Unknown language %s.", name.c_str());
        return false;
    }
    const speller_line line = parse_speller_value(d, value);
    thread_speller *ts = load_thread_speller(line.path.c_str(), 0);
    if (ts == nullptr)
        return false;
    // Joined before the user dictionary is handled, because ts->sp may come from this second file.
    // A failure is only noted, and the position is still appended.
    bool ok = line.data2.empty() || join_data2(ts, line.data2);
    // Until this succeeds ts belongs to this function, which must release it. Afterwards the
    // record holds it, so later failures just return false and leave the release to whoever frees
    // the record.
    if (!append_position_multi_speller(ms, lang_id, ts, nullptr)) {
        rm_thread_speller(ts, ts->owner);
        return false;
    }
    take_shared_use(ts->count);
    // Must run before the user dictionary step: it replaces ts->accepted, and in the other order
    // the dictionary's words would be lost.
    if (!line.excluded.empty() && !set_excluded_words(ts, line.excluded))
        ok = false;
    if (!line.user_dic.empty() && ts->sp != nullptr && !add_user_dictionary(ts, line.user_dic))
        ok = false;
    return ok;
}

bool load_config_line(multi_speller *ms, const config_dirs &d, const std::string &name, std::string_view value)
{
    if (name == kLanguageIdKey) {
        // Loaded before the earlier identifier is released, so a failed load keeps the old one.
        // When the line is repeated, the last one that loads stays.
        language_id *lid = load_language_id(resolved(d, value).c_str());
        if (lid == nullptr)
            return false;
        if (ms->lid != nullptr)
            rm_language_id(ms->lid, ms->lid->owner);
        take_shared_use(lid->count);
        ms->lid = lid;
        return true;
    }
    if (name == kTokenizerKey) {
        tokenizer_o *tk = universal_load_tokenizer_o(resolved(d, value).c_str());
        if (tk == nullptr)
            return false;
        if (ms->tokenizer != nullptr)
            rm_tokenizer_o(ms->tokenizer, ms->tokenizer->owner);
        take_shared_use(tk->count);
        ms->tokenizer = tk;
        return true;
    }
    return load_language_line(ms, d, name, value);
}

// ---------------------------------------------------------------- stored form

bool read_word(FILE *stream, int32_t *value)
{
    if (qv_try_read_int32_t(stream, value) != 0)
        return true;
    MULTI_RAISE("%s", kTruncated);
    return false;
}

// A stored primary: one holding neither a speller nor a white-space speller is the empty
// slot of a keyed position.
bool read_primary(FILE *stream, int32_t version, thread_speller **slot)
{
    // True with a null slot is a valid result, an empty position; false is a failure and leaves
    // the caller's slot untouched.
    thread_speller *ts = nullptr;
    if (version == 1) {
        speller *sp = read_main_process_speller(stream);
        if (sp == nullptr)
            return false;
        // Version 1 holds a bare speller, wrapped here without a white-space speller so that both
        // versions give the same kind of primary. If wrapping fails, sp still has to be released
        // here.
        ts = init_thread_speller(sp, nullptr);
        if (ts == nullptr) {
            rm_speller(sp, sp->owner);
            return false;
        }
    } else {
        ts = read_thread_speller(stream);
        if (ts == nullptr)
            return false;
        if (ts->sp == nullptr && ts->whitespace == nullptr) {
            rm_thread_speller(ts, ts->owner);
            ts = nullptr;
        }
    }
    if (ts != nullptr)
        take_shared_use(ts->count);
    *slot = ts;
    return true;
}

// Reads in stream order: count, language identifier, primaries, secondaries (version 2 only),
// language ids, map size, map, tokenizer. Any change of order must be made in write_multi_speller
// too. On false the record is partly filled, and read_multi_speller frees it.
bool read_body(FILE *stream, multi_speller *ms, int32_t version)
{
    int32_t count = 0;
    if (!read_word(stream, &count))
        return false;
    if (count < 0) {
        MULTI_RAISE("Corrupt multi speller: %s.", "negative count");
        return false;
    }
    ms->lid = read_language_id(stream);
    if (ms->lid == nullptr)
        return false;
    take_shared_use(ms->lid->count);
    // Positions are made as they are read, so a count no stream holds allocates nothing.
    for (int32_t i = 0; i < count; i++) {
        thread_speller *primary = nullptr;
        if (!read_primary(stream, version, &primary))
            return false;
        // The id 0 is a placeholder; the real ids come later in the stream and are filled in
        // below.
        if (!append_position_multi_speller(ms, 0, primary, nullptr)) {
            if (primary != nullptr)
                rm_thread_speller(primary, primary->owner);
            return false;
        }
    }
    for (uint32_t i = 0; version == 2 && i < ms->nb_positions; i++) {
        int32_t tag = 0;
        if (!read_word(stream, &tag))
            return false;
        // Each position has one word here even without a secondary. The writer puts QV_NONE in
        // that case, and any word but the tag means that no thread speller follows.
        if (tag != MULTI_SPELLER_SECONDARY_TAG)
            continue;
        thread_speller *secondary = read_thread_speller(stream);
        if (secondary == nullptr)
            return false;
        take_shared_use(secondary->count);
        ms->secondary[i] = secondary;
    }
    for (uint32_t i = 0; i < ms->nb_positions; i++) {
        int32_t id = 0;
        if (!read_word(stream, &id))
            return false;
        ms->lang_ids[i] = static_cast<uint32_t>(id);
    }
    int32_t map_size = 0;
    if (!read_word(stream, &map_size))
        return false;
    if (map_size < 0) {
        MULTI_RAISE("Corrupt multi speller: %s.", "negative map size");
        return false;
    }
    if (map_size > 0) {
        // Checked before allocating, so that a damaged size cannot ask for a huge block: a map
        // size of 1000 needs 4000 more bytes in the stream. The 64-bit cast keeps the product from
        // overflowing.
        if (qv_check_remaining_bytes(stream, static_cast<uint64_t>(map_size) * 4, "multi speller") == 0)
            return false;
        ms->reverse_map = static_cast<uint32_t *>(qv_alloc(static_cast<uint64_t>(map_size) * sizeof(uint32_t)));
        if (ms->reverse_map == nullptr)
            return false;
        // Set only once the array exists, so a non-zero map_size never goes with a null
        // reverse_map.
        ms->map_size = static_cast<uint32_t>(map_size);
        for (int32_t i = 0; i < map_size; i++) {
            // With 3 positions the entries 0, 1 and 2 pass and 3 is refused; with no positions
            // only 0 passes.
            int32_t position = 0;
            if (!read_word(stream, &position))
                return false;
            // A map entry names a position (0 also for ids without one).
            if (position < 0 || (position > 0 && static_cast<uint32_t>(position) >= ms->nb_positions)) {
                MULTI_RAISE("Corrupt multi speller: %s.", "map entry past the positions");
                return false;
            }
            ms->reverse_map[i] = static_cast<uint32_t>(position);
        }
    }
    ms->tokenizer = universal_read_tokenizer_o(stream);
    if (ms->tokenizer == nullptr)
        return false;
    take_shared_use(ms->tokenizer->count);
    return true;
}

}   // namespace

// ---------------------------------------------------------------- configuration file

multi_speller *load_config_file_multi_speller(const char *path)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        CONFIG_RAISE(QV_ERR_ERROR, "Cannot open %s.", path);
        return nullptr;
    }
    multi_speller *ms = init_multi_speller();
    d_string *line = init_d_string(1024);
    if (ms == nullptr || line == nullptr || !reserve_positions_multi_speller(ms, MULTI_SPELLER_CONFIG_ROOM)) {
        free_d_string(line);
        free_multi_speller(ms);
        fclose(file);
        return nullptr;
    }
    const config_dirs dirs = dirs_of(path);
    bool ok = true;
    while (d_string_fgets(line, file) != 0) {
        const std::string_view text(get_buff_d_string(line), last_c_d_string(line));
        const size_t colon = text.find(':');
        // Blank lines and other lines without a colon are skipped silently, as are comments; the #
        // must be the very first character.
        if ((!text.empty() && text[0] == '#') || colon == std::string_view::npos)
            continue;
        // Only the first colon separates, so a value may contain its own: X:C:\sp\en.sp gives the
        // name X and the value C:\sp\en.sp.
        if (!load_config_line(ms, dirs, std::string(text.substr(0, colon)), text.substr(colon + 1)))
            ok = false;   // the other lines are still tried, but nothing is returned
    }
    free_d_string(line);
    fclose(file);
    if (!ok) {
        free_multi_speller(ms);
        return nullptr;
    }
    acquire_thread_multi_speller(ms, 1, 1);
    return ms;
}

// ---------------------------------------------------------------- stored form
// Layout: see speller_multi.h. Version 1 stores plain spellers for the primaries and no
// secondaries; it is read, never written.

int write_multi_speller(FILE *stream, const multi_speller *ms)
{
    if (QV_FAILED(stream != nullptr && ms != nullptr))
        return 0;
    // Refused up front because read_body needs both parts. A configuration lacking a LANGUAGEID or
    // TOKENIZER line can still load, so such a record can reach this point.
    if (ms->lid == nullptr || ms->tokenizer == nullptr) {
        MULTI_RAISE("A multi speller without a language identifier or tokenizer cannot be stored.");
        return 0;
    }
    // Value-initialised, so both its spellers are null, which is what read_primary recognises and
    // turns back into a null slot.
    const thread_speller empty{};   // the stored form of a keyed position's empty slot
    // Once a write fails, ok stops all later ones. The stream may then hold a partial record,
    // which the caller has to deal with.
    bool ok = qv_write_int32_t(stream, MULTI_SPELLER_TYPE) != 0 &&
              qv_write_int32_t(stream, MULTI_SPELLER_VERSION) != 0 &&
              qv_write_int32_t(stream, static_cast<int32_t>(ms->nb_positions)) != 0 &&
              write_language_id(stream, ms->lid) != 0;
    for (uint32_t i = 0; ok && i < ms->nb_positions; i++)
        ok = write_thread_speller(stream, ms->primary[i] != nullptr ? ms->primary[i] : &empty) != 0;
    for (uint32_t i = 0; ok && i < ms->nb_positions; i++) {
        if (ms->secondary[i] != nullptr)
            ok = qv_write_int32_t(stream, MULTI_SPELLER_SECONDARY_TAG) != 0 &&
                 write_thread_speller(stream, ms->secondary[i]) != 0;
        else
            ok = qv_write_int32_t(stream, static_cast<int32_t>(QV_NONE)) != 0;
    }
    for (uint32_t i = 0; ok && i < ms->nb_positions; i++)
        ok = qv_write_int32_t(stream, static_cast<int32_t>(ms->lang_ids[i])) != 0;
    ok = ok && qv_write_int32_t(stream, static_cast<int32_t>(ms->map_size)) != 0;
    for (uint32_t i = 0; ok && i < ms->map_size; i++)
        ok = qv_write_int32_t(stream, static_cast<int32_t>(ms->reverse_map[i])) != 0;
    ok = ok && write_tokenizer_o(ms->tokenizer, stream) != 0;
    return ok ? 1 : 0;
}

multi_speller *read_multi_speller(FILE *stream)
{
    if (QV_FAILED(stream != nullptr))
        return nullptr;
    int32_t type = 0;
    int32_t version = 0;
    // The type word is the caller's to have checked: it is read over, as it always was.
    if (!read_word(stream, &type) || !read_word(stream, &version))
        return nullptr;
    // Must come before read_body, which treats anything other than version 1 as holding thread
    // spellers.
    if (version != 1 && version != 2) {
        MULTI_RAISE("Unknown version: %d.", version);
        return nullptr;
    }
    multi_speller *ms = init_multi_speller();
    if (ms == nullptr)
        return nullptr;
    if (!read_body(stream, ms, version)) {
        free_multi_speller(ms);
        return nullptr;
    }
    return ms;
}

int save_multi_speller(const char *path, const multi_speller *ms)
{
    if (QV_FAILED(path != nullptr && ms != nullptr))
        return 0;
    FILE *file = fopen(path, "wb");
    if (file == nullptr) {
        MULTI_RAISE("Unable to open %s.", path);
        return 0;
    }
    // The file starts with the word 1 and the type, and write_multi_speller then writes the type
    // again before the version. load_multi_speller relies on this doubled type word.
    bool ok = qv_write_int32_t(file, 1) != 0 && qv_write_int32_t(file, MULTI_SPELLER_TYPE) != 0 &&
              write_multi_speller(file, ms) != 0;
    // The close comes first in the expression so that it happens even after a failed write. Its
    // own failure counts too, since buffered data may be written only then.
    ok = p_fclose(file) == 0 && ok;
    // A partial file is removed rather than left to be loaded later. Opening with wb has already
    // emptied any earlier file at this path.
    if (!ok)
        remove(path);
    return ok ? 1 : 0;
}

multi_speller *load_multi_speller(const char *path, int32_t thread_id)
{
    if (QV_FAILED(path != nullptr))
        return nullptr;
    FILE *file = fopen(path, "rb");
    if (file == nullptr) {
        MULTI_RAISE("Unable to open %s.", path);
        return nullptr;
    }
    int32_t first = 0;
    int32_t type = 0;
    multi_speller *ms = nullptr;
    // The first word is read but not compared; the second decides. The stream then stands at the
    // repeated type word, which read_multi_speller passes over.
    if (qv_try_read_int32_t(file, &first) == 0 || qv_try_read_int32_t(file, &type) == 0 || type != MULTI_SPELLER_TYPE)
        MULTI_RAISE("Incorrect file type for %s.", path);
    else
        ms = read_multi_speller(file);
    p_fclose(file);
    if (ms != nullptr)
        acquire_thread_multi_speller(ms, thread_id, 1);
    return ms;
}
