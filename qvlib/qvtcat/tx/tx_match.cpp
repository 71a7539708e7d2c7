// tx_match: the matching call. One record holds everything a call borrows, so that every way
// out gives it back; the shared pattern data is only read.
#include "qvtcat/tx/tx_match.h"

#include <cstring>

#include "qvfs/alph/alph_dispatch.h"
#include "qvfs/core/fso.h"
#include "qvltk/sentence_token.h"
#include "qvmrph/mrph_dic/mrph_dic.h"
#include "qvmrph/mrph_engine.h"
#include "qvmrph/wdic/wdic.h"
#include "qvmrph/wdic/wdic_sentence.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/qv_defs.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/wtagger/wtagger.h"
#include "qvtcat/tx/tx_context.h"
#include "qvtcat/tx/tx_data.h"
#include "qvtcat/tx/tx_engine.h"
#include "qvtcat/tx/tx_result.h"
#include "qvtcat/tx/tx_select.h"
#include "qvtcat/tx/tx_sources.h"
#include "qvtcat/tx/tx_text.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"
#include "zade/hash_string.h"

namespace {

// Decides which of the two routes a call takes: one automaton at any level means the text must be
// tagged into an automaton, none means tokenizing is enough. The array itself may be null, and so
// may single slots in it.
bool has_level_automata(const tx_data *data)
{
    for (uint32_t l = 0; data->level_fsos != nullptr && l < data->nb_levels; l++)
        if (data->level_fsos[l] != nullptr)
            return true;
    return false;
}

// What one call borrows from the engine, given back when the call ends however it ends.
class match_call {
public:
    // Reads through engine->tag_engine at once, so the caller must have checked that pointer
    // before making the record.
    match_call(tx_engine *engine) : engine_(engine), pool_(engine->dt_engine), m_(engine->tag_engine->mrph_engine) {}
    match_call(const match_call &) = delete;
    match_call &operator=(const match_call &) = delete;
    ~match_call()
    {
        // The text automaton goes back before the alphabet copy, since it may have been borrowed
        // over that very copy.
        if (text_fso_ != nullptr) {
            // The word dictionary may move its lattice onto a copy of its own; back on the
            // alphabet it was asked for, the pool finds it again next call.
            if (requested_ != nullptr && text_fso_->slots.getAlph(text_fso_, 0) != requested_)
                text_fso_->slots.setAlph(text_fso_, 0, requested_);
            release_fso_mrph_engine(m_, text_fso_);
        }
        if (alphabet_ != nullptr)
            release_alph_cp_mrph_engine(m_, alphabet_);
        // A null entry was never borrowed, which happens when borrow_tables stops part way;
        // skipping it lets one destructor serve early and late exits alike.
        for (d_string *s : {working_, lowered_, input_, flat_, iflat_, table_.infos, table_.analyses})
            if (s != nullptr)
                release_ds_dt_engine(pool_, s);
        for (dl_tab *t : {offset_map_, word_of_byte_, word_of_flat_, word_offsets_, backquotes_, state_of_word_,
                          word_of_state_, table_.records, table_.info_offsets, table_.analysis_offsets,
                          table_.regex_positions, text_word_of_byte_, text_offsets_})
            if (t != nullptr)
                release_dl_dt_engine(pool_, t);
        if (categories_ != nullptr)
            release_hash_string_dt_engine(pool_, categories_);
        if (scratch_si_ != nullptr)
            release_sent_info_mrph_engine(m_, scratch_si_);
    }

    // Needed only when the text was converted and there are no level automata, so these two are
    // kept out of borrow_tables.
    bool borrow_text_maps()
    {
        text_word_of_byte_ = get_dl_dt_engine(pool_);
        text_offsets_ = get_dl_dt_engine(pool_);
        return text_word_of_byte_ != nullptr && text_offsets_ != nullptr;
    }

    bool borrow_tables()
    {
        // Looping over the addresses of the members stores each string in the record before the
        // next is requested. If the fourth request fails, the first three are already where the
        // destructor finds them.
        for (d_string **s : {&working_, &lowered_, &input_, &flat_, &iflat_, &table_.infos, &table_.analyses})
            if ((*s = get_ds_dt_engine(pool_)) == nullptr)
                return false;
        for (dl_tab **t : {&offset_map_, &word_of_byte_, &word_of_flat_, &word_offsets_, &backquotes_,
                           &state_of_word_, &word_of_state_, &table_.records, &table_.info_offsets,
                           &table_.analysis_offsets, &table_.regex_positions})
            if ((*t = get_dl_dt_engine(pool_)) == nullptr)
                return false;
        table_.count = 0;
        table_.regex_count = 0;
        // Both offset tables begin with 0 for the first record, and the backquote list begins with
        // its end marker, so a list to which nothing is added is still terminated.
        return set_at_dl_tab(table_.info_offsets, 0, 0) != nullptr &&
               set_at_dl_tab(table_.analysis_offsets, 0, 0) != nullptr &&
               set_at_dl_tab(backquotes_, 0, static_cast<int32_t>(TX_LIST_END)) != nullptr;
    }

    // Step 3: the working text and, for the lower-cased regular expressions, its copy.
    bool working_text(const char *text, const tx_data *data, const tx_context *context)
    {
        const bool lower = (data->iregex_fpat != nullptr || context->case_insensitive) && !keeps_case_tx(data);
        // With lower-cased expressions present, only lowered_ changes case and working_ keeps the
        // caller's: "Paris" gives "paris" and "Paris". Without them, case_insensitive lowers
        // working_ itself and lowered_ is not written. When keeps_case_tx holds, neither is
        // lowered.
        if (data->iregex_fpat != nullptr) {
            if ((lower ? lower_text_tx(lowered_, text, data) : strcpy_d_string(lowered_, text)) != 1)
                return false;
            return strcpy_d_string(working_, text) == 1;
        }
        return (lower ? lower_text_tx(working_, text, data) : strcpy_d_string(working_, text)) == 1;
    }

    // Steps 2 and 4: the alphabet copy and the empty text automaton over it.
    bool text_automaton(const tx_data *data, const tx_context *context)
    {
        // Three kinds of automaton follow: two bands (letters and words) when a word tagger is
        // there and the context asks for tagging, a dictionary lookup automaton when there is a
        // dictionary but no tagging, and otherwise one band over the alphabet copy.
        alph_o *pattern_alphabet = get_pattern_alphabet_tx_data(data);
        if (pattern_alphabet == nullptr || (alphabet_ = get_alph_cp_mrph_engine(m_, pattern_alphabet)) == nullptr)
            return false;
        if (data->wtagger != nullptr && context->tagging) {
            // Later calls on the same engine find the alphabet here and reuse it;
            // free_parts_tx_engine gives it back.
            if (engine_->word_alphabet == nullptr) {
                engine_->word_alphabet = init_alph_o_from_type(ALPH_INT);
                if (engine_->word_alphabet == nullptr)
                    return false;
                engine_->word_alphabet->count++;   // the engine's use
            }
            alph_o *bands[2] = {alphabet_, engine_->word_alphabet};
            text_fso_ = get_fso_mrph_engine(m_, 2, bands);
        } else if (data->wtagger != nullptr && data->wtagger->dictionary != nullptr) {
            // The readings are made over the dictionary's own alphabet (the kind the reader
            // writes into) and then moved onto the engine's copy.
            text_fso_ = create_fso_for_lookup_wdic(data->wtagger->dictionary, m_, nullptr);
        } else {
            text_fso_ = get_fso_mrph_engine(m_, 1, &alphabet_);
        }
        if (text_fso_ == nullptr)
            return false;
        // Taken from the automaton rather than from alphabet_, because the dictionary branch may
        // choose another alphabet. The destructor compares band 0 with this pointer to see whether
        // the call moved it.
        requested_ = text_fso_->slots.getAlph(text_fso_, 0);
        return true;
    }

    // The dictionary's own separator wins; without a dictionary it is the letter for "##". The
    // alphabet is read from the automaton at the time of the call, since tagging may have moved
    // the automaton to another one. text_fso_ must exist by then.
    uint32_t separator_letter(const tx_data *data) const
    {
        if (data->wtagger != nullptr && data->wtagger->dictionary != nullptr &&
            data->wtagger->dictionary->mrph_dic != nullptr)
            return data->wtagger->dictionary->mrph_dic->word_separator;
        return inString_alph_o(text_fso_->slots.getAlph(text_fso_, 0), "##", nullptr);
    }

    // These three are not owned: the pool and the morphology engine are reached through the
    // engine, which must outlive the record because the destructor returns everything to them.
    tx_engine *engine_;
    dt_engine *pool_;
    mrph_engine *m_;
    // From here on, null means not borrowed. The strings are filled in turn: working_ from the
    // caller's text, input_ from working_, flat_ from the words, and iflat_ from flat_ if a
    // lower-cased copy is needed.
    d_string *working_ = nullptr;
    d_string *lowered_ = nullptr;
    d_string *input_ = nullptr;
    d_string *flat_ = nullptr;
    d_string *iflat_ = nullptr;
    dl_tab *offset_map_ = nullptr;
    dl_tab *word_of_byte_ = nullptr;
    dl_tab *word_of_flat_ = nullptr;
    dl_tab *word_offsets_ = nullptr;
    dl_tab *backquotes_ = nullptr;
    // Filled only on the route with level automata, where words and automaton states have to be
    // found from each other; the tokenizing route leaves both unused.
    dl_tab *state_of_word_ = nullptr;
    dl_tab *word_of_state_ = nullptr;
    dl_tab *text_word_of_byte_ = nullptr;   // converted text only: maps over the caller's bytes
    dl_tab *text_offsets_ = nullptr;
    // Stays null unless the caller passed an input and the data has a category classifier; the
    // word sources receive the null as it is.
    hash_string *categories_ = nullptr;
    sent_info *scratch_si_ = nullptr;
    alph_o *alphabet_ = nullptr;
    alph_o *requested_ = nullptr;   // the alphabet text_fso_ was borrowed with
    fso *text_fso_ = nullptr;
    // Collects the matches of all sources. Its count, read between sources, marks where one group
    // ends and the next begins.
    tx_match_table table_{};
};

// Step 10 before the levels: classifier entries, phrase matchers and regular expressions.
void run_word_sources(match_call &call, const char *text, const tx_data *data, const tx_context *context,
                      tx_engine *engine, uint32_t &nb_classifier)
{
    // Without level automata there is no text automaton, so f and states are null together and the
    // sources have only the table to fill.
    fso *f = call.text_fso_;
    const dl_tab *states = f != nullptr ? call.state_of_word_ : nullptr;
    const char *flat = get_buff_d_string(call.flat_);
    // A classifier takes the place of the phrase matcher: when both are present, only the
    // classifier runs. The lower-cased pair below follows the same rule.
    if (data->matching_classifier != nullptr)
        match_w_classifier_and_add_to_fso(f, &call.table_, flat, '/', data->matching_classifier, TX_KEY_IDS,
                                          call.categories_, states, data, engine);
    else if (data->matching_fpat != nullptr)
        match_w_fpat_and_add_to_fso(f, &call.table_, flat, call.word_of_flat_, nullptr, data->matching_fpat,
                                    TX_FPAT_FLAT, call.categories_, states, data, engine);
    if (data->matching_iclassifier != nullptr || data->matching_ifpat != nullptr) {
        // The flat string is already lower case when the working text was lowered for it.
        const bool unchanged = context->case_insensitive || keeps_case_tx(data);
        const char *iflat = flat;
        if (!unchanged && lower_text_tx(call.iflat_, flat, data) == 1)
            iflat = get_buff_d_string(call.iflat_);
        if (data->matching_iclassifier != nullptr)
            match_w_classifier_and_add_to_fso(f, &call.table_, iflat, '/', data->matching_iclassifier, TX_KEY_IDS,
                                              call.categories_, states, data, engine);
        else
            match_w_fpat_and_add_to_fso(f, &call.table_, iflat, call.word_of_flat_, nullptr, data->matching_ifpat,
                                        TX_FPAT_FLAT, call.categories_, states, data, engine);
    }
    // This classifier is read with name keys instead of id keys and gets no category table, so the
    // document's categories play no part in its matches.
    if (data->precompiled_classifier != nullptr)
        match_w_classifier_and_add_to_fso(f, &call.table_, flat, '/', data->precompiled_classifier, TX_KEY_NAMES,
                                          nullptr, states, data, engine);
    // Taken between the phrase sources and the regular expressions, so the order of the blocks
    // matters. If the sources above leave 5 matches and the expressions add 4, nb_classifier is 5
    // and the caller then reads 9 as nb_nonlevel.
    nb_classifier = call.table_.count;
    const bool in_text = call.text_word_of_byte_ != nullptr;
    // The text maps exist only when the tokenizer ran over converted text; otherwise the ordinary
    // word maps serve, since their offsets already fit the bytes searched below.
    const dl_tab *of_byte = in_text ? call.text_word_of_byte_ : call.word_of_byte_;
    const dl_tab *offsets = in_text ? call.text_offsets_ : call.word_offsets_;
    if (data->regex_fpat != nullptr)
        match_w_fpat_and_add_to_fso(f, &call.table_, text, of_byte, offsets, data->regex_fpat, TX_FPAT_TEXT,
                                    call.categories_, states, data, engine);
    // Runs over lowered_ but uses the same maps as the expressions above, so a byte position has
    // to mean the same place in both strings.
    if (data->iregex_fpat != nullptr)
        match_w_fpat_and_add_to_fso(f, &call.table_, get_buff_d_string(call.lowered_), of_byte, offsets,
                                    data->iregex_fpat, TX_FPAT_TEXT, call.categories_, states, data, engine);
}

// Steps 7 and 8: the text automaton, the word maps from its sentence and the semantic labels.
bool build_text_automaton(match_call &call, tx_result *result, int converted, int32_t internal_encoding,
                          const tx_data *data, const tx_context *context, tx_engine *engine)
{
    // The steps depend on each other in this order: tagging fills the sentence, the flat string
    // and word maps are made from that sentence, the state maps need the finished automaton, and
    // the semantic labels need the state maps.
    const tx_text_call text_call{call.alphabet_, converted == TX_INPUT_CONVERTED, get_buff_d_string(call.working_)};
    const uint32_t words =
        add_tagging_results_to_fso_tx(call.text_fso_, result, get_buff_d_string(call.input_), &text_call, data,
                                      context, engine, internal_encoding, call.offset_map_, call.backquotes_);
    // QV_NONE alone signals failure here; a count of 0 words goes on, and nb_words is then taken
    // from the sentence.
    if (words == QV_NONE)
        return false;
    result->tagged = 1;
    result->nb_words = static_cast<int32_t>(result->sentence->nb_words);
    if (sent_info_to_flat_string_map(call.flat_, call.word_of_byte_, call.word_of_flat_, call.word_offsets_,
                                     result->sentence, 0, nullptr) == nullptr)
        return false;
    if (text_fso_word_maps_tx(call.word_of_state_, call.state_of_word_, call.text_fso_, call.separator_letter(data),
                              result->sentence, engine->tag_engine) != 1)
        return false;
    const char *flat = get_buff_d_string(call.flat_);
    // The labels must be in the text automaton before match_w_tx_fso runs, or level patterns that
    // refer to them would find nothing. Either dictionary may be absent; the user's is applied
    // second.
    for (const classifier *dictionary : {data->semantic_dictionary, data->user_semantic_dictionary})
        if (dictionary != nullptr)
            match_w_semdic_and_add_to_fso(call.text_fso_, flat, '/', dictionary, context->longest_match,
                                          call.state_of_word_, result->sentence, engine);
    return true;
}

}   // namespace

// Runs the steps in sequence: prepare and convert the text, make the word maps by tagging or
// tokenizing, gather matches from each source into one table, prune them, and report the rest into
// result. The return value is the number of reported matches; a failure on the way also gives 0,
// so 0 does not tell an error from a text without matches.
uint32_t match_analyze_tx_with_conditional(tx_result *result, const char *text, tx_input *input, const tx_data *data,
                                           const tx_context *context, tx_engine *engine)
{
    if (result == nullptr)
        return 0;
    // Cleared before the other arguments are checked, so a refused call does not leave the
    // previous text's matches in the result.
    clear_tx_result(result);
    // The test of tag_engine protects the match_call constructor, which reads the morphology
    // engine through it.
    if (text == nullptr || data == nullptr || context == nullptr || engine == nullptr || engine->tag_engine == nullptr)
        return 0;
    if (strcpy_d_string(result->text, text) != 1)
        return 0;
    // From here on, each return gives the borrowed objects back through the destructor, so the
    // exits below need no clean-up of their own.
    match_call call(engine);
    // The order is fixed: working_text writes into strings that borrow_tables has to fetch first.
    if (!call.borrow_tables() || !call.working_text(text, data, context))
        return 0;
    const bool levels = has_level_automata(data);
    if (levels && !call.text_automaton(data, context))
        return 0;

    // Must come before the tokenizing branch, which takes its tokenizer from the result.
    set_tx_result_tkzo(result, data);
    int32_t internal_encoding = 0;
    const int converted = get_input_str_with_encoding(call.input_, call.offset_map_, &internal_encoding, data,
                                                      context, engine, get_buff_d_string(call.working_));
    if (converted == TX_INPUT_FAILED)
        return 0;
    // 96 is the ASCII backquote. It is looked for in the converted input, the same string the
    // words are made from, and the answer goes to pruning beside the backquote list.
    const int has_backquote = strchr(get_buff_d_string(call.input_), 96) != nullptr ? 1 : 0;

    if (!levels) {
        call.scratch_si_ = get_sent_info_mrph_engine(call.m_, result->tokenizer);
        if (call.scratch_si_ == nullptr || result->tokenizer == nullptr)
            return 0;
        // One pass produces the flat string, the word maps and the backquote list that the other
        // route gets from tagging; the sentence record is only scratch and is returned with the
        // call.
        const uint32_t words = tokenize_to_flat_string_maps(call.flat_, call.word_of_byte_, call.word_of_flat_,
                                                            call.word_offsets_, call.backquotes_,
                                                            get_buff_d_string(call.input_), result->tokenizer,
                                                            call.scratch_si_);
        result->nb_words = static_cast<int32_t>(words);
        result->tagged = 0;
        // The expressions run over the caller's bytes: their words come from maps over those.
        if (converted == TX_INPUT_CONVERTED &&
            (!call.borrow_text_maps() ||
             word_maps_in_text_tx(call.text_word_of_byte_, call.text_offsets_, call.word_of_byte_, call.word_offsets_,
                                  call.offset_map_, static_cast<uint32_t>(last_c_d_string(call.input_)),
                                  static_cast<uint32_t>(strlen(text)), words) != 1))
            return 0;
    } else if (!build_text_automaton(call, result, converted, internal_encoding, data, context, engine)) {
        return 0;
    }

    // Has to precede run_word_sources, which hands the table to the sources. If no table can be
    // borrowed, matching goes on with a null one.
    if (input != nullptr && data->classifier_mcatobj != nullptr) {
        call.categories_ = get_hash_string_dt_engine(call.pool_);
        if (call.categories_ != nullptr)
            get_mcat_match_hash_string(call.categories_, data, input);
    }

    // The engine lives on between calls, so a flag left by the previous text would otherwise show
    // up in this result. It is copied to the result once the word sources have run.
    engine->has_conditional = 0;
    uint32_t nb_classifier = 0;
    run_word_sources(call, text, data, context, engine, nb_classifier);
    // Read before the level automata add theirs: with 9 matches now and 12 afterwards, the last 3
    // came from the levels.
    const uint32_t nb_nonlevel = call.table_.count;
    result->has_conditional = static_cast<uint32_t>(engine->has_conditional);
    if (levels)
        match_w_tx_fso(&call.table_, call.text_fso_, call.state_of_word_, result->sentence, call.word_of_state_, data,
                       context, engine);

    // Pruning is skipped for an empty table, but reporting below still runs and yields 0 matches.
    if (call.table_.count > 0)
        prune_matches_new(call.table_.records, call.table_.count, data->nb_patterns, call.backquotes_, has_backquote,
                          context, engine);
    // Word offsets of a text automaton's sentence already count bytes of the working text.
    const bool mapped = !levels && converted == TX_INPUT_CONVERTED;
    // Only the tokenizing route over converted text passes the offset map and the encoding,
    // because its word offsets count bytes of the converted string. In the other cases null and 0
    // say that no mapping is wanted.
    const tx_report_maps maps{call.word_offsets_, mapped ? call.offset_map_ : nullptr,
                              mapped ? internal_encoding : 0, 0, 0};
    // The two counts split the table by origin: phrase sources below nb_classifier, regular
    // expressions from there up to nb_nonlevel, level automata after that.
    add_valid_matches_to_result(result, &call.table_, nb_nonlevel, nb_classifier, &maps, context, engine, data);
    return result->nb_matches;
}

// Passes a null input, so no category table is made for the call.
uint32_t match_analyze_tx_new(tx_result *result, const char *text, const tx_data *data, const tx_context *context,
                              tx_engine *engine, void *)
{
    return match_analyze_tx_with_conditional(result, text, nullptr, data, context, engine);
}

uint32_t match_analyze_tx(tx_result *result, const char *text, const tx_data *data, const tx_context *context,
                          tx_engine *engine, void *unused)
{
    return match_analyze_tx_new(result, text, data, context, engine, unused);
}

namespace {

// One line of in, line end removed, however long; false at the end of the stream.
bool read_line(d_string *line, FILE *in)
{
    clear_d_string(line);
    char chunk[4096];
    // Tells an empty line from the end of the stream: a lone newline leaves the string empty but
    // returns true. A last line without a newline is also returned, and the next call gives false.
    bool any = false;
    while (fgets(chunk, sizeof chunk, in) != nullptr) {
        any = true;
        // A full chunk without a newline means the line goes on. A line of 5000 bytes arrives as
        // 4095 bytes and then 905 plus the newline, which is left out of the append.
        const size_t length = strlen(chunk);
        const bool ended = length > 0 && chunk[length - 1] == '\n';
        if (fast_strncat_d_string(line, chunk, ended ? length - 1 : length) != 1)
            return false;
        if (ended)
            break;
    }
    if (any) {
        // Checked on the joined line, because a chunk may end between the carriage return and the
        // newline. For "abc" plus a carriage return, n is 4: the NUL goes to position 3 and the
        // length becomes 3, so buffer and length agree. At most one carriage return is removed.
        const uint64_t n = last_c_d_string(line);
        if (n > 0 && get_buff_d_string(line)[n - 1] == '\r') {
            set_at_d_string(line, n - 1, 0);
            set_last_char_pos_d_string(line, n - 1);
        }
    }
    return any;
}

}   // namespace

// One pooled string and one result serve all lines, so each line is displayed before the next
// match clears the result. The count includes lines without matches, and blank ones.
uint64_t match_stream_tx(FILE *out, FILE *in, tx_result *result, const tx_data *data, const tx_context *context,
                         tx_engine *engine)
{
    if (out == nullptr || in == nullptr)
        return 0;
    d_string *line = get_ds_dt_engine(engine->dt_engine);
    if (line == nullptr)
        return 0;
    uint64_t lines = 0;
    while (read_line(line, in)) {
        match_analyze_tx(result, get_buff_d_string(line), data, context, engine, nullptr);
        display_tx_result(out, result, context, data);
        lines++;
    }
    release_ds_dt_engine(engine->dt_engine, line);
    return lines;
}

uint64_t match_file_tx(FILE *out, void *, tx_result *result, const tx_data *data, const tx_context *context,
                       tx_engine *engine)
{
    return match_stream_tx(out, stdin, result, data, context, engine);
}

uint64_t match_file_tx_new(FILE *out, void *, tx_result *result, const tx_data *data, const tx_context *context,
                           tx_engine *engine)
{
    return match_stream_tx(out, stdin, result, data, context, engine);
}

// Builds the reverse of the id-to-name getter, with the pattern id as the value stored under each
// name. The old content is dropped first, and ids without a name are passed over. On a failed
// insertion the return is 0 and the table keeps the names added so far; with no patterns it is 1
// and the table is empty.
int tx_patterns_to_hash_string(hash_string *table, const tx_data *data)
{
    if (table == nullptr || data == nullptr)
        return 0;
    clear_hash_string(table);
    for (uint32_t id = 0; id < data->nb_patterns; id++) {
        const char *name = get_pattern_name_from_id_tx_data(id, data);
        if (name != nullptr && add_elt_hash_string(table, name, id) == QV_NONE)
            return 0;
    }
    return 1;
}
