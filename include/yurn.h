/* yurn: PPM compression of one buffer into an archive, and the archive back into the buffer.
 *
 * Usage, with every buffer owned by the caller:
 *
 *   size_t bound = yurn_compress_bound(size), archive_size, restored_size;
 *   unsigned char *archive = malloc(bound);
 *   int status = yurn_compress(data, size, archive, bound, &archive_size, NULL);
 *   if (status != YURN_OK) fprintf(stderr, "%s\n", yurn_status_text(status));
 *
 *   struct yurn_archive_info info;
 *   status = yurn_archive_info(archive, archive_size, &info);
 *   unsigned char *copy = malloc(info.original_size ? info.original_size : 1);
 *   status = yurn_restore(archive, archive_size, copy, info.original_size, &restored_size, NULL);
 *
 * Every function returns a status (YURN_OK or one of the failures below) and never exits,
 * prints or touches the console; status lines and progress reach the caller only through the
 * callbacks in yurn_options. The library keeps no global state: calls on different threads with
 * different buffers are independent. An archive is the same byte for byte whatever the machine,
 * the thread count or the callbacks. */
#ifndef YURN_H
#define YURN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef YURN_API
#define YURN_API
#endif

#define YURN_VERSION_MAJOR 9
#define YURN_VERSION_MINOR 1
#define YURN_VERSION_STRING "9.1"

/* Statuses. Every failure has its own code; yurn_status_text describes each in one line. */
enum yurn_status {
  YURN_OK = 0,
  YURN_BAD_OPTIONS = 1,           /* a coder outside 0..19, a null pointer where a buffer is needed */
  YURN_INPUT_TOO_LARGE = 2,       /* 4 GiB or more: lengths are 32-bit in the archive */
  YURN_OUTPUT_TOO_SMALL = 3,      /* dst cannot hold the archive or the restored data */
  YURN_OUT_OF_MEMORY = 4,         /* a working buffer or the model could not be allocated */
  YURN_NOT_AN_ARCHIVE = 5,        /* the data does not start with the archive signature */
  YURN_OTHER_VERSION = 6,         /* an archive of another format version */
  YURN_PRECONDITION_NEEDED = 7,   /* the archive was primed with a file; pass the same one */
  YURN_DAMAGED_ARCHIVE = 8,       /* the archive is cut short, inconsistent or its stream is damaged */
  YURN_CRC_MISMATCH = 9,          /* restored, but the data fails the archive's CRC32 */
  YURN_INTERNAL_ERROR = 10,       /* a coder failed in a way no input should cause */
  YURN_UNKNOWN_CODER = 11,        /* the archive names a coder this version does not have */
  YURN_RUN_MODEL_FAULT = 12,      /* the run-length model met a symbol it cannot code */
  YURN_MEMORY_BUDGET = 13,        /* the model would outgrow the memory budget */
  YURN_CANCELLED = 14,            /* the progress callback asked to stop */
  YURN_TRUNCATED = 15             /* the input ended inside a framed stream */
};

/* Coder numbers: 0..8 fixed orders 8..0, 9..19 choose their order per byte (9 is the default). */
#define YURN_DEFAULT_CODER 9
#define YURN_CODER_COUNT 20
#define YURN_CODER_STORED 255 /* in archives only: the data stored as it is */

/* Options of a compression, a restore or a trial. Fill with yurn_options_init, then change
 * what you need. Callbacks may be NULL; they are called on the calling thread only. */
typedef struct yurn_options {
  int coder;                 /* 0..19; default 9 */
  int best_coder;            /* nonzero: try all twenty coders, keep the smallest (coder is used
                                only when there is nothing to code); default 0 */
  int lzp;                   /* nonzero: the LZP front end; default 0 */
  int run_transform;         /* nonzero: the run transform; default 1 */
  int lru;                   /* nonzero: record the LRU option (limits nothing); default 0 */
  const unsigned char *precondition; /* data that primes the model; the restore needs the same */
  size_t precondition_size;          /* NULL: none (non-NULL with size 0: an empty one) */
  const char *name;          /* the input's name in trial tables; NULL: "" */
  int threads;               /* trials run on at most this many threads; 0: one per core */
  uint64_t memory_budget;    /* bytes the trials may plan for at once; 0: no limit */
  uint64_t model_memory_budget; /* bytes the model of one coding run may reserve; 0 (the
                                default): no limit. Compression stores the data (coder 255) and
                                reports why when the model would outgrow it; a restore fails
                                with YURN_MEMORY_BUDGET. The program passes three quarters of
                                the machine's physical memory unless -m says otherwise. */
  /* Status text, exactly as the program prints it on its status stream (line ends included). */
  void (*report)(void *user, const char *text);
  /* Coding progress: done of total bytes, about every thousand bytes. */
  void (*progress)(void *user, uint64_t done, uint64_t total);
  /* The trial tables and statistics that the program prints on its result stream. */
  void (*table)(void *user, const char *text);
  /* Called once before a call returns a failure, with the line that says what failed. */
  void (*failure)(void *user, const char *message);
  /* Called where a run stops on an internal error of the LZP front end so the report can be
   * read (the program waits for one key); the call fails after it returns. */
  void (*pause)(void *user);
  void *user;                /* passed to every callback */
  uint64_t block_size;       /* framed streams: bytes a block, 1..YURN_MAX_BLOCK_SIZE;
                                0 (the default): YURN_DEFAULT_BLOCK_SIZE */
} yurn_options;

/* Fills options with the defaults above and no callbacks. */
void yurn_options_init(yurn_options *options);

/* The largest archive that yurn_compress can write for size bytes of input. */
size_t yurn_compress_bound(size_t size);

/* Compresses size bytes at src (NULL allowed when size is 0) into dst, which has room for
 * capacity bytes, and sets *archive_size. options NULL means the defaults. Data that does not
 * shrink, or whose model outgrows options->model_memory_budget, is stored as it is. Fails with YURN_BAD_OPTIONS, YURN_INPUT_TOO_LARGE,
 * YURN_OUTPUT_TOO_SMALL (capacity below yurn_compress_bound is enough only for data that
 * compresses), YURN_OUT_OF_MEMORY, YURN_RUN_MODEL_FAULT or YURN_INTERNAL_ERROR. */
int yurn_compress(const void *src, size_t size, void *dst, size_t capacity, size_t *archive_size,
                  const yurn_options *options);

/* Archive flags, as struct yurn_archive_info's flags hold them. */
#define YURN_FLAG_PRECONDITION 1  /* restoring needs the same precondition data */
#define YURN_FLAG_LRU 2
#define YURN_FLAG_RUN_TRANSFORM 4
#define YURN_FLAG_LZP 8

/* What an archive's header says. A struct tag, like struct stat: the function that fills it
 * has the same name. */
struct yurn_archive_info {
  uint64_t original_size;    /* bytes the restore writes */
  uint64_t header_size;      /* 16, 20, 28 or 32 */
  uint32_t crc;              /* CRC32 of the original, over whole 16-byte blocks */
  uint32_t literal_count;    /* bytes the coder codes (after the run transform) */
  uint32_t packed_size;      /* bytes of packed run data behind the header */
  uint32_t run_count;
  int version;               /* 9 */
  int revision;              /* 1; another revision of version 9 restores too */
  int coder;                 /* 0..19, or YURN_CODER_STORED */
  int flags;                 /* YURN_FLAG_* */
  const char *problem;       /* with YURN_DAMAGED_ARCHIVE: what is wrong, else NULL */
};

/* Reads and checks the header of the size-byte archive at archive. Returns YURN_OK,
 * YURN_NOT_AN_ARCHIVE, YURN_OTHER_VERSION, YURN_UNKNOWN_CODER or YURN_DAMAGED_ARCHIVE (with
 * info->problem set); every field the header holds is filled in whatever the result, except
 * for YURN_NOT_AN_ARCHIVE. YURN_BAD_OPTIONS for a null info, or a null archive of nonzero size.
 * Does not decode anything; thread-safe. */
int yurn_archive_info(const void *archive, size_t size, struct yurn_archive_info *info);

/* Restores the size-byte archive at archive into dst (room for capacity bytes: at least the
 * original size) and sets *restored_size. options gives the precondition data, the model's
 * memory budget and the callbacks; NULL means none. Every header check comes first, then the
 * precondition test. Decoding stops at the first sign of damage: a model error, a read past
 * the end of the coded stream, or a stream that does not end exactly as the compressor ends
 * it; the work is bounded by the archive's length. Fails with the statuses of
 * yurn_archive_info and YURN_BAD_OPTIONS, YURN_OUTPUT_TOO_SMALL, YURN_PRECONDITION_NEEDED,
 * YURN_OUT_OF_MEMORY, YURN_MEMORY_BUDGET, YURN_DAMAGED_ARCHIVE or YURN_INTERNAL_ERROR. With
 * YURN_CRC_MISMATCH the restored bytes are in dst all the same, for inspection; after any
 * other failure the first original-size bytes of dst may hold part of a restore. */
int yurn_restore(const void *archive, size_t size, void *dst, size_t capacity, size_t *restored_size,
                 const yurn_options *options);

/* Trials: code size bytes at src with every coder that chooses its order per byte (9..19) and
 * report one table row each through options->table. Writes no archive. */
int yurn_trial_all_coders(const void *src, size_t size, const yurn_options *options);

/* Trials: search the four tunable weights of coder 10's scoring for size bytes at src, coding
 * with options->coder (0..19); the passes go to report, the final table to table. */
int yurn_trial_tune(const void *src, size_t size, const yurn_options *options);

/* Framed streams: the default block and the largest. */
#define YURN_DEFAULT_BLOCK_SIZE ((uint64_t)16 << 20)
#define YURN_MAX_BLOCK_SIZE ((uint64_t)0xFFFFFFFFu)

/* ---- Framed streams: blocks on every core, each a frame holding a single archive ---- */

/* The largest framed stream that yurn_compress_frames writes for size bytes with options
 * (NULL: the defaults); SIZE_MAX when it would not fit a size_t. */
YURN_API size_t yurn_frames_bound(size_t size, const yurn_options *options);

/* Compresses size bytes at src into one framed stream in dst; the statuses of yurn_compress
 * but YURN_INPUT_TOO_LARGE (a stream has no length limit). Same bytes for any thread count. */
YURN_API int yurn_compress_frames(const void *src, size_t size, void *dst, size_t capacity,
                                  size_t *written, const yurn_options *options);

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

/* One line, no line end, for any status (unknown ones included). Never NULL. */
const char *yurn_status_text(int status);

#ifdef __cplusplus
}
#endif

#endif /* YURN_H */
