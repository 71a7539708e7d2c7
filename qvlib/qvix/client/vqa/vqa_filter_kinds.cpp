/*
 * Registers the tokenizer kinds, then the classifier, attribute-combination and list-set filters,
 * stopping at the first registration that does not return 1.
 */
#include "qvix/client/vqa/vqa_filter_kinds.h"

#include "qvix/client/vqa/vqa_classifier_filter.h"
#include "qvix/client/vqa/vqa_fso_filter.h"
#include "qvix/client/vqa/vqa_lset_filter.h"
#include "qvltk/qvltk_kinds.h"

int register_vqa_filter_kinds()
{
    return register_qvltk_kinds() == 1 && register_classifier_vqa_filter_kind() == 1 &&
                   register_fso_vqa_filter_kind() == 1 && register_lset_vqa_filter_kind() == 1
               ? 1
               : 0;
}
