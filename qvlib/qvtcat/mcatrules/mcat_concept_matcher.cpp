// The concept term matcher: its build from entry lines, the concept pass over a text and
// its stored record.
#include "qvtcat/mcatrules/mcat_concept_matcher.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/d_string.h"
#include "qvstd/d_string_io.h"
#include "qvstd/d_tabs.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/concepts/concepts_extract.h"
#include "qvtcat/concepts/concepts_file.h"
#include "qvtcat/concepts/concepts_result.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "qvtkzo/tokenizer_o.h"
#include "zade/hash_string.h"
#include "zade/hash_string_io.h"

namespace {

constexpr uint32_t kNameBuckets = 1237;
constexpr uint32_t kCategoriserRoom = 100;
constexpr const char *kRecordName = "concept matcher record";

// Lets a d_string sit in a unique_ptr, so the return paths below free it without a call of their
// own.
struct d_string_freer {
    void operator()(d_string *s) const { free_d_string(s); }
};
using d_string_ptr = std::unique_ptr<d_string, d_string_freer>;

bool corrupt()
{
    QV_RAISE(QV_ERR_ERROR, "Corrupt concept matcher record\n");
    return false;
}

// Reads the grouped "[name...],set" lines into a new matcher; null when the file cannot be
// opened or memory ran out. A plain reference to a name sorts after its qualified ones, so
// the last line of a name decides.
mcat_concept_matcher *read_grouped_entries(const char *path, int case_sensitive)
{
    FILE *in = fopen(path, "r");
    if (in == nullptr)
        return nullptr;
    // A failed allocation does not return at once: sound gathers the four results, so the file is
    // still closed and whatever was made is released at the end.
    mcat_concept_matcher *matcher = init_mcat_concept_matcher();
    d_string_ptr line(init_d_string(1024)), name(init_d_string(64)), qualifier(init_d_string(64));
    bool sound = matcher != nullptr && line != nullptr && name != nullptr && qualifier != nullptr;
    std::vector<int32_t> sets;
    try {
        while (sound && d_string_fgets(line.get(), in) == 1) {
            int32_t set = 0;
            if (parse_entry_mcat_concept_matcher(name.get(), qualifier.get(), &set, get_buff_d_string(line.get())) == 0)
                continue;
            const char *key = get_buff_d_string(name.get());
            uint32_t index = get_info_hash_string(key, matcher->names);
            // A name seen for the first time takes the next dense index; nb_names and sets grow
            // together, so an index from the hash table is a valid position in sets.
            if (index == QV_NONE) {
                index = matcher->nb_names;
                if (add_elt_hash_string(matcher->names, key, index) == HASH_STRING_ADD_FAILED) {
                    sound = false;
                    break;
                }
                matcher->nb_names++;
                sets.push_back(0);
            }
            // The set is stored plus one so that 0 can mean none. "[PERSON:x],3" stores 0 and a
            // following "[PERSON],4" replaces it with 5; a name met with qualifiers alone keeps 0
            // and is not reported by matching.
            sets[index] = last_c_d_string(qualifier.get()) == 0 ? set + 1 : 0;
        }
    } catch (const std::bad_alloc &) {
        // Growing sets can throw; catching it here lets the code below close the file and release
        // the matcher.
        sound = false;
    }
    fclose(in);
    if (sound && !sets.empty()) {
        // The vector's contents are copied to a qv_alloc block because the matcher releases
        // name_sets with qv_free. With no entries name_sets stays null and nb_names 0.
        matcher->name_sets = static_cast<int32_t *>(qv_alloc(sets.size() * sizeof(int32_t)));
        if (matcher->name_sets == nullptr)
            sound = false;
        else
            memcpy(matcher->name_sets, sets.data(), sets.size() * sizeof(int32_t));
    }
    if (!sound) {
        rm_mcat_concept_matcher(matcher, matcher != nullptr ? matcher->owner : 0);
        return nullptr;
    }
    matcher->case_sensitive = case_sensitive != 0 ? 1 : 0;
    return matcher;
}

}  // namespace

mcat_concept_matcher *init_mcat_concept_matcher()
{
    // Zeroed memory gives use count 0 and owner 0, which is why the failure path below can release
    // the half-built matcher with owner 0.
    auto *matcher = static_cast<mcat_concept_matcher *>(qv_alloc0(sizeof(mcat_concept_matcher)));
    if (matcher == nullptr)
        return nullptr;
    matcher->names = init_hash_string(kNameBuckets, 0);
    matcher->categorisers = init_dp_tab(kCategoriserRoom);
    if (matcher->names == nullptr || matcher->categorisers == nullptr) {
        rm_mcat_concept_matcher(matcher, 0);
        return nullptr;
    }
    return matcher;
}

void rm_mcat_concept_matcher(mcat_concept_matcher *matcher, int32_t owner)
{
    if (matcher == nullptr || matcher->owner != owner)
        return;
    if (matcher->use_count >= 2) {
        matcher->use_count--;
        return;
    }
    // The use held here is the extractor's, whoever owns the matcher.
    if (matcher->concept_extractor != nullptr && matcher->extractor_borrowed == 0)
        rm_concepts(matcher->concept_extractor, matcher->concept_extractor->owner);
    free_hash_string(matcher->names);
    qv_free(matcher->name_sets);
    if (matcher->tokenizer != nullptr && matcher->tokenizer->slots.rm != nullptr)
        matcher->tokenizer->slots.rm(matcher->tokenizer, owner);
    free_dp_tab(matcher->categorisers);   // its entries are not the matcher's
    qv_free(matcher);
}

// Cuts the line at its delimiters: "[PERSON:x],12" gives name PERSON, qualifier x and set 12, and
// "[PERSON],12" leaves the qualifier empty. Both strings are emptied first, so nothing of the
// previous line survives in them.
int parse_entry_mcat_concept_matcher(d_string *name, d_string *qualifier, int32_t *set, const char *line)
{
    if (name == nullptr || qualifier == nullptr || set == nullptr || line == nullptr)
        return 0;
    clear_d_string(name);
    clear_d_string(qualifier);
    if (line[0] != '[')
        return 0;
    const char *at = line + 1;
    // strcspn also stops at the terminating NUL, so a line with no closing bracket gets as far as
    // the test for "]," and is refused there.
    const size_t name_length = strcspn(at, ":]");
    if (memcpy_d_string(name, at, name_length) == 0)
        return 0;
    at += name_length;
    if (*at == ':') {
        at++;
        const size_t qualifier_length = strcspn(at, "]");
        if (memcpy_d_string(qualifier, at, qualifier_length) == 0)
            return 0;
        at += qualifier_length;
    }
    // at[1] is looked at only when at[0] is a bracket, which keeps the read inside a line that
    // ends early.
    if (at[0] != ']' || at[1] != ',')
        return 0;
    *set = static_cast<int32_t>(atol(at + 2));
    return 1;
}

mcat_concept_matcher *build_mcat_concept_matcher(const char *class_file, tokenizer_o *, const case_semantic *,
                                                 mcat_action_counters *counters, uint32_t, int case_sensitive,
                                                 FILE *all_concepts, int32_t field)
{
    if (class_file == nullptr)
        return nullptr;
    // Each step reads what the one before wrote: the class file is sorted, the sorted file
    // grouped, and the grouped file read into the matcher.
    const std::string sorted = std::string(class_file) + ".m1.tmp", grouped = std::string(class_file) + ".m2.tmp";
    // A grouped file left by an earlier build must not stand in for one this build failed to write.
    if (!sort_entry_lines_mcat_matcher(class_file, sorted.c_str()) ||
        build_action_sets_mcat_matcher(grouped.c_str(), counters, sorted.c_str(), all_concepts, field) == 0)
        return nullptr;
    return read_grouped_entries(grouped.c_str(), case_sensitive);
}

mcat_concept_matcher *build_global_mcat_concept_matcher(mcat_action_counters *global_counters,
                                                        const char *all_concepts_path, tokenizer_o *,
                                                        const case_semantic *, uint32_t, int32_t highest_field,
                                                        int case_sensitive)
{
    if (all_concepts_path == nullptr)
        return nullptr;
    const std::string sorted = std::string(all_concepts_path) + ".cl4.m1.tmp",
                      grouped = std::string(all_concepts_path) + ".cl4.m3.tmp";
    if (!sort_entry_lines_mcat_matcher(all_concepts_path, sorted.c_str()) ||
        build_global_action_sets_mcat_matcher(grouped.c_str(), sorted.c_str(), global_counters, highest_field) == 0)
        return nullptr;
    return read_grouped_entries(grouped.c_str(), case_sensitive);
}

// Runs the extractor over the text, then follows each found concept from type name to name index
// to action set, and reports those with a set. The engine supplies options, work room and result,
// so calls that share an engine must not overlap.
int32_t match_string_mcat_concept_matcher(dl_tab *spans, d_string *info, const char *text,
                                          const mcat_concept_matcher *matcher, mcat_engine *engine,
                                          int no_categoriser, const mcatrules_context *)
{
    // Emptied before the argument checks, so a call that returns 0 early leaves no sets of an
    // earlier text in info.
    if (info != nullptr)
        clear_d_string(info);
    if (spans == nullptr || info == nullptr || text == nullptr || matcher == nullptr || engine == nullptr ||
        matcher->concept_extractor == nullptr || engine->concept_result == nullptr)
        return 0;
    const concepts *extractor = matcher->concept_extractor;
    concepts_context *options = engine->concept_options;
    // The saved options are copied in once per extractor, not per text: a restore rebuilds
    // the option tables. Those of an extractor met before must not stay for one without.
    if (engine->concept_options_source != extractor->serial) {
        const concepts_context *source =
            extractor->saved_context != nullptr ? extractor->saved_context : engine->concept_defaults;
        restore_concepts_context(options, source);
        engine->concept_options_source = extractor->serial;
    }
    // The engine's options are this thread's, so the matcher's settings go in per call.
    set_match_type_concepts_context(options, 0);
    // These settings must follow the restore, which loads the options anew. The flag is turned
    // round: case_sensitive 1 sets case-insensitive to 0.
    set_case_insensitive_concepts_context(options, matcher->case_sensitive != 0 ? 0 : 1);
    set_sort_by_relevancy_concepts_context(options, 0);
    if (no_categoriser != 0)
        extract_concepts_ignore_mcat(engine->concept_result, text, extractor, options, engine->concept_engine);
    else
        extract_concepts(engine->concept_result, text, extractor, options, engine->concept_engine);
    const uint32_t found = nb_concepts_result(engine->concept_result);
    if (found == 0)
        return 0;
    d_string_ptr type(init_d_string(64));
    if (type == nullptr)
        return 0;
    int32_t reported = 0;
    for (uint32_t i = 0; i < found; i++) {
        if (get_type_concepts_result(type.get(), i, extractor, engine->concept_result) == 0)
            continue;
        const uint32_t index = get_info_hash_string(get_buff_d_string(type.get()), matcher->names);
        // Three ways to have no set: a name no entry mentions, an index beyond name_sets, and a
        // stored 0 for a name met with qualifiers alone. The range test must come before name_sets
        // is read.
        if (index == QV_NONE || index >= matcher->nb_names || matcher->name_sets[index] == 0)
            continue;
        uint32_t start = 0, end = 0;
        if (get_pos_concepts_result(&start, &end, i, engine->concept_result) == 0)
            continue;
        // With k concepts already reported, the next fills cells 2k and 2k + 1 of spans; skipped
        // concepts do not count, so they leave no gap. Stored values 5 and 13 append "4", NUL,
        // "12", NUL to info.
        if (set_at_dl_tab(spans, 2 * static_cast<uint32_t>(reported), static_cast<int32_t>(start)) == nullptr ||
            set_at_dl_tab(spans, 2 * static_cast<uint32_t>(reported) + 1, static_cast<int32_t>(end)) == nullptr ||
            fast_append_int_d_string(info, matcher->name_sets[index] - 1) == 0 || d_string_add_char(info, 0) == 0)
            break;
        // Counted after all four writes, so when one fails the number returned covers complete
        // entries.
        reported++;
    }
    return reported;
}

// Record order: type, version, extractor marker, the extractor if stored, names table, name count,
// one set value per name, case flag. read_mcat_concept_matcher takes them in the same order, so a
// change of layout here needs a matching one there.
int write_mcat_concept_matcher_real(FILE *file, const mcat_concept_matcher *matcher, int without_extractor)
{
    if (file == nullptr || matcher == nullptr || matcher->names == nullptr)
        return 0;
    qv_file_sink sink(file);
    sink.i32(MCAT_CONCEPT_MATCHER_TYPE);
    sink.i32(MCAT_CONCEPT_MATCHER_VERSION);
    if (without_extractor != 0 || matcher->concept_extractor == nullptr) {
        sink.i32(MCAT_CONCEPT_MATCHER_NO_EXTRACTOR);
    } else {
        sink.i32(1);
        // The extractor and the names table go to the same file through their own writers, so a
        // failure of the sink must stop the record here, before more is written after a gap.
        if (!sink.ok || write_concepts(file, matcher->concept_extractor) == 0)
            return 0;
    }
    if (!sink.ok || write_hash_string(file, matcher->names) == 0)
        return 0;
    sink.u32(matcher->nb_names);
    if (matcher->nb_names > 0)
        sink.words(matcher->name_sets, matcher->nb_names);
    sink.u32(matcher->case_sensitive);
    return sink.ok ? 1 : 0;
}

int write_mcat_concept_matcher(FILE *file, const mcat_concept_matcher *matcher)
{
    return write_mcat_concept_matcher_real(file, matcher, 0);
}

int write_mcat_concept_matcher_ignore_concepts(FILE *file, const mcat_concept_matcher *matcher)
{
    return write_mcat_concept_matcher_real(file, matcher, 1);
}

// Reads the record in the order the writer gives it, checking the name count before allocating by
// it. Once the matcher exists, errors leave through fail.
mcat_concept_matcher *read_mcat_concept_matcher(FILE *file)
{
    if (file == nullptr)
        return nullptr;
    int32_t type = 0, version = 0, marker = 0;
    {
        // This source ends with the block, before read_concepts and read_hash_string read from the
        // file themselves; a second one takes over after them.
        qv_file_source source(file);
        if (!source.need(8, kRecordName) || !source.i32(&type))
            return nullptr;
        if (type != MCAT_CONCEPT_MATCHER_TYPE) {
            QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
            return nullptr;
        }
        if (!source.i32(&version))
            return qv_check_remaining_count(0, 4, kRecordName), nullptr;
        if (version != 1 && version != 2) {
            QV_RAISE(QV_ERR_ERROR, "Unknown version");
            return nullptr;
        }
        if (!source.need(4, kRecordName) || !source.i32(&marker))
            return nullptr;
    }
    mcat_concept_matcher *matcher = init_mcat_concept_matcher();
    if (matcher == nullptr)
        return nullptr;
    // Releases the matcher with whatever has been attached so far; owner 0 matches because init_
    // leaves it 0 and nothing here sets it.
    auto fail = [&] {
        rm_mcat_concept_matcher(matcher, 0);
        return nullptr;
    };
    if (marker != MCAT_CONCEPT_MATCHER_NO_EXTRACTOR) {
        if (marker != 1) {
            corrupt();
            return fail();
        }
        matcher->concept_extractor = read_concepts(file);   // its one use is the matcher's
        if (matcher->concept_extractor == nullptr)
            return fail();
    }
    hash_string *names = read_hash_string(file);
    if (names == nullptr)
        return fail();
    free_hash_string(matcher->names);
    matcher->names = names;
    names->count++;
    qv_file_source source(file);
    uint32_t count = 0;
    if (!source.need(4, kRecordName) || !source.u32(&count))
        return fail();
    // Every name of the table has its set entry, and nothing else does.
    if (count != nb_elt_hash_string(names))
        return corrupt(), fail();
    // Computed in 64 bits, since count * 4 would wrap in 32 bits from 2^30 on. Three names need 16
    // bytes in version 2 and 12 in version 1, which has no case flag. Checking first keeps a wrong
    // count from driving the allocation.
    if (!source.need(uint64_t{count} * 4 + (version == 2 ? 4 : 0), kRecordName))
        return fail();
    if (count > 0) {
        matcher->name_sets = static_cast<int32_t *>(qv_alloc(uint64_t{count} * 4));
        if (matcher->name_sets == nullptr)
            return fail();
    }
    matcher->nb_names = count;
    // A stream that cannot tell its size passed the check above: each value must be there.
    bool whole = true;
    for (uint32_t i = 0; i < count && whole; i++)
        whole = source.i32(&matcher->name_sets[i]);
    // Stays 0 for version 1, so such a matcher ignores case.
    uint32_t case_flag = 0;
    if (whole && version == 2)
        whole = source.u32(&case_flag);
    if (!whole)
        return qv_check_remaining_count(0, 4, kRecordName), fail();
    matcher->case_sensitive = case_flag;
    // An entry is a set number plus 1, or 0 for none. A negative one would pass the non-zero test
    // in matching and be reported as a negative set.
    for (uint32_t i = 0; i < count; i++)
        if (matcher->name_sets[i] < 0)
            return corrupt(), fail();
    return matcher;
}
