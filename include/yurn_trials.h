/* yurn_trials.h: for the yurn program alone. Not installed, and no stable ABI: the program is
 * built from the same tree as the library. Other programs use yurn.h.
 *
 * The trial modes (-a, -t), and what the program's console output needs beyond yurn.h: the
 * tables it prints on its result stream, the key wait after an internal error of the LZP front
 * end, the coder's own progress figures, its wording of the memory-budget lines, the debug run
 * of the run transform (-d<name>) and the texts of its result line. */
#ifndef YURN_TRIALS_H
#define YURN_TRIALS_H

#include "yurn.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The program's additions to a call's yurn_options; every callback gets options->user. */
typedef struct yurn_trial_hooks {
  const char *name;          /* the input's name in table rows; NULL: "" */
  void (*table)(void *user, const char *text);  /* tables and statistics, for the result stream */
  void (*pause)(void *user); /* an LZP internal error: the run waits for its report to be read */
  /* The coder's progress as the program prints it: literals coded of the literal count. */
  void (*coding_progress)(void *user, uint64_t done, uint64_t total);
  const char *budget_hint;   /* follows the MiB figure in the over-budget lines; NULL: none */
} yurn_trial_hooks;

/* yurn_compress and yurn_restore with the hooks (NULL: none). */
YURN_API int yurn_trial_compress(const void *src, size_t size, void *dst, size_t capacity,
                                 size_t *archive_size, const yurn_options *options,
                                 const yurn_trial_hooks *hooks);
YURN_API int yurn_trial_restore(const void *data, size_t size, void *dst, size_t capacity,
                                size_t *restored_size, const yurn_options *options,
                                const yurn_trial_hooks *hooks);

/* -a: codes size bytes at src with every coder that chooses its order per byte (9..19) and
 * reports one table row each. Writes no archive. */
YURN_API int yurn_trial_all_coders(const void *src, size_t size, const yurn_options *options,
                                   const yurn_trial_hooks *hooks);

/* -t: searches the four tunable weights of coder 10's scoring for size bytes at src, coding
 * with options->coder; the passes go to report, the final table to the hooks' table. */
YURN_API int yurn_trial_tune(const void *src, size_t size, const yurn_options *options,
                             const yurn_trial_hooks *hooks);

/* -d<name> when restoring: the run transform over the size bytes at data, in place; its
 * results are not kept. YURN_OK, YURN_OUT_OF_MEMORY or YURN_INTERNAL_ERROR. */
YURN_API int yurn_trial_run_transform(void *data, size_t size);

/* The part of a name after its last backslash, else after its last colon, else all of it. */
YURN_API const char *yurn_trial_name_part(const char *name);

/* Hundredths of a second since an arbitrary start; differences give the byte rate. */
YURN_API uint32_t yurn_trial_ticks(void);

/* The result line, "%-12s:" with the name's part, the sizes and ratios and ", %ld byps\n",
 * into text (capacity bytes, cut short if need be). raw and packed are the original's and the
 * archive body's sizes; restored puts the packed size first. Returns text. */
YURN_API const char *yurn_trial_result_line(char *text, size_t capacity, const char *name, uint32_t raw,
                                            uint32_t packed, int restored, uint32_t ticks);

#ifdef __cplusplus
}
#endif

#endif /* YURN_TRIALS_H */
