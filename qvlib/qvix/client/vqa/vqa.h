// vqa: answer fusion. One question asked of several answering services (spots) at once;
// their replies merged into one ranked result (vqa_result.h). This header holds the
// fusion object, its spots and network points, the XML configuration that describes
// them, the settings that recognise equal answers, and the sending of one request.
//
// A vqa is read-only during runs except the spots' point cursors and point sockets, which
// every run advances: runs over one vqa must not overlap. Each thread has its own engine.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

struct classifier;
struct classifier_engine;
struct dt_engine;
struct qa_client_request;
struct qa_client_result;
struct tokenizer_o;
struct vqa_filter;

struct vqa_point {
    int32_t port = 0;
    std::string host;
    int socket = -1;   // of the last connection attempt; -1 after a failed send
};

struct vqa_spot {
    std::vector<vqa_point *> points;   // borrowed: the vqa owns its points
    uint32_t point_cursor = 0;         // next point to try; advances cyclically across runs
    std::string name;
    uint32_t weight = 0;
    std::unordered_map<std::string, uint32_t> source_weights;
    int32_t encoding = 0;   // 3 (ISO-8859-1): requests and replies are converted
    std::unordered_map<std::string, uint32_t> source_types;   // source -> index in type_names
    std::vector<std::string> type_names;
    std::string default_source_type;
    std::string default_source;
    vqa_filter *filter = nullptr;     // question filter, owned; none: every question is sent
    void *filter_engine = nullptr;    // the filter's engine; used by the one run the vqa allows at a time
    int32_t strip_parameters = 0;
};

struct vqa_fusion {
    tokenizer_o *tokenizer = nullptr;          // owned
    classifier *normalization = nullptr;       // single-word normalisation; owned
};

struct vqa {
    std::vector<vqa_spot *> spots;    // in configuration order; spot i has index i
    std::vector<vqa_point *> points;  // every point of every spot
    vqa_fusion *fusion = nullptr;
    int32_t timeout = 0;              // microseconds: connect, send and collection of a run
    vqa_filter *filter = nullptr;     // the configuration's global filter, owned; the run does not apply it
    int32_t answer_quality_threshold = 0;
    int32_t strip_parameters = 0;
};

// Per-thread scratch, never shared.
struct vqa_engine {
    dt_engine *dt = nullptr;
    classifier_engine *classifier = nullptr;
};

// One per spot per run.
struct vqa_spot_result {
    int32_t spot_index = 0;
    qa_client_result *result = nullptr;
    int socket = -1;
    double send_time = 0;
    double receive_time = 0;
};

// The fusion object.
vqa *init_vqa();            // with an empty fusion; null when memory ran out
void free_vqa(vqa *v);      // its spots, points, fusion and filter; null passes
// Reads the XML configuration; null when the file cannot be read or parsed. The run's
// time-out comes from the "timeout" attribute of vqa-config (microseconds), else stays 0.
// "filter" attributes name filter files (load_vqa_filter: automaton kinds must be
// registered); one that cannot be loaded leaves the vqa or the spot unfiltered.
vqa *load_from_config_vqa(const char *path);
vqa_spot *get_new_spot_vqa(vqa *v);
vqa_point *get_new_point_vqa(vqa *v);
int spots_are_independant_vqa(int32_t a, int32_t b, const vqa *v);   // 1 when the indexes differ
// The global filter: the vqa takes filter over and frees the one it held (null: none).
// get_ lends it to callers, who ask it with an engine of their own thread.
void set_filter_vqa(vqa *v, vqa_filter *filter);
vqa_filter *get_filter_vqa(const vqa *v);
// The time-out of a run in microseconds (0 after creation: a run then waits for no spot).
void set_timeout_vqa(vqa *v, int32_t microseconds);
int32_t get_timeout_vqa(const vqa *v);
// The fusion settings, to give them a tokenizer and a normalisation classifier.
vqa_fusion *get_fusion_vqa(vqa *v);

// Spots.
vqa_spot *init_vqa_spot();
void clear_vqa_spot(vqa_spot *spot);   // name, points, source tables, defaults and strip flag; not the filter
void free_vqa_spot(vqa_spot *spot);   // with its filter and the filter's engine
// The question filter: frees the one held with its engine, takes filter over and makes
// its engine (null: unfiltered). A filter has one owner: never give one to two spots.
void set_filter_vqa_spot(vqa_spot *spot, vqa_filter *filter);
void set_name_vqa_spot(vqa_spot *spot, const char *name);
const char *get_name_vqa_spot(const vqa_spot *spot);
void set_weight_vqa_spot(vqa_spot *spot, uint32_t weight);
uint32_t get_weight_vqa_spot(const vqa_spot *spot);
void set_encoding_vqa_spot(vqa_spot *spot, int32_t encoding);
int32_t get_encoding_vqa_spot(const vqa_spot *spot);
void set_default_source_type_vqa_spot(vqa_spot *spot, const char *type);
void set_default_source_vqa_spot(vqa_spot *spot, const char *source);
const char *get_default_source_vqa_spot(const vqa_spot *spot);
void add_point_vqa_spot(vqa_spot *spot, vqa_point *point);
// The point at the cursor, the cursor moving on (back to 0 after the last); null without points.
vqa_point *get_next_point_vqa_spot(vqa_spot *spot);
void set_source_weight_vqa_spot(vqa_spot *spot, const char *source, uint32_t weight);
uint32_t get_source_weight_vqa_spot(const vqa_spot *spot, const char *source);   // 100000000 when none
// A second type for one source is ignored: the first stays.
void set_source_type_vqa_spot(vqa_spot *spot, const char *source, const char *type);
// The source's type, else the default source type when not empty, else null.
const char *get_source_type_vqa_spot(const vqa_spot *spot, const char *source);

// Points.
vqa_point *init_vqa_point();
void clear_vqa_point(vqa_point *point);
void free_vqa_point(vqa_point *point);
void set_prop_vqa_point(vqa_point *point, const char *host, int32_t port);

// Fusion settings.
vqa_fusion *init_vqa_fusion();
void free_vqa_fusion(vqa_fusion *fusion);   // with its tokenizer and classifier
// Load the tokenizer file / the classifier file: 1, or 0 when it cannot be loaded (the
// previous one stays).
int set_tokenizer_vqa_fusion(vqa_fusion *fusion, const char *path);
int set_single_word_normalization_vqa_fusion(vqa_fusion *fusion, const char *path);

vqa_engine *init_vqa_engine();
void free_vqa_engine(vqa_engine *engine);

// Spot results.
vqa_spot_result *init_vqa_spot_result();
void clear_vqa_spot_result(vqa_spot_result *r);
void free_vqa_spot_result(vqa_spot_result *r);

// Sends the request to spot index: 0 (also when no point could be reached; r's socket
// then stays -1), or -1 for an index beyond the spots ("corrupt data" raised) or a
// question the spot's filter rejects (the spot is then not asked).
int send_query_vqa_spot(vqa_spot_result *r, const qa_client_request *request, vqa *v, int32_t index,
                        vqa_engine *engine);
// Reads one whole reply within timeout microseconds in all and parses it: 1 when it parsed.
int get_result_from_socket_vqa_spot_result(vqa_spot_result *r, int socket, uint32_t timeout, vqa_engine *engine);
