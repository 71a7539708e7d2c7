/*
 * Sets up the process-wide repositories, manages the input document holder, and builds and
 * releases the engine, a bundle of scratch objects reused from match to match. Engine construction
 * creates its parts first and checks them together afterwards; a partly built engine or input is
 * handed to its normal release function, which therefore has to cope with missing parts. The
 * engine also caches tokens borrowed from tokenizers: one leased word token, and one sentence
 * token for each of two uses. Ending the lease returns those tied to a word tokenizer, and
 * releasing the engine ends the lease before anything else is freed.
 */
#include "qvtcat/mcatrules/mcat_engine.h"

#include <algorithm>
#include <initializer_list>
#include <new>
#include <strings.h>

#include "qvcl/classifier.h"
#include "qvltk/nxml.h"
#include "qvltk/nxml_parse.h"
#include "qvltk/nxml_xpath.h"
#include "qvltk/parse_repository.h"
#include "qvltk/sentence_tkzo.h"
#include "qvstd/d_string.h"
#include "qvstd/dl_tab.h"
#include "qvstd/gene.h"
#include "qvstd/object_pools.h"
#include "qvstd/pup_exception.h"
#include "qvstd/tables_2d.h"
#include "qvtcat/concepts/concepts_context.h"
#include "qvtcat/concepts/concepts_engine.h"
#include "qvtcat/mcatrules/mcat_actions.h"
#include "qvtcat/mcatrules/mcat_rule_eval.h"
#include "qvtcat/mcatrules/mcat_shared.h"
#include "qvtcat/wcat/wcat.h"
#include "qvtkzo/token.h"
#include "qvtkzo/tokenizer_o.h"
#include "qvzp/xml_doc.h"
#include "zade/callback_heaps.h"
#include "zade/hash_string.h"
#include "zade/stacks.h"

namespace {

constexpr size_t TEXT_ROOM = 100;
constexpr uint32_t RULE_SCRATCH_ROOM = 100;

// The word tokenizer stored beside the token decides how it is given back: through that tokenizer
// when there is one, otherwise as a break-mode token. The two arrays must therefore change
// together. Both slots are cleared at the end, so a second call for the same use finds nothing to
// release.
void release_sentence_token(mcat_engine *engine, int use)
{
  sentence_token *kept = engine->sentence_tokens[use];
  if (kept != nullptr) {
    if (tokenizer_o *words = engine->sentence_token_words[use]; words != nullptr)
      rm_sentence_token(words, kept, kept->owner);
    else
      rm_token_sentence_tkzo(kept, nullptr, kept->owner);
  }
  engine->sentence_tokens[use] = nullptr;
  engine->sentence_token_words[use] = nullptr;
}

}  // namespace

// Each maker runs even if an earlier one failed, because the results are collected first and
// combined afterwards; any result other than 1 makes the whole set-up report 0.
int init_mcat()
{
  const int grammars = create_parse_repository();
  const int xml = create_nxml_repository();
  const int xpath = create_nxml_xpath_repository();
  return grammars == 1 && xml == 1 && xpath == 1 ? 1 : 0;
}

// Takes the repositories down in the reverse of the order in which init_mcat made them.
void free_mcat()
{
  delete_nxml_xpath_repository();
  delete_nxml_repository();
  delete_parse_repository();
}

mcat_input *init_mcat_input()
{
  auto *input = new (std::nothrow) mcat_input{};
  if (input == nullptr)
    return nullptr;
  // The use count is set before anything that can fail, because the failure path below goes
  // through rm_mcat_input.
  input->ref_count = 1;
  // A new input is treated as XML until set_type_mcat_input says otherwise.
  input->is_xml = 1;
  input->xml = init_doc_xml();
  input->parsed = init_nxml_doc();
  if (input->xml == nullptr || input->parsed == nullptr) {
    rm_mcat_input(input, input->owner);
    return nullptr;
  }
  input->parsed->count = 1;
  input->text.reserve(TEXT_ROOM);
  return input;
}

void rm_mcat_input(mcat_input *input, int32_t owner)
{
  if (!release_last_use_mcat(input, owner))
    return;
  // The null tests here and for parsed protect the read of owner from the object itself; parsed
  // can be missing when creation failed, and xpath is null until a caller sets it.
  if (input->xpath != nullptr)
    rm_nxml_xpath(input->xpath, input->xpath->owner);
  free_doc_xml(input->xml);
  if (input->parsed != nullptr)
    rm_nxml_doc(input->parsed, input->parsed->owner);
  delete input;
}

void set_type_mcat_input(mcat_input *input, const char *type)
{
  // Both flags are cleared first, so a null or unknown name means plain text and the two are never
  // set together. "HTML5" gives HTML, "text/html" stays plain because of its beginning, and
  // "xhtml" is plain as well because it begins with neither "xml" nor "html".
  input->is_xml = 0;
  input->is_html = 0;
  if (type == nullptr)
    return;
  // Each name is compared over its own length, so "xml" also takes "XML-1.0"; "txt" and
  // "text" come first and keep their longer spellings plain.
  if (strncasecmp(type, "txt", 3) == 0 || strncasecmp(type, "text", 4) == 0)
    return;
  if (strncasecmp(type, "xml", 3) == 0)
    input->is_xml = 1;
  else if (strncasecmp(type, "html", 4) == 0)
    input->is_html = 1;
}

// The text is copied up to its terminating NUL, so the caller's buffer need not outlive the call;
// null empties the stored text.
void set_string_mcat_input(mcat_input *input, const char *text) { input->text.assign(text == nullptr ? "" : text); }

doc_xml *get_doc_xml_mcat_input(const mcat_input *input) { return input == nullptr ? nullptr : input->xml; }

void set_doc_xml_mcat_input(mcat_input *input, doc_xml *doc)
{
  // Handing back the document already held must do nothing, or it would be freed and then stored
  // again. With a null input the document is not taken and stays with the caller.
  if (input == nullptr || doc == input->xml)
    return;
  free_doc_xml(input->xml);
  input->xml = doc != nullptr ? doc : init_doc_xml();
}

const char *detect_filename_format_mcat_input(const char *name) { return detect_filename_format(name); }

mcat_engine *init_mcat_engine()
{
  // Zeroing matters for the failure path: a pointer not yet filled reads as null in
  // rm_mcat_engine. Members made later on demand, such as xpath_engine and ignore_tag_table, also
  // start as null and are left out of the completeness check.
  auto *engine = new (std::nothrow) mcat_engine{};
  if (engine == nullptr)
    return nullptr;
  engine->ref_count = 1;
  engine->input = init_mcat_input();
  engine->xml_engine = init_nxml_engine();
  engine->result = init_mcat_result();
  engine->store = init_mcat_internal();
  engine->nodes = init_mcat_node_set();
  engine->concept_result = init_concepts_result(nullptr);
  engine->concept_options = init_concepts_context();
  engine->concept_engine = init_concepts_engine();
  engine->concept_options_source = 0;
  engine->concept_defaults = init_concepts_context();
  // Both records get the same format, so an extractor that starts from the defaults also works in
  // "text". Null is tested here because the completeness check comes only later.
  for (concepts_context *options : {engine->concept_options, engine->concept_defaults})
    if (options != nullptr)
      set_format_concepts_context(options, "text");
  engine->actions = init_mcat_actions();
  // The room is given in bytes, hence 100 records times the record size.
  engine->staging = init_d_string(RULE_SCRATCH_ROOM * sizeof(mcat_record));
  // This heap and the sort heap share one comparison, so a change to mcat_matches_compare alters
  // both the order in which terms come out and the order of the sorted records.
  engine->term_heap = init_min_pheap(RULE_SCRATCH_ROOM, mcat_matches_compare);
  engine->record_sort_heap = init_max_pheap(RULE_SCRATCH_ROOM, mcat_matches_compare);
  engine->node_stack = init_lstack(RULE_SCRATCH_ROOM);
  engine->table_pool = init_dl_engine();
  engine->hit_words = init_dl_tab(100);
  engine->hit_offsets = init_dl_tab(1000);
  engine->hit_infos = init_d_string(1000);
  engine->stage_words = init_dl_tab(100);
  engine->stage_offsets = init_dl_tab(1000);
  engine->raw_positions = init_dl_tab(1000);
  engine->stage_infos = init_d_string(1000);
  engine->fpat_infos = init_dl_tab(1000);
  engine->token_string = init_d_string(1000);
  engine->folded_token_string = init_d_string(1000);
  engine->token_chars = init_dl_tab(1000);
  engine->folded_token_chars = init_dl_tab(1000);
  engine->token_offsets = init_dl_tab(1000);
  engine->word_of_char = init_dl_tab(1000);
  engine->token_of_state = init_dl_tab(1000);
  engine->classifier_scratch = init_classifier_engine();
  engine->weighted = init_wcat_engine();
  engine->synonym_text = init_d_string(1000);
  engine->synonym_positions = init_dl_tab(16);
  engine->level_records = init_d_string(400);
  engine->level_group_sizes = init_dl_tab(16);
  engine->level_group_records = init_dl_tab(16);
  engine->level_term_counts = init_dl_tab(16);
  engine->level_term_ordinals = init_dl2_tab(16);
  if (get_parse_repository() == nullptr || get_nxml_repository() == nullptr)
    QV_RAISE(0, "Call init_mcat() before initializing engine\n");
  // A match reads every member unchecked, so a part refused for memory refuses the engine.
  const bool complete =
      engine->input != nullptr && engine->xml_engine != nullptr && engine->result != nullptr && engine->store != nullptr &&
      engine->nodes != nullptr && engine->concept_result != nullptr && engine->concept_options != nullptr &&
      engine->concept_defaults != nullptr && engine->concept_engine != nullptr && engine->actions != nullptr &&
      engine->staging != nullptr &&
      engine->term_heap != nullptr && engine->record_sort_heap != nullptr && engine->node_stack != nullptr &&
      engine->table_pool != nullptr && engine->hit_infos != nullptr && engine->stage_infos != nullptr &&
      engine->token_string != nullptr && engine->folded_token_string != nullptr &&
      engine->classifier_scratch != nullptr && engine->token_of_state != nullptr && engine->weighted != nullptr &&
      engine->level_records != nullptr && engine->level_term_ordinals != nullptr &&
      engine->synonym_text != nullptr &&
      std::ranges::none_of(std::initializer_list<const dl_tab *>{engine->hit_words, engine->hit_offsets,
                                                                 engine->level_group_sizes, engine->level_group_records,
                                                                 engine->level_term_counts, engine->synonym_positions,
                                                                 engine->stage_words, engine->stage_offsets,
                                                                 engine->raw_positions, engine->fpat_infos,
                                                                 engine->token_chars, engine->folded_token_chars,
                                                                 engine->token_offsets, engine->word_of_char},
                           [](const dl_tab *table) { return table == nullptr; });
  // A scratch part added to the engine needs three edits: its creation above, its place in this
  // check, and its release in rm_mcat_engine.
  if (!complete) {
    rm_mcat_engine(engine, engine->owner);
    return nullptr;
  }
  return engine;
}

void rm_mcat_engine(mcat_engine *engine, int32_t owner)
{
  if (!release_last_use_mcat(engine, owner))
    return;
  // Borrowed tokens go back before the engine's own parts are freed. Ending the lease returns the
  // leased token and the word-mode sentence tokens; the loop after it releases the break-mode
  // ones, which outlive a lease.
  end_token_lease_mcat_engine(engine);
  for (const int use : {MCAT_SENTENCE_USE, MCAT_PARAGRAPH_USE})
    release_sentence_token(engine, use);
  if (engine->ignore_tag_table != nullptr)
    free_hash_string(engine->ignore_tag_table);
  // A failed construction can leave this part null, so owner is read only when the part exists and
  // 0 is passed otherwise. The same pattern is used for the other parts below.
  rm_mcat_input(engine->input, engine->input == nullptr ? 0 : engine->input->owner);
  if (engine->xml_engine != nullptr)
    rm_nxml_engine(engine->xml_engine, engine->xml_engine->owner);
  if (engine->xpath_engine != nullptr)
    rm_nxml_xpath_engine(engine->xpath_engine, engine->xpath_engine->owner);
  rm_mcat_result(engine->result, engine->result == nullptr ? 0 : engine->result->owner);
  rm_mcat_internal(engine->store, engine->store == nullptr ? 0 : engine->store->owner);
  rm_mcat_node_set(engine->nodes, engine->nodes == nullptr ? 0 : engine->nodes->owner);
  rm_concepts_result(engine->concept_result, 0);
  rm_concepts_context(engine->concept_options, 0);
  rm_concepts_context(engine->concept_defaults, 0);
  rm_concepts_engine(engine->concept_engine, 0);
  rm_mcat_actions(engine->actions, engine->actions == nullptr ? 0 : engine->actions->owner);
  free_d_string(engine->staging);
  if (engine->term_heap != nullptr)
    rm_pheap(engine->term_heap, engine->term_heap->owner);
  if (engine->record_sort_heap != nullptr)
    rm_pheap(engine->record_sort_heap, engine->record_sort_heap->owner);
  free_lstack(engine->node_stack);
  free_dl_tab(engine->token_of_state);
  if (engine->weighted != nullptr)
    rm_wcat_engine(engine->weighted, engine->weighted->owner);
  free_d_string(engine->level_records);
  free_d_string(engine->synonym_text);
  free_dl_tab(engine->synonym_positions);
  free_dl2_tab(engine->level_term_ordinals);
  if (engine->classifier_scratch != nullptr)
    rm_classifier_engine(engine->classifier_scratch, engine->classifier_scratch->owner);
  if (engine->table_pool != nullptr)
    rm_dl_engine(engine->table_pool, engine->table_pool->owner);
  // The remaining integer tables; token_of_state and synonym_positions were freed above and must
  // not be listed here again.
  for (dl_tab *table : {engine->hit_words, engine->hit_offsets, engine->stage_words, engine->stage_offsets,
                        engine->raw_positions, engine->fpat_infos, engine->token_chars, engine->folded_token_chars,
                        engine->token_offsets, engine->word_of_char, engine->level_group_sizes,
                        engine->level_group_records, engine->level_term_counts})
    free_dl_tab(table);
  for (d_string *string : {engine->hit_infos, engine->stage_infos, engine->token_string, engine->folded_token_string})
    free_d_string(string);
  delete engine;
}

// Only raises the flag; the token itself is fetched by the first lease_token_mcat_engine call.
void open_token_lease_mcat_engine(mcat_engine *engine) { engine->token_lease_open = 1; }

// Holds one token at a time. For tokenizers A, A, B in turn, the first call gets a token from A,
// the second returns the same one, and the third gives it back to A and gets one from B. A pointer
// obtained for A must not be used after B has been asked for.
token *lease_token_mcat_engine(mcat_engine *engine, tokenizer_o *tokenizer)
{
  if (engine->token_lease_open == 0 || tokenizer == nullptr)
    return nullptr;
  if (engine->leased_token != nullptr && engine->leased_tokenizer == tokenizer)
    return engine->leased_token;
  token *kept = engine->leased_token;
  // The old token has to return to the tokenizer it came from, so this happens before
  // leased_tokenizer is overwritten.
  if (kept != nullptr)
    rmToken_tokenizer_o(engine->leased_tokenizer, kept, kept->owner);
  engine->leased_tokenizer = tokenizer;
  engine->leased_token = getToken_tokenizer_o(tokenizer);
  return engine->leased_token;
}

// Can be called with no lease open or no token fetched; there is then no leased token to return,
// and the fields are simply reset.
void end_token_lease_mcat_engine(mcat_engine *engine)
{
  token *kept = engine->leased_token;
  if (kept != nullptr)
    rmToken_tokenizer_o(engine->leased_tokenizer, kept, kept->owner);
  engine->leased_token = nullptr;
  engine->leased_tokenizer = nullptr;
  engine->token_lease_open = 0;
  // A word-mode sentence token holds a token of the rule set's word tokenizer.
  for (const int use : {MCAT_SENTENCE_USE, MCAT_PARAGRAPH_USE})
    if (engine->sentence_token_words[use] != nullptr)
      release_sentence_token(engine, use);
}

sentence_token *sentence_token_mcat_engine(mcat_engine *engine, const sentence_tkzo *tokenizer, int use)
{
  // use indexes arrays of two slots, so any other value is turned away before it is used.
  if (tokenizer == nullptr || (use != MCAT_SENTENCE_USE && use != MCAT_PARAGRAPH_USE))
    return nullptr;
  sentence_token *kept = engine->sentence_tokens[use];
  // The cached token fits as long as the word tokenizer is the one it was made with. Two
  // break-mode tokenizers both have null there and so share a token, while a change of word
  // tokenizer, or of mode, replaces it.
  if (kept != nullptr && engine->sentence_token_words[use] == tokenizer->word_tokenizer)
    return kept;
  release_sentence_token(engine, use);
  kept = get_token_sentence_tkzo(tokenizer);
  engine->sentence_tokens[use] = kept;
  // When no token could be made both slots are left null, so the next call tries again.
  engine->sentence_token_words[use] = kept != nullptr ? tokenizer->word_tokenizer : nullptr;
  return kept;
}
