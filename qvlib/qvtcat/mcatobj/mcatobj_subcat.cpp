// The sub-category generator: creation from its files, its record and file, and the
// proposal of an item's sub-categories by lookup or by the votes of its documents.
#include "qvtcat/mcatobj/mcatobj_subcat.h"

#include <cstring>
#include <string>
#include <vector>

#include "qvcl/clmatcher.h"
#include "qvmemd/mem.h"
#include "qvstd/binio.h"
#include "qvstd/byte_cursor.h"
#include "qvstd/common_options.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/file_closer.h"
#include "qvstd/line_reader.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/static_d_strings.h"
#include "qvtcat/doc_text/doc_text.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatobj/mcatobj_file.h"
#include "qvtcat/mcatobj/mcatobj_match.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvtcat/mcatrules/mcat_engine.h"
#include "zade/callback_heaps.h"
#include "zade/hash_string.h"
#include "zade/static_hash_string.h"
#include "zade/static_hash_string_io.h"

namespace {

// Builds, saves and runs a generator that proposes sub-category keys for listed items. For each
// item line, expand_categories_mcatobj first asks the known-items table; when that lists nothing,
// the item's documents are matched with the categoriser and vote for category names. Both ways end
// in proposal::take, which keeps only names found in the keys table and appends their values. A
// key's number is also its index in key_values and second_values, so the two text readers must
// number their lines in step. write_layout and read_layout must agree on field order and version
// tests.
constexpr const char kWhat[] = "sub-category generator";
constexpr uint32_t kDocumentBytes = 4096;   // only a document's start takes part in the vote
constexpr float kVoteFloor = 0.15f;         // a document's rows stop at the first vote below it
constexpr float kShareOfBest = 0.15f;       // beyond kFewest, votes below this share of the best stop
constexpr uint32_t kFewest = 30;
constexpr uint32_t kVoteBuckets = 251;

bool read_i32(FILE *file, int32_t *value)
{
    qv_file_source source(file);
    return source.need(4, kWhat) && source.i32(value);
}

FILE *open_or_raise(const char *path)
{
    FILE *file = path != nullptr ? fopen(path, "r") : nullptr;
    if (file == nullptr)
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.\n", path != nullptr ? path : "");
    return file;
}

// A frozen string table of the first count strings of v, with one use; an empty one for 0.
static_d_strings *frozen(const d_strings *v, uint32_t count)
{
    static_d_strings *table = count == 0 ? init_static_d_strings() : d_strings_to_static_d_strings(count, v);
    if (table != nullptr)
        table->count++;
    return table;
}

// Keys "first:key:value" numbered by accepted line, with their values.
bool read_key_file(FILE *in, mcatobj_subcat_generator *generator)
{
    // Both tables are built in growable form first and frozen once the file has been read to its
    // end.
    hash_string *keys = init_hash_string(1024, 0);
    d_strings *values = init_d_strings(1024);
    bool ok = keys != nullptr && values != nullptr;
    uint32_t number = 0;
    line_reader lines(in);
    while (ok && lines.next()) {
        char *first = strchr(lines.text(), ':');
        char *second = first != nullptr ? strchr(first + 1, ':') : nullptr;
        // A line with fewer than two colons is skipped and uses up no number, so numbers count
        // accepted lines and not file lines.
        if (second == nullptr)
            continue;
        *second = '\0';
        // The key lies between the first two colons and the value is all that follows, further
        // colons included: "x:k1:a:b" gives key "k1" and value "a:b". The part before the first
        // colon is not kept. The same number goes to both tables, which lets take() go from a key
        // straight to its value.
        ok = add_elt_hash_string(keys, first + 1, number) != HASH_STRING_ADD_FAILED &&
             set_at_d_strings(values, number, second + 1) != 0;
        number++;
    }
    // A read error also ends the loop, so ferror tells a cut-off file from a complete one; without
    // it a partial table would be frozen as if whole.
    if (ok && !ferror(in)) {
        generator->keys = hash_string_to_static_hash_string(keys);
        if (generator->keys != nullptr)
            generator->keys->count++;
        generator->key_values = frozen(values, number);
    }
    rm_hash_string(keys, 0);
    rm_d_strings(values, 0);
    // On failure one of the two tables may already be set; it belongs to the generator and goes
    // when the caller releases that.
    return generator->keys != nullptr && generator->key_values != nullptr;
}

// Numbers the non-empty lines from 0, without parsing them. The n-th non-empty line therefore
// belongs to the n-th accepted line of the key file, and an entry missing in the middle shifts all
// later ones.
bool read_second_values(FILE *in, mcatobj_subcat_generator *generator)
{
    d_strings *values = init_d_strings(1024);
    bool ok = values != nullptr;
    uint32_t number = 0;
    line_reader lines(in);
    while (ok && lines.next())
        if (lines.text()[0] != '\0')
            ok = set_at_d_strings(values, number++, lines.text()) != 0;
    if (ok && !ferror(in))
        generator->second_values = frozen(values, number);
    rm_d_strings(values, 0);
    return generator->second_values != nullptr;
}

// Writes type, version, categoriser and keys, then the parts that the version knows: known items
// from 2, key values from 3, second values from 4. Key values come before known items although
// they arrived in a later version. Parts the chosen version lacks are left out without an error.
bool write_layout(FILE *file, const mcatobj_subcat_generator *g, int32_t version)
{
    bool ok = qv_write_int32_t(file, MCATOBJ_SUBCAT_TYPE) && qv_write_int32_t(file, version) &&
              write_mcatobj(file, g->categoriser) && write_static_hash_string(file, g->keys);
    if (ok && version >= 3)
        ok = write_static_d_strings(file, g->key_values) != 0;
    if (ok && version >= 2)
        ok = g->known_items != nullptr
                 ? qv_write_int32_t(file, MCATOBJ_SUBCAT_KNOWN_TAG) && write_clmatcher(file, g->known_items)
                 : qv_write_int32_t(file, MCATOBJ_SUBCAT_ABSENT) != 0;
    if (ok && version >= 4) {
        ok = qv_write_int32_t(file, g->second_values != nullptr ? 1 : 0) != 0;
        if (ok && g->second_values != nullptr)
            ok = write_static_d_strings(file, g->second_values) != 0;
    }
    return ok;
}

// Reads the parts in the order of write_layout, starting after the type and version. Each part
// gets its use as soon as it is read, and on failure the parts read so far stay in g for the
// caller to release.
bool read_layout(FILE *file, mcatobj_subcat_generator *g, int32_t version)
{
    if ((g->categoriser = read_mcatobj(file)) == nullptr)
        return false;
    g->categoriser->count++;
    if ((g->keys = read_static_hash_string(file)) == nullptr)
        return false;
    g->keys->count++;
    if (version >= 3) {
        if ((g->key_values = read_static_d_strings(file)) == nullptr)
            return false;
        g->key_values->count++;
    }
    int32_t tag = 0;
    if (version >= 2) {
        if (!read_i32(file, &tag))
            return false;
        // Any tag other than the absent one means that a table follows; its exact value is not
        // checked.
        if (tag != MCATOBJ_SUBCAT_ABSENT) {
            if ((g->known_items = read_clmatcher(file)) == nullptr)
                return false;
            inc_refcount_clmatcher(g->known_items);
        }
    }
    if (version >= 4) {
        if (!read_i32(file, &tag))
            return false;
        if (tag != 0) {
            if ((g->second_values = read_static_d_strings(file)) == nullptr)
                return false;
            g->second_values->count++;
        }
    }
    return true;
}

// The text after the last '/', else after the last '\', else the whole name.
const char *base_name(const std::string &name)
{
    // A '\' counts only in a name without any '/': "a\b.txt" gives "b.txt", but "d/a\b.txt" gives
    // "a\b.txt". The result points into name and lasts only while name is unchanged.
    size_t at = name.rfind('/');
    if (at == std::string::npos)
        at = name.rfind('\\');
    return name.c_str() + (at == std::string::npos ? 0 : at + 1);
}

// The records of one call: its own options, engine, input and result, and the votes of
// the item being proposed.
struct proposal {
    // The members below are initialised in the order they are declared, and any of the allocations
    // may give null, so ready() has to be asked before the proposal is used.
    const mcatobj_subcat_generator *generator;
    mcatobj_context *context = init_mcatobj_context();
    mcatobj_engine *engine = init_mcatobj_engine();
    mcatobj_input *input = init_mcatobj_input();
    mcatobj_result *result = init_mcatobj_result();
    d_string *text = init_d_string(kDocumentBytes);
    d_string *raw = init_d_string(kDocumentBytes);
    d_string *value = init_d_string(64);
    hash_string *vote_numbers = init_hash_string(kVoteBuckets, 0);
    std::vector<mcatobj_ranked_row> votes;   // (vote, vote number)
    std::vector<std::string> names;          // by vote number; keeps its room between items
    std::string keys, values, seconds;       // the item's '$'-ended lists
    uint32_t taken = 0;

    explicit proposal(const mcatobj_subcat_generator *g) : generator(g)
    {
        // A non-zero mode set here takes the place of the rule set's own, and it is what has
        // match_mcatobj report weighted rows by decreasing relevancy. vote_document relies on that
        // order when it takes row 0 as the top.
        if (context != nullptr)
            set_compute_weight_mcatobj_context(context, 2);
    }
    ~proposal()
    {
        rm_mcatobj_context(context, 0);
        rm_mcatobj_engine(engine, 0);
        rm_mcatobj_input(input, 0);
        rm_mcatobj_result(result, 0);
        free_d_string(text);
        free_d_string(raw);
        free_d_string(value);
        rm_hash_string(vote_numbers, 0);
    }
    // The record owns its pointers and releases them in the destructor, so a copy would release
    // them twice.
    proposal(const proposal &) = delete;
    proposal &operator=(const proposal &) = delete;

    bool ready() const
    {
        return context != nullptr && engine != nullptr && engine->rules_engine != nullptr && input != nullptr &&
               result != nullptr && text != nullptr && raw != nullptr && value != nullptr && vote_numbers != nullptr;
    }

    // Empties the lists and the count for a new item. The vote tables are not touched here; vote()
    // resets them itself, as an item found by look_up has no need of them.
    void start_item()
    {
        keys.clear();
        values.clear();
        seconds.clear();
        taken = 0;
    }

    // Appends the key with its value (and second value when asked); false for a name that
    // is not a key.
    bool take(const char *name, bool with_second)
    {
        const uint32_t number = get_info_static_hash_string(name, generator->keys);
        if (number == QV_NONE)
            return false;
        // Each list gets one '$'-ended entry per key, so entries at the same place belong
        // together. Keys k1 and k2 where only k1 has a value "a" give "k1$k2$" and "a$$".
        keys.append(name).push_back('$');
        const char *v = nullptr;
        // With a separate value table the key's number is the index. Without one, as after reading
        // a version 1 or 2 file, the value comes from the keys table itself.
        if (generator->key_values != nullptr)
            v = get_at_static_d_strings(number, generator->key_values);
        else if (get_string_static_hash_string(value, name, generator->keys) != QV_NONE)
            v = get_buff_d_string(value);
        values.append(v != nullptr ? v : "").push_back('$');
        if (with_second && generator->second_values != nullptr) {
            const char *s = get_at_static_d_strings(number, generator->second_values);
            seconds.append(s != nullptr ? s : "").push_back('$');
        }
        taken++;
        return true;
    }

    // The keys the known-items table lists for the base name; false when it lists none.
    bool look_up(const char *base)
    {
        if (generator->known_items == nullptr)
            return false;
        // The listed keys come back in value as one tab-separated text, split into parts.
        const uint32_t parts = get_info_lookup_clmatcher(value, base, generator->known_items, '\t');
        if (parts == 0)
            return false;
        // The pieces now end in NULs; copied out, since take() reuses the string.
        const std::string pieces(get_buff_d_string(value), last_c_d_string(value));
        // Walks the pieces by their NULs: for "ab", NUL, "cd", NUL it takes "ab" at 0 and "cd" at
        // 3, and stops at 6, the end. Pieces that are not keys are dropped by take(), and the item
        // still counts as looked up even if none remains.
        for (size_t at = 0; at < pieces.size();) {
            take(pieces.c_str() + at, false);
            const size_t end = pieces.find('\0', at);
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return true;
    }

    // Adds one document's votes; a document that cannot be read or matched adds none.
    void vote_document(const char *path)
    {
        if (get_file_text_and_convert(text, path, nullptr, get_nxml_engine_mcatobj_engine(engine), nullptr, nullptr,
                                      nullptr, 0, raw) < DOC_TEXT_CONVERTED)
            return;
        // Cuts a longer text to its first 4096 bytes. The NUL and the length are set together so
        // that both views of the string agree.
        if (last_c_d_string(text) > kDocumentBytes) {
            text->buff[kDocumentBytes] = '\0';
            text->length = kDocumentBytes;
        }
        set_type_mcatobj_input(input, "txt");
        set_string_mcatobj_input(input, get_buff_d_string(text));
        clear_mcatobj_result(result);
        const int32_t rows = match_mcatobj(result, input, generator->categoriser, context, engine);
        if (rows <= 0)
            return;
        const float top = get_external_relevancy_mcatobj_result(0, result);
        // Shares of a top at or below zero mean nothing (and 0 would divide by zero).
        if (!(top > 0.0f))
            return;
        for (int32_t i = 0; i < rows; i++) {
            const char *name = get_external_stringid_mcatobj_result(i, result);
            if (name == nullptr)
                continue;
            // A category gets its number at its first appearance in any of the item's documents
            // and keeps it, so votes from several documents add up in one place.
            uint32_t number = get_info_hash_string(name, vote_numbers);
            if (number == QV_NONE) {
                number = static_cast<uint32_t>(votes.size());
                if (add_elt_hash_string(vote_numbers, name, number) == HASH_STRING_ADD_FAILED)
                    return;
                votes.push_back(mcatobj_ranked_row{0.0f, static_cast<int32_t>(number)});
                // names may still hold strings from an earlier item; those slots are assigned
                // again instead of growing the vector.
                if (names.size() <= number)
                    names.emplace_back();
                names[number].assign(name);
            }
            // A row's vote is its share of the document's best, added to what the category already
            // has. With a top of 0.8, a row of 0.2 adds 0.25. A row of 0.1 adds 0.125: for a new
            // category that is under 0.15 and ends the document, while one already at 0.5 goes to
            // 0.625 and the loop continues.
            const float vote = votes[number].relevancy + get_external_relevancy_mcatobj_result(i, result) / top;
            // The sum that failed the floor is not stored. A category first seen in this row stays
            // in votes with 0.0.
            if (vote < kVoteFloor)
                break;
            votes[number].relevancy = vote;
        }
    }

    // Votes of every non-empty document name of the '*'-separated list, then the keys of
    // the best-voted categories.
    void vote(const char *documents)
    {
        // Numbers restart at 0 for each item, so the hash table and votes have to be emptied
        // together.
        clear_hash_string(vote_numbers);
        votes.clear();
        std::string path;
        // In "a*b**c" the paths are "a", "b", an empty one that is skipped, and "c". Setting at to
        // the '*' lets the loop's own step move past it, and a name without a following '*' is the
        // last.
        for (const char *at = documents;; at++) {
            const char *end = strchr(at, '*');
            path.assign(at, end != nullptr ? static_cast<size_t>(end - at) : strlen(at));
            if (!path.empty())
                vote_document(path.c_str());
            if (end == nullptr)
                break;
            at = end;
        }
        // Vote numbers equal indexes until the sort; afterwards each pair names its own.
        hsort(votes.data(), static_cast<uint32_t>(votes.size()), sizeof(mcatobj_ranked_row), compare_by_vote_weight,
              engine->rules_engine->record_sort_heap);
        for (const mcatobj_ranked_row &pair : votes) {
            // Until 30 keys are taken the share does not matter. After that, with a best vote of
            // 4.0, the first vote below 0.6 ends the list. Names that are not keys do not raise
            // taken, so they do not use up the 30.
            if (taken >= kFewest && pair.relevancy < kShareOfBest * votes[0].relevancy)
                break;
            take(names[static_cast<size_t>(pair.row)].c_str(), true);
        }
    }
};

// A null table means that the caller does not want this list, and the others are still filled.
void store(d_strings *v, uint32_t index, const std::string &text)
{
    if (v != nullptr)
        set_at_d_strings(v, index, text.c_str());
}

}  // namespace

// Starts zeroed: owner tag 0, no uses counted and every part null, so a partly built generator can
// be told from a finished one by its null parts.
mcatobj_subcat_generator *init_mcatobj_subcat_generator()
{
    return static_cast<mcatobj_subcat_generator *>(qv_alloc0(sizeof(mcatobj_subcat_generator)));
}

void rm_mcatobj_subcat_generator(mcatobj_subcat_generator *generator, int32_t owner)
{
    if (generator == nullptr || generator->owner != owner)
        return;
    // Counts 0 and 1 both mean that the last holder is letting go, so a fresh generator that
    // nobody has counted can be released directly.
    if (generator->count >= 2) {
        generator->count--;
        return;
    }
    // The parts are released under the caller's tag, which at this point equals the generator's
    // own.
    rm_mcatobj(generator->categoriser, owner);
    rm_static_hash_string(generator->keys, owner);
    rm_static_d_strings(generator->key_values, owner);
    rm_clmatcher(generator->known_items, owner);
    rm_static_d_strings(generator->second_values, owner);
    qv_free(generator);
}

mcatobj_subcat_generator *create_mcatobj_subcat_generator(const char *key_file, const char *categoriser_file,
                                                          const char *known_items_file,
                                                          const char *second_values_file)
{
    // Both text files are opened before the generator exists, so a missing file needs no clean-up
    // beyond the file_ptr.
    file_ptr keys(open_or_raise(key_file));
    if (keys == nullptr)
        return nullptr;
    file_ptr seconds;
    if (second_values_file != nullptr && (seconds.reset(open_or_raise(second_values_file)), seconds == nullptr))
        return nullptr;
    mcatobj_subcat_generator *g = init_mcatobj_subcat_generator();
    if (g == nullptr)
        return nullptr;
    bool ok = read_key_file(keys.get(), g) && (seconds == nullptr || read_second_values(seconds.get(), g));
    // The generator takes its own use of the categoriser, given back when the generator is
    // released.
    if (ok && (g->categoriser = load_mcatobj(categoriser_file)) != nullptr)
        g->categoriser->count++;
    ok = ok && g->categoriser != nullptr;
    if (ok && known_items_file != nullptr) {
        g->known_items = load_clmatcher(known_items_file);
        inc_refcount_clmatcher(g->known_items);
        ok = g->known_items != nullptr;
    }
    // One release serves every failure above, whichever parts were already set.
    if (!ok) {
        rm_mcatobj_subcat_generator(g, 0);
        return nullptr;
    }
    return g;
}

// Tests run from the newest date down, so the first one met decides. A date of 0 selects version
// 4, and a date before all the thresholds selects version 1.
int32_t version_for_date_mcatobj_subcat_generator(int32_t date)
{
    if (date == 0 || date >= 20120119)
        return 4;
    if (date >= 20090512)
        return 3;
    if (date >= 20031104)
        return 2;
    return 1;
}

int write_version_mcatobj_subcat_generator(FILE *file, const mcatobj_subcat_generator *generator,
                                           int32_t version)
{
    if (file == nullptr || version < 1 || version > MCATOBJ_SUBCAT_VERSION)
        return 0;
    // Second values are accepted only together with key values. This keeps the lowering to version
    // 2 below from dropping second values, since a generator without key values has none.
    if (generator == nullptr || generator->categoriser == nullptr || generator->keys == nullptr ||
        (generator->second_values != nullptr && generator->key_values == nullptr)) {
        QV_RAISE(QV_ERR_ERROR, "Incomplete sub-category generator cannot be written\n");
        return 0;
    }
    // Without key values the values live in the keys table, which versions 1 and 2 keep.
    if (generator->key_values == nullptr && version > 2)
        version = 2;
    return write_layout(file, generator, version) ? 1 : 0;
}

int write_mcatobj_subcat_generator(FILE *file, const mcatobj_subcat_generator *generator)
{
    return write_version_mcatobj_subcat_generator(
        file, generator, version_for_date_mcatobj_subcat_generator(get_qv_write_time_stamp()));
}

// Expects the file at the generator's own type number, followed by the version. Both are checked
// before the generator is made, and a layout that breaks off releases what was read and gives
// null.
mcatobj_subcat_generator *read_mcatobj_subcat_generator(FILE *file)
{
    int32_t type = 0, version = 0;
    if (file == nullptr || !read_i32(file, &type))
        return nullptr;
    if (type != MCATOBJ_SUBCAT_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Incorrect file type");
        return nullptr;
    }
    if (!read_i32(file, &version))
        return nullptr;
    if (version < 1 || version > MCATOBJ_SUBCAT_VERSION) {
        QV_RAISE(QV_ERR_ERROR, "Unknown version");
        return nullptr;
    }
    mcatobj_subcat_generator *g = init_mcatobj_subcat_generator();
    if (g != nullptr && !read_layout(file, g, version)) {
        rm_mcatobj_subcat_generator(g, 0);
        return nullptr;
    }
    return g;
}

mcatobj_subcat_generator *load_mcatobj_subcat_generator(const char *path)
{
    file_ptr file(path != nullptr ? fopen(path, "rb") : nullptr);
    if (file == nullptr) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open %s.", path != nullptr ? path : "");
        return nullptr;
    }
    // The type stands twice in a saved file: once in the header written by write_file_type and
    // once at the start of the generator's record. This check consumes the header, and the read
    // below then checks the record's own.
    if (read_file_type(file.get(), nullptr) != MCATOBJ_SUBCAT_TYPE) {
        QV_RAISE(QV_ERR_ERROR, "Unknown file type in %s.", path);
        return nullptr;
    }
    return read_mcatobj_subcat_generator(file.get());
}

int save_mcatobj_subcat_generator(const char *path, const mcatobj_subcat_generator *generator)
{
    FILE *file = path != nullptr ? fopen(path, "wb") : nullptr;
    if (file == nullptr)
        return 0;
    int ok = write_file_type(file, 1, MCATOBJ_SUBCAT_TYPE) && write_mcatobj_subcat_generator(file, generator);
    // Buffered bytes may reach the disk only at the close, so a failing fclose turns a successful
    // write into 0.
    if (fclose(file) != 0)
        ok = 0;
    return ok;
}

const static_hash_string *get_rules_mcatobj_subcat_generator(const mcatobj_subcat_generator *generator)
{
    return generator != nullptr ? generator->keys : nullptr;
}

// Reads lines of the form "item*...:doc1*doc2" and writes one entry per proposed item at the same
// index in each output. For "d/a.txt*x:1.txt*2.txt" the name is "d/a.txt", the lookup uses
// "a.txt", and the documents are "1.txt" and "2.txt". Gives the number of items written.
int32_t expand_categories_mcatobj(const char *list_file, d_strings *item_names, dl_tab *counts, d_strings *key_lists,
                                  d_strings *value_lists, d_strings *second_value_lists,
                                  const mcatobj_subcat_generator *generator)
{
    if (generator == nullptr)
        return 0;
    file_ptr list(open_or_raise(list_file));
    if (list == nullptr)
        return 0;
    // One proposal serves the whole list, so its engine, buffers and vote tables are reused from
    // item to item.
    proposal p(generator);
    if (!p.ready())
        return 0;
    uint32_t produced = 0;
    std::string name;
    line_reader lines(list.get());
    while (lines.next()) {
        const char *star = strchr(lines.text(), '*');
        if (star == nullptr)
            continue;
        name.assign(lines.text(), static_cast<size_t>(star - lines.text()));
        p.start_item();
        if (!p.look_up(base_name(name))) {
            const char *colon = strchr(star + 1, ':');
            // The colon matters only when the lookup found nothing. A line skipped here or for
            // want of a '*' does not advance produced, so output indexes follow the proposed items
            // and not the lines.
            if (colon == nullptr)
                continue;
            p.vote(colon + 1);
        }
        // An item is written even when no key was taken, with a count of 0 and empty lists. The
        // second values are also empty for items answered by the lookup, which does not ask for
        // them.
        store(item_names, produced, name);
        if (counts != nullptr)
            set_at_dl_tab(counts, produced, static_cast<int32_t>(p.taken));
        store(key_lists, produced, p.keys);
        store(value_lists, produced, p.values);
        store(second_value_lists, produced, p.seconds);
        produced++;
    }
    return static_cast<int32_t>(produced);
}

// Works on the vote pairs because their relevancy is the leading float; a larger vote gives -1 and
// so sorts first.
int compare_by_vote_weight(const void *a, const void *b)
{
    return compare_by_first(a, b);
}
