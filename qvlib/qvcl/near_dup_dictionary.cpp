// near_dup_dictionary: least form until classifiers can be built here. No classifier can
// be made yet, so none reaches the store; a stored dictionary is refused by name.
#include "qvcl/near_dup_dictionary.h"

#include "qvstd/pup_exception.h"
#include "qvstd/qv_defs.h"

int known_word_dupdoc(const classifier *dictionary, const char *)
{
    return dictionary == nullptr;
}

classifier *take_dictionary_dupdoc(classifier *dictionary)
{
    return dictionary;
}

void release_dictionary_dupdoc(classifier *, int32_t) {}

int write_dictionary_dupdoc(FILE *, const classifier *)
{
    return 0;
}

classifier *read_dictionary_dupdoc(FILE *)
{
    QV_RAISE(QV_ERR_ERROR, "%s", "Corrupt dupdoc store: word dictionaries are not supported");
    return nullptr;
}
