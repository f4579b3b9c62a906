// The API's binary face: structs that carry their size (older and newer headers against this
// library, and this header against a library that knows a longer struct), every invalid option
// refused, progress in the caller's sizes that ends at its total and can cancel, and the
// library's own version.
#include <gtest/gtest.h>
#include <yurn.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "api/sized_struct.h"
#include "helpers/run_yurn.h"

using namespace yurn;

namespace {

const std::string& Text() {
  static const std::string text = ReadBytes(SharedDir() / "vectors/inputs/words.txt");
  return text;
}

int Compress(const std::string& input, const yurn_options* options, std::string* archive = nullptr) {
  std::string out(yurn_compress_bound(input.size()), '\0');
  size_t size = 0;
  const int status = yurn_compress(input.data(), input.size(), out.data(), out.size(), &size, options);
  if (archive != nullptr) *archive = out.substr(0, size);
  return status;
}

int Restore(const std::string& archive, size_t capacity, const yurn_options* options) {
  std::string out(capacity, '\0');
  size_t size = 0;
  return yurn_restore(archive.data(), archive.size(), out.data(), out.size(), &size, options);
}

const std::string& Archive() {
  static const std::string archive = [] {
    std::string bytes;
    EXPECT_EQ(Compress(Text(), nullptr, &bytes), YURN_OK);
    return bytes;
  }();
  return archive;
}

// ---- Sizes ----

// The options of a caller whose header has members this library does not know.
struct LongerOptions {
  yurn_options known;
  uint64_t later[2];
};
static_assert(offsetof(LongerOptions, later) == sizeof(yurn_options));

TEST(ApiOptionsSize, ShorterLongerAndForeignStructs) {
  struct Case {
    const char* what;
    size_t size;
    uint64_t tail;  // the later members' value
    int expected;
  } cases[] = {
      {"this header's struct", sizeof(yurn_options), 0, YURN_OK},
      {"no size at all", 0, 0, YURN_BAD_OPTIONS},
      {"one byte short", sizeof(yurn_options) - 1, 0, YURN_BAD_OPTIONS},
      {"a later header's, its members at their defaults", sizeof(LongerOptions), 0, YURN_OK},
      {"a later header's, a member set", sizeof(LongerOptions), 7, YURN_BAD_OPTIONS},
      {"a later header's by one byte, set", sizeof(yurn_options) + 1, 1, YURN_BAD_OPTIONS},
      {"never set: far beyond any struct's", SIZE_MAX / 2, 0, YURN_BAD_OPTIONS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LongerOptions options;
    yurn_options_init_sized(&options.known, sizeof options);
    EXPECT_EQ(options.later[0], 0u);  // init clears the whole struct the caller names
    options.known.size = c.size;
    options.later[0] = c.tail;  // its first byte is the one just past this header's struct
    int told = 0;
    options.known.user = &told;
    options.known.failure = [](void* user, const char*) { ++*static_cast<int*>(user); };
    EXPECT_EQ(Compress(Text(), &options.known), c.expected);
    EXPECT_EQ(Restore(Archive(), Text().size(), &options.known), c.expected);
    // A refusal is told where the struct's size says it holds the callback and is no struct's.
    const bool readable = c.size >= sizeof(yurn_options) && c.size <= sizeof options;
    EXPECT_EQ(told, c.expected == YURN_OK || !readable ? 0 : 2);
  }
}

// This library's struct as a later library sees it: one that has grown a member this header
// does not have. The reading code is the same for any two sizes, so a struct one member longer
// stands in for the later library's.
TEST(ApiOptionsSize, ALaterLibraryReadsThisHeadersStruct) {
  struct Grown {
    yurn_options current;
    int added;  // a later member; its default is 5
  };
  yurn_options mine;
  yurn_options_init(&mine);
  mine.coder = 3;
  Grown grown = {};
  grown.added = 5;
  ASSERT_TRUE(SizedStruct_Read(&mine, mine.size, &grown, sizeof grown, sizeof(yurn_options)));
  EXPECT_EQ(grown.current.coder, 3);
  EXPECT_EQ(grown.current.run_transform, 1);
  EXPECT_EQ(grown.current.size, sizeof grown);
  EXPECT_EQ(grown.added, 5);

  // And the other way round: the later header's struct, read by a library that knows less.
  Grown theirs = {};
  yurn_options_init_sized(&theirs.current, sizeof theirs);
  theirs.current.coder = 4;
  yurn_options known;
  yurn_options_init(&known);
  EXPECT_TRUE(SizedStruct_Read(&theirs, sizeof theirs, &known, sizeof known, sizeof known));
  EXPECT_EQ(known.coder, 4);
  theirs.added = 1;
  EXPECT_FALSE(SizedStruct_Read(&theirs, sizeof theirs, &known, sizeof known, sizeof known));
}

TEST(ApiInfoSize, FilledToTheCallersSize) {
  struct Longer {
    yurn_archive_info known;
    uint64_t later;
  } info;
  std::memset(&info, 0xAB, sizeof info);
  yurn_archive_info_init_sized(&info.known, sizeof info);
  EXPECT_EQ(info.known.size, sizeof info);
  info.later = 99;
  ASSERT_EQ(yurn_inspect(Archive().data(), Archive().size(), &info.known), YURN_OK);
  EXPECT_EQ(info.known.size, sizeof info);
  EXPECT_EQ(info.later, 0u);  // members this library does not know read as zero
  EXPECT_EQ(info.known.original_size, Text().size());

  yurn_archive_info small;
  yurn_archive_info_init_sized(&small, sizeof small - 1);
  EXPECT_EQ(yurn_inspect(Archive().data(), Archive().size(), &small), YURN_BAD_OPTIONS);
  yurn_archive_info unset;
  yurn_archive_info_init(&unset);
  unset.size = SIZE_MAX / 2;  // as a struct never initialized may hold: nothing is written past it
  EXPECT_EQ(yurn_inspect(Archive().data(), Archive().size(), &unset), YURN_BAD_OPTIONS);
  EXPECT_EQ(yurn_inspect(Archive().data(), Archive().size(), nullptr), YURN_BAD_OPTIONS);
}

TEST(ApiInfo, SingleArchiveFields) {
  yurn_archive_info info;
  yurn_archive_info_init(&info);
  ASSERT_EQ(yurn_inspect(Archive().data(), Archive().size(), &info), YURN_OK);
  EXPECT_EQ(info.kind, YURN_KIND_SINGLE);
  EXPECT_EQ(info.original_size, Text().size());
  EXPECT_EQ(info.archive_size, Archive().size());
  EXPECT_EQ(info.unchecked_bytes, Text().size() % 16);
  EXPECT_EQ(info.frame_count, 1u);
  EXPECT_EQ(info.stream_count, 1u);
  EXPECT_EQ(info.block_size, Text().size());
  EXPECT_EQ(info.version, YURN_FORMAT_VERSION);
  EXPECT_EQ(info.revision, YURN_FORMAT_REVISION);
  EXPECT_EQ(info.coder, YURN_DEFAULT_CODER);
  EXPECT_EQ(info.header_size, 28u);
  EXPECT_EQ(info.problem, nullptr);
}

// ---- Invalid options ----

TEST(ApiOptions, EveryInvalidOptionIsRefused) {
  static const unsigned char kPrimer[] = "primer";
  struct Case {
    const char* what;
    void (*set)(yurn_options*);
  } cases[] = {
      {"coder 20", [](yurn_options* o) { o->coder = 20; }},
      {"coder -1", [](yurn_options* o) { o->coder = -1; }},
      {"threads -1", [](yurn_options* o) { o->threads = -1; }},
      {"precondition NULL of nonzero size", [](yurn_options* o) { o->precondition_size = 5; }},
      {"precondition of 4 GiB", [](yurn_options* o) {
         o->precondition = kPrimer;
         o->precondition_size = size_t{1} << 32;
       }},
      {"block size above the largest", [](yurn_options* o) { o->block_size = YURN_MAX_BLOCK_SIZE + 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    yurn_options options;
    yurn_options_init(&options);
    c.set(&options);
    std::string told;
    options.user = &told;
    options.failure = [](void* user, const char* message) { *static_cast<std::string*>(user) += message; };
    EXPECT_EQ(Compress(Text(), &options), YURN_BAD_OPTIONS);
    EXPECT_FALSE(told.empty());
    EXPECT_EQ(Restore(Archive(), Text().size(), &options), YURN_BAD_OPTIONS);
  }
  // The edges that are valid.
  yurn_options options;
  yurn_options_init(&options);
  options.block_size = YURN_MAX_BLOCK_SIZE;
  options.threads = 1;
  EXPECT_EQ(Compress(Text(), &options), YURN_OK);
}

// ---- Progress ----

struct Watched {
  std::vector<uint64_t> done;
  std::vector<uint64_t> totals;
  size_t cancelAt = SIZE_MAX;  // the call that returns nonzero
};

int Watch(void* user, uint64_t done, uint64_t total) {
  Watched* watched = static_cast<Watched*>(user);
  watched->done.push_back(done);
  watched->totals.push_back(total);
  return watched->done.size() > watched->cancelAt ? 1 : 0;
}

yurn_options Watching(Watched* watched) {
  yurn_options options;
  yurn_options_init(&options);
  options.progress = Watch;
  options.user = watched;
  return options;
}

void ExpectRisingToTotal(const Watched& watched, uint64_t total) {
  ASSERT_FALSE(watched.done.empty());
  for (size_t i = 0; i < watched.done.size(); ++i) {
    EXPECT_EQ(watched.totals[i], total);
    if (i > 0) {
      EXPECT_GE(watched.done[i], watched.done[i - 1]) << i;
    }
  }
  EXPECT_EQ(watched.done.back(), total);
}

TEST(ApiProgress, CallersSizesEndingAtTheTotal) {
  const std::string input = ReadBytes(SharedDir() / "corpus/canterbury/alice29.txt");
  const struct {
    const char* what;
    void (*set)(yurn_options*);
  } sets[] = {
      {"default", [](yurn_options*) {}},
      {"lzp", [](yurn_options* o) { o->lzp = 1; }},
      {"no run transform", [](yurn_options* o) { o->run_transform = 0; }},
      {"best coder", [](yurn_options* o) { o->best_coder = 1; }},
  };
  for (const auto& set : sets) {
    SCOPED_TRACE(set.what);
    Watched compressing;
    yurn_options options = Watching(&compressing);
    set.set(&options);
    std::string archive;
    ASSERT_EQ(Compress(input, &options, &archive), YURN_OK);
    ExpectRisingToTotal(compressing, input.size());
    EXPECT_GT(compressing.done.size(), 10u);

    Watched restoring;
    const yurn_options restoreOptions = Watching(&restoring);
    ASSERT_EQ(Restore(archive, input.size(), &restoreOptions), YURN_OK);
    ExpectRisingToTotal(restoring, input.size());
  }
  // Stored data and an empty input code nothing: one call, done == total.
  for (const std::string& data : {std::string(), std::string("abc")}) {
    Watched watched;
    const yurn_options options = Watching(&watched);
    std::string archive;
    ASSERT_EQ(Compress(data, &options, &archive), YURN_OK);
    ASSERT_EQ(watched.done.size(), 1u);
    ExpectRisingToTotal(watched, data.size());
  }
}

TEST(ApiProgress, ANonzeroReturnCancels) {
  const std::string input = ReadBytes(SharedDir() / "corpus/canterbury/alice29.txt");
  std::string archive;
  ASSERT_EQ(Compress(input, nullptr, &archive), YURN_OK);
  yurn_options lzpOptions;
  yurn_options_init(&lzpOptions);
  lzpOptions.lzp = 1;
  std::string lzpArchive;
  ASSERT_EQ(Compress(input, &lzpOptions, &lzpArchive), YURN_OK);

  for (const size_t at : {size_t{0}, size_t{5}}) {
    for (const int mode : {0, 1, 2}) {  // plain, LZP, best coder
      SCOPED_TRACE(std::to_string(at) + " mode " + std::to_string(mode));
      Watched watched;
      watched.cancelAt = at;
      yurn_options options = Watching(&watched);
      options.lzp = mode == 1;
      options.best_coder = mode == 2;
      EXPECT_EQ(Compress(input, &options), YURN_CANCELLED);
      EXPECT_EQ(watched.done.size(), at + 1);  // no call after the one that cancelled
      EXPECT_LT(watched.done.back(), input.size());
      if (mode == 2) continue;
      Watched restoring;
      restoring.cancelAt = at;
      const yurn_options restoreOptions = Watching(&restoring);
      EXPECT_EQ(Restore(mode == 1 ? lzpArchive : archive, input.size(), &restoreOptions), YURN_CANCELLED);
      EXPECT_EQ(restoring.done.size(), at + 1);
    }
  }
}

// ---- Version ----

TEST(ApiVersion, TheLibrarysOwnAndNotTheFormats) {
  EXPECT_EQ(yurn_version_number(), static_cast<unsigned>(YURN_VERSION_NUMBER));
  EXPECT_EQ(std::string(yurn_version_string()), YURN_VERSION_STRING);
  EXPECT_EQ(std::to_string(YURN_VERSION_MAJOR) + "." + std::to_string(YURN_VERSION_MINOR) + "." +
                std::to_string(YURN_VERSION_PATCH),
            YURN_VERSION_STRING);
  EXPECT_EQ(YURN_VERSION_NUMBER, YURN_VERSION_MAJOR * 10000 + YURN_VERSION_MINOR * 100 + YURN_VERSION_PATCH);
}

}  // namespace
