// tag_result filled by the pattern tagger: its own tagging of a sentence cut into the result.
#include "qvltk/sentence_token.h"
#include "qvmrph/sent_info_tags.h"
#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"
#include "qvtag/htagger/htagger.h"
#include "qvtag/htagger/htagger_tag.h"
#include "qvtag/wtagger/tag_result.h"

// Cuts text into r->sentence, lets the pattern tagger fill r->tags from that sentence, then
// updates the tags' strings; each step reads what the one before left in r. Returns the token
// count, or 0 on bad arguments, no tokens or a failed step, when r may be partly refilled.
uint32_t tag_str_htagger(tag_result *r, const char *text, hash_string *lexicon, const htagger *tagger,
                         htagger_engine *engine)
{
    if (QV_FAILED(r != nullptr && text != nullptr && tagger != nullptr && tagger->tokenizer != nullptr &&
                  engine != nullptr))
        return 0;
    const uint32_t n = tokenize_to_sent_info(r->sentence, text, tagger->tokenizer);
    if (n == 0)
        return 0;
    if (tag_sent_info_htagger(r->tags, r->sentence, lexicon, tagger, engine) == 0 ||
        update_string_tags_sent_info_tags(r->tags, r->sentence, 0) == 0)
        return 0;
    r->english_done = 0;
    return n;
}
