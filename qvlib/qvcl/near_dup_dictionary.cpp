// near_dup_dictionary: the store's word dictionary is a classifier; a word is known when it
// is one of its entries.
#include "qvcl/near_dup_dictionary.h"

#include "qvcl/classifier.h"

int known_word_dupdoc(const classifier *dictionary, const char *word)
{
    return dictionary == nullptr || lookup_entry_classifier(word, '/', dictionary) != 0;
}

classifier *take_dictionary_dupdoc(classifier *dictionary)
{
    if (dictionary != nullptr)
        inc_refcount_classifier(dictionary);
    return dictionary;
}

void release_dictionary_dupdoc(classifier *dictionary, int32_t owner)
{
    if (dictionary != nullptr)
        rm_classifier(dictionary, owner);
}

int write_dictionary_dupdoc(FILE *file, const classifier *dictionary)
{
    return write_classifier(file, dictionary);
}

classifier *read_dictionary_dupdoc(FILE *file)
{
    return take_dictionary_dupdoc(read_classifier(file));
}
