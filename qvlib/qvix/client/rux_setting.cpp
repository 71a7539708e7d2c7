/*
 * Gathers the fields and tokenizer paths of a new index and prints the fields as lines of the
 * collection configuration. A name and its kind share one position in two parallel tables, and the
 * field count is what makes the pair visible, so it moves last. The writer walks the pairs in the
 * order they were added. Tokenizer paths are not part of that output: they are checked when set
 * and handed back through the getters.
 */
#include "qvix/client/rux_setting.h"

#include "qvix/client/ruxdoc.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_stat.h"

namespace {

// The line a kind writes before the field's "std" line; null for the kinds that write only
// that one, "" for kinds that write nothing.
const char *kind_line(int32_t kind)
{
    switch (kind) {
    case RUX_SETTING_AUTH:
        return "auth";
    case RUX_SETTING_AUTHTYPE:
        return "authtype";
    case RUX_SETTING_BOOLEAN:
        return "bol";
    case RUX_SETTING_DATE:
        return "date";
    case RUX_SETTING_URL:
        return "url";
    case RUX_SETTING_TEXT:
        return nullptr;
    case RUX_SETTING_INFO:
        return "info";
    case RUX_SETTING_INT:
        return "int";
    default:
        return "";
    }
}

int set_path(d_string *slot, const char *path)
{
    // Null needs its own test, since is_one_line_ruxdoc accepts it. The file has to exist at this
    // moment; a refused path is not stored, so an earlier one stays.
    if (path == nullptr || !is_one_line_ruxdoc(path) || qv_file_exists(path) != 1)
        return -1;
    return strcpy_d_string(slot, path) != 0 ? 0 : -1;
}

}  // namespace

rux_setting *init_rux_setting()
{
    // Zeroed memory keeps the members not yet created null when a partly built setting goes to
    // free_rux_setting.
    auto *setting = static_cast<rux_setting *>(qv_alloc0(sizeof(rux_setting)));
    if (setting == nullptr)
        return nullptr;
    setting->names = init_d_strings(10);
    setting->kinds = init_dl_tab(10);
    setting->tokenizer = init_d_string(100);
    setting->sent_tokenizer = init_d_string(100);
    if (setting->names == nullptr || setting->kinds == nullptr || setting->tokenizer == nullptr ||
        setting->sent_tokenizer == nullptr) {
        free_rux_setting(setting);
        return nullptr;
    }
    return setting;
}

void free_rux_setting(rux_setting *setting)
{
    if (setting == nullptr)
        return;
    rm_d_strings(setting->names, 0);
    free_dl_tab(setting->kinds);
    free_d_string(setting->tokenizer);
    free_d_string(setting->sent_tokenizer);
    qv_free(setting);
}

void clear_rux_setting(rux_setting *setting)
{
    clear_d_strings(setting->names);
    clear_dl_tab(setting->kinds);
    setting->nb_fields = 0;
    clear_d_string(setting->tokenizer);
    clear_d_string(setting->sent_tokenizer);
}

int add_field_rux_setting(rux_setting *setting, const char *name, int32_t kind)
{
    if (!is_field_name_ruxdoc(name))
        return 0;
    // The kind is written at position nb_fields, not appended: if adding the name then fails, the
    // count stays and the next field overwrites this kind.
    if (set_at_dl_tab(setting->kinds, setting->nb_fields, kind) == nullptr)
        return 0;
    if (d_strings_add_str(setting->names, name) == 0)
        return 0;
    setting->nb_fields++;
    return 1;
}

int set_tokenizer_rux_setting(rux_setting *setting, const char *path)
{
    return set_path(setting->tokenizer, path);
}

int set_sent_tokenizer_rux_setting(rux_setting *setting, const char *path)
{
    return set_path(setting->sent_tokenizer, path);
}

const char *get_tokenizer_rux_setting(const rux_setting *setting)
{
    return get_buff_d_string(setting->tokenizer);
}

const char *get_sent_tokenizer_rux_setting(const rux_setting *setting)
{
    return get_buff_d_string(setting->sent_tokenizer);
}

int fwrite_rux_setting(const rux_setting *setting, FILE *file)
{
    if (file == nullptr)
        return 1;
    bool ok = true;
    for (uint32_t i = 0; i < setting->nb_fields; i++) {
        const char *name = get_at_d_strings(nullptr, setting->names, i);
        const char *line = kind_line(get_at_dl_tab(setting->kinds, i));
        if (line != nullptr && *line == '\0')
            continue;
        // A date field called day gives date:day and then std:day:day; a text field gives the
        // second line alone.
        if (line != nullptr)
            ok = fprintf(file, "%s:%s\n", line, name) >= 0 && ok;
        ok = fprintf(file, "std:%s:%s\n", name, name) >= 0 && ok;
    }
    // Output is buffered, so a full disk may show only at the flush.
    return ok && fflush(file) == 0 && ferror(file) == 0 ? 1 : 0;
}
