// dig: the word-pair document graph. Each word number is a node; each pair of adjacent
// words in a document adds an occurrence (document, position) to the edge from the first
// word to the second. Scoring finds, from every node, the phrase that starts there with
// the best score (distinct documents holding the whole phrase times its words), and the
// node's cluster is the documents and positions of that phrase. The caller numbers words
// and documents. One thread builds and reads a graph; it has no lock.
#pragma once

#include <cstdint>

struct dl_tab;
struct dp_tab;

struct dig_node;
struct dig_edge_index;

struct dig_edge {
    dig_node *target;        // the node of the second word
    uint32_t count;          // occurrences
    dl_tab *documents;       // occurrence documents, in increasing order
    dl_tab *positions;       // position of the pair's first word, increasing within a document
};

struct dig_node {
    uint32_t doc_count;      // entries of single_docs
    uint32_t edge_count;
    dl_tab *single_docs;     // distinct documents of one word that held this word
    dp_tab *edges;           // dig_edge pointers, in order of creation
    int32_t word;            // the node's index
    int32_t score;           // set by scoring
    uint32_t chain_length;
    dl_tab *chain;           // the best phrase's words from its last to its first (this word last)
    dl_tab *cluster_docs;
    dl_tab *cluster_positions;   // the position of the phrase's first word in each cluster document
    uint32_t cluster_size;
};

struct dig {
    int32_t owner;           // kept before the use count in this type
    uint32_t count;          // use count
    uint32_t node_count;
    dp_tab *nodes;           // dig_node pointers indexed by word number
    dig_edge_index *edge_index;   // (first << 32 | second word) to its edge, so adding a pair
                                  // costs no walk of a common word's edges; null: edges are scanned
};

// Life cycle. Constructors give null when memory ran out.
dig *init_dig();                                 // owner 0, count 0, no nodes
// Makes nodes 0 to n - 1 (the nodes made before are freed first); 1, or 0 when memory ran out.
int init_nodes_dig(dig *graph, uint32_t n);
dig_node *init_dig_node();
dig_edge *init_dig_edge();
void rm_dig_node(dig_node *node);                // its edges and lists; null passes
void rm_dig_edge(dig_edge *edge);                // null passes
// Nothing unless owner matches; above a use count of 1 the count drops; otherwise every
// node and the graph are freed. Null passes.
void rm_dig(dig *graph, int32_t owner);

// Documents, added in increasing document order. words holds count word numbers in
// which QV_NONE separates runs that form no pair across; runs of separators count as one,
// and a word number at or past the node count is ignored and breaks the run like a
// separator. A document of exactly one word counts for that word's single-word documents.
// Positions are indexes into words. 1, or 0 when memory ran out.
int add_document_dig(dig *graph, const dl_tab *words, uint32_t count, uint32_t document);
int handle_word_dig(dig *graph, uint32_t word, uint32_t document);   // 1, 0 for no memory; ignores bad words
int add_doc_dig_node(dig_node *node, uint32_t document);             // unless already there; 1 or 0
int handle_word_pair_dig(dig *graph, uint32_t first, uint32_t second, uint32_t document, uint32_t position);
int handle_word_pair_dig_node(dig_node *node, dig_node *target, uint32_t document, uint32_t position);
// The edge from node to target, or null. Through the graph's index when graph is its
// graph, else by scanning the node's edges.
dig_edge *get_edge_by_nodes_dig(const dig *graph, const dig_node *node, const dig_node *target);

// Scoring and clusters, once after the last document. Each gives 1, or 0 when memory ran out.
int scoring_dig_dig(dig *graph);
int generate_clusters_dig(dig *graph);                     // every node scoring above 1
int generate_node_cluster_dig(dig *graph, dig_node *node);
uint32_t get_nb_clusters_dig(const dig *graph);            // the node count
// The cluster size of node index, with words = its phrase in reading order then QV_NONE,
// and its documents and positions (the tables are overwritten from 0); 0 for an index at
// or past the node count.
uint32_t get_cluster_dig(const dig *graph, uint32_t index, dl_tab *words, dl_tab *documents, dl_tab *positions);

// List helpers. Continuations: the entries of B whose position is one past an entry of A in
// the same document, written to the outputs from 0; their number.
uint32_t get_matched_docs_dig(const dl_tab *documents_a, const dl_tab *positions_a, uint32_t count_a,
                              const dl_tab *documents_b, const dl_tab *positions_b, uint32_t count_b,
                              dl_tab *out_documents, dl_tab *out_positions);
uint32_t nb_unique_docs_dig(const dl_tab *documents, uint32_t count);   // distinct among the first count
// The same number, the distinct documents written into out in order of first appearance.
uint32_t get_unique_docs_dig(const dl_tab *documents, uint32_t count, dl_tab *out);
int32_t compute_score_2_dig(int32_t documents, int32_t depth);          // documents × (depth + 1)
int32_t compute_score_dig(const dl_tab *documents, const dl_tab *ignored, uint32_t count, int32_t depth);
int32_t compute_score_dig_node(const dig_node *node);                   // its single-word document count
