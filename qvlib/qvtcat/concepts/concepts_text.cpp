// concepts_text: the line and record forms of a result and the descriptor condition.
#include "qvtcat/concepts/concepts_text.h"

#include <cstring>

#include "qvstd/d_string.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_relations.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/concepts/concepts_tagged.h"

namespace {

// A blank is not in the set, so blanks in the text pass through append_clean unchanged: "a \tb"
// comes out with two blanks, its own and the one that replaces the tab.
bool is_line_break(char c)
{
    return c == '\t' || c == '\n' || c == '\r';
}

// Appends text cleaned as clean_string_concepts_result makes it.
void append_clean(d_string *out, const char *text)
{
    // True until a character has been kept, which is how a leading run is dropped. A trailing run
    // still leaves one blank: "\n\na\t\nb\n" becomes "a b ".
    bool at_start = true;
    while (*text != '\0') {
        if (is_line_break(*text)) {
            while (is_line_break(*text))
                text++;
            if (!at_start)
                d_string_add_char(out, ' ');
            continue;
        }
        d_string_add_char(out, *text++);
        at_start = false;
    }
}

}  // namespace

// text must not be out's own buffer, because out is emptied before text is read. A null text
// leaves out empty.
void clean_string_concepts_result(d_string *out, const char *text)
{
    clear_d_string(out);
    if (text != nullptr)
        append_clean(out, text);
}

int to_string_concepts_result(d_string *out, const concepts *extractor, concepts_engine *engine,
                              const concepts_result *result)
{
    if (QV_FAILED(out != nullptr && engine != nullptr && result != nullptr))
        return 0;
    dt_lent_ds text(engine->pool), name(engine->pool), arg_names(engine->pool), arg_values(engine->pool);
    // Both refusals come before out is cleared, so on 0 the caller still has its earlier content
    // in out.
    if (text.item == nullptr || name.item == nullptr || arg_names.item == nullptr || arg_values.item == nullptr)
        return 0;
    clear_d_string(out);
    const uint32_t n = nb_concepts_result(result);
    append_sprintf_d_string(out, "NB_RESULT=%d", static_cast<int>(n));
    for (uint32_t i = 0; i < n; i++) {
        uint32_t start = 0, end = 0;
        // text.item is refilled by each getter below, so each value has to be appended before the
        // next one is fetched.
        get_string_concepts_result(text.item, i, result);
        fast_strcat_d_string(out, "\nSTRING=");
        append_clean(out, get_buff_d_string(text.item));
        get_type_concepts_result(text.item, i, extractor, result);
        append_sprintf_d_string(out, "^TYPE=%s", get_buff_d_string(text.item));
        get_info_concepts_result(text.item, i, result);
        // Empty information is written as the word NULL, so the field is not left blank.
        append_sprintf_d_string(out, "^INFO=%s", last_c_d_string(text.item) == 0 ? "NULL" : get_buff_d_string(text.item));
        get_pos_concepts_result(&start, &end, i, result);
        const int is_relation = is_relation_concepts_result(i, extractor, engine, result) != 0 ? 1 : 0;
        append_sprintf_d_string(out, "^START=%d^END=%d^IS_RELATION=%d", static_cast<int>(start),
                                static_cast<int>(end), is_relation);
        if (is_relation == 0)
            continue;
        // Names and values come back as strings laid one after the other in two buffers, each
        // ended by a zero byte; the k-th name belongs to the k-th value.
        const uint32_t nb_values =
            get_relation_concepts_result(name.item, arg_names.item, arg_values.item, i, extractor, engine, result);
        append_sprintf_d_string(out, "^NB_ARGS=%d", static_cast<int>(nb_values));
        // The ends are taken from the recorded lengths: strlen would stop at the first zero byte,
        // which only ends the first string.
        const char *names_end = get_buff_d_string(arg_names.item) + last_c_d_string(arg_names.item);
        const char *values_end = get_buff_d_string(arg_values.item) + last_c_d_string(arg_values.item);
        const char *arg_name = get_buff_d_string(arg_names.item);
        const char *arg_value = get_buff_d_string(arg_values.item);
        // The walk stops at the end of the values even if nb_values is larger. When the names run
        // out first, the remaining values are written with an empty name, as "^=value".
        for (uint32_t k = 0; k < nb_values && arg_value < values_end; k++) {
            fast_strcat_d_string(out, "^");
            if (arg_name < names_end)
                append_clean(out, arg_name);
            fast_strcat_d_string(out, "=");
            append_clean(out, arg_value);
            if (arg_name < names_end)
                arg_name += strlen(arg_name) + 1;
            arg_value += strlen(arg_value) + 1;
        }
    }
    return 1;
}

int to_string_2_concepts_result(d_string *out, const concepts *extractor, const concepts_result *result,
                                dt_engine *scratch)
{
    if (QV_FAILED(out != nullptr && result != nullptr))
        return 0;
    dt_engine *own = scratch == nullptr ? init_dt_engine() : nullptr;
    dt_engine *pool = scratch != nullptr ? scratch : own;
    if (pool == nullptr)
        return 0;
    int done = 0;
    {
        // The inner block ends the lifetime of everything lent here before own is removed below;
        // the lent objects must not outlive their pool.
        dt_lent_hs groups(pool);
        dt_lent_ds key(pool), type(pool), info(pool);
        dt_lent_dl first(pool), last(pool), next(pool), counts(pool);
        if (groups.item != nullptr && key.item != nullptr && type.item != nullptr && info.item != nullptr &&
            first.item != nullptr && last.item != nullptr && next.item != nullptr && counts.item != nullptr) {
            // Only the hash needs clearing. The four tables may hold old numbers, because the loop
            // writes each slot before it reads it.
            clear_hash_string(groups.item);
            clear_d_string(out);
            const uint32_t n = nb_concepts_result(result);
            uint32_t nb_groups = 0;
            // A table refused growth would leave a chain pointing back into itself.
            bool linked = true;
            // Builds one chain of concept numbers per group in a single pass. For concepts whose
            // keys are A, B, A the tables end as first = 0, 1; last = 2, 1; counts = 2, 1; and
            // next = 2, QV_NONE, QV_NONE, so group 0 lists concepts 0 and 2.
            for (uint32_t i = 0; i < n && linked; i++) {
                get_type_concepts_result(type.item, i, extractor, result);
                get_info_concepts_result(info.item, i, result);
                sprintf_d_string(key.item, "%s|%s", get_buff_d_string(type.item), get_buff_d_string(info.item));
                uint32_t g = get_info_hash_string(get_buff_d_string(key.item), groups.item);
                // Each concept starts as the end of its chain. The value is stored as int32_t and
                // cast back to uint32_t when read, which gives QV_NONE again.
                linked = set_at_dl_tab(next.item, i, static_cast<int32_t>(QV_NONE)) != nullptr;
                if (g == QV_NONE) {
                    g = nb_groups++;
                    add_elt_hash_string(groups.item, get_buff_d_string(key.item), g);
                    linked = linked && set_at_dl_tab(first.item, g, static_cast<int32_t>(i)) != nullptr &&
                             set_at_dl_tab(counts.item, g, 0) != nullptr;
                } else {
                    // Needs no growth check: last[g] is an earlier concept, whose next slot was
                    // already set in its own pass.
                    set_at_dl_tab(next.item, static_cast<uint32_t>(get_at_dl_tab(last.item, g)), static_cast<int32_t>(i));
                }
                // last moves on only after the old last has been linked to i. The other way round,
                // i would point to itself and the printing loop would not end.
                linked = linked && set_at_dl_tab(last.item, g, static_cast<int32_t>(i)) != nullptr &&
                         set_at_dl_tab(counts.item, g, get_at_dl_tab(counts.item, g) + 1) != nullptr;
            }
            // With a broken chain no record is printed: out then holds just "END\n" and the return
            // value is 0.
            if (!linked)
                nb_groups = 0;
            for (uint32_t g = 0; g < nb_groups; g++) {
                auto i = static_cast<uint32_t>(get_at_dl_tab(first.item, g));
                get_type_concepts_result(type.item, i, extractor, result);
                get_info_concepts_result(info.item, i, result);
                append_sprintf_d_string(out, "RECORD: %d\n\tTYPE: %s\n\tINFO: %s\n\tNB_MATCHES: %d\n",
                                        static_cast<int>(g), get_buff_d_string(type.item),
                                        get_buff_d_string(info.item), get_at_dl_tab(counts.item, g));
                // Follows the chain in concept order, since concepts were appended to it by rising
                // number.
                for (; i != QV_NONE; i = static_cast<uint32_t>(get_at_dl_tab(next.item, i))) {
                    uint32_t start = 0, end = 0;
                    get_pos_concepts_result(&start, &end, i, result);
                    append_sprintf_d_string(out, "\tMATCH: %d-%d\n", static_cast<int>(start), static_cast<int>(end));
                }
            }
            fast_strcat_d_string(out, "END\n");
            done = linked ? 1 : 0;
        }
    }
    // A pool handed in by the caller stays the caller's; only the one made here is removed.
    if (own != nullptr)
        rm_dt_engine(own, 0);
    return done;
}
