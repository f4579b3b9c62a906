/* yurn: PPM compression of buffers and streams, into single archives or framed streams.
 *
 * One call, every buffer owned by the caller:
 *
 *   yurn_options options;
 *   yurn_options_init(&options);                  (sets options.size; then change what you need)
 *   size_t bound = yurn_frames_bound(size, &options), written, restored;
 *   unsigned char *packed = malloc(bound);
 *   int status = yurn_compress_frames(data, size, packed, bound, &written, &options);
 *   if (status != YURN_OK) fprintf(stderr, "%s\n", yurn_status_text(status));
 *
 *   yurn_archive_info info;
 *   yurn_archive_info_init(&info);
 *   status = yurn_inspect(packed, written, &info);
 *   unsigned char *copy = malloc(info.original_size ? info.original_size : 1);
 *   status = yurn_restore(packed, written, copy, info.original_size, &restored, NULL);
 *
 * Streams (yurn_compress_stream_*, yurn_restore_stream_*) take input and give output in
 * pieces, for pipes and inputs of any size, in bounded memory.
 *
 * Every function returns a status (YURN_OK or one of the failures below) and never exits,
 * prints or touches the console; status lines and progress reach the caller only through the
 * callbacks in yurn_options. The library keeps no global state: calls on different threads with
 * different buffers and streams are independent. Output is the same byte for byte whatever the
 * machine, the thread count or the callbacks. */
#ifndef YURN_H
#define YURN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Every public function carries YURN_API; nothing else of the library is visible. */
#ifndef YURN_API
#if defined(__GNUC__) || defined(__clang__)
#define YURN_API __attribute__((visibility("default")))
#else
#define YURN_API
#endif
#endif

/* The library's version, which follows its API and ABI (the soname is the major number). The
 * archive format has a version of its own: YURN_FORMAT_VERSION. */
#define YURN_VERSION_MAJOR 1
#define YURN_VERSION_MINOR 0
#define YURN_VERSION_PATCH 0
#define YURN_VERSION_NUMBER (YURN_VERSION_MAJOR * 10000 + YURN_VERSION_MINOR * 100 + YURN_VERSION_PATCH)
#define YURN_VERSION_STRING "1.0.0"

/* The single archive's format version and revision (the framed stream's version is its own). */
#define YURN_FORMAT_VERSION 9
#define YURN_FORMAT_REVISION 1

/* YURN_VERSION_NUMBER of the library actually linked, and its "1.0.0" string. Thread-safe. */
YURN_API unsigned yurn_version_number(void);
YURN_API const char *yurn_version_string(void);

/* Statuses. Every failure has its own code; yurn_status_text describes each in one line. */
enum yurn_status {
  YURN_OK = 0,
  YURN_BAD_OPTIONS = 1,           /* an invalid option or argument: a coder outside 0..19, a
                                     negative thread count, a null pointer where a buffer is
                                     needed, an options size this library does not know */
  YURN_INPUT_TOO_LARGE = 2,       /* 4 GiB or more for a single archive: its lengths are 32-bit */
  YURN_OUTPUT_TOO_SMALL = 3,      /* dst cannot hold the result; the size needed is reported */
  YURN_OUT_OF_MEMORY = 4,         /* a working buffer or a model could not be allocated */
  YURN_NOT_AN_ARCHIVE = 5,        /* the data starts with neither signature */
  YURN_OTHER_VERSION = 6,         /* an archive or stream of another format version */
  YURN_PRECONDITION_NEEDED = 7,   /* the archive was primed with a file; pass the same one */
  YURN_DAMAGED_ARCHIVE = 8,       /* cut short, inconsistent, or its coded data is damaged */
  YURN_CRC_MISMATCH = 9,          /* restored, but the data fails its CRC32 */
  YURN_INTERNAL_ERROR = 10,       /* a coder failed in a way no input should cause */
  YURN_UNKNOWN_CODER = 11,        /* the archive names a coder this version does not have */
  YURN_RUN_MODEL_FAULT = 12,      /* the run-length model met a symbol it cannot code */
  YURN_MEMORY_BUDGET = 13,        /* a model would outgrow the memory budget */
  YURN_CANCELLED = 14,            /* the progress callback asked to stop */
  YURN_TRUNCATED = 15,            /* the input ended inside a framed stream */
  YURN_PRECONDITION_UNEXPECTED = 16 /* precondition data given for an archive made without it */
};

/* Coder numbers: 0..8 fixed orders 8..0, 9..19 choose their order per byte (9 is the default). */
#define YURN_DEFAULT_CODER 9
#define YURN_CODER_COUNT 20
#define YURN_CODER_STORED 255 /* in archives only: the data stored as it is */

/* Framed streams: the default block and the largest. */
#define YURN_DEFAULT_BLOCK_SIZE ((uint64_t)16 << 20)
#define YURN_MAX_BLOCK_SIZE ((uint64_t)0xFFFFFFFFu)

/* Options of every call. The first member is the struct's size as the caller's header knows it:
 * yurn_options_init sets it, and every call checks it, so that a program built against this
 * header keeps working with a later library whose struct has grown (the members it does not
 * know take their defaults). Members are only ever added at the end. */
typedef struct yurn_options {
  size_t size;               /* sizeof(yurn_options); set by yurn_options_init */
  int coder;                 /* 0..19; default 9 */
  int best_coder;            /* nonzero: try all twenty coders, keep the smallest; default 0 */
  int lzp;                   /* nonzero: the LZP front end; default 0 */
  int run_transform;         /* nonzero: the run transform; default 1 */
  int lru;                   /* nonzero: record the LRU option (limits nothing); default 0 */
  const unsigned char *precondition; /* data that primes the model; the restore needs the same */
  size_t precondition_size;          /* NULL with size 0: none; NULL with a nonzero size is
                                        YURN_BAD_OPTIONS; non-NULL with size 0: an empty one */
  int threads;               /* worker threads of framed streams and of best_coder's trials;
                                0 (the default): one per core the process may run on */
  uint64_t block_size;       /* framed streams: bytes a block, 1..YURN_MAX_BLOCK_SIZE;
                                0 (the default): YURN_DEFAULT_BLOCK_SIZE */
  uint64_t model_memory_budget; /* bytes the model of one block (or of a single archive) may
                                reserve; 0 (the default): no limit. Compression stores such a
                                block (coder 255) and reports why; a restore fails with
                                YURN_MEMORY_BUDGET. */
  uint64_t memory_budget;    /* bytes all models of one call may hold at once (the thread count
                                is lowered to fit); 0 (the default): no limit */
  /* Status lines (line ends included), on the calling thread. */
  void (*report)(void *user, const char *text);
  /* Progress, on the calling thread: done of total input bytes (compressing) or restored bytes
   * (restoring; total 0 when not known yet), in the caller's own sizes, ending with a call where
   * done == total. A nonzero return cancels the call, which fails with YURN_CANCELLED. */
  int (*progress)(void *user, uint64_t done, uint64_t total);
  /* Called once before a call returns a failure, with the line that says what failed (for a
   * framed stream: which frame, at which offset). */
  void (*failure)(void *user, const char *message);
  void *user;                /* passed to every callback */
} yurn_options;

/* Fills options with the defaults above, no callbacks, and options->size = struct_size. */
YURN_API void yurn_options_init_sized(yurn_options *options, size_t struct_size);
static inline void yurn_options_init(yurn_options *options) {
  yurn_options_init_sized(options, sizeof(yurn_options));
}

/* ---- Single archives: one buffer, one model, the archive format version 9 ---- */

/* The largest archive that yurn_compress can write for size bytes of input. */
YURN_API size_t yurn_compress_bound(size_t size);

/* Compresses size bytes at src (NULL allowed when size is 0) into one single archive in dst
 * (room for capacity bytes) and sets *archive_size. options NULL means the defaults. Data that
 * does not shrink, or whose model outgrows model_memory_budget or cannot get the memory it asks
 * for, is stored as it is (a status line says which). Fails with
 * YURN_BAD_OPTIONS, YURN_INPUT_TOO_LARGE, YURN_OUTPUT_TOO_SMALL (*archive_size then holds the
 * size needed), YURN_OUT_OF_MEMORY, YURN_CANCELLED, YURN_RUN_MODEL_FAULT or
 * YURN_INTERNAL_ERROR. */
YURN_API int yurn_compress(const void *src, size_t size, void *dst, size_t capacity,
                           size_t *archive_size, const yurn_options *options);

/* ---- Framed streams: blocks on every core, each a frame holding a single archive ---- */

/* The largest framed stream that yurn_compress_frames writes for size bytes with options
 * (NULL: the defaults); SIZE_MAX when it would not fit a size_t. */
YURN_API size_t yurn_frames_bound(size_t size, const yurn_options *options);

/* Compresses size bytes at src into one framed stream in dst; the statuses of yurn_compress
 * but YURN_INPUT_TOO_LARGE (a stream has no length limit). Same bytes for any thread count. */
YURN_API int yurn_compress_frames(const void *src, size_t size, void *dst, size_t capacity,
                                  size_t *written, const yurn_options *options);

/* ---- Inspecting ---- */

#define YURN_KIND_SINGLE 1 /* a single archive */
#define YURN_KIND_FRAMED 2 /* one framed stream, or several concatenated */

/* Archive flags, as yurn_archive_info's flags hold them. */
#define YURN_FLAG_PRECONDITION 1  /* restoring needs the same precondition data */
#define YURN_FLAG_LRU 2
#define YURN_FLAG_RUN_TRANSFORM 4
#define YURN_FLAG_LZP 8

/* What an archive or stream says about itself, read from its headers (a single archive) or its
 * index (a framed stream) without decoding. Like yurn_options, it starts with its size. */
typedef struct yurn_archive_info {
  size_t size;               /* sizeof(yurn_archive_info); set by yurn_archive_info_init */
  int kind;                  /* YURN_KIND_SINGLE or YURN_KIND_FRAMED */
  uint64_t original_size;    /* bytes the restore writes (all streams, when concatenated) */
  uint64_t archive_size;     /* bytes of the archive or of the streams inspected */
  uint64_t unchecked_bytes;  /* restored bytes that no check covers: a single archive's CRC32
                                leaves out its last original_size mod 16; framed streams: 0 */
  uint64_t frame_count;      /* framed: frames of all streams; single: 1 */
  uint64_t stream_count;     /* framed: concatenated streams; single: 1 */
  uint64_t block_size;       /* framed: the first stream's block size; single: original_size */
  int version;               /* single: 9; framed: the frames format's version */
  int revision;              /* single: 1 (another revision of version 9 restores too) */
  int coder;                 /* 0..19, or YURN_CODER_STORED; framed: the first frame's */
  int flags;                 /* YURN_FLAG_*; framed: the first frame's */
  /* single archives only (0 for framed streams): */
  uint64_t header_size;      /* 16, 20, 28 or 32 */
  uint32_t crc;              /* CRC32 of the original, over whole 16-byte blocks */
  uint32_t literal_count;    /* bytes the coder codes (after the run transform) */
  uint32_t packed_size;      /* bytes of packed run data behind the header */
  uint32_t run_count;
  const char *problem;       /* with YURN_DAMAGED_ARCHIVE or YURN_TRUNCATED: what is wrong */
} yurn_archive_info;

/* Fills info with zeros and info->size = struct_size. */
YURN_API void yurn_archive_info_init_sized(yurn_archive_info *info, size_t struct_size);
static inline void yurn_archive_info_init(yurn_archive_info *info) {
  yurn_archive_info_init_sized(info, sizeof(yurn_archive_info));
}

/* Reads and checks the headers (single) or the frame headers and index (framed) of the
 * size-byte buffer at data. Returns YURN_OK, YURN_NOT_AN_ARCHIVE, YURN_OTHER_VERSION,
 * YURN_UNKNOWN_CODER, YURN_TRUNCATED or YURN_DAMAGED_ARCHIVE (with info->problem set); every
 * field read is filled in whatever the result. YURN_BAD_OPTIONS for a null info, a bad
 * info->size, or a null data of nonzero size. Decodes nothing; thread-safe. */
YURN_API int yurn_inspect(const void *data, size_t size, yurn_archive_info *info);

/* ---- Restoring ---- */

/* Restores the size-byte buffer at data, a single archive or framed streams (concatenated
 * streams restore to the concatenation of their data), into dst (room for capacity bytes: at
 * least yurn_inspect's original_size) and sets *restored_size. options gives the precondition
 * data, the memory budgets, the threads and the callbacks; NULL means none. Every header check
 * comes first, then the precondition test. Decoding stops at the first sign of damage, or at
 * a model that cannot get the memory it asks for (YURN_OUT_OF_MEMORY, never taken for damage);
 * the work is bounded by the input's length. Fails with the statuses of yurn_inspect and
 * YURN_BAD_OPTIONS, YURN_OUTPUT_TOO_SMALL (*restored_size then holds the size needed),
 * YURN_PRECONDITION_NEEDED, YURN_PRECONDITION_UNEXPECTED, YURN_OUT_OF_MEMORY,
 * YURN_MEMORY_BUDGET, YURN_CANCELLED, YURN_CRC_MISMATCH or YURN_INTERNAL_ERROR. With
 * YURN_CRC_MISMATCH of a single archive the restored bytes are in dst all the same, for
 * inspection; after any other failure dst may hold part of a restore. */
YURN_API int yurn_restore(const void *data, size_t size, void *dst, size_t capacity,
                          size_t *restored_size, const yurn_options *options);

/* ---- Streams: input and output in pieces ---- */

/* A caller's buffer and how far into it a call has read (in) or written (out). */
typedef struct yurn_in_buffer {
  const void *src;
  size_t size;
  size_t pos;                /* bytes of src read so far; a call moves it forward */
} yurn_in_buffer;
typedef struct yurn_out_buffer {
  void *dst;
  size_t size;
  size_t pos;                /* bytes of dst written so far; a call moves it forward */
} yurn_out_buffer;

/* What a compression step is asked to do with the input given so far. */
enum yurn_stream_op {
  YURN_STREAM_CONTINUE = 0,  /* take input; write the frames that are complete */
  YURN_STREAM_FLUSH = 1,     /* also end the current block as a frame, and write it */
  YURN_STREAM_FINISH = 2     /* also end the stream: the last frame and the end record */
};

typedef struct yurn_compress_stream yurn_compress_stream;

/* Creates a compression stream writing one framed stream with options (copied; NULL: the
 * defaults; the precondition data must stay valid until the stream is freed). YURN_BAD_OPTIONS,
 * YURN_OUT_OF_MEMORY. */
YURN_API int yurn_compress_stream_create(yurn_compress_stream **stream, const yurn_options *options);
/* Stops the stream's threads and releases it; NULL is allowed. */
YURN_API void yurn_compress_stream_free(yurn_compress_stream *stream);

/* Takes as much of in as it can, writes to out what is ready, and sets *pending to the bytes of
 * output still held back (blocks being coded or waiting for room). With YURN_STREAM_FINISH, call
 * again (with room in out) until it returns YURN_OK with *pending 0: the stream is then complete,
 * and a further call starts a new stream. A call may wait for the worker threads when the
 * blocks in flight reach their bound. After a failure every further call fails the same way. */
YURN_API int yurn_compress_stream_step(yurn_compress_stream *stream, yurn_out_buffer *out,
                                       yurn_in_buffer *in, int op, size_t *pending);

typedef struct yurn_restore_stream yurn_restore_stream;

/* Creates a restore stream with options (copied; NULL: none). YURN_BAD_OPTIONS,
 * YURN_OUT_OF_MEMORY. */
YURN_API int yurn_restore_stream_create(yurn_restore_stream **stream, const yurn_options *options);
/* Stops the stream's threads and releases it; NULL is allowed. */
YURN_API void yurn_restore_stream_free(yurn_restore_stream *stream);

/* Takes input of one framed stream (or one single archive) from in and writes restored bytes to
 * out. It never reads past the end of a stream: once *ended is set, in->pos is just past the
 * stream's last byte and everything restored is in out; yurn_restore_stream_reset then starts on
 * what follows (a concatenated stream). input_ended nonzero says that no input follows in's
 * bytes: a framed stream not yet ended is then YURN_TRUNCATED, and a single archive (which holds
 * no length of its own) is restored from the bytes given. Fails with the statuses of
 * yurn_restore; after a failure every further call fails the same way. */
YURN_API int yurn_restore_stream_step(yurn_restore_stream *stream, yurn_out_buffer *out,
                                      yurn_in_buffer *in, int input_ended, int *ended);
/* Makes a stream that has ended (or failed) ready for the next one; keeps its options. */
YURN_API void yurn_restore_stream_reset(yurn_restore_stream *stream);

/* ---- Statuses ---- */

/* One line, no line end, for any status (unknown ones included). Never NULL. */
YURN_API const char *yurn_status_text(int status);

#ifdef __cplusplus
}
#endif

#endif /* YURN_H */
