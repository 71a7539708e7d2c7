/*
 * Creates, empties and releases the two records a matching call works with besides its result: the
 * scratch engine and the document input. Both init functions start from a zeroed record, request
 * the parts and then test them together; if one is missing, the record goes through the same
 * free_parts helper that the last release uses. The rm functions check the owner tag first, then
 * either drop one use or free the whole record. On the input side, replacing or clearing the text
 * also resets the parsed flag, so categoriser state from one document is not taken for the next.
 */
#include "qvtcat/tx/tx_engine.h"

#include <cstring>

#include "qvcjk/u_htagger/u_htagger.h"
#include "qvcjk/u_htagger/u_htagger_result.h"
#include "qvcl/classifier.h"
#include "qvfs/algo/fso_byte_table.h"
#include "qvltk/ltk_engine.h"
#include "qvltk/nxml.h"
#include "qvmemd/mem.h"
#include "qvstd/d_string.h"
#include "qvtag/bup_rtn/tag_engine.h"
#include "qvtag/hntagger/hntagger.h"
#include "qvtag/hntagger/hntagger_result.h"
#include "qvtag/htagger/htagger_result.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtcat/mcatobj/mcatobj_context.h"
#include "qvtcat/mcatobj/mcatobj_engine.h"
#include "qvtcat/mcatobj/mcatobj_result.h"
#include "qvtcat/tx/tx_data.h"
#include "zade/alph_o.h"
#include "zade/dt_engine.h"

namespace {

// Parts are null while a refused init_ unwinds, and tagger results outside a call. Each goes
// back with its own owner tag: a holder that tags the engine with its owner does not tag them.
void free_parts_tx_engine(tx_engine *engine)
{
    release_own_part_tx(engine->tag_engine, rm_tag_engine);
    release_own_part_tx(engine->classifier_engine, rm_classifier_engine);
    release_own_part_tx(engine->word_alphabet, rm_alph_o);
    release_own_part_tx(engine->dt_engine, rm_dt_engine);
    release_own_part_tx(engine->ltk_engine, rm_ltk_engine);
    release_own_part_tx(engine->htagger_engine, rm_htagger_engine);
    release_own_part_tx(engine->htagger_result, rm_htagger_result);
    release_own_part_tx(engine->hntagger_engine, rm_hntagger_engine);
    release_own_part_tx(engine->hntagger_result, rm_hntagger_result);
    release_own_part_tx(engine->u_htagger_engine, rm_u_htagger_engine);
    release_own_part_tx(engine->u_htagger_result, rm_u_htagger_result);
    release_own_part_tx(engine->byte_tables, rm_fso_byte_tables);
    // The record goes last, because each release above reads its part through it.
    qv_free(engine);
}

void free_parts_tx_input(tx_input *input)
{
    free_d_string(input->text);
    release_own_part_tx(input->mcat_input, rm_mcatobj_input);
    release_own_part_tx(input->mcat_context, rm_mcatobj_context);
    release_own_part_tx(input->mcat_engine, rm_mcatobj_engine);
    release_own_part_tx(input->mcat_result, rm_mcatobj_result);
    qv_free(input);
}

}  // namespace

tx_engine *init_tx_engine()
{
    auto *engine = static_cast<tx_engine *>(qv_alloc0(sizeof(tx_engine)));
    if (engine == nullptr)
        return nullptr;
    // The word alphabet and the three tagger results stay null here; the matching call makes the
    // alphabet when tagging first needs it.
    engine->tag_engine = init_tag_engine();
    engine->classifier_engine = init_classifier_engine();
    engine->dt_engine = init_dt_engine();
    engine->ltk_engine = init_ltk_engine();
    engine->htagger_engine = init_htagger_engine();
    engine->hntagger_engine = init_hntagger_engine();
    engine->u_htagger_engine = init_u_htagger_engine();
    engine->byte_tables = init_fso_byte_tables();
    // One test after all the requests is enough: free_parts_tx_engine accepts whatever mix of made
    // and null parts came back.
    if (engine->tag_engine == nullptr || engine->classifier_engine == nullptr || engine->dt_engine == nullptr ||
        engine->ltk_engine == nullptr || engine->htagger_engine == nullptr || engine->hntagger_engine == nullptr ||
        engine->u_htagger_engine == nullptr || engine->byte_tables == nullptr) {
        free_parts_tx_engine(engine);
        return nullptr;
    }
    return engine;
}

void rm_tx_engine(tx_engine *engine, int32_t owner)
{
    if (engine == nullptr || engine->owner != owner)
        return;
    // Counts 0 and 1 both mean the last use. A new engine has count 0 and owner 0, so a single
    // call with owner 0 frees it; with count 2, the first call leaves 1 and the second frees.
    if (engine->ref_count >= 2) {
        engine->ref_count--;
        return;
    }
    free_parts_tx_engine(engine);
}

tx_input *init_tx_input()
{
    auto *input = static_cast<tx_input *>(qv_alloc0(sizeof(tx_input)));
    if (input == nullptr)
        return nullptr;
    input->text = init_d_string(1000);
    input->mcat_input = init_mcatobj_input();
    input->mcat_context = init_mcatobj_context();
    input->mcat_engine = init_mcatobj_engine();
    input->mcat_result = init_mcatobj_result();
    if (input->text == nullptr || input->mcat_input == nullptr || input->mcat_context == nullptr ||
        input->mcat_engine == nullptr || input->mcat_result == nullptr) {
        free_parts_tx_input(input);
        return nullptr;
    }
    return input;
}

void rm_tx_input(tx_input *input, int32_t owner)
{
    if (input == nullptr || input->owner != owner)
        return;
    // Same counting as rm_tx_engine: from 3 uses, two calls bring the count to 1 and the third
    // frees the input with its categoriser objects.
    if (input->ref_count >= 2) {
        input->ref_count--;
        return;
    }
    free_parts_tx_input(input);
}

void clear_tx_input(tx_input *input)
{
    input->format = 0;
    // Nothing of the old document may reach the categoriser as already parsed.
    input->parsed = 0;
    clear_d_string(input->text);
    // The categoriser input has a string of its own, so emptying input->text alone would leave the
    // old document there.
    set_string_mcatobj_input(input->mcat_input, "");
    nxml_doc *document = get_nxml_data_mcatobj_input(input->mcat_input);
    if (document != nullptr)
        clear_nxml_doc(document);
}

int set_input_tx_input(tx_input *input, const char *text)
{
    // A failed copy returns before parsed is touched; the flag drops only once the new text is in
    // place.
    if (strcpy_d_string(input->text, text) == 0)
        return 0;
    input->parsed = 0;
    return 1;
}

void set_format_tx_input(tx_input *input, const char *name)
{
    // The comparison is exact, so "Xml" gives 0, as do a null name and unknown names; an earlier
    // format 1 is overwritten in those cases.
    input->format = name != nullptr && (strcmp(name, "xml") == 0 || strcmp(name, "XML") == 0) ? 1 : 0;
}
