// Related items of a category directory: a topic-grouped list of related items counted per
// topic, each leaf topic's "topics.txt" ranked from the groups its rule's descriptors name,
// and the small readers of article elements and keyed lines. Topic identifiers from markup
// become paths only below the root (see tdir_paths.h). Counting and ranking are done in
// memory: no work files are left anywhere.
#pragma once

#include <cstdio>

struct d_string;

// Reads the related-items input at input_path (lines "topic;item;item...", consecutive lines
// of one topic forming its group; empty lines, lines beginning with ";" and lines without ";"
// skipped, empty items ignored) and writes for each group "TOPIC:%s\n", one "%s::%d\n" per
// distinct item in ascending byte order with its count in the group, and "___END___\n" to
// out; each topic is also written as a line of "related_topic_list" in the working directory
// (replaced, never through a symbolic link). 1, or 0 when a file cannot be read or made or a
// write was refused.
int build_related(FILE *out, const char *input_path);
// The same with the topic lines going to topic_list (none when it is null).
int build_related_to(FILE *out, const char *input_path, FILE *topic_list);

// For each "<Topic r:id=\"" line of the markup whose topic is a leaf with a rule file
// (is_leaf_and_has_rule), writes R/topic/"topics.txt" with create_topics. Topics that are not
// safe relative paths are refused ("%s: unsafe category path\n", code 0) and missing
// directories passed over. 1, or 0 when the markup or the list cannot be read, a topic was
// refused or a file could not be written.
int build_topics(const char *markup_path, const char *related_list_path, const char *root);

// 1 when the sub-category file has no line other than empty ones and those beginning with
// "TOPIC:" and the rule file exists; 0 otherwise (also for a missing sub-category file).
int is_leaf_and_has_rule(const char *subcats_path, const char *rule_path);

// Writes topics_path: for every "_des:" value (in double quotes) of the rule file, the item
// lines of each block of the related-items list whose lower-cased topic begins with it,
// counted per item as "%d:%s\n" (total, item; "0:" alone when there is none), largest total
// first. 1, or 0 when a file cannot be read or written.
int create_topics(const char *topics_path, const char *related_list_path, const char *rule_path);

// The article elements "<source>", "<section>", "<headline>", "<abstract>" and "<pubdate>"
// of the document, each from its start tag to its end tag on one line, into out: a source
// element starts out anew, the others are appended. 1 when any was found, else 0; 0 after
// "%s: document not found\n" (code 0) when the document cannot be opened.
int get_info_from_doc(d_string *out, const char *document_path);

// Reads file on from where it stands to the first line beginning with key: 1 and the rest
// of that line in out, or 0 (out emptied) when there is none.
int find_file_info(d_string *out, const char *key, FILE *file);
