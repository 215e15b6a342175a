/*
 * Tests FitsFile against real files in a temporary folder. Files written by FitsFile are inspected
 * through raw CFITSIO calls, and files produced by raw CFITSIO are read through FitsFile, so a
 * mistake shared by its reader and writer would still show. A writer is closed or leaves its scope
 * before its file is reopened, because CFITSIO holds data in buffers until then. Failed opens
 * arrive as exceptions; later errors are seen in captured stderr text and in the status behind
 * isGood(), status() and close(). Write failures are provoked in forked children under a file-size
 * limit.
 */
#include "FitsFile.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "FitsHeader.hpp"
#include "SunImage.hpp"
#include "test_support.hpp"

using namespace solarimage;

using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// Writes an image with CFITSIO alone, so that a reading test does not lean on the writer under
// test. CFITSIO calls return at once when the status passed in is already non-zero, so one check
// at the end covers the whole chain. The assertion leaves only this helper; the calling test goes
// on.
void writeRawImage(const std::string& path, int bitpix, std::vector<long> axes, int datatype, void* data) {
  fitsfile* f = nullptr;
  int s = 0;
  fits_create_diskfile(&f, path.c_str(), &s);
  fits_create_img(f, bitpix, int(axes.size()), axes.data(), &s);
  LONGLONG n = 1;
  for (long a : axes) n *= a;
  // CFITSIO counts pixels from 1, so 1 names the first one. The count n is the product of the
  // axes, for example 24 for {2, 3, 4}.
  fits_write_img(f, datatype, 1, n, data, &s);
  fits_close_file(f, &s);
  ASSERT_EQ(s, 0);
}

// Returns the message of a failed open, or an empty string when the file opened. The FitsFile
// lives only inside the try block, so nothing stays open afterwards.
std::string openError(const std::string& path, int mode) {
  try {
    FitsFile f(path, mode);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(FitsTypes, Maps) {
  EXPECT_EQ(fitsDataTypeCode<double>(), 82);
  EXPECT_EQ(fitsDataTypeCode<float>(), 42);
  EXPECT_EQ(fitsDataTypeCode<long>(), 41);
  // Unsigned types share the code of their signed partner, so bits pass through unchanged and
  // 4294967295 is stored as -1. Readers of unsigned null values depend on this.
  EXPECT_EQ(fitsDataTypeCode<unsigned long>(), 41);
  EXPECT_EQ(fitsDataTypeCode<short>(), 21);
  EXPECT_EQ(fitsDataTypeCode<unsigned short>(), 21);
  EXPECT_EQ(fitsDataTypeCode<int>(), 31);
  EXPECT_EQ(fitsDataTypeCode<unsigned>(), 31);
  EXPECT_EQ(fitsDataTypeCode<char>(), 11);
  EXPECT_EQ(fitsDataTypeCode<signed char>(), 11);
  EXPECT_EQ(fitsDataTypeCode<char*>(), 16);
  CaptureStderr();
  // A type without a code yields 0 and a message, not an exception. The type name after the text
  // depends on the compiler, so only the start is compared.
  EXPECT_EQ(fitsDataType<long double>(), 0);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("Error: unknown Fits data type for type "));

  // The codes 40 and 41 map to 32-bit images here but to the 64-bit column format K in the next
  // table, so the two tables cannot be derived from each other.
  const std::pair<int, int> bitpix[] = {{11, 8}, {12, 8}, {20, 16}, {21, 16}, {30, 32}, {31, 32},
                                        {40, 32}, {41, 32}, {42, -32}, {82, -64}};
  for (auto [code, expected] : bitpix) EXPECT_EQ(fitsBitpix(code), expected) << code;
  const std::pair<int, const char*> tforms[] = {{11, "B"}, {12, "B"}, {20, "I"}, {21, "I"}, {30, "J"},
                                                {31, "J"}, {40, "K"}, {41, "K"}, {42, "E"}, {82, "D"}, {16, "A"}};
  for (auto [code, expected] : tforms) EXPECT_EQ(fitsTForm(code), expected) << code;
  CaptureStderr();
  // Unknown codes fall back to double for images and to text for columns. Both messages are
  // captured together, so their order is part of the check.
  EXPECT_EQ(fitsBitpix(99), -64);
  EXPECT_EQ(fitsTForm(99), "A");
  EXPECT_EQ(GetCapturedStderr(),
            "Error determining bitpix for datatype 99. Setting it to double.\n"
            "Error determining format for datatype 99. Setting it to string.\n");
}

TEST(FitsOpen, ReadingNeverCreatesAFile) {
  TempFolder dir;
  const std::string missing = dir.file("missing.fits");
  // Update mode is included because it opens for writing, yet it must not create the file either.
  for (int mode : {FitsFile::read, FitsFile::update}) {
    EXPECT_EQ(openError(missing, mode), "Error opening file " + missing + " : could not open the named file");
    EXPECT_FALSE(std::filesystem::exists(missing));
  }
}

TEST(FitsOpen, ReadingNeverRemovesAFile) {
  TempFolder dir;
  // Names that CFITSIO's extended syntax would read as stdin, clobbering or a filter.
  for (const char* name : {"-", "!x.fits", "a.fits[1]", "mem:x"}) {
    const std::string path = dir.file(name);
    std::ofstream(path) << "not a fits file";
    // The open has to fail since the content is not FITS, and the path in the message must be the
    // name exactly as given. Reading the first line afterwards shows that the failed open neither
    // emptied nor removed the file.
    EXPECT_THAT(openError(path, FitsFile::read), HasSubstr("Error opening file " + path + " : ")) << name;
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "not a fits file") << name;
  }
}

TEST(FitsOpen, GzipCompressedFileOpensByItsName) {
  TempFolder dir;
  const std::string path = dir.file("z.fits");
  {
    FitsFile f(path, FitsFile::create);
    std::vector<double> px{1, 2, 3, 4};
    f.writeImage(px.data(), 2, 2);
  }
  // The gzip program replaces z.fits by z.fits.gz, so the plain name no longer exists. The test
  // needs that program on the search path.
  ASSERT_EQ(std::system(("gzip " + path).c_str()), 0);
  FitsFile f(path + ".gz");
  std::unique_ptr<double[]> px;
  unsigned w = 0, h = 0;
  f.readImage(px, w, h, 0.0);
  ASSERT_TRUE(f.isGood());
  EXPECT_EQ(px[3], 4);
}

TEST(FitsOpen, CreateReplacesAnExistingFile) {
  TempFolder dir;
  const std::string path = dir.file("out.fits");
  // The old content is not FITS, so the new file cannot come from opening and altering the old
  // one.
  std::ofstream(path) << "old content";
  {
    FitsFile f(path, FitsFile::create);
    std::vector<double> px{1, 2, 3, 4};
    f.writeImage(px.data(), 2, 2);
    EXPECT_TRUE(f.isGood());
  }
  RawFits raw(path);
  ASSERT_EQ(raw.status, 0);
  // BITPIX -64 stands for 64-bit floating point, the image type chosen for double pixels.
  EXPECT_EQ(raw.keyInt("BITPIX"), -64);
  EXPECT_EQ(raw.keyInt("NAXIS1"), 2);
}

TEST(FitsOpen, CreateLeavesNonRegularFilesAlone) {
  TempFolder dir;
  const std::string sub = dir.file("folder");
  std::filesystem::create_directory(sub);
  // Create mode replaces regular files, so a directory of the same name has to be spared and
  // reported as an error.
  EXPECT_THAT(openError(sub, FitsFile::create), HasSubstr("Error opening file " + sub + " : "));
  EXPECT_TRUE(std::filesystem::is_directory(sub));
}

TEST(FitsOpen, FileWithoutImageThrowsAndAlreadyOpenThrows) {
  TempFolder dir;
  const std::string path = dir.file("table.fits");
  {
    fitsfile* f = nullptr;
    int s = 0;
    fits_create_diskfile(&f, path.c_str(), &s);
    // Zero axes make a primary HDU without data, which does not count as an image to open.
    fits_create_img(f, BYTE_IMG, 0, nullptr, &s);  // empty primary
    fits_create_tbl(f, BINARY_TBL, 0, 0, nullptr, nullptr, nullptr, "T", &s);
    fits_close_file(f, &s);
    ASSERT_EQ(s, 0);
  }
  // An empty primary followed by a table: no image to open.
  EXPECT_EQ(openError(path, FitsFile::read), "Error opening file " + path + " : CHDU not an IMAGE extension");

  // A table before the first image is passed over: the image in HDU 3 opens.
  {
    fitsfile* f = nullptr;
    int s = 0;
    fits_open_diskfile(&f, path.c_str(), READWRITE, &s);
    fits_movabs_hdu(f, 2, nullptr, &s);
    long axes[2] = {3, 2};
    fits_create_img(f, SHORT_IMG, 2, axes, &s);
    short values[6] = {1, 2, 3, 4, 5, 6};
    fits_write_img(f, TSHORT, 1, 6, values, &s);
    fits_close_file(f, &s);
    ASSERT_EQ(s, 0);
  }
  {
    FitsFile f(path);
    EXPECT_EQ(f.hduType(), IMAGE_HDU);
    std::unique_ptr<double[]> px;
    unsigned w = 0, h = 0;
    f.readImage(px, w, h, 0.0);
    ASSERT_TRUE(f.isGood());
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    // The sixth value of the 3 x 2 image is the last one, so the whole data unit was read and not
    // just its first row.
    EXPECT_EQ(px[5], 6);
  }

  const std::string image = dir.file("image.fits");
  { FitsFile f(image, FitsFile::create); std::vector<double> px{1}; f.writeImage(px.data(), 1, 1); }
  FitsFile f(image);
  // The inner handler checks the message and throws again, so that the outer check can still see
  // the exception type.
  EXPECT_THROW(
      {
        try {
          f.open(image);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "File is already opened, close first");
          throw;
        }
      },
      std::runtime_error);
}

TEST(FitsImage, RoundTripPlainAndCompressed) {
  TempFolder dir;
  const unsigned w = 37, h = 23;
  std::vector<unsigned> labels(w * h);
  std::vector<double> values(w * h);
  for (unsigned i = 0; i < w * h; ++i) {
    // Every seventh label, starting with the first, is the unsigned null value, and the others are
    // 3 * i. A lost null or a shifted pixel would therefore change the comparison.
    labels[i] = i % 7 == 0 ? 4294967295u : i * 3;
    // Multiples of 0.25 are exact in binary, so the values can be compared for equality after the
    // round trip.
    values[i] = i * 0.25 - 10;
  }
  struct Case {
    int mode;
    bool compressed;
  } cases[] = {{FitsFile::read, false}, {FitsFile::compress, true}};
  for (const auto& c : cases) {
    const std::string path = dir.file(c.compressed ? "c.fits" : "p.fits");
    {
      FitsFile f(path, FitsFile::create);
      f.writeImage(labels.data(), w, h, c.mode, "LABELS");
      f.writeImage(values.data(), w, h, FitsFile::read, "VALUES");
      ASSERT_TRUE(f.isGood());
      // The close is explicit because its result is the last chance to see a write error; the end
      // of the scope would hide it.
      ASSERT_TRUE(f.close());
    }
    RawFits raw(path);
    ASSERT_EQ(raw.status, 0);
    // Plain: the first image is the primary HDU; compressed: an empty primary first.
    EXPECT_EQ(raw.hdus(), c.compressed ? 3 : 2);
    raw.moveAbs(c.compressed ? 2 : 1);
    EXPECT_EQ(raw.isCompressed(), c.compressed);
    EXPECT_EQ(raw.keyString("EXTNAME"), "LABELS");
    int bitpix = 0;
    fits_get_img_type(raw.fptr, &bitpix, &raw.status);
    EXPECT_EQ(bitpix, 32);
    std::vector<int> rawLabels(w * h);
    int anynull = 0;
    fits_read_img(raw.fptr, TINT, 1, w * h, nullptr, rawLabels.data(), &anynull, &raw.status);
    EXPECT_EQ(rawLabels[0], -1);  // the unsigned null travels as -1
    EXPECT_EQ(rawLabels[1], 3);
    raw.moveAbs(c.compressed ? 3 : 2);
    // The compression request does not stick to later images.
    EXPECT_FALSE(raw.isCompressed());
    EXPECT_EQ(raw.keyString("EXTNAME"), "VALUES");
    fits_get_img_type(raw.fptr, &bitpix, &raw.status);
    EXPECT_EQ(bitpix, -64);

    FitsFile f(path);
    std::unique_ptr<unsigned[]> back;
    unsigned bw = 0, bh = 0;
    // The null value passed here equals the one in the labels, so a stored -1 has to come back as
    // 4294967295.
    f.readImage(back, bw, bh, 4294967295u);
    ASSERT_TRUE(f.isGood());
    ASSERT_EQ(bw, w);
    ASSERT_EQ(bh, h);
    EXPECT_TRUE(std::equal(labels.begin(), labels.end(), back.get()));
    // The second image is found by its EXTNAME, so the call works for both layouts although the
    // HDU number differs.
    f.moveTo("VALUES");
    std::unique_ptr<double[]> dback;
    f.readImage(dback, bw, bh, std::numeric_limits<double>::infinity());
    ASSERT_TRUE(f.isGood());
    EXPECT_TRUE(std::equal(values.begin(), values.end(), dback.get()));
  }
}

namespace {

// Bytes this process has handed to write calls so far (the kernel's own count).
long long bytesWritten() {
  // This file exists on Linux. Its wchar entry counts the bytes passed to write calls, whether or
  // not they have reached the disk, so data written twice is counted twice.
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  // The file consists of pairs such as "wchar: 1234", so the key is read with its colon and the
  // number follows.
  while (io >> key >> value)
    if (key == "wchar:") return value;
  ADD_FAILURE() << "no wchar in /proc/self/io";
  return 0;
}

}  // namespace

// A header of a few hundred cards, as a map that copies its source's header
// carries: written after the pixels it made CFITSIO move the data unit once
// for every 2,880-byte block the header grew by.
TEST(FitsImage, LongHeaderLeavesThePixelsWrittenOnce) {
  TempFolder dir;
  const unsigned n = 1024;
  SunImage<unsigned> map(n, n);
  std::mt19937 random(7);
  // The shift drops the top bit, which keeps the labels below 2^31 and so away from the null value
  // 4294967295. The fixed seed gives the same pixels in each run.
  for (unsigned i = 0; i < n * n; ++i) map.pixel(std::size_t(i)) = random() >> 1;  // noise: Rice cannot shrink it
  FitsHeader cards;
  // 200 cards of 80 bytes make 16,000 bytes, more than five header blocks of 2,880. Growing the
  // header after the pixels would shift the 4 MiB data unit several times.
  for (int k = 0; k < 200; ++k) cards.set("CARD" + std::to_string(k), "text " + std::to_string(k), "a copied card");
  FitsHeader more;
  more.set("LASTCARD", "after the others");
  map.getHeader() = cards;

  struct Case {
    const char* name;
    int mode;
    bool sunImage;  // SunImage::writeFits, else FitsFile::writeImage with two headers
  } cases[] = {{"plain image", 0, false}, {"compressed image", FitsFile::compress, false},
               {"plain sun image", 0, true}, {"compressed sun image", FitsFile::compress, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".fits");
    const long long before = bytesWritten();
    {
      FitsFile f(path, FitsFile::create);
      if (c.sunImage) map.writeFits(f, c.mode, "MAP");
      else f.writeImage(map.data(), n, n, c.mode, "MAP", {&cards, &more});
      // Closing flushes the CFITSIO buffers, so the count taken below includes the last bytes.
      ASSERT_TRUE(f.close());
    }
    const long long written = bytesWritten() - before;
    const auto size = static_cast<long long>(std::filesystem::file_size(path));
    // 1024 * 1024 labels of 4 bytes are 4 MiB, and noise does not shrink under compression. This
    // bound confirms that the pixels dominate the file, without which the next check would prove
    // little.
    EXPECT_GE(size, 4LL * n * n);
    // A quarter of the size is left for headers and rewritten blocks. Writing the pixels a second
    // time would bring the count to about twice the size.
    EXPECT_LT(written, size + size / 4) << "the data unit was written more than once";

    FitsFile f(path);
    FitsHeader header;
    Image<unsigned> back;
    f.readHeader(header);
    back.readFits(f);
    ASSERT_TRUE(f.isGood());
    EXPECT_TRUE(std::equal(map.data(), map.data() + n * n, back.data()));
    EXPECT_EQ(header.get("CARD199"), "text 199");
    RawFits raw(path);
    raw.moveAbs(c.mode == FitsFile::compress ? 2 : 1);
    EXPECT_EQ(raw.keyString("EXTNAME"), "MAP");
    // The additional header is handed to FitsFile::writeImage only, so its card must be missing
    // from the files written through SunImage. This also shows that more than one header is
    // accepted.
    EXPECT_EQ(header.has("LASTCARD"), !c.sunImage);
  }
}

TEST(FitsImage, ReadingAgainReusesPixelsOfTheSameCount) {
  TempFolder dir;
  std::vector<double> four{1, 2, 3, 4}, other{5, 6, 7, 8}, six{9, 10, 11, 12, 13, 14};
  const auto write = [&](const std::string& name, std::vector<double>& values, unsigned w, unsigned h) {
    FitsFile f(dir.file(name), FitsFile::create);
    f.writeImage(values.data(), w, h);
    EXPECT_TRUE(f.close());
  };
  write("a.fits", four, 2, 2);
  write("b.fits", other, 4, 1);  // the same count in another shape
  write("c.fits", six, 3, 2);
  PixelBuffer<double> pixels;
  unsigned w = 0, h = 0;
  struct Case {
    const char* file;
    unsigned w, h;
    const std::vector<double>* values;
    bool sameBuffer;
  } cases[] = {{"a.fits", 2, 2, &four, false}, {"b.fits", 4, 1, &other, true}, {"c.fits", 3, 2, &six, false}};
  // The first read fills an empty buffer. The second has 4 * 1 = 2 * 2 pixels, so the address must
  // stay the same although the shape changes. The third needs 6 pixels and gets another buffer.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The address is noted before the read, and the buffer lives outside the loop so that it
    // carries over from file to file.
    const double* before = pixels.get();
    FitsFile f(dir.file(c.file));
    f.readImage(pixels, w, h, std::numeric_limits<double>::infinity());
    ASSERT_TRUE(f.isGood());
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    EXPECT_EQ(pixels.get() == before, c.sameBuffer);
    EXPECT_TRUE(std::equal(c.values->begin(), c.values->end(), pixels.get()));
  }
}

TEST(FitsImage, UpdateWritesIntoTheCurrentImage) {
  TempFolder dir;
  const std::string path = dir.file("u.fits");
  std::vector<double> a{1, 2, 3, 4}, b{5, 6, 7, 8};
  { FitsFile f(path, FitsFile::create); f.writeImage(a.data(), 2, 2); }
  {
    FitsFile f(path, FitsFile::update);
    // Update takes precedence over compression: the pixels go into the existing plain image, no
    // HDU is added, and the name is still set.
    f.writeImage(b.data(), 2, 2, FitsFile::update | FitsFile::compress, "NEW");
    EXPECT_TRUE(f.isGood());
  }
  RawFits raw(path);
  EXPECT_EQ(raw.hdus(), 1);
  EXPECT_FALSE(raw.isCompressed());
  EXPECT_EQ(raw.keyString("EXTNAME"), "NEW");
  double px[4];
  int anynull = 0;
  fits_read_img(raw.fptr, TDOUBLE, 1, 4, nullptr, px, &anynull, &raw.status);
  EXPECT_EQ(px[0], 5);
  EXPECT_EQ(px[3], 8);
}

TEST(FitsImage, UpdateWithAnotherSizeRefuses) {
  TempFolder dir;
  const std::string path = dir.file("sizes.fits");
  {
    FitsFile f(path, FitsFile::create);
    std::vector<double> a{1, 2, 3, 4};
    // The table directly behind the image is the witness: pixels written past the end of the image
    // would run into it.
    f.writeImage(a.data(), 2, 2).createTable("T", 1).writeColumn("A", std::vector<double>{42});
  }
  {
    FitsFile f(path, FitsFile::update);
    // 900 doubles take 7,200 bytes, while the 2 x 2 image owns a single data block of 2,880, so
    // the surplus could not disappear in padding.
    std::vector<double> big(30 * 30, 7.0);
    CaptureStderr();
    f.writeImage(big.data(), 30, 30, FitsFile::update);
    EXPECT_THAT(GetCapturedStderr(), HasSubstr("does not fit the current HDU"));
    EXPECT_FALSE(f.isGood());
    // The refusal stays in the status, so the close reports failure as well, even if the caller
    // ignored the message.
    EXPECT_FALSE(f.close());
  }
  // The table after the image is intact.
  FitsFile f(path);
  std::vector<double> a;
  f.moveTo("T").readColumn("A", a);
  EXPECT_TRUE(f.isGood());
  EXPECT_EQ(a, std::vector<double>{42});
}

TEST(FitsImage, UpdateOnATableRefuses) {
  TempFolder dir;
  const std::string path = dir.file("t.fits");
  FitsFile f(path, FitsFile::create);
  std::vector<double> a{1};
  // Creating the table makes it the current HDU, and that is what the update then meets.
  f.writeImage(a.data(), 1, 1).createTable("T", 1);
  CaptureStderr();
  f.writeImage(a.data(), 1, 1, FitsFile::update);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("Error : current HDU is not an image, cannot update."));
  // Unlike a size mismatch, this refusal leaves the status good, so a caller learns of it only
  // through the message.
  EXPECT_TRUE(f.isGood());
}

TEST(FitsImage, ForeignWriterScalingBlankAndNaN) {
  TempFolder dir;
  // 16-bit integers with BSCALE/BZERO and BLANK, written by raw CFITSIO.
  const std::string ints = dir.file("scaled.fits");
  {
    fitsfile* f = nullptr;
    int s = 0;
    long axes[2] = {3, 2};
    fits_create_diskfile(&f, ints.c_str(), &s);
    fits_create_img(f, SHORT_IMG, 2, axes, &s);
    double bscale = 2.0, bzero = 100.0;
    int blank = -32768;
    fits_write_key(f, TDOUBLE, "BSCALE", &bscale, nullptr, &s);
    fits_write_key(f, TDOUBLE, "BZERO", &bzero, nullptr, &s);
    fits_write_key(f, TINT, "BLANK", &blank, nullptr, &s);
    fits_set_bscale(f, 1.0, 0.0, &s);  // write the stored integers as they are
    // Tells CFITSIO which stored integer means undefined; -32768 is the same value as in the BLANK
    // card.
    fits_set_imgnull(f, blank, &s);
    short stored[6] = {0, 1, -32768, 10, -5, 7};
    fits_write_img(f, TSHORT, 1, 6, stored, &s);
    fits_close_file(f, &s);
    ASSERT_EQ(s, 0);
  }
  {
    FitsFile f(ints);
    std::unique_ptr<double[]> px;
    unsigned w = 0, h = 0;
    const double inf = std::numeric_limits<double>::infinity();
    f.readImage(px, w, h, inf);
    ASSERT_TRUE(f.isGood());
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(h, 2u);
    // The physical value is 100 + 2 * stored: 1 gives 102, 10 gives 120 and -5 gives 90. The third
    // pixel holds the BLANK value and arrives as the null value, not as 100 - 65536.
    const double expected[6] = {100, 102, inf, 120, 90, 114};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(px[i], expected[i]) << i;
    FitsHeader header;
    f.readHeader(header);
    // The pixels arrive already scaled. If the two scaling cards were kept in the header, writing
    // them out again would scale the image twice.
    EXPECT_FALSE(header.has("BSCALE"));
    EXPECT_FALSE(header.has("BZERO"));
    EXPECT_TRUE(header.has("BLANK"));
    EXPECT_EQ(header.get<int>("BLANK"), -32768);
  }
  // Floating pixels with NaN arrive as the caller's null value.
  const std::string floats = dir.file("nan.fits");
  float fpx[4] = {1.5f, std::numeric_limits<float>::quiet_NaN(), -2.0f, 0.0f};
  writeRawImage(floats, FLOAT_IMG, {2, 2}, TFLOAT, fpx);
  FitsFile f(floats);
  std::unique_ptr<double[]> px;
  unsigned w = 0, h = 0;
  f.readImage(px, w, h, -999.0);
  ASSERT_TRUE(f.isGood());
  EXPECT_EQ(px[0], 1.5);
  EXPECT_EQ(px[1], -999.0);
  EXPECT_EQ(px[2], -2.0);
}

TEST(FitsImage, UndefinedPixelsArriveAsAZeroNullValue) {
  // CFITSIO reads a substitute of 0 as "no null checking"; a label map's null
  // colour is 0, so its BLANK pixels must still arrive as 0 and not as labels.
  TempFolder dir;
  const int blank = std::numeric_limits<int>::min();
  std::vector<int> labels(300 * 5);
  // Real labels run from 1 to 5, so a 0 in the result can only be an undefined pixel. One pixel in
  // seven is undefined, at i = 3, 10, 17 and so on.
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = i % 7 == 3 ? blank : int(i % 5) + 1;
  for (bool rice : {false, true}) {
    SCOPED_TRACE(rice);
    const std::string path = dir.file(rice ? "rice.fits" : "plain.fits");
    {
      fitsfile* f = nullptr;
      int s = 0;
      long axes[2] = {300, 5};
      fits_create_diskfile(&f, path.c_str(), &s);
      // The compression type applies to images created after this call, so it has to come before
      // fits_create_img.
      if (rice) fits_set_compression_type(f, RICE_1, &s);
      fits_create_img(f, LONG_IMG, 2, axes, &s);
      fits_write_key(f, TINT, "BLANK", const_cast<int*>(&blank), nullptr, &s);
      fits_set_imgnull(f, blank, &s);
      fits_write_img(f, TINT, 1, LONGLONG(labels.size()), labels.data(), &s);
      fits_close_file(f, &s);
      ASSERT_EQ(s, 0);
    }
    // Both null colours are tried: 0, which CFITSIO would take as a request not to check, and the
    // largest unsigned value.
    for (unsigned null : {0u, 4294967295u}) {
      FitsFile f(path);
      std::unique_ptr<unsigned[]> px;
      unsigned w = 0, h = 0;
      f.readImage(px, w, h, null);
      ASSERT_TRUE(f.isGood());
      ASSERT_EQ(w * h, labels.size());
      for (std::size_t i = 0; i < labels.size(); ++i)
        ASSERT_EQ(px[i], labels[i] == blank ? null : unsigned(labels[i])) << i << " null " << null;
    }
  }
  const std::string floats = dir.file("nan.fits");
  float fpx[4] = {1.5f, std::numeric_limits<float>::quiet_NaN(), -2.0f, 0.0f};
  writeRawImage(floats, FLOAT_IMG, {2, 2}, TFLOAT, fpx);
  FitsFile f(floats);
  std::unique_ptr<double[]> px;
  unsigned w = 0, h = 0;
  // The same rule for floating pixels: with 0.0 as the null value a NaN must not come through as
  // NaN.
  f.readImage(px, w, h, 0.0);
  ASSERT_TRUE(f.isGood());
  EXPECT_EQ(px[0], 1.5);
  EXPECT_EQ(px[1], 0.0);
  EXPECT_EQ(px[2], -2.0);
}

TEST(FitsImage, ForeignRiceCompressedImage) {
  TempFolder dir;
  const std::string path = dir.file("rice.fits");
  std::vector<int> data(64 * 48);
  // The values run from -300 to 699, so signs are covered as well as magnitudes.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = int(i % 1000) - 300;
  {
    fitsfile* f = nullptr;
    int s = 0;
    long axes[2] = {64, 48};
    fits_create_diskfile(&f, path.c_str(), &s);
    fits_create_img(f, BYTE_IMG, 0, nullptr, &s);
    fits_set_compression_type(f, RICE_1, &s);
    fits_create_img(f, LONG_IMG, 2, axes, &s);
    fits_write_img(f, TINT, 1, LONGLONG(data.size()), data.data(), &s);
    fits_close_file(f, &s);
    ASSERT_EQ(s, 0);
  }
  FitsFile f(path);  // opening skips the empty primary
  EXPECT_EQ(f.hduType(), IMAGE_HDU);
  std::unique_ptr<double[]> px;
  unsigned w = 0, h = 0;
  f.readImage(px, w, h, 0.0);
  ASSERT_TRUE(f.isGood());
  ASSERT_EQ(w, 64u);
  ASSERT_EQ(h, 48u);
  for (std::size_t i = 0; i < data.size(); ++i) ASSERT_EQ(px[i], data[i]) << i;
  FitsHeader header;
  f.readHeader(header);
  // A compressed image is stored as a binary table. The cards that describe this storage must stay
  // out of the header, or they would be copied onto an image they do not describe.
  EXPECT_FALSE(header.has("ZIMAGE"));
  EXPECT_FALSE(header.has("ZCMPTYPE"));
  EXPECT_FALSE(header.has("TFORM1"));
}

TEST(FitsImage, ThreeDimensionalImageIsNotRead) {
  TempFolder dir;
  const std::string path = dir.file("cube.fits");
  std::vector<double> cube(2 * 3 * 4, 1.0);
  writeRawImage(path, DOUBLE_IMG, {2, 3, 4}, TDOUBLE, cube.data());
  FitsFile f(path);
  std::unique_ptr<double[]> px;
  // 7 and 9 are marks that differ from every axis of the cube, so an overwritten size would be
  // noticed below.
  unsigned w = 7, h = 9;
  CaptureStderr();
  f.readImage(px, w, h, 0.0);
  EXPECT_EQ(GetCapturedStderr(), "Error : image is not 2D \n");
  // A cube is passed over with a message and leaves the status good; the caller recognises it by
  // the buffer that is still null.
  EXPECT_TRUE(f.isGood());
  EXPECT_EQ(w, 7u);
  EXPECT_EQ(h, 9u);
  EXPECT_EQ(px, nullptr);
}

TEST(FitsImage, OversizedHeaderIsRefused) {
  TempFolder dir;
  const std::string path = dir.file("huge.fits");
  // A header that claims 65536 x 65537 pixels: the product needs more than 32 bits.
  {
    fitsfile* f = nullptr;
    int s = 0;
    // A real 1 x 1 image is written first and its header patched afterwards, so no file of the
    // claimed size is needed.
    long axes[2] = {1, 1};
    double px = 0;
    fits_create_diskfile(&f, path.c_str(), &s);
    fits_create_img(f, BYTE_IMG, 2, axes, &s);
    fits_write_img(f, TDOUBLE, 1, 1, &px, &s);
    fits_close_file(f, &s);
    ASSERT_EQ(s, 0);
    std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string head(2880, ' ');
    io.read(head.data(), 2880);
    auto card = [&](const std::string& key, long value) {
      // The key is passed with its padding to eight characters, as it stands in the card, so that
      // "NAXIS" alone cannot match.
      const auto at = head.find(key);
      char text[81];
      // A numeric card holds the name in 8 characters, "= ", and the number right-aligned in 20,
      // which makes 30. Replacing just these keeps the card at 80 characters and the header at its
      // block size.
      std::snprintf(text, sizeof text, "%-8s= %20ld", key.c_str(), value);
      head.replace(at, 30, text, 30);
    };
    card("NAXIS1  ", 65536);
    // 65536 * 65537 = 4295032832. Wrapped to 32 bits that would be 65536, a harmless looking count
    // that would pass for a small image.
    card("NAXIS2  ", 65537);
    io.seekp(0);
    io.write(head.data(), 2880);
  }
  FitsFile f(path);
  std::unique_ptr<double[]> px;
  unsigned w = 0, h = 0;
  CaptureStderr();
  f.readImage(px, w, h, 0.0);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("too large"));
  EXPECT_FALSE(f.isGood());
  // The size is refused before the buffer and the dimensions are touched, so the caller's values
  // stay as they were.
  EXPECT_EQ(px, nullptr);
  EXPECT_EQ(w, 0u);
}

// A table whose header claims far more rows than the file holds.
void claimRows(const std::string& path, long rows) {
  std::fstream io(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
  // The search starts at the table extension, because the primary image has a NAXIS2 card of its
  // own further up.
  const auto at = text.find("NAXIS2  ", text.find("XTENSION= 'BINTABLE'"));
  ASSERT_NE(at, std::string::npos);
  char card[31];
  std::snprintf(card, sizeof card, "%-8s= %20ld", "NAXIS2", rows);
  io.clear();
  io.seekp(std::streamoff(at));
  // 30 characters are written, without the terminating zero that the 31st array element holds.
  io.write(card, 30);
}

TEST(FitsTable, RowCountBeyondTheFileFailsAsAShortRead) {
  TempFolder dir;
  const std::string path = dir.file("rows.fits");
  {
    FitsFile f(path, FitsFile::create);
    std::vector<unsigned> px{0};
    f.writeImage(px.data(), 1, 1);
    f.createTable("T", 0);
    // An unsigned column of 4 bytes and a double column of 8 bytes make rows of 12 bytes.
    f.writeColumn("A", std::vector<unsigned>{1, 2, 3});
    f.writeColumn("D", std::vector<double>{1, 2, 3});
    ASSERT_TRUE(f.close());
  }
  // The data block holds 2880 / 12 = 240 rows of 12 bytes with its padding.
  for (long rows : {2000000000L, 241L}) {
    // The first count is far beyond the file, the second is one row too many: 241 * 12 = 2892
    // bytes against a block of 2880.
    SCOPED_TRACE(rows);
    claimRows(path, rows);
    // The pair carries a column name and an empty vector whose element type selects the readColumn
    // overload, so one lambda covers several types.
    auto expectShortRead = [&](auto values) {
      FitsFile f(path);
      f.moveTo("T");
      CaptureStderr();
      f.readColumn(values.first, values.second);
      EXPECT_THAT(GetCapturedStderr(),
                  HasSubstr("Error : reading values from column " + values.first + " in file " + path + " :107"));
      EXPECT_EQ(f.status(), END_OF_FILE);
      // The vector must stay empty, as rows read before the end of the file would look like a
      // complete column.
      EXPECT_TRUE(values.second.empty());
    };
    expectShortRead(std::make_pair(std::string("A"), std::vector<unsigned>{}));
    expectShortRead(std::make_pair(std::string("A"), std::vector<int>{}));
    expectShortRead(std::make_pair(std::string("D"), std::vector<double>{}));
  }
  // 240 * 12 = 2880 bytes fill the block exactly, so this count is accepted. Rows after the third
  // are padding and only the third is compared.
  claimRows(path, 240);  // the padding is still the file's
  FitsFile f(path);
  std::vector<unsigned> a;
  f.moveTo("T").readColumn("A", a);
  EXPECT_TRUE(f.isGood());
  ASSERT_EQ(a.size(), 240u);
  EXPECT_EQ(a[2], 3u);
}

TEST(FitsGuards, ClosedAndBadFilesRefuse) {
  TempFolder dir;
  const std::string path = dir.file("g.fits");
  FitsFile f(path, FitsFile::create);
  std::vector<double> px{1};
  f.writeImage(px.data(), 1, 1);
  ASSERT_TRUE(f.close());
  FitsHeader header;
  std::unique_ptr<double[]> back;
  unsigned w, h;
  std::vector<double> column;
  CaptureStderr();
  // The methods return the file itself, so the chain goes on after a refusal and each call prints
  // its own line. The messages are compared in the order of the calls.
  f.readImage(back, w, h, 0.0).writeImage(px.data(), 1, 1).writeColumn("A", column).readHeader(header).writeHeader(
      header);
  f.readColumn("A", column);
  EXPECT_EQ(GetCapturedStderr(), "Error reading image, " + path + " is closed\n" + "Error writing image, " + path +
                                     " is closed\n" + "Error writing column, " + path + " is closed\n" +
                                     "Error reading header, " + path + " is closed\n" + "Error writing header, " +
                                     path + " is closed\n" + "Error reading column, " + path + " is closed\n");

  FitsFile g(path, FitsFile::update);
  CaptureStderr();
  // An unknown extension name leaves an error status behind, and the calls after it have to
  // respect that.
  g.moveTo("NOPE");
  const std::string moved = GetCapturedStderr();
  EXPECT_THAT(moved, HasSubstr("Error : moving to extension NOPE in file " + path + " :"));
  EXPECT_FALSE(g.isGood());
  const int status = g.status();
  CaptureStderr();
  g.writeImage(px.data(), 1, 1, FitsFile::update);
  g.moveTo("AGAIN");
  const std::string refused = GetCapturedStderr();
  EXPECT_THAT(refused, HasSubstr("Error " + path + " is not good\n"));
  EXPECT_THAT(refused, HasSubstr("Error : moving to extension AGAIN in file " + path + " :" + std::to_string(status)));
  // The first error is kept: neither the refused write nor the second move replaces it, so the
  // status still names the original cause.
  EXPECT_EQ(g.status(), status);
}

TEST(FitsClose, FullDiskIsReportedAtClose) {
  TempFolder dir;
  const std::string path = dir.file("full.fits");
  // A small file-size limit in a child: the pixels fit CFITSIO's buffers, so
  // the write itself succeeds and only the flush on closing fails.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default the signal sent at the file-size limit ends the process. When it is ignored, the
    // write call fails with an error that can be reported.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    FitsFile f(path, FitsFile::create);
    // 100 doubles are 800 bytes, above the limit of 100 bytes but small enough to wait in a
    // buffer.
    std::vector<double> px(10 * 10, 1.0);
    f.writeImage(px.data(), 10, 10);
    const bool goodBeforeClose = f.isGood();
    const bool closed = f.close();
    // The exit code tells the outcomes apart: 2 for an error before closing, 1 for a close that
    // wrongly succeeded and 0 for the expected failure. _exit ends the child without running the
    // exit handlers inherited from the test program.
    _exit(!goodBeforeClose ? 2 : closed ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Under a file-size limit near the end of the file, the last bytes stay in a
// buffer that CFITSIO writes out while closing, and it drops the failure: the
// close must still see the short file and fail, and a file it accepts is whole.
TEST(FitsClose, LimitsNearTheEndNeverGiveAShortFileThatClosesWell) {
  TempFolder dir;
  // Writes one file in a child process and returns 0 if the close succeeded, 1 if it failed and -1
  // if the child did not exit normally. A limit of 0 means that no limit is set.
  auto write = [&](const std::string& path, bool compressed, rlim_t limit) {
    const pid_t child = fork();
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit r{limit, limit};
      if (limit != 0) setrlimit(RLIMIT_FSIZE, &r);
      FitsFile f(path, FitsFile::create);
      std::vector<unsigned> px(96 * 96);
      // The values vary but depend on the index alone, so the limited runs produce the same bytes
      // as the unlimited one and the sizes can be compared.
      for (std::size_t i = 0; i < px.size(); ++i) px[i] = unsigned(i * 2654435761u % 7919);
      f.writeImage(px.data(), 96, 96, compressed ? FitsFile::compress : 0, "Map");
      f.createTable("Regions", 0);
      f.writeColumn("ID", std::vector<unsigned>(300, 7));
      _exit(f.close() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  for (const bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "uncompressed");
    const std::string whole = dir.file("whole.fits");
    ASSERT_EQ(write(whole, compressed, 0), 0);
    const auto size = std::filesystem::file_size(whole);
    const std::string path = dir.file("limited.fits");
    // The limits run from 8 KiB below the size to just above it. The lower end is held at 1, since
    // the subtraction is unsigned and a limit of 0 would switch the limit off.
    for (rlim_t kib = size / 1024 > 8 ? size / 1024 - 8 : 1; kib <= size / 1024 + 1; ++kib) {
      SCOPED_TRACE(kib);
      const int code = write(path, compressed, kib * 1024);
      // A limit that reaches the full size must succeed and a smaller one must fail. This catches
      // a close that accepts a short file as well as one that refuses a whole file.
      EXPECT_EQ(code, kib * 1024 >= size ? 0 : 1);
      if (code == 0) {
        EXPECT_EQ(std::filesystem::file_size(path), size);
      }
    }
  }
}

TEST(FitsTable, ColumnsLayoutAndReadBack) {
  TempFolder dir;
  const std::string path = dir.file("tables.fits");
  {
    FitsFile f(path, FitsFile::create);
    std::vector<unsigned> labels{0};
    f.writeImage(labels.data(), 1, 1, FitsFile::compress, "Map");
    f.createTable("Regions", 3);
    f.writeColumn("ID", std::vector<unsigned>{1, 2, 4294967295u});
    f.writeColumn("AREA", std::vector<double>{0.5, -1.25, 3});
    // The column width follows the longest string: "abcd" gives 4A, and the next column, with
    // empty strings only, gives 0A.
    f.writeColumn("NAME", std::vector<std::string>{"a", "abcd", ""});
    f.writeColumn("EMPTY", std::vector<std::string>{"", ""});
    // An empty vector still creates its column, so a table without entries keeps its full layout.
    f.writeColumn("NONE", std::vector<double>{});
    f.createTable("ChainCodes", 0);
    // Locations are split into two columns, with X and Y put before the given name.
    f.writeColumn("7", std::vector<PixLoc>{PixLoc(0, 0), PixLoc(9, 4)});
    f.writeColumn("C", std::vector<RealPixLoc>{RealPixLoc(0.5, -1)});
    ASSERT_TRUE(f.isGood());
    ASSERT_TRUE(f.close());
  }
  RawFits raw(path);
  ASSERT_EQ(raw.status, 0);
  // The empty primary, the compressed map and the two tables make four HDUs, so the first table is
  // number 3.
  EXPECT_EQ(raw.hdus(), 4);
  raw.moveAbs(3);
  EXPECT_EQ(raw.keyString("EXTNAME"), "Regions");
  EXPECT_EQ(raw.keyString("TTYPE1"), "ID");
  EXPECT_EQ(raw.keyString("TFORM1"), "J");
  EXPECT_EQ(raw.keyString("TFORM2"), "D");
  EXPECT_EQ(raw.keyString("TFORM3"), "4A");
  EXPECT_EQ(raw.keyString("TFORM4"), "0A");
  EXPECT_EQ(raw.keyString("TTYPE5"), "NONE");
  EXPECT_EQ(raw.keyInt("NAXIS2"), 3);
  int ids[3];
  int anynull = 0;
  fits_read_col(raw.fptr, TINT, 1, 1, 1, 3, nullptr, ids, &anynull, &raw.status);
  EXPECT_EQ(ids[2], -1);
  // Eight characters leave room for the four of the widest string and its terminating zero.
  char buffer[3][8];
  char* names[3] = {buffer[0], buffer[1], buffer[2]};
  fits_read_col_str(raw.fptr, 3, 1, 1, 3, nullptr, names, &anynull, &raw.status);
  EXPECT_STREQ(names[1], "abcd");
  raw.moveAbs(4);
  EXPECT_EQ(raw.keyString("TTYPE1"), "X7");
  EXPECT_EQ(raw.keyString("TTYPE2"), "Y7");
  EXPECT_EQ(raw.keyString("TTYPE3"), "XC");
  EXPECT_EQ(raw.keyString("TFORM3"), "D");
  int xs[2];
  fits_read_col(raw.fptr, TINT, 1, 1, 1, 2, nullptr, xs, &anynull, &raw.status);
  // Pixel positions are stored counted from 1 as usual in FITS, so 0 becomes 1 and 9 becomes 10.
  // Real positions are shifted alike: y = -1 becomes 0.
  EXPECT_EQ(xs[0], 1);
  EXPECT_EQ(xs[1], 10);
  double yc = 0;
  fits_read_col(raw.fptr, TDOUBLE, 4, 1, 1, 1, nullptr, &yc, &anynull, &raw.status);
  EXPECT_EQ(yc, 0.0);
  EXPECT_EQ(raw.status, 0);

  FitsFile f(path);
  f.moveTo("Regions");
  std::vector<unsigned> u;
  std::vector<int> i;
  std::vector<double> d;
  // Column names are matched without regard to case. Reading the same column as unsigned and as
  // int shows that only the interpretation of the last entry differs: 4294967295 or -1.
  f.readColumn("id", u).readColumn("Id", i).readColumn("AREA", d);
  ASSERT_TRUE(f.isGood());
  EXPECT_EQ(u, (std::vector<unsigned>{1, 2, 4294967295u}));
  EXPECT_EQ(i, (std::vector<int>{1, 2, -1}));
  EXPECT_EQ(d, (std::vector<double>{0.5, -1.25, 3}));
  EXPECT_EQ(f.columnNumber("area"), 2);
  // Asking for a missing column is a query and not an error: the answer is 0 and the status stays
  // good.
  EXPECT_EQ(f.columnNumber("MISSING"), 0);
  EXPECT_TRUE(f.isGood());
  std::vector<double> untouched{42};
  CaptureStderr();
  f.readColumn("MISSING", untouched);
  // The 0 after the colon is the status, which a missing column does not change. The vector keeps
  // its old content, so a caller has to check for the column beforehand.
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("Error : searching column MISSING in file " + path + " :0"));
  EXPECT_EQ(untouched, std::vector<double>{42});
  EXPECT_TRUE(f.isGood());
}

TEST(FitsTable, ReplaceModeAndDuplicateNames) {
  TempFolder dir;
  const std::string path = dir.file("replace.fits");
  {
    FitsFile f(path, FitsFile::create);
    std::vector<unsigned> px{0};
    f.writeImage(px.data(), 1, 1);
    f.createTable("T", 2);
    f.writeColumn("A", std::vector<double>{1, 2});
    f.writeColumn("B", std::vector<double>{3, 4});
    // The match ignores case, but the column takes the new spelling, so TTYPE1 becomes "a" while
    // its position stays.
    f.writeColumn("a", std::vector<double>{9, 9}, FitsFile::overwrite);  // replaces A in place
    f.writeColumn("C", std::vector<double>{5, 6}, FitsFile::overwrite);  // absent: appended
    f.writeColumn("b", std::vector<double>{7, 8});                        // plain mode appends a second B
    ASSERT_TRUE(f.isGood());
  }
  RawFits raw(path);
  raw.moveAbs(2);
  EXPECT_EQ(raw.keyInt("TFIELDS"), 4);
  EXPECT_EQ(raw.keyString("TTYPE1"), "a");
  EXPECT_EQ(raw.keyString("TTYPE2"), "B");
  EXPECT_EQ(raw.keyString("TTYPE3"), "C");
  EXPECT_EQ(raw.keyString("TTYPE4"), "b");
  FitsFile f(path);
  f.moveTo("T");
  EXPECT_EQ(f.columnNumber("B"), 2);  // several matches: the first one
  // An ambiguous name must not leave an error in the status, or the read below would be refused.
  EXPECT_TRUE(f.isGood());
  std::vector<double> a;
  f.readColumn("A", a);
  EXPECT_EQ(a, (std::vector<double>{9, 9}));
}

TEST(FitsHeaderIo, ReadHeaderKeepsValueCards) {
  TempFolder dir;
  const std::string path = dir.file("h.fits");
  {
    fitsfile* f = nullptr;
    int s = 0;
    long axes[2] = {2, 2};
    fits_create_diskfile(&f, path.c_str(), &s);
    fits_create_img(f, FLOAT_IMG, 2, axes, &s);
    float px[4] = {0, 0, 0, 0};
    fits_write_img(f, TFLOAT, 1, 4, px, &s);
    double cdelt = 0.6;
    fits_write_key(f, TDOUBLE, "CDELT1", &cdelt, "[arcsec/pix]", &s);
    fits_write_key(f, TSTRING, "DATE-OBS", const_cast<char*>("2024-05-01T12:30:15.75"), nullptr, &s);
    fits_write_key(f, TSTRING, "EMPTYSTR", const_cast<char*>(""), nullptr, &s);
    fits_write_key(f, TSTRING, "BLANKSTR", const_cast<char*>("   "), nullptr, &s);
    // Writes a card that has a keyword but no value.
    fits_write_key_null(f, "UNDEF", "undefined", &s);
    fits_write_key(f, TSTRING, "EXTNAME", const_cast<char*>("X"), nullptr, &s);
    fits_write_key(f, TSTRING, "BUNIT", const_cast<char*>("DN/s"), nullptr, &s);
    fits_write_key(f, TSTRING, "LONGNAMEKEY", const_cast<char*>("hier"), nullptr, &s);
    fits_write_comment(f, "a comment card", &s);
    fits_write_history(f, "a history card", &s);
    // 100 characters do not fit on one card of 80, so CFITSIO spreads them over CONTINUE cards.
    fits_write_key_longstr(f, "LONGSTR", std::string(100, 'x').c_str(), nullptr, &s);
    fits_write_chksum(f, &s);
    fits_close_file(f, &s);
    ASSERT_EQ(s, 0);
  }
  FitsFile f(path);
  FitsHeader h;
  f.readHeader(h);
  EXPECT_TRUE(f.isGood());
  EXPECT_EQ(h.get("CDELT1"), "0.6");
  EXPECT_EQ(h.comment("CDELT1"), "[arcsec/pix]");
  EXPECT_EQ(h.get("DATE-OBS"), "2024-05-01T12:30:15.75");
  EXPECT_EQ(h.get("BUNIT"), "DN/s");
  EXPECT_EQ(h.get("LONGNAMEKEY"), "hier");
  // The missing names fall into groups: cards describing the file layout, comments, checksums and
  // cards with an empty, blank or undefined value. The first and third groups would be wrong for
  // any other image they were copied to.
  for (const char* absent : {"SIMPLE", "BITPIX", "NAXIS", "NAXIS1", "EXTEND", "EXTNAME", "COMMENT", "HISTORY",
                             "CHECKSUM", "DATASUM", "EMPTYSTR", "BLANKSTR", "UNDEF", ""}) {
    EXPECT_FALSE(h.has(absent)) << absent;
  }
  // A long string spans CONTINUE cards; each card is read on its own.
  EXPECT_EQ(h.get("LONGSTR").substr(0, 10), "xxxxxxxxxx");
  // The ampersand is the mark that a string continues; it stays in the value since the cards are
  // not joined.
  EXPECT_EQ(h.get("LONGSTR").back(), '&');
  EXPECT_FALSE(h.has("CONTINUE"));
}

TEST(FitsHeaderIo, WriteHeaderTypesWholeNumbersOnly) {
  TempFolder dir;
  const std::string path = dir.file("w.fits");
  FitsHeader h;
  h.set("DATEONLY", "2024-05-01");
  // As a number this would lose its leading zeros, so it has to be stored as text.
  h.set("ZEROS", "007");
  h.set("INT", "3000");
  // Blanks around a whole number do not turn it into text; it is stored as -42.
  h.set("NEGINT", " -42 ");
  h.set("REAL", 695.508);
  h.set("EXP", "1.5e3");
  h.set("TWODOTS", "1.2.3");
  h.set("DASH", "-");
  // FITS has no number format for NaN or infinity, so both travel as text and are turned back into
  // numbers by get<double>.
  h.set("NAN", std::numeric_limits<double>::quiet_NaN());
  h.set("INF", std::numeric_limits<double>::infinity());
  h.set("EMPTY", "  ");
  h.set("TEXT", "Coronal Region Map", "the map");
  h.set("LONGKEYWORD", "5");
  // 30 digits exceed a 64-bit integer, and a floating value would drop digits, so the text form is
  // kept.
  h.set("BIG", "123456789012345678901234567890");
  h.set("QUOTED", "it's 'here'");  // inner quotes survive a round trip unchanged
  {
    FitsFile f(path, FitsFile::create);
    std::vector<double> px{1};
    f.writeImage(px.data(), 1, 1).writeHeader(h);
    ASSERT_TRUE(f.isGood());
  }
  RawFits raw(path);
  ASSERT_EQ(raw.status, 0);
  const std::pair<const char*, char> types[] = {
      {"DATEONLY", 'C'}, {"ZEROS", 'C'}, {"INT", 'I'}, {"NEGINT", 'I'}, {"REAL", 'F'}, {"EXP", 'F'},
      {"TWODOTS", 'C'},  {"DASH", 'C'},  {"NAN", 'C'}, {"INF", 'C'},    {"TEXT", 'C'}, {"BIG", 'C'},
  };
  for (auto [key, type] : types) EXPECT_EQ(raw.keyType(key), type) << key;
  EXPECT_EQ(raw.keyString("DATEONLY"), "2024-05-01");
  EXPECT_EQ(raw.keyString("ZEROS"), "007");
  EXPECT_EQ(raw.keyInt("NEGINT"), -42);
  EXPECT_EQ(raw.keyRaw("EMPTY"), "");
  EXPECT_EQ(raw.keyString("LONGKEYWORD"), "5");

  // Reading the file back gives the stored values again.
  FitsFile f(path);
  FitsHeader back;
  f.readHeader(back);
  EXPECT_EQ(back.get("QUOTED"), "it's 'here'");
  EXPECT_EQ(back.get("DATEONLY"), "2024-05-01");
  EXPECT_EQ(back.get("ZEROS"), "007");
  EXPECT_EQ(back.get<int>("INT"), 3000);
  EXPECT_DOUBLE_EQ(back.get<double>("REAL"), 695.508);
  EXPECT_DOUBLE_EQ(back.get<double>("EXP"), 1500.0);
  EXPECT_TRUE(std::isnan(back.get<double>("NAN")));
  EXPECT_EQ(back.get<double>("INF"), std::numeric_limits<double>::infinity());
  EXPECT_EQ(back.comment("TEXT"), "the map");
  // A blank value is written as a card without a value, and reading leaves such cards out, so the
  // key does not survive the round trip.
  EXPECT_FALSE(back.has("EMPTY"));
}

TEST(FitsDates, IsoDateToTime) {
  EXPECT_EQ(isoDateToTime("1970-01-01"), 0);
  // Fractions of a second are dropped, so 15.75 counts as 15. The time is taken as UTC whatever
  // the local time zone.
  EXPECT_EQ(isoDateToTime("2024-05-01T12:30:15.75"), 1714566615);
  EXPECT_EQ(isoDateToTime("2000-01-01T00:00:00"), 946684800);
  EXPECT_EQ(isoDateToTime("01/02/99"), 917827200);  // dd/mm/yy: 1 Feb 1999
  CaptureStderr();
  // -1 marks a date that cannot be read. It would also be the second before 1970, so the message
  // is what tells the two apart.
  EXPECT_EQ(isoDateToTime("yesterday"), -1);
  EXPECT_THAT(GetCapturedStderr(), HasSubstr("Error converting date_obs to time : "));
}
