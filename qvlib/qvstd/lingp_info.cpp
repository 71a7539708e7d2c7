// lingp_info: the settings record, its sources (environment and command line) in order of
// strength, and its display. Every value is copied: the record keeps nothing of argv or
// the environment.
#include "qvstd/lingp_info.h"

#include <cstdlib>
#include <cstring>

#include "qvmemd/mem.h"
#include "qvstd/pup_exception.h"

constexpr uint64_t LINGP_VALUE_CAPACITY = 100;
constexpr size_t LINGP_NAME_ROOM = 100;   // room beside the language in a variable name

// One row per setting, in record order.
struct lingp_source {
    const char *option;            // command-line option
    const char *variable;          // process-wide variable
    const char *language_pattern;  // per-language variable, %s the language; null for the language itself
    const char *display;           // display line
};

static const lingp_source kSources[LINGP_KEY_COUNT] = {
    {"-set_language", "LINGP_LANGUAGE", nullptr, "LANGUAGE: %s\n"},
    {"-set_mdic", "LINGP_MDIC", "LINGP_%s_MDIC", "MDIC: %s\n"},
    {"-set_wdic", "LINGP_WDIC", "LINGP_%s_WDIC", "WDIC: %s\n"},
    {"-set_stem", "LINGP_STEM", "LINGP_%s_STEM", "STEM: %s\n"},
    {"-set_lex_syntax", "LINGP_LEX_SYNTAX", "LINGP_%s_LEX_SYNTAX", "LEX_SYNTAX: %s\n"},
    {"-set_tkize_type", "LINGP_TKIZE_TYPE", "LINGP_%s_TKIZE_TYPE", "TKIZE_TYPE: %s\n"},
    {"-set_macro_dir", "LINGP_MACRO_DIR", "LINGP_%s_MACRO_DIR", "MACRO DIRECTORY: %s\n"},
    {"-set_otagger", "LINGP_OTAGGER", "LINGP_%s_OTAGGER", "OTAGGER: %s\n"},
    // These two process-wide variables carry no LINGP_ prefix.
    {"-set_case_semantic", "CASE_SEMANTIC", "LINGP_%s_CASE_SEMANTIC", "CASE SEMANTIC: %s\n"},
    {"-set_wtagger", "WTAGGER", "LINGP_%s_WTAGGER", "WTAGGER: %s\n"},
};

lingp_info *init_lingp_info()
{
    return static_cast<lingp_info *>(qv_alloc0(sizeof(lingp_info)));
}

void rm_lingp_info(lingp_info *record, int32_t owner)
{
    if (record == nullptr)
        return;
    if (record->count >= 2) {
        if (record->owner == owner)
            record->count--;
        return;
    }
    for (lingp_setting &setting : record->settings)
        free_d_string(setting.value);
    qv_free(record);
}

int set_lingp_info(lingp_info *record, lingp_key key, const char *text)
{
    if (QV_FAILED(record != nullptr) || QV_FAILED(key < LINGP_KEY_COUNT))
        return 0;
    if (text == nullptr)
        return 1;
    lingp_setting &setting = record->settings[key];
    if (setting.value == nullptr) {
        setting.value = init_d_string(LINGP_VALUE_CAPACITY);
        if (setting.value == nullptr)
            return 0;
    }
    if (strcpy_d_string(setting.value, text) == 0)
        return 0;
    setting.set = 1;
    return 1;
}

const char *get_lingp_info(const lingp_info *record, lingp_key key)
{
    if (QV_FAILED(record != nullptr) || QV_FAILED(key < LINGP_KEY_COUNT))
        return nullptr;
    const lingp_setting &setting = record->settings[key];
    return setting.set != 0 && setting.value != nullptr ? get_buff_d_string(setting.value) : nullptr;
}

// clang-format off
int set_language_lingp_info(lingp_info *r, const char *t) { return set_lingp_info(r, LINGP_KEY_LANGUAGE, t); }
int set_mdic_lingp_info(lingp_info *r, const char *t) { return set_lingp_info(r, LINGP_KEY_MDIC, t); }
int set_wdic_lingp_info(lingp_info *r, const char *t) { return set_lingp_info(r, LINGP_KEY_WDIC, t); }
int set_stem_lingp_info(lingp_info *r, const char *t) { return set_lingp_info(r, LINGP_KEY_STEM, t); }
int set_lex_syntax_lingp_info(lingp_info *r, const char *t) { return set_lingp_info(r, LINGP_KEY_LEX_SYNTAX, t); }
int set_tkize_type_lingp_info(lingp_info *r, const char *t) { return set_lingp_info(r, LINGP_KEY_TKIZE_TYPE, t); }
int set_macro_dir_lingp_info(lingp_info *r, const char *t) { return set_lingp_info(r, LINGP_KEY_MACRO_DIR, t); }
int set_otagger_lingp_info(lingp_info *r, const char *t) { return set_lingp_info(r, LINGP_KEY_OTAGGER, t); }
int set_case_semantic_lingp_info(lingp_info *r, const char *t) { return set_lingp_info(r, LINGP_KEY_CASE_SEMANTIC, t); }
int set_wtagger_lingp_info(lingp_info *r, const char *t) { return set_lingp_info(r, LINGP_KEY_WTAGGER, t); }

const char *get_language_lingp_info(const lingp_info *r) { return get_lingp_info(r, LINGP_KEY_LANGUAGE); }
const char *get_mdic_lingp_info(const lingp_info *r) { return get_lingp_info(r, LINGP_KEY_MDIC); }
const char *get_wdic_lingp_info(const lingp_info *r) { return get_lingp_info(r, LINGP_KEY_WDIC); }
const char *get_stem_lingp_info(const lingp_info *r) { return get_lingp_info(r, LINGP_KEY_STEM); }
const char *get_lex_syntax_lingp_info(const lingp_info *r) { return get_lingp_info(r, LINGP_KEY_LEX_SYNTAX); }
const char *get_tkize_type_lingp_info(const lingp_info *r) { return get_lingp_info(r, LINGP_KEY_TKIZE_TYPE); }
const char *get_macro_dir_lingp_info(const lingp_info *r) { return get_lingp_info(r, LINGP_KEY_MACRO_DIR); }
const char *get_otagger_lingp_info(const lingp_info *r) { return get_lingp_info(r, LINGP_KEY_OTAGGER); }
const char *get_case_semantic_lingp_info(const lingp_info *r) { return get_lingp_info(r, LINGP_KEY_CASE_SEMANTIC); }
const char *get_wtagger_lingp_info(const lingp_info *r) { return get_lingp_info(r, LINGP_KEY_WTAGGER); }
// clang-format on

int read_env_lingp_info(lingp_info *record)
{
    if (QV_FAILED(record != nullptr))
        return 0;
    int ok = 1;
    for (uint32_t key = LINGP_KEY_MDIC; key < LINGP_KEY_COUNT; key++)
        if (set_lingp_info(record, static_cast<lingp_key>(key), getenv(kSources[key].variable)) == 0)
            ok = 0;
    return ok;
}

int read_env_language_lingp_info(lingp_info *record)
{
    if (QV_FAILED(record != nullptr))
        return 0;
    const char *language = get_language_lingp_info(record);
    if (language == nullptr)
        return 1;
    const size_t room = strlen(language) + LINGP_NAME_ROOM;
    auto *name = static_cast<char *>(qv_alloc(room));
    if (name == nullptr)
        return 0;
    int ok = 1;
    for (uint32_t key = LINGP_KEY_MDIC; key < LINGP_KEY_COUNT; key++) {
        snprintf(name, room, kSources[key].language_pattern, language);
        if (set_lingp_info(record, static_cast<lingp_key>(key), getenv(name)) == 0)
            ok = 0;
    }
    qv_free(name);
    return ok;
}

// One pass over argv for the options of keys first..last: each takes the next argument.
// A value is examined in turn, so a value equal to an option name also acts as one. A
// final option without its value raises and ends the pass. False when a value could not
// be stored.
static bool scan_options(lingp_info *record, int argc, char **argv, uint32_t first, uint32_t last)
{
    for (int i = 1; i < argc; i++) {
        if (argv[i] == nullptr)
            continue;
        for (uint32_t key = first; key <= last; key++) {
            if (strcmp(argv[i], kSources[key].option) != 0)
                continue;
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                QV_RAISE(QV_ERR_ERROR, "%s takes an extra argument.", kSources[key].option);
                return true;
            }
            if (set_lingp_info(record, static_cast<lingp_key>(key), argv[i + 1]) == 0)
                return false;
            break;
        }
    }
    return true;
}

lingp_info *lingparg(int argc, char **argv)
{
    lingp_info *record = init_lingp_info();
    if (record == nullptr)
        return nullptr;
    if (argv == nullptr)
        argc = 0;
    // Weakest first, so each later source replaces what an earlier one set. A setting
    // that could not be stored fails the whole record rather than silently going unset.
    const bool ok = set_language_lingp_info(record, getenv(kSources[LINGP_KEY_LANGUAGE].variable)) &&
                    scan_options(record, argc, argv, LINGP_KEY_LANGUAGE, LINGP_KEY_LANGUAGE) &&
                    read_env_language_lingp_info(record) && read_env_lingp_info(record) &&
                    scan_options(record, argc, argv, LINGP_KEY_MDIC, LINGP_KEY_COUNT - 1);
    if (!ok) {
        rm_lingp_info(record, record->owner);
        return nullptr;
    }
    return record;
}

void display_lingp_info(FILE *stream, const lingp_info *record)
{
    if (QV_FAILED(stream != nullptr) || QV_FAILED(record != nullptr))
        return;
    fputs("LINGP_INFO:\n", stream);
    for (uint32_t key = 0; key < LINGP_KEY_COUNT; key++) {
        const char *value = get_lingp_info(record, static_cast<lingp_key>(key));
        if (value != nullptr)
            fprintf(stream, kSources[key].display, value);
    }
}
