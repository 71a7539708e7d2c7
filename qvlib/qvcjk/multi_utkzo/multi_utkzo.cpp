// The multi-language Unicode tokenizer table: its configuration reader, entries, look-ups
// and release.
#include "qvcjk/multi_utkzo/multi_utkzo.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "qvcjk/japanese/j_utkzo.h"
#include "qvcjk/korean/k_utkzo.h"
#include "qvcjk/u_tokenizer_file.h"
#include "qvcl/chmap.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/file_cookies.h"
#include "qvstd/gene.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtkzo/lingp_language.h"
#include "qvuni/u_tokenizer.h"
#include "zade/hash_long.h"
#include "zade/hash_string.h"

namespace {

// Keeps tokenizers in a slot array that two indexes point into, one by name and one by language
// number, so several names of a language can reach the same tokenizer. Loading goes line by line:
// a line is split into name and path, the file is loaded, and the result is handed to the table,
// which is made only when a line first yields something. The table owns what it has accepted, so a
// failed load releases it as a whole.
const char kModule[] = "qvcjk/multi_utkzo/multi_utkzo";
const char kChmapKey[] = "CHMAP:";

bool ends_name(char c)
{
    return c == 0 || c == ':' || c == ' ' || c == '\t';
}

bool ends_path(char c)
{
    return c == 0 || c == ',' || c == ' ' || c == '\t';
}

bool has_separator(const char *path)
{
    return std::strchr(path, '/') != nullptr || std::strchr(path, '\\') != nullptr;
}

// Sets the value of key in the index, replacing an earlier one.
void index_name(hash_string *names, const char *name, uint32_t slot)
{
    if (get_info_hash_string(name, names) != QV_NONE)
        chg_info_hash_string(names, name, slot);
    else
        add_elt_hash_string(names, name, slot);
}

void index_language(hash_long *languages, int32_t language, uint32_t slot)
{
    if (get_info_hash_long(language, languages) != QV_NONE)
        chg_info_hash_long(languages, language, slot);
    else
        add_elt_hash_long(languages, language, slot);
}

// Room for one more slot: the table doubles when full.
bool make_room(multi_utkzo *table)
{
    if (table->nb_tokenizers < table->room)
        return true;
    if (table->room > UINT32_MAX / 2)
        return false;
    const uint32_t room = table->room * 2;
    // The new array is obtained before the old one is touched, so a refused request leaves the
    // table as it was. With the first room of 100, the 101st entry leads here and the room becomes
    // 200.
    auto *grown = static_cast<u_tokenizer_o **>(qv_alloc0(sizeof(u_tokenizer_o *) * room));
    if (grown == nullptr)
        return false;   // memory error already raised
    std::memcpy(static_cast<void *>(grown), table->tokenizers, sizeof(u_tokenizer_o *) * table->nb_tokenizers);
    qv_free(table->tokenizers);
    table->tokenizers = grown;
    table->room = room;
    return true;
}

// A caller may add one tokenizer under several names: the table holds it once.
bool held_before(const multi_utkzo *table, uint32_t slot)
{
    // Compares pointers only, so it may look at slots whose tokenizer is already released. With
    // slots A, B, A, slot 2 finds A in slot 0 and the release loop passes over it.
    for (uint32_t earlier = 0; earlier < slot; earlier++)
        if (table->tokenizers[earlier] == table->tokenizers[slot])
            return true;
    return false;
}

}  // namespace

const char *skip_spaces_mcjk(const char *cursor)
{
    while (*cursor == ' ' || *cursor == '\t')
        cursor++;
    return cursor;
}

// ---------------------------------------------------------------- life cycle

multi_utkzo *init_multi_utkzo()
{
    void *memory = qv_alloc0(sizeof(multi_utkzo));
    if (memory == nullptr)
        return nullptr;
    auto *table = new (memory) multi_utkzo{};
    table->names = init_hash_string(MULTI_UTKZO_BUCKETS, 0);
    table->languages = init_hash_long(MULTI_UTKZO_BUCKETS);
    table->tokenizers = static_cast<u_tokenizer_o **>(qv_alloc0(sizeof(u_tokenizer_o *) * MULTI_UTKZO_ROOM));
    table->room = MULTI_UTKZO_ROOM;
    // The three parts are checked together because the release copes with a half-built table. The
    // count is still 0 and the table's own owner is passed, so the call goes through to the full
    // release.
    if (table->names == nullptr || table->languages == nullptr || table->tokenizers == nullptr) {
        rm_multi_utkzo(table, table->owner);
        return nullptr;
    }
    return table;
}

void rm_multi_utkzo(multi_utkzo *table, int32_t thread)
{
    if (table == nullptr || thread != table->owner)
        return;
    // Counts 0 and 1 both mean the last holder, as a new table starts at 0.
    if (table->count >= 2) {
        table->count--;
        return;
    }
    // The map goes with its own owner, not with thread, because set_threadid_mutkzo does not pass
    // a new owner on to it.
    if (table->map != nullptr)
        rm_chmap(table->map, table->map->top.owner);
    free_hash_string(table->names);
    free_hash_long(table->languages);
    // The array may be null when init_multi_utkzo could not get one. Otherwise it has to outlive
    // the loop, as held_before reads the earlier slots.
    for (uint32_t slot = 0; table->tokenizers != nullptr && slot < table->nb_tokenizers; slot++)
        if (!held_before(table, slot))
            rm_u_tokenizer_o(table->tokenizers[slot], thread);
    qv_free(table->tokenizers);
    qv_free(table);
}

void set_threadid_mutkzo(multi_utkzo *table, int32_t thread)
{
    if (table == nullptr)
        return;
    for (uint32_t slot = 0; slot < table->nb_tokenizers; slot++)
        set_threadid_u_tokenizer_o(table->tokenizers[slot], thread);
    table->owner = thread;
}

// ---------------------------------------------------------------- entries and look-ups

int add_key_data_multi_cjk(multi_utkzo *table, const char *name, u_tokenizer_o *tokenizer)
{
    // Room is made before the indexes change, so a refusal here leaves no name pointing at a slot
    // that was not filled.
    if (table == nullptr || name == nullptr || tokenizer == nullptr || !make_room(table))
        return 0;
    const uint32_t slot = table->nb_tokenizers;
    index_name(table->names, name, slot);
    const uint32_t language = language_str_to_id(name);
    if (language != LINGP_UNKNOWN_LANGUAGE)
        index_language(table->languages, static_cast<int32_t>(language), slot);
    // Fine grain is a switch of the Korean dictionary kind only.
    if (language == MULTI_UTKZO_KOREAN && tokenizer->type == static_cast<int32_t>(SPKMDIC_TOKENIZER_TAG))
        set_korean_fine_grain_u_tokenizer_o(tokenizer, 1);
    table->tokenizers[slot] = tokenizer;
    table->nb_tokenizers++;
    return 1;
}

u_tokenizer_o *get_utkzo_from_name_multi_utkzo(const multi_utkzo *table, const char *name)
{
    if (table == nullptr || name == nullptr)
        return nullptr;
    // The name index goes first, so an entry under the very name asked for wins over a later one
    // of the same language. If only "ko" was added, "KOREAN" misses here, gives the number 18 and
    // finds the same slot through the second index.
    uint32_t slot = get_info_hash_string(name, table->names);
    if (slot == QV_NONE) {
        const uint32_t language = language_str_to_id(name);
        if (language == LINGP_UNKNOWN_LANGUAGE)
            return nullptr;
        slot = get_info_hash_long(static_cast<int32_t>(language), table->languages);
    }
    return slot < table->nb_tokenizers ? table->tokenizers[slot] : nullptr;
}

chmap *get_chmap_multi_utkzo(const multi_utkzo *table)
{
    return table != nullptr ? table->map : nullptr;
}

// ---------------------------------------------------------------- loading

namespace {

// The table being loaded, made on the first line that gives it something.
multi_utkzo *table_of(multi_utkzo **table)
{
    // Lines that yield nothing do not come here, so a file of comments alone leaves the table
    // null.
    if (*table == nullptr)
        *table = init_multi_utkzo();
    return *table;
}

// One line (leading blanks skipped); false when it ends the loading.
bool load_line(multi_utkzo **table, const char *line, const char *config_path, std::string &name, d_string *path)
{
    // Tested before the general form, which would otherwise read CHMAP as a tokenizer's name. The
    // size less one leaves out the terminator, so six characters are compared and the colon must
    // follow directly.
    if (std::strncmp(line, kChmapKey, sizeof kChmapKey - 1) == 0) {
        chmap *map = load_chmap(skip_spaces_mcjk(line + sizeof kChmapKey - 1));
        if (map == nullptr || table_of(table) == nullptr) {
            if (map != nullptr)
                rm_chmap(map, map->top.owner);
            return false;
        }
        if ((*table)->map != nullptr)
            rm_chmap((*table)->map, (*table)->map->top.owner);
        (*table)->map = map;
        return true;
    }
    const char *cursor = line;
    while (!ends_name(*cursor))
        cursor++;
    name.assign(line, static_cast<size_t>(cursor - line));
    cursor = skip_spaces_mcjk(cursor);
    // For "ko : a.bin" the cursor now stands on the colon. For "my name: a.bin" it stands on the n
    // of name, because a blank ended the name, and the line is passed over without an error.
    if (*cursor != ':')
        return true;   // not an entry
    const char *start = skip_spaces_mcjk(cursor + 1);
    const char *end = start;
    while (!ends_path(*end))
        end++;
    const std::string written(start, static_cast<size_t>(end - start));
    // A plain file name sits beside a configuration named with its directory.
    const int made = has_separator(config_path) && !has_separator(written.c_str())
                         ? build_file_with_same_path(path, config_path, written.c_str())
                         : strcpy_d_string(path, written.c_str());
    if (made == 0)
        return false;
    u_tokenizer_o *tokenizer = load_u_tokenizer_o(get_buff_d_string(path));
    if (tokenizer == nullptr)
        return false;   // the loader's error already raised
    // Until the add returns 1 the tokenizer belongs to this function, so it is released here; the
    // table is left to the caller.
    if (table_of(table) == nullptr || add_key_data_multi_cjk(*table, name.c_str(), tokenizer) == 0) {
        rm_u_tokenizer_o(tokenizer, tokenizer->owner);
        return false;
    }
    return true;
}

}  // namespace

multi_utkzo *load_config_multi_utkzo(const char *path)
{
    FILE *in = path != nullptr ? fopen(path, "rb") : nullptr;
    if (in == nullptr) {
        pup_throw_exception_format(QV_ERR_ERROR, kModule, __LINE__, "load_config_multi_utkzo", "Unable to open %s.\n",
                                   path != nullptr ? path : "(null)");
        return nullptr;
    }
    multi_utkzo *table = nullptr;
    d_string *tokenizer_path = init_d_string(256);
    std::string name;
    bool ok = tokenizer_path != nullptr;
    line_reader lines(in);
    while (ok && lines.next()) {
        const char *line = lines.text();
        if (line[0] == '#')
            continue;
        ok = load_line(&table, skip_spaces_mcjk(line), path, name, tokenizer_path);
    }
    p_fclose(in);
    free_d_string(tokenizer_path);
    if (!ok) {
        if (table != nullptr)
            rm_multi_utkzo(table, table->owner);
        return nullptr;
    }
    // Done last so that every loaded tokenizer gets the owner; a null table passes through.
    set_threadid_mutkzo(table, 1);
    return table;
}
