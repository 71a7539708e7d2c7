// mdic_germanic_build: the German dictionary builder with user entries. A user's entries
// (standalone words, first, middle and last compound factors) are sorted, factored and
// numbered through temporary text files, made into an automaton, merged with the reference
// automaton of a build-data record, given the compound loops and determinised into a plain
// mdic marked germanic. Every build works in a private directory of its own under the
// configured temporary directory, removed when the build ends, so builds never share files.
#pragma once

#include <cstdint>
#include <cstdio>

struct at_val;
struct d_string;
struct d_strings;
struct mdic;
struct mdic_bindata;

// The user entry file: one entry a line, "word,root:code" or "word,root:code;classes" with
// the class letters A (standalone), P (first factor), M (middle), S (last factor).
struct mdic_builder {
    uint32_t count;              // use count, 0 at creation
    int32_t owner;               // owner tag, 0 at creation
    mdic_bindata *bindata;       // a counted use, or null
    d_string *user_filename;     // path of the user entry file
    d_string *tmpdir;            // where the private working directory of a build is made
    at_val *attributes;          // "user", "germanic", "compress", "minus": presence counts
    uint32_t list_length;        // names in file_list
    uint32_t list_position;      // the list file being read
    FILE *list_file;             // open list file, or null
    d_strings *file_list;        // temporary file names read one after the other as one stream
    d_string *workdir;           // the private directory of the build under way; empty otherwise
    char *line;                  // line buffer of the list reader (getline's)
    size_t line_room;
};

// Life cycle.
mdic_builder *init_mdic_builder();   // a new builder, temporary directory "."; null without memory
// Nothing unless owner matches; a use count of 2 or more is lowered by one; otherwise frees
// everything and releases the build data with that owner.
void rm_mdic_builder(mdic_builder *b, int32_t owner);

// Settings; each gives 1 (0 only when memory ran out).
int set_bindata_mdic_builder(mdic_builder *b, mdic_bindata *bindata);   // takes a use of bindata
int set_user_filename_mdic_builder(mdic_builder *b, const char *path);   // also sets "user"
int set_tmpdir_mdic_builder(mdic_builder *b, const char *dir);
int add_attribute_mdic_builder(mdic_builder *b, const char *name);
int has_attribute_mdic_builder(const char *name, const mdic_builder *b);   // 1 when set, else 0

// The dictionary of the build data and the user entries, or null: without both "user" and
// "germanic" (no file touched), without build data, or after an error raised by the build
// ("Unable to open %s." for a file that cannot be opened, or the error of a step). The two
// integers are not interpreted. The caller owns the result. Turns off the word-number
// automaton builder's progress trace, process-wide.
mdic *build_mdic(mdic_builder *b, int unused_first = 0, int unused_second = 0);

// The steps of a build, for the build and its tests.
// The path of a name: "user" is the user file, any other N the file "tmp.mdic.N" of the
// build's private directory (of the temporary directory outside a build). 1, or 0 when
// memory ran out.
int get_filename_mdic_builder(d_string *path, const char *name, const mdic_builder *b);
// The file of a name opened with mode "rb" or "wb"; a temporary file is created new and
// owner-only. Null after "Unable to open %s." (code 0).
FILE *get_file_mdic_builder(const char *name, const char *mode, const mdic_builder *b);
void cleanup_file_mdic_builder(const char *name, const mdic_builder *b);   // removes the file of a name
// names, comma-separated ("a3,p3,m3,s3"), become the file list, read from its start. 1, or 0
// when memory ran out.
int set_filelist_mdic_builder(mdic_builder *b, const char *names);
// The next line of the file list's files (line end removed) into line: 1, or 0 after the last
// line of the last file or after a file that cannot be opened (raised).
int d_string_fl_gets_mdic_builder(d_string *line, mdic_builder *b);
void cleanup_files_mdic_builder(mdic_builder *b);   // removes every file of the list, empties it
// The user file routed into a1, p1, m1 and s1 (all four created): 1, or 0 after an error.
int route_germanic_with_user_mdic_builder(mdic_builder *b);
// The diff of word and root into out: the number of word bytes after their common prefix
// ("%d", nothing for 0), then the root's bytes after it (kinder, kind gives "2"). 1, or 0
// when memory ran out.
int compute_diff_root_mdic_builder(d_string *out, const char *word, const char *root);
// Every step of the build in its private directory; what build_mdic returns.
mdic *build_germanic_withuser_mdic_builder(mdic_builder *b);
