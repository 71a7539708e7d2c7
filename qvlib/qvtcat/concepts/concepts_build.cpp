// The extractor build: the concept configuration is parsed, rewritten as a pattern-data
// configuration whose pattern k is concept k, compiled by the pattern-data builder, and
// completed with the hierarchy, categorisers, user dictionaries and metadata.
#include "qvtcat/concepts/concepts_build.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "qvcl/classifier.h"
#include "qvcl/clmatcher.h"
#include "qvstd/d_string.h"
#include "qvstd/d_strings.h"
#include "qvstd/dl_tab.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvstd/staged_file.h"
#include "qvstd/temp_files.h"
#include "qvtcat/concepts/concepts.h"
#include "qvtcat/concepts/concepts_build_tree.h"
#include "qvtcat/concepts/concepts_config.h"
#include "qvtcat/concepts/concepts_metadata.h"
#include "qvtcat/mcatobj/mcatobj.h"
#include "qvtcat/mcatrules/mcat_rule_set.h"
#include "qvtcat/tdir/tdir_tree.h"
#include "qvtcat/tx/tx_build.h"
#include "qvtcat/tx/tx_combine.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_match.h"
#include "zade/hash_string.h"

namespace {

// Turns a concept configuration file into a finished extractor, which is handed to the caller. The
// parsed info_concepts feeds each stage: a header and one block per concept go to a staged text
// file, the pattern-data builder compiles that file, and the result is hung on the extractor. The
// number k given to a block is also the concept id used in the name tables, so the writing loop
// does both in one pass. Holders own the half-built objects, so a plain return of null cleans up.
// The full build and the older one share the writers and helpers but keep separate main sequences.
const char kStepParsed[] = "Parsed intermediate configuration file (step 4 of 9).\n";
const char kStepConfig[] = "Built second intermediate configuration file (step 5 of 9).\n";
const char kStepMatcher[] = "Built internal concept matcher (step 6 of 9).\n";
const char kUnknownKind[] = "Unknown concept type.";

// Block words of the pattern-data configuration, by kind code.
const char *const kKindWords[] = {nullptr, "MATCHER", "GRAMMAR", "CLASSIFIER", "NORMALIZER",
                                  "REGEX", "ICLASSIFIER", "IREGEX"};

// Guards the lookup in kKindWords, whose entry 0 is null and whose last index is 7.
// write_block_concepts indexes that table without a test, so a caller must pass this check first.
bool known_kind(int32_t kind)
{
    return kind >= TX_PATTERN_MATCHER && kind <= TX_PATTERN_IREGEX;
}

// Turns an absent string into an empty one, so that %s is not handed null and a test of the first
// character covers both absent and empty paths.
const char *text_of(const d_string *s)
{
    return s != nullptr ? get_buff_d_string(s) : "";
}

// The result points into name and lives only as long as it does. "Top/City" gives "City", a name
// without a slash gives itself, and one that ends in a slash gives an empty text.
const char *short_name_of(const char *name)
{
    const char *slash = strrchr(name, '/');
    return slash != nullptr ? slash + 1 : name;
}

// True when the caller asked to stop after this message.
bool report_step(concepts_build_progress progress, const int32_t *stop, const char *message)
{
    // Without a callback the stop flag is not read at all, so a build run with no progress
    // function goes through to its end.
    if (progress == nullptr)
        return false;
    progress(message);
    // Read after the call, so the callback itself may set the flag and have it take effect at this
    // step.
    return stop != nullptr && *stop != 0;
}

// Frees the parsed configuration on every return. The extractor takes its own use of the hashes it
// shares, so this release does not pull them away.
struct info_holder {
    info_concepts *info;
    ~info_holder() { free_info_concepts(info); }
};

// Owns the extractor until release, so that each early return in the builds discards whatever has
// been attached to it so far.
struct extractor_holder {
    concepts *extractor;
    ~extractor_holder() { rm_concepts(extractor, 0); }
    // Hands ownership to the caller. The member must be cleared, or the destructor would remove
    // the very extractor being returned.
    concepts *release()
    {
        concepts *out = extractor;
        extractor = nullptr;
        return out;
    }
};

// The tree is scratch for the build only. What the extractor keeps is written into its own fields
// by finish_concepts_tree.
struct tree_holder {
    concepts_tree *tree;
    ~tree_holder() { free_concepts_tree(tree); }
};

// The generated configuration is staged beside "<prefix>.config" and renamed over whatever
// that name holds (a link there is replaced, never written through) once complete: a failed
// or stopped build leaves no partial file there, and two builds never share one.
std::string config_name(const char *prefix)
{
    // A null prefix counts as empty, since a std::string may not be made from null: "out/x" gives
    // "out/x.config" and null gives ".config".
    return std::string(prefix != nullptr ? prefix : "") + ".config";
}

// Every byte reached the staged file.
bool finish_config(qv_staged_file &config, const std::string &real)
{
    // Must succeed before the pattern-data builder opens the staged path, or it could read a
    // cut-off configuration. The message names the real path, which is the one the caller knows.
    if (config.finish())
        return true;
    QV_RAISE(QV_ERR_ERROR, "Unable to write temporary file %s.", real.c_str());
    return false;
}

// Put in place under the real name; the staged name is gone after either outcome.
void place_config(qv_staged_file &config, const std::string &real)
{
    // Only a warning: the pattern data has been compiled from the staged file by now, so the
    // extractor does not depend on the rename.
    if (!config.place())
        QV_RAISE(QV_ERR_WARNING, "Unable to write temporary file %s.", real.c_str());
}

// Lines 1 to 10 of the generated configuration; the older build leaves out the paragraph,
// anchor, full-phrase and sentence-tokenizer lines.
void write_header_concepts(FILE *out, const info_concepts *info, bool older)
{
    if (!older && info->has_paragraph_fpat != 0)
        fprintf(out, "PARAGRAPH_FPAT=%s\n", text_of(info->paragraph_fpat_path));
    if (!older && info->individual_anchors != 0)
        fprintf(out, "INDIVIDUAL_ANCHORS\n");
    // An empty value would name no file and fail the pattern-data build: an extractor of word
    // lists and expressions alone needs neither a tagger nor a lexical syntax.
    if (*text_of(info->tagger_path) != '\0')
        fprintf(out, "TAGGER=%s\n", text_of(info->tagger_path));
    if (*text_of(info->lexsyntax_path) != '\0')
        fprintf(out, "LEXSYNTAX=%s\n", text_of(info->lexsyntax_path));
    if (info->has_case_semantic != 0)
        fprintf(out, "CASE_SEMANTIC=%s\n", text_of(info->case_semantic_path));
    if (info->has_case_mapping != 0)
        fprintf(out, "CASE_MAPPING=%s\n", text_of(info->case_mapping_path));
    fprintf(out, "NB_PATTERNS=%d\n", static_cast<int>(info->nb_patterns));
    // Levels count from 0, so their number is the highest one plus one: a max_level of 2 is
    // written as NB_LEVELS=3.
    fprintf(out, "NB_LEVELS=%d\n", static_cast<int>(info->max_level + 1));
    if (info->has_character_map != 0)
        fprintf(out, "CHARACTER_MAP=%s\n", text_of(info->character_map_path));
    if (info->has_utf8_tokenizer != 0)
        fprintf(out, "UTF8_TOKENIZER=%s\n", text_of(info->utf8_tokenizer_path));
    if (info->has_tokenizer != 0)
        fprintf(out, "TOKENIZER=%s\n", text_of(info->tokenizer_path));
    fprintf(out, "\n");
    if (!older && info->full_fpat != 0)
        fprintf(out, "FULL_FPAT=%d\n", static_cast<int>(info->full_fpat));
    if (!older && *text_of(info->sentence_tokenizer_path) != '\0')
        fprintf(out, "SENT_TOK=%s\n", text_of(info->sentence_tokenizer_path));
    fprintf(out, "NB_SEMANTIC_DICTIONARIES=%d\n", static_cast<int>(info->nb_semantic_dictionaries));
    for (uint32_t i = 0; i < info->nb_semantic_dictionaries; i++)
        fprintf(out, "SEMANTIC_DICTIONARY=%s\n", get_at_d_strings(nullptr, info->semantic_dictionaries, i));
    fprintf(out, "\n");
    if (info->has_precompiled_concepts != 0) {
        fprintf(out, "PRECOMPILED_DATA=%s\n", text_of(info->precompiled_data_path));
        fprintf(out, "PRECOMPILED_PATTERNS=%s\n", text_of(info->precompiled_concepts));
    }
}

// The block of configured pattern i as pattern k; its level is looked up under level_name.
void write_block_concepts(FILE *out, uint32_t k, const info_concepts *info, uint32_t i, const char *level_name)
{
    // The kind is used as a table index below; both callers have put it through known_kind before
    // they come here.
    const auto kind = static_cast<int32_t>(get_at_dl_tab(info->pattern_kinds, i));
    const char *name = get_at_d_strings(nullptr, info->pattern_names, i);
    const char *text = get_at_d_strings(nullptr, info->pattern_texts, i);
    fprintf(out, "\nPATTERN_%d=%s\n", static_cast<int>(k), kKindWords[kind]);
    fprintf(out, "NAME=%s\n", name);
    // The full build passes the last part of the name here and the older build the whole name,
    // while the NAME line carries the configured name in both.
    fprintf(out, "LEVEL=%d\n", static_cast<int>(get_info_hash_string(level_name, info->levels)));
    // The kind decides the key of the text: a matcher and a normalizer have keys of their own, and
    // a grammar needs its root before the text. The default serves the remaining four, CLASSIFIER,
    // REGEX, ICLASSIFIER and IREGEX, which need TEXT alone.
    switch (kind) {
    case TX_PATTERN_MATCHER:
        fprintf(out, "MATCHER=%s\n", text);
        break;
    case TX_PATTERN_GRAMMAR:
        fprintf(out, "ROOT=%s\n", get_at_d_strings(nullptr, info->pattern_roots, i));
        fprintf(out, "TEXT=%s\n", text);
        break;
    case TX_PATTERN_NORMALIZER:
        fprintf(out, "NORMALIZER=%s\n", text);
        break;
    default:
        fprintf(out, "TEXT=%s\n", text);
        break;
    }
}

// Names, relations and levels shared by both builds; the two hashes take a use each.
int set_up_concepts(concepts *extractor, const info_concepts *info)
{
    extractor->nb_concepts = info->nb_patterns;
    // An empty relation table is not shared, and extractor->relations then stays as init_concepts
    // left it.
    if (info->relations != nullptr && nb_elt_hash_string(info->relations) != 0) {
        extractor->relations = info->relations;
        // Two owners now drop this hash, the configuration and the extractor. Without the extra
        // count the first release would leave the other with a dangling pointer.
        info->relations->count++;
    }
    // The size is widened before 10 is added, so the sum cannot wrap in a narrower type.
    extractor->relation_arguments = init_d_string(uint64_t{info->relation_arguments_size} + 10);
    // The copy goes by size, not up to a terminator. A size of 0 skips it, because a 0 from
    // memcat_d_string means failure here, and relation_arguments is then not read.
    if (extractor->relation_arguments == nullptr ||
        (info->relation_arguments_size != 0 &&
         memcat_d_string(extractor->relation_arguments, get_buff_d_string(info->relation_arguments),
                         info->relation_arguments_size) == 0))
        return 0;
    extractor->max_level = info->max_level;
    extractor->levels = info->levels;
    if (info->levels != nullptr)
        info->levels->count++;
    return 1;
}

// The pattern blocks and their registration. Checkpoint mode puts the supplied word-list
// concepts at their numbers in place of the configured ones.
struct supplied_concepts {
    // The three lists run in parallel: entry n has its name, pattern number and kind at index n.
    // Null kinds make every supplied concept case-sensitive.
    uint32_t count;
    const d_strings *names;
    const dl_tab *numbers;
    const dl_tab *kinds;
};

int write_blocks_concepts(FILE *out, concepts_tree *tree, concepts *extractor, const info_concepts *info,
                          const supplied_concepts *supplied)
{
    // Three counters run here: i over the configured patterns, next over the supplied ones, k over
    // the numbers written. With configured kinds GRAMMAR, CLASSIFIER, GRAMMAR and one supplied
    // concept numbered 1, the first grammar becomes 0, the supplied one is written as 1 before the
    // configured classifier is skipped, and the second grammar becomes 2.
    uint32_t k = 0, next = 0;
    for (uint32_t i = 0; i < info->nb_patterns; i++) {
        // The supplied numbers must increase. k only grows, so a number already passed would not
        // match again and would hold back all entries after it.
        while (supplied != nullptr && next < supplied->count &&
               static_cast<uint32_t>(get_at_dl_tab(supplied->numbers, next)) == k) {
            const char *name = get_at_d_strings(nullptr, supplied->names, next);
            const bool insensitive =
                supplied->kinds != nullptr && get_at_dl_tab(supplied->kinds, next) == TX_PATTERN_ICLASSIFIER;
            fprintf(out, "\nPATTERN_%d=%s\n", static_cast<int>(k), insensitive ? "ICLASSIFIER" : "CLASSIFIER");
            // No TEXT or LEVEL line follows: the entries of this concept are already compiled in
            // the matchers that go to build_txdata_with_classifier.
            fprintf(out, "NAME=%s\n", name);
            // Registered under the same k as the block just written. The hierarchy and the matcher
            // agree on ids only because both steps use one counter.
            if (register_concepts_tree(tree, extractor, k, name) == 0)
                return 0;
            k++;
            next++;
        }
        const auto kind = static_cast<int32_t>(get_at_dl_tab(info->pattern_kinds, i));
        // Skipped without advancing k, since the number belongs to a supplied concept. Outside
        // checkpoint mode supplied is null and word lists are written like the other kinds.
        if (supplied != nullptr && (kind == TX_PATTERN_CLASSIFIER || kind == TX_PATTERN_ICLASSIFIER))
            continue;
        if (!known_kind(kind)) {
            QV_RAISE(QV_ERR_ERROR, kUnknownKind);
            return 0;
        }
        const char *name = get_at_d_strings(nullptr, info->pattern_names, i);
        // A concept "Top/City" is written with its full name but has its level looked up as
        // "City".
        write_block_concepts(out, k, info, i, short_name_of(name));
        if (register_concepts_tree(tree, extractor, k, name) == 0)
            return 0;
        k++;
    }
    return 1;
}

// The combination of the USER_SEMANTIC_DICTIONARY= files, or null when none compiled.
classifier *user_dictionary_concepts(const info_concepts *info)
{
    if (info->nb_user_semantic_dictionaries == 0)
        return nullptr;
    // Declared here so that the holder outlives the combine call, which is given the directory's
    // name.
    qv_tempdir_holder dir;
    const char *name = dir.get();
    // Without a temporary directory the result is the same as with no dictionaries configured, and
    // the build goes on.
    if (name == nullptr)
        return nullptr;
    return combine_classifiers_from_files(name, info->user_semantic_dictionaries, info->nb_user_semantic_dictionaries);
}

void set_user_dictionary_concepts(tx_data *tx, const info_concepts *info)
{
    classifier *dictionary = user_dictionary_concepts(info);
    // Nothing new was made, so the pattern data keeps the dictionary it already has.
    if (dictionary == nullptr)
        return;
    // The dictionary being replaced is released first, with the owner of the pattern data, because
    // the assignment below drops the last pointer held here.
    rm_classifier(tx->user_semantic_dictionary, tx->owner);
    tx->user_semantic_dictionary = dictionary;
}

// The categorisers of restricted concepts and of relations; either one that cannot be made
// is left out.
void add_categorisers_concepts(concepts *extractor, const info_concepts *info)
{
    // Both categorisers need the tokenizer and at least one of the two case files. If these are
    // not configured the function returns without a message and the extractor has neither
    // categoriser.
    if ((info->has_restricted_concepts == 0 && info->has_mcat_relations == 0) || info->has_tokenizer == 0 ||
        (info->has_case_semantic == 0 && info->has_case_mapping == 0))
        return;
    hash_string *names = init_hash_string(251, 0);
    if (names == nullptr)
        return;
    mcat_concept_info *registry = nullptr;
    // Reads the concept names out of the pattern data, so extractor->tx must be set before this
    // function is called.
    if (tx_patterns_to_hash_string(names, extractor->tx) != 0)
        registry = init_mcat_concept_info(names, extractor->nb_concepts);
    if (registry != nullptr) {
        const char *tokenizer = text_of(info->tokenizer_path);
        // An absent case file is passed as an empty text, while an absent sentence tokenizer is
        // passed as null.
        const char *case_semantic = info->has_case_semantic != 0 ? text_of(info->case_semantic_path) : "";
        const char *case_mapping = info->has_case_mapping != 0 ? text_of(info->case_mapping_path) : "";
        const char *sentences = info->has_stkzo != 0 ? text_of(info->sentence_tokenizer_path) : nullptr;
        if (info->has_restricted_concepts != 0) {
            mcatobj *made = make_mcatobj_from_xml(text_of(info->restricted_concepts_path), nullptr, nullptr, nullptr,
                                                  tokenizer, case_semantic, case_mapping, sentences, 10,
                                                  info->do_stemming, registry, nullptr);
            if (made != nullptr)
                add_restricted_concepts(extractor, made, registry);
        }
        if (info->has_mcat_relations != 0) {
            // One registry serves both categorisers in turn. It is cleared so that what the
            // restricted concepts recorded does not get attached to the relations.
            clear_mcat_concept_info(registry);
            mcatobj *made = make_mcatobj_from_xml(text_of(info->mcat_relations_path), nullptr, nullptr, nullptr,
                                                  tokenizer, case_semantic, case_mapping, sentences, 10,
                                                  info->do_stemming, registry, extractor);
            if (made != nullptr)
                add_relations_to_concepts(extractor, made, registry);
        }
    }
    // Released in the reverse order of making: the registry was built on the names table and goes
    // before it.
    rm_mcat_concept_info(registry, 0);
    free_hash_string(names);
}

void add_metadata_concepts(concepts *extractor, const d_strings *paths, const d_strings *columns, uint32_t count)
{
    // Both lists are needed, as file i is paired with column i. If either is null the count is
    // ignored.
    if (paths == nullptr || columns == nullptr)
        return;
    for (uint32_t i = 0; i < count; i++)
        load_concepts_metadata(extractor, get_at_d_strings(nullptr, paths, i), get_at_d_strings(nullptr, columns, i));
}

}  // namespace

concepts *build_concepts_with_checkpoints(const char *config_path, const char *prefix,
                                          concepts_build_progress progress, const int32_t *stop,
                                          classifier *matching_classifier, classifier *matching_iclassifier,
                                          fpat *matching_fpat, fpat *matching_ifpat, mcatobj *classifier_mcatobj,
                                          uint32_t nb_supplied, const d_strings *supplied_names,
                                          const dl_tab *supplied_numbers, const dl_tab *supplied_kinds,
                                          const d_strings *metadata_paths, const d_strings *metadata_columns,
                                          uint32_t nb_metadata)
{
    // Declared first so that it goes last: the extractor shares the parsed hashes, and the
    // configuration's release only drops its own use of them.
    extractor_holder built{nullptr};
    // Declared after the extractor holder, so it is destroyed first.
    info_holder parsed{parse_config_concepts(config_path)};
    const info_concepts *info = parsed.info;
    // The step is reported only once parsing has succeeded; a null configuration ends the build
    // without a message from here.
    if (info == nullptr || report_step(progress, stop, kStepParsed))
        return nullptr;
    // Stored in the holder at once, so that each return below may simply give null.
    concepts *extractor = built.extractor = init_concepts();
    if (extractor == nullptr)
        return nullptr;
    // This one use belongs to the caller who receives the extractor.
    extractor->ref_count = 1;
    if (info->has_synonym_list != 0) {
        extractor->synonym_list = load_clmatcher(text_of(info->synonym_list_path));
        inc_refcount_clmatcher(extractor->synonym_list);
    }

    const std::string real = config_name(prefix);
    qv_staged_file config;
    if (!config.open(real.c_str(), qv_staged_file::node::replace)) {
        QV_RAISE(QV_ERR_ERROR, "Unable to open temporary file %s.", real.c_str());
        return nullptr;
    }
    // The header goes first because it announces the number of patterns and levels that the blocks
    // then fill.
    write_header_concepts(config.stream(), info, false);
    tree_holder tree{init_concepts_tree(info->empty_concepts, info->nb_empty_concepts)};
    // The name tables must exist, filled with the no-name mark, before the blocks are written,
    // since registering a concept appends to them.
    if (tree.tree == nullptr || set_up_concepts(extractor, info) == 0 ||
        start_names_concepts_tree(extractor, info->nb_patterns) == 0)
        return nullptr;
    // Any one of these four switches the configured word lists off. classifier_mcatobj alone does
    // not; it is just passed on to the pattern data.
    const bool checkpoint = matching_classifier != nullptr || matching_iclassifier != nullptr ||
                            matching_fpat != nullptr || matching_ifpat != nullptr;
    // The count falls to 0 when either list is missing, which keeps the writing loop from reading
    // through a null pointer.
    const supplied_concepts supplied{supplied_names != nullptr && supplied_numbers != nullptr ? nb_supplied : 0,
                                     supplied_names, supplied_numbers, supplied_kinds};
    // The order matters: the last block must be written before the file is finished, and all
    // concepts must be registered before the tree can give each its children.
    if (write_blocks_concepts(config.stream(), tree.tree, extractor, info, checkpoint ? &supplied : nullptr) == 0 ||
        !finish_config(config, real) || finish_concepts_tree(tree.tree, extractor) == 0)
        return nullptr;

    // A stop here is remembered instead of returned at once, so that the complete configuration is
    // still put in place below.
    const bool stopped = report_step(progress, stop, kStepConfig);
    tx_data *tx = nullptr;
    // Compiled from the staged path, hence before place_config, after which that name is gone.
    if (!stopped)
        tx = build_txdata_with_classifier(config.staged_path(), matching_classifier, matching_iclassifier, matching_fpat,
                                          matching_ifpat, classifier_mcatobj);
    place_config(config, real);
    // Covers both a stop and a failed compilation, as tx stays null in either case.
    if (tx == nullptr)
        return nullptr;
    // From here the extractor owns the pattern data, and a later stop releases both together.
    extractor->tx = tx;
    set_synonym_list_tokenizer_concepts(extractor);
    if (report_step(progress, stop, kStepMatcher))
        return nullptr;

    // None of the three steps below can fail the build: each returns nothing, and a part that
    // cannot be made is left out. The stop flag is not read again.
    set_user_dictionary_concepts(tx, info);
    add_categorisers_concepts(extractor, info);
    add_metadata_concepts(extractor, metadata_paths, metadata_columns, nb_metadata);
    return built.release();
}

concepts *build_concepts(const char *config_path, const char *prefix)
{
    return build_concepts_with_checkpoints(config_path, prefix, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

concepts *update_concepts(const char *config_path, const char *prefix)
{
    // A full rebuild from the configuration; nothing of an earlier extractor is reused.
    return build_concepts(config_path, prefix);
}

concepts *build_concepts_with_metadata(const char *config_path, const char *prefix, const d_strings *metadata_paths,
                                       const d_strings *metadata_columns, uint32_t nb_metadata)
{
    return build_concepts_with_checkpoints(config_path, prefix, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, 0, nullptr, nullptr, nullptr, metadata_paths, metadata_columns,
                                           nb_metadata);
}

// Every configured kind gets its block, REGEX and IREGEX included: without one, the name
// and level lines would fall to the block before.
concepts *build2_concepts(const char *config_path, const char *prefix)
{
    extractor_holder built{nullptr};   // goes after the parsed configuration, as above
    info_holder parsed{parse_config_concepts(config_path)};
    const info_concepts *info = parsed.info;
    if (info == nullptr)
        return nullptr;
    // Unlike the full build, no use is counted here, so the caller starts from the count that
    // init_concepts gives.
    concepts *extractor = built.extractor = init_concepts();
    if (extractor == nullptr)
        return nullptr;
    const std::string real = config_name(prefix);
    qv_staged_file config;
    if (!config.open(real.c_str(), qv_staged_file::node::replace)) {
        QV_RAISE(QV_ERR_ERROR, "%s: cannot open temporary file\n", real.c_str());
        return nullptr;
    }
    write_header_concepts(config.stream(), info, true);
    // Only the one offset table is made, because this build keeps no separate short names.
    if (set_up_concepts(extractor, info) == 0 || (extractor->names = init_d_string(1000)) == nullptr ||
        (extractor->name_offsets = init_dl_tab(info->nb_patterns + 1)) == nullptr)
        return nullptr;
    // Nothing is skipped or inserted, so configured pattern i is always concept i.
    for (uint32_t i = 0; i < info->nb_patterns; i++) {
        const auto kind = static_cast<int32_t>(get_at_dl_tab(info->pattern_kinds, i));
        if (!known_kind(kind)) {
            QV_RAISE(QV_ERR_ERROR, kUnknownKind);
            return nullptr;
        }
        const char *name = get_at_d_strings(nullptr, info->pattern_names, i);
        // The offset is taken before the append. Names "ab" and "cde" land at 0 and 3, as each is
        // stored with its terminator and can be read as a C string from its offset.
        const uint64_t at = last_c_d_string(extractor->names);
        if (memcat_d_string(extractor->names, name, strlen(name) + 1) == 0 ||
            set_at_dl_tab(extractor->name_offsets, i, static_cast<int32_t>(at)) == nullptr)
            return nullptr;
        write_block_concepts(config.stream(), i, info, i, name);
    }
    if (!finish_config(config, real))
        return nullptr;
    // As in the full build, compilation comes before the rename, and the rename takes place even
    // when compilation fails.
    tx_data *tx = build_txdata(config.staged_path());
    place_config(config, real);
    if (tx == nullptr)
        return nullptr;
    extractor->tx = tx;
    set_user_dictionary_concepts(tx, info);
    return built.release();
}
